// Sections and the section manager: list positions, duplication, deletion,
// discard requests (also against the lock order, from two threads), growth
// steps and the swap files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "TccbTestFixture.h"

namespace {

TEST_F(TccbTest, ListPositionsAndLookup) {
  Start();
  QonZTccb* t[3];
  for (int i = 0; i < 3; ++i) ASSERT_NE(t[i] = sec->CreateTccb(4, nullptr, 0, -1, i + 1, nullptr), nullptr);
  EXPECT_EQ(sec->CreateTccb(4, nullptr, 0, 5, 9, nullptr), nullptr);
  EXPECT_EQ(sec->GetCount(), 3);
  QonZTccb* end = sec->CreateTccb(4, nullptr, 0, 3, 4, nullptr);
  QonZTccb* front = sec->CreateTccb(4, nullptr, 0, 0, 5, nullptr);
  ASSERT_TRUE(end && front);
  EXPECT_EQ(sec->GetTccb(0), front);
  EXPECT_EQ(sec->GetTccb(4), end);
  EXPECT_EQ(sec->GetTccb(-1), end);
  EXPECT_EQ(sec->GetTccb(5), nullptr);
  QonZTccb* d = sec->DuplicateTccb(nullptr, -1, 7, nullptr);  // the last image; its id and name
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetId(), 4u);
  QonZTccb* n = sec->DuplicateTccb(t[0], 1, 8, "named");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(sec->GetTccb(1), n);
  EXPECT_STREQ(n->GetName(), "named");
  EXPECT_GT(n->GetSerial(), d->GetSerial());
}

TEST_F(TccbTest, DeleteAcrossSectionsAndManagerStatuses) {
  Start();
  QonZTccbSection* other = mgr.CreateSection(1 << 20, "other", dir.c_str(), nullptr, 1 << 24);
  ASSERT_NE(other, nullptr);
  QonZTccb* t = other->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(sec->DeleteTccb(t), QON_TCCB_NOT_IN_SECTION);
  EXPECT_EQ(other->GetCount(), 1);
  EXPECT_EQ(sec->GetCount(), 0);
  const std::string swap = dir + "/other.vm0";
  EXPECT_TRUE(std::filesystem::exists(swap));
  EXPECT_EQ(other->GetFileName(), dir + "/other.tcs");
  EXPECT_EQ(mgr.DeleteSection(other), 0);
  EXPECT_EQ(mgr.DeleteSection(other), QON_TCCB_NOT_IN_SECTION);
  EXPECT_FALSE(std::filesystem::exists(swap));
  EXPECT_EQ(mgr.GetSectionCount(), 1);
  EXPECT_EQ(mgr.CreateSection(1 << 20, std::string(600, 'n').c_str(), dir.c_str(), nullptr, 1 << 24), nullptr);
  // Counts beyond 32 bits are refused rather than cut.
  EXPECT_EQ(mgr.CreateSection(1 << 20, "huge", dir.c_str(), nullptr, int64_t{1} << 50), nullptr);
}

TEST_F(TccbTest, LastHolderDeletesThroughSectionAndCloseRemovesSectionFile) {
  Start();
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  {
    QonZObjRef holder(t);
    QonZObjRef second(holder);
    EXPECT_EQ(sec->GetCount(), 1);
  }
  EXPECT_EQ(sec->GetCount(), 0);  // unlinked and destroyed by the section, once
  std::ofstream(sec->GetFileName()) << "x";
  ASSERT_TRUE(std::filesystem::exists(sec->GetFileName()));
  ASSERT_NE(sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr), nullptr);
  EXPECT_EQ(sec->Close(), 0);
  EXPECT_EQ(sec->GetCount(), 0);
  EXPECT_FALSE(sec->IsOpen());
  EXPECT_FALSE(std::filesystem::exists(sec->GetFileName()));
}

