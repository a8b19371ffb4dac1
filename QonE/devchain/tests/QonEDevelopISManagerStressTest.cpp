// One thread pulls a manager's chain while a second changes its parameters
// and options and builds, and a third rebuilds another manager from it and
// pulls that chain; two threads read one chain, a copy's chain that shares
// its nodes and one handed-out node at once. Run under ThreadSanitizer by
// make test-tsan.
#include "QonE/devchain/QonEDevelopISManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/devchain/tests/FakeStages.h"
#include "QonE/server/QonEImageServer.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 32;
constexpr int kRounds = 40;

// Every line of the node; the number of lines read.
int32_t PullAll(const QonZObjRef& holder) {
  auto* node = static_cast<QonEImageServer*>(holder.object);
  if (!node) return -1;
  QonZRect r;
  node->GetRect(&r);
  if (node->BeginRect(&r, nullptr) != 0) return -1;
  std::vector<uint8_t> line(size_t(r.Width()) * node->GetBytesPerPixel());
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom && node->ReadLine(line.data()) == 0; ++y) ++n;
  node->EndRect();
  return n;
}

// Every line of the node's rectangle, one after the other; empty when the
// pull fails.
std::vector<uint8_t> PullBytes(const QonZObjRef& holder) {
  auto* node = static_cast<QonEImageServer*>(holder.object);
  if (!node) return {};
  QonZRect r;
  node->GetRect(&r);
  const size_t width = size_t(r.Width()) * node->GetBytesPerPixel();
  std::vector<uint8_t> bytes(width * r.Height());
  if (bytes.empty() || node->BeginRect(&r, nullptr) != 0) return {};
  bool ok = true;
  for (int32_t y = 0; ok && y < r.Height(); ++y) ok = node->ReadLine(bytes.data() + y * width) == 0;
  node->EndRect();
  return ok ? bytes : std::vector<uint8_t>{};
}

class QonEDevelopISManagerStress : public qontest::DevchainTest {
protected:
  // A manager over a dump with all three caches and pipelining nodes (their
  // producers read the chain on threads of their own), the chain built and
  // read once; a copy whose sharpening differs, so that its chain shares the
  // nodes up to the second cache.
  void MakeFamily() {
    MakeDump("d.raw", kWidth, kHeight);
    chain_.sharp->fromBlock = true;
    const QonBRawReadParam block = qontest::DumpBlock(kWidth, kHeight);
    a_.SetDevelopParam(&block, -2, true, 1);
    a_.SetStageTable(chain_.Table());
    a_.SetCacheModes(1, 1, 1);
    a_.SetMultiThread();
    a_.SetStagePoint(kAfterBayerInput, true);
    a_.SetStagePoint(kAfterDemosaic, true);
    QonYPathSpecA path = PathSpec("d.raw");
    ASSERT_EQ(a_.OpenSource(path, nullptr, 0), 0);
    ASSERT_EQ(a_.BuildDevelopChain(false), 0);
    copy_.SetLocked(a_.Clone());
    b_ = static_cast<QonEDevelopISManager*>(copy_.object);
    ASSERT_NE(b_, nullptr);
    QonBRawReadParam changed = block;
    changed.sharpValues[0] = 7;
    b_->SetDevelopParam(&changed, -2, true, 1);
    ASSERT_EQ(b_->BuildDevelopChain(false), 0);
    ASSERT_EQ(b_->ChainState().nodes[cacheNode1].object, a_.ChainState().nodes[cacheNode1].object);
    ASSERT_NE(b_->ChainState().nodes[sharpNode].object, a_.ChainState().nodes[sharpNode].object);
  }

  qontest::FakeChain chain_;
  QonEDevelopISManager a_;
  QonZObjRef copy_;
  QonEDevelopISManager* b_ = nullptr;
};

