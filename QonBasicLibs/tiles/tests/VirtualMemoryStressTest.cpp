// Several threads lock, write and check pages of two shared sections, with
// far more pages than the pool holds, so every lock may page in and push
// another thread's page out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "QonBasicLibs/tiles/QonYMemAlloc.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"

namespace {

// Runs random page traffic from four threads against two swap-backed sections that share one small
// block pool. Each thread allocates its own pages and remembers the single word that fills each of
// them, so a lost, stale or mixed-up page shows as a mismatch. The threads share only the
// sections, the manager behind them and an atomic failure counter. After the join the test checks
// that no lock, resident page or handle is left over.
constexpr int32_t kBlock = 8192;
constexpr int kThreads = 4;
constexpr int kPagesPerThread = 24;  // 96 pages over a pool of at most 24 blocks

// The page's words are all (owner tag ^ version).
void FillPage(void* p, uint32_t word) {
  auto* w = static_cast<uint32_t*>(p);
  for (int32_t i = 0; i < kBlock / 4; ++i) w[i] = word;
}
bool PageIs(const void* p, uint32_t word) {
  auto* w = static_cast<const uint32_t*>(p);
  for (int32_t i = 0; i < kBlock / 4; ++i)
    if (w[i] != word) return false;
  return true;
}

TEST(VirtualMemoryStress, ThreadsKeepEveryByteThroughEviction) {
  const char* root = std::getenv("QON_TEST_TMP");
  std::string base = root && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  // mkdtemp replaces the X characters in place, so dir then holds the real folder name.
  std::string dir = base + "/vmsXXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);

  QonYMemAlloc alloc(2.0, 0);
  QonZMemVirtualManager mgr;
  ASSERT_EQ(mgr.Init(kBlock, 8, &alloc), 0);
  mgr.SetAutoExpand(4, 24);
  QonYTccbFileIO io[2];
  QonZMemVirtual* sec[2];
  for (int s = 0; s < 2; ++s) {
    sec[s] = mgr.CreateSection(16, (dir + "/s" + std::to_string(s)).c_str(), &io[s], 16, 256);
    ASSERT_NE(sec[s], nullptr);
  }

  std::atomic<int> failures{0};
  auto worker = [&](int t) {
    // Fixed seeds repeat each thread's random sequence, though not the interleaving between
    // threads.
    std::mt19937 rng(1234 + t);
    struct Page {
      QonZMemVirtual* s;
      int32_t h;
      uint32_t word;
    };
    std::vector<Page> pages;
    for (int i = 0; i < kPagesPerThread; ++i) {
      QonZMemVirtual* s = sec[i % 2];
      int32_t h = s->AllocHandle();
      if (h < 0) {
        ++failures;
        return;
      }
      // Thread number from bit 24, page index from bit 12, version counted up from 0 below: thread
      // 2, page 5 starts at 0x02005000.
      uint32_t word = (static_cast<uint32_t>(t) << 24) | (static_cast<uint32_t>(i) << 12);
      void* p = nullptr;
      while (!(p = s->LockWrite(h, true))) std::this_thread::yield();  // every block locked: retry
      FillPage(p, word);
      s->UnlockWrite(&h, p, true);
      pages.push_back({s, h, word});
    }
    for (int it = 0; it < 1500; ++it) {
      Page& pg = pages[rng() % pages.size()];
      switch (rng() % 8) {
        case 0: {  // copy on write: the old page must keep its contents
          // The second reference makes the page shared, so the write below must land on a new
          // page. idx is a separate copy of the handle because UnlockWrite may change it, while
          // pg.h goes on naming the old page.
          if (pg.s->AddRef(pg.h) != pg.h) ++failures;
          int32_t idx = pg.h;
          void* p = pg.s->LockWrite(idx, false);
          if (!p) {
            // No block was available: give back the extra reference and leave the page and its
            // word as they were.
            pg.s->Release(pg.h);
            break;
          }
          if (!PageIs(p, pg.word)) ++failures;
          FillPage(p, pg.word + 1);
          if (pg.s->UnlockWrite(&idx, p, true) != 0) {
            ++failures;
            break;
          }
          const void* old = pg.s->LockRead(pg.h);
          if (old) {
            if (!PageIs(old, pg.word)) ++failures;
            pg.s->UnlockRead(pg.h);
          }
          // Drops the remaining reference to the old page; from here on the thread owns the copy
          // under idx, whose word is one higher.
          pg.s->Release(pg.h);
          pg.h = idx;
          pg.word += 1;
          break;
        }
        case 1:
          pg.s->WriteBackModified(2);
          pg.s->Prefetch(1);
          break;
        case 2:
        case 3: {
          void* p = pg.s->LockWrite(pg.h, false);
          // A null lock skips the step before pg.word changes, so the record still matches the
          // page.
          if (!p) break;
          if (!PageIs(p, pg.word)) ++failures;
          pg.word += 16;
          FillPage(p, pg.word);
          int32_t idx = pg.h;
          // With a single reference the write happens in place, so the handle must come back
          // unchanged.
          if (pg.s->UnlockWrite(&idx, p, true) != 0 || idx != pg.h) ++failures;
          break;
        }
        default: {
          const void* p = pg.s->LockRead(pg.h);
          if (!p) break;
          if (!PageIs(p, pg.word)) ++failures;
          pg.s->UnlockRead(pg.h);
        }
      }
    }
    // Unlike the random steps, this pass retries until the lock succeeds, so no page goes
    // unchecked or unreleased.
    for (Page& pg : pages) {  // the final check reads every page once more
      const void* p = nullptr;
      while (!(p = pg.s->LockRead(pg.h))) std::this_thread::yield();
      if (!PageIs(p, pg.word)) ++failures;
      pg.s->UnlockRead(pg.h);
      pg.s->Release(pg.h);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (auto& th : threads) th.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mgr.GetPool().GetInUse(), 0);
  EXPECT_EQ(mgr.GetResidentCount(), 0);
  // The pool started with 8 blocks and must have grown to the limit given to SetAutoExpand.
  EXPECT_EQ(mgr.GetPool().GetBlockCount(), 24);
  for (int s = 0; s < 2; ++s) EXPECT_EQ(sec[s]->GetUsedHandles(), 0);
  // Term has to run before the scope ends, because io is declared after mgr and is destroyed
  // first. It must also leave no swap files in the folder.
  ASSERT_EQ(mgr.Term(), 0);
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(dir, ec));
  std::filesystem::remove_all(dir);
}

}  // namespace