TEST_F(TccbTest, PrepareWritesOutWhatTheWriterWillNeed) {
  Start(65536, 16);
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  std::vector<uint32_t> block(128 * 128, 7);
  for (int32_t i = 0; i < 9; ++i)
    ASSERT_EQ(t->CopyBlocksFrom({i * 128, 0, i * 128 + 128, 128}, {0, 0, 128, 128}, block.data(), 128, 128), 0);
  QonZMemVirtual* vm = sec->GetVirtualMemory();
  const int32_t dirty = vm->GetModifiedCount();  // nine blocks and the default block
  ASSERT_EQ(dirty, 10);
  EXPECT_EQ(sec->PrepareVirtualMemory(6), 0);  // 16 - 10 = 6 available: enough
  EXPECT_EQ(vm->GetModifiedCount(), 10);
  EXPECT_EQ(sec->PrepareVirtualMemoryForRect({0, 0, 128 * 10, 128}, 4), 0);  // 10 blocks: 4 written out
  EXPECT_EQ(vm->GetModifiedCount(), 6);
}

TEST(TccbManager, GrowthSteps) {
  const std::pair<int64_t, int32_t> cases[] = {{100, 1}, {200000, 1024}, {6400, 100}, {0, 1}, {65536 * 64, 1024}};
  for (auto [blocks, step] : cases) EXPECT_EQ(QonZTccbManager::GrowthStep(blocks), step) << blocks;
}

struct DiscardLog {
  std::vector<uint32_t> asked;
  uint32_t giveUp = 0;  // the id that gives itself up
};

int Discard(void* ctx, QonZTccb* t) {
  auto* log = static_cast<DiscardLog*>(ctx);
  log->asked.push_back(t->GetId());
  if (t->GetId() != log->giveUp) return 1;
  t->DeleteSelf();
  return 0;
}

TEST_F(TccbTest, DiscardOldestAsksOldestFirst) {
  Start();
  DiscardLog log;
  log.giveUp = 3;
  QonZTccb* t[4];
  for (uint32_t i = 0; i < 4; ++i) ASSERT_NE(t[i] = sec->CreateTccb(4, nullptr, 0, 0, i + 1, nullptr), nullptr);
  for (int i : {0, 1, 2}) t[i]->SetDiscardCallback(&Discard, &log);  // id 4 has none
  EXPECT_EQ(sec->DiscardOldest(), 0);
  EXPECT_EQ(log.asked, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(sec->GetCount(), 3);
  log.asked.clear();
  EXPECT_EQ(sec->DiscardOldest(), 1);
  EXPECT_EQ(log.asked, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(t[0]->GetLock()->depth, 0);  // every lock level given back
}

// One thread holds an image's lock and then needs the section (the documented
// order); another asks the section to discard, and the callback needs the
// image's lock. With the callback run under the section's lock these two
// would wait for each other for ever.
using TccbStress = TccbTest;

TEST_F(TccbStress, DiscardCallbackKeepsLockOrder) {
  Start();
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 1, nullptr);
  ASSERT_NE(t, nullptr);
  std::atomic<int> calls{0};
  struct Ctx {
    std::atomic<int>* calls;
  } ctx{&calls};
  t->SetDiscardCallback(
      [](void* c, QonZTccb* img) {
        QonZRecursiveLockGuard g(img->GetLock());
        static_cast<Ctx*>(c)->calls->fetch_add(1);
        return 1;
      },
      &ctx);
  std::atomic<bool> done{false};
  std::thread run([&] {
    for (int i = 0; i < 200; ++i) {
      std::atomic<bool> holding{false};
      std::thread holder([&] {
        QonZRecursiveLockGuard g(t->GetLock());
        holding = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        QonZTccb* c = t->Clone(-1, 0, nullptr);  // image lock, then section lock
        if (c) c->DeleteSelf();
      });
      while (!holding) std::this_thread::yield();
      sec->DiscardOldest();
      holder.join();
    }
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!done) {
    std::fprintf(stderr, "discard callback and image lock deadlocked\n");
    std::abort();  // the threads cannot be joined
  }
  run.join();
  EXPECT_EQ(calls.load(), 200);
  EXPECT_EQ(sec->GetCount(), 1);
}

}  // namespace
