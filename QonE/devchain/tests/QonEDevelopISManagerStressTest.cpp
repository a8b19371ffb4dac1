// One thread pulls a manager's chain while a second changes its parameters
// and options and builds, and a third rebuilds another manager from it and
// pulls that chain. Run under ThreadSanitizer by make test-tsan.
#include "QonE/devchain/QonEDevelopISManager.h"

#include <gtest/gtest.h>

#include <atomic>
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

class QonEDevelopISManagerStress : public qontest::DevchainTest {};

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
