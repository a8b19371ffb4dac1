// The user-interface thread queues, cancels and re-queues render items of
// 200 records while stand-in renders and jobs of random length report to
// it (render reports, automatic-parameter reports, embedded and developed
// screen previews and failures); the controller is then destroyed after RequestExitThread at a random
// moment, within a time limit, leaving no display object behind.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"

TEST(BrelmonteMainRenderStress, QueueCancelAndExitUnderReportingThreads) {
  brelfake::Scope fakes;
  const int32_t objectsBefore = brelfake::Object::Alive().load();
  int32_t kinds[6] = {0, 0, 0, 0, 0, 0};  // reports by message, over all seeds
  // Four seeds, and more (at most sixteen) while a kind of report has not
  // come yet: a slow build (a thread checker) gets fewer reports a run.
  auto anyKindMissing = [&kinds] {
    for (int32_t n : {0, 1, 3, 4, 5})
      if (kinds[n] == 0) return true;
    return false;
  };
  for (uint32_t seed = 1; seed <= 4 || (seed <= 16 && anyKindMissing()); ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    auto start = std::chrono::steady_clock::now();
    const auto runFor = std::chrono::milliseconds(150 + pick(200));
    int32_t reports = 0;
    {
      auto m = std::make_unique<BrelmonteMainHeadless>();
      for (int i = 0; i < 200; ++i) {
        QonYPathSpecA p;
        p.SetPath(("/nonexistent/brelmonte-stress-" + std::to_string(i) + ".jpg").c_str());
        BrelmonteFileData* r = m->AddRecord(&p, 1);
        r->autoState = BrelmonteFileData::kAutoUnresolved;
        r->NoWrite = 1;
      }
      m->SetDisplayType(25);
      int32_t first = 0;
      auto scroll = [&] {
        first = pick(200 - 25);
        std::vector<int32_t> cells;
        for (int32_t i = 0; i < 25; ++i) cells.push_back(first + i);
        m->SetVisibleCells(cells);
      };
      scroll();
      start = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() - start < runFor) {
        brelfake::S().sleepMs = pick(4);
        brelfake::S().failRecord = m->GetFileData(pick(200))->RecordId;
        brelfake::S().result = pick(2) ? int16_t(-3) : int16_t(0);
        // A screen preview taken from the file's embedded image or developed.
        brelfake::S().selector = pick(2) ? 0x200 : 0;
        switch (pick(10)) {
          case 0:
            scroll();
            break;
          case 1:
            m->CancelThreadJob(m->GetFileData(first + pick(25)));
            break;
          case 2:
            m->RequestCancelThread(pick(2) == 0);
            break;
          case 3: {
            BrelmonteFileData* r = m->GetFileData(pick(200));
            if (r->autoState != 1) r->autoState = 0;
            m->RequestAutoResolve(r->fileIndex);
            break;
          }
          case 4: {
            const int32_t i = first + pick(25);
            for (int32_t k = 0; k < 200; ++k) SetItemSelected(m->GetFileData(k), k == i);
            m->SetCurrentIndex(i);
            m->RequestScreennailThreadJob(pick(2) == 0);
            m->UpdateThreadJobPriprity();
            break;
          }
          default:
            m->CreateThumbnail(m->GetFileData(first + pick(25)), pick(3) == 0 ? 3 : 0, pick(4) == 0);
            break;
        }
        m->PumpUntil([] { return false; }, pick(3));
      }
      for (const auto& r : m->GetRouted()) {
        reports += r.n <= 5 ? 1 : 0;
        if (r.n <= 5) ++kinds[r.n];
      }
      for (int32_t k = 0; k < 200; ++k) SetItemSelected(m->GetFileData(k), false);
      // The window's destruction while the threads may still be working.
      const auto exitAt = std::chrono::steady_clock::now();
      m->RequestExitThread();
      m.reset();
      EXPECT_LT(std::chrono::steady_clock::now() - exitAt, std::chrono::milliseconds(1500));
    }
    EXPECT_GT(reports, 0);
    EXPECT_EQ(BrelmonteRunningRenderLoops.load(), 0);
    EXPECT_EQ(BrelmonteRunningAutoJobs.load(), 0);
    EXPECT_EQ(BrelmonteRunningScreennailJobs.load(), 0);
    EXPECT_EQ(brelfake::Object::Alive().load(), objectsBefore);
  }
  // Every thread-side message took part: render (+0), automatic parameters
  // (+1), embedded screen preview (+3), failed (+4) and developed (+5).
  for (int32_t n : {0, 1, 3, 4, 5}) EXPECT_GT(kinds[n], 0) << "message +" << n;
}