// A background worker's copy of a frame shares the frame's manager, and a
// copy of the manager shares its nodes; the display thread reads the same
// chain meanwhile. Every read gets the whole picture, the same bytes as a
// read alone.
TEST_F(QonEDevelopISManagerStress, TwoThreadsReadOneChainItsCopyAndOneHandedOutNode) {
  MakeFamily();
  QonZObjRef shared;
  ASSERT_EQ(a_.GetDevelopedImageServer(&shared, false), 0);
  const std::vector<uint8_t> expected = PullBytes(shared);
  ASSERT_FALSE(expected.empty());
  QonZObjRef copyEnd;
  ASSERT_EQ(b_->GetDevelopedImageServer(&copyEnd, false), 0);
  // The fake stages pass the lines on: the copy's picture is the same.
  ASSERT_EQ(PullBytes(copyEnd), expected);

  std::atomic<int32_t> wrong{0};
  auto reader = [&](int32_t phase) {
    for (int i = 0; i < kRounds; ++i) {
      QonZObjRef end;
      switch ((i + phase) % 3) {
        case 0:
          if (a_.GetDevelopedImageServer(&end, false) != 0) wrong.fetch_add(1);
          break;
        case 1:
          if (b_->GetDevelopedImageServer(&end, false) != 0) wrong.fetch_add(1);
          break;
        default:
          end = shared;
          break;
      }
      if (PullBytes(end) != expected) wrong.fetch_add(1);
    }
  };
  std::thread worker(reader, 0);
  std::thread display(reader, 1);
  worker.join();
  display.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A reader that holds one handed-out node open may read another node of the
// same family on its thread (a layered preview reads its levels in turn),
// and a second thread's read waits for the first read's end.
TEST_F(QonEDevelopISManagerStress, AReaderMayOpenASecondNodeOfItsChainAndASecondThreadWaits) {
  MakeFamily();
  QonZObjRef first, second;
  ASSERT_EQ(a_.GetDevelopedImageServer(&first, false), 0);
  ASSERT_EQ(b_->GetReducedImageServer(&second), 0);
  const std::vector<uint8_t> expected = PullBytes(first);
  ASSERT_FALSE(expected.empty());
  auto* node = static_cast<QonEImageServer*>(first.object);
  QonZRect r;
  node->GetRect(&r);
  const size_t width = expected.size() / r.Height();
  std::vector<uint8_t> got(expected.size());
  ASSERT_EQ(node->BeginRect(&r, nullptr), 0);
  ASSERT_EQ(node->ReadLine(got.data()), 0);
  EXPECT_FALSE(PullBytes(second).empty());

  std::atomic<bool> otherDone{false};
  std::vector<uint8_t> other;
  std::thread display([&] {
    other = PullBytes(first);
    otherDone.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(otherDone.load());
  for (int32_t y = 1; y < r.Height(); ++y) ASSERT_EQ(node->ReadLine(got.data() + y * width), 0);
  node->EndRect();
  display.join();
  EXPECT_EQ(got, expected);
  EXPECT_EQ(other, expected);
}

TEST_F(QonEDevelopISManagerStress, PullWhileAnotherThreadBuildsAndAThirdRebuilds) {
  MakeDump("d.raw", kWidth, kHeight);
  qontest::FakeChain chain;
  chain.sharp->fromBlock = true;
  const QonBRawReadParam block = qontest::DumpBlock(kWidth, kHeight);
  QonEDevelopISManager a;
  a.SetDevelopParam(&block, -2, true, 1);
  a.SetStageTable(chain.Table());
  a.SetCacheModes(1, 2, 2);
  a.SetStagePoint(kAfterDemosaic, true);
  QonYPathSpecA path = PathSpec("d.raw");
  ASSERT_EQ(a.OpenSource(path, nullptr, 0), 0);
  QonEDevelopISManager b;
  b.SetDevelopParam(&block, -2, true, 1);
  b.SetStageTable(chain.Table());
  b.SetCacheModes(1, 0, 0);
  QonYPathSpecA pathB = PathSpec("d.raw");
  ASSERT_EQ(b.OpenSource(pathB, nullptr, 0), 0);

  std::atomic<int32_t> pulledA{0}, pulledB{0}, builds{0}, failures{0};
  std::thread puller([&] {
    for (int i = 0; i < kRounds; ++i) {
      QonZObjRef end;
      if (a.GetDevelopedImageServer(&end, false) != 0 || PullAll(end) != kHeight) {
        failures.fetch_add(1);
      } else {
        pulledA.fetch_add(1);
      }
    }
  });
  std::thread changer([&] {
    for (int i = 0; i < kRounds; ++i) {
      QonBRawReadParam changed = block;
      changed.sharpValues[0] = i;
      a.SetDevelopParam(&changed, -2, true, 1);
      a.SetStagePoint(kAfterDemosaicPreprocess, i % 2 == 0);
      if (i % 3 == 0) {
        a.SetMultiThread();
      } else {
        a.SetSingleThread();
      }
      a.SetCacheModes(1, i % 3, 2);
      a.SetWarningLevels(i % 2 ? 0.9 : -1.0, 0.1);
      if (a.BuildDevelopChain(false) == 0) builds.fetch_add(1);
    }
  });
  std::thread rebuilder([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (b.Rebuild(&a, true) != 0) {
        failures.fetch_add(1);
        continue;
      }
      QonZObjRef end;
      if (b.GetDevelopedImageServer(&end, false) == 0 && PullAll(end) == kHeight) pulledB.fetch_add(1);
      QonZObjRef copy(a.Clone());
      if (!copy.object) failures.fetch_add(1);
    }
  });
  puller.join();
  changer.join();
  rebuilder.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(pulledA.load(), kRounds);
  EXPECT_EQ(pulledB.load(), kRounds);
  EXPECT_EQ(builds.load(), kRounds);
}

}  // namespace
