// The render queue with stand-in renders: placement, scrolling away from a
// running item, failures, cancellation, and a window gone mid-render.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteFakeText.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {

// Ends the program when the scope has not been left in time: a deadlock
// must fail the run, not hang it.
class Watchdog {
public:
  explicit Watchdog(int32_t seconds)
      : thread_([this, seconds] {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
          while (!done_.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (!done_.load()) {
            std::fprintf(stderr, "no return within %d s\n", seconds);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }

private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class RenderHeadless : public BrelmonteMainHeadless {
public:
  // The threads end before this class's part goes: a thread's virtual call
  // must never meet an object half destroyed.
  ~RenderHeadless() override {
    RequestExitThread();
    WaitForThreadsToEnd();
  }
  // Takes the render lock the moment the busy flag reads clear and keeps it
  // until every render run has ended or the time is out; true when they
  // ended (a run that cleared the flag needs the lock no more).
  bool HoldLockAsBusyClears(int32_t timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      QonZSpinLockTake(&renderLock_);
      if (busy_ == 0) break;
      QonZSpinLockRelease(&renderLock_);
      if (std::chrono::steady_clock::now() > end) return false;
    }
    bool ended = false;
    while (!(ended = BrelmonteRunningRenderLoops.load() == 0) && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    QonZSpinLockRelease(&renderLock_);
    return ended;
  }
};

class BrelmonteMainRender : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 6; ++i) {
      QonYPathSpecA p;
      p.SetPath(("/nonexistent/brelmonte-render-" + std::to_string(i) + ".jpg").c_str());
      BrelmonteFileData* r = m.AddRecord(&p, 1);
      r->autoState = BrelmonteFileData::kAutoUnresolved;
      r->NoWrite = 1;
    }
    m.SetDisplayType(25);
    m.SetVisibleCells({0, 1, 2, 3});
  }
  void TearDown() override {
    for (int i = 0; i < m.GetFileCount(); ++i) SetItemSelected(m.GetFileData(i), false);
  }
  BrelmonteFileData* R(int32_t i) { return m.GetFileData(i); }
  int32_t Id(int32_t i) { return R(i)->RecordId; }
  std::vector<int32_t> QueueIds() {
    std::vector<int32_t> out;
    for (const auto& e : m.GetRenderQueue()) out.push_back(e.recordId);
    return out;
  }
  // Starts a blocked render of record i at the head.
  void BlockHead(int32_t i) {
    brelfake::S().block = true;
    m.CreateThumbnail(R(i), 0, false);
    ASSERT_TRUE(m.PumpUntil([] { return brelfake::S().running.load() == 1; }));
  }
  bool Drained() {
    return m.PumpUntil([this] { return !m.IsRenderBusy() && m.GetRenderQueue().empty(); });
  }

  brelfake::Scope fakes;
  brelfake::TextScope text;
  RenderHeadless m;
};

}  // namespace

TEST_F(BrelmonteMainRender, RequestedThumbnailIsNotQueuedTwiceAndDevelopedReplacesIt) {
  BlockHead(0);
  m.CreateThumbnail(R(1), 0, false);
  EXPECT_EQ(QueueIds(), (std::vector<int32_t>{Id(0), Id(1)}));
  EXPECT_EQ(R(1)->GetRenderState(), 1);
  m.CreateThumbnail(R(1), 0, false);
  EXPECT_EQ(QueueIds(), (std::vector<int32_t>{Id(0), Id(1)}));
  m.CreateThumbnail(R(1), 3, false);
  const auto q = m.GetRenderQueue();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].recordId, Id(1));
  EXPECT_EQ(q[1].level, 3);
  EXPECT_EQ(q[0].state, 2);
  brelfake::S().block = false;
  ASSERT_TRUE(Drained());
  EXPECT_EQ(brelfake::S().lastLevel.load(), 3);
}

TEST_F(BrelmonteMainRender, VisibleEmptyCellsComeFirstAndTheCurrentRecordJumpsAhead) {
  m.SetVisibleCells({0, 1, 2, 3, 4});
  m.SetCellHasContent(4, true);
  BlockHead(0);
  m.CreateThumbnail(R(4), 3, false);  // developed for a cell that shows something: appended
  m.CreateThumbnail(R(1), 0, false);  // visible empty cell: ahead of it
  m.CreateThumbnail(R(2), 0, false);  // behind the other visible empty cell
  EXPECT_EQ(QueueIds(), (std::vector<int32_t>{Id(0), Id(1), Id(2), Id(4)}));
  // The current record goes behind the running head.
  SetItemSelected(R(5), true);
  m.SetCurrentIndex(5);
  m.CreateThumbnail(R(5), 0, false);
  EXPECT_EQ(QueueIds(), (std::vector<int32_t>{Id(0), Id(5), Id(1), Id(2), Id(4)}));
  // Record 5 has no visible cell, so the next request drops its waiting item.
  m.CreateThumbnail(R(3), 0, false);
  EXPECT_EQ(QueueIds(), (std::vector<int32_t>{Id(0), Id(1), Id(2), Id(3), Id(4)}));
  EXPECT_EQ(R(5)->GetRenderState(), 0);
  EXPECT_EQ(R(4)->GetRenderState(), 1);

  // Inside the report of the head the next head is only requested while the
  // thread is busy: the current record goes ahead of it, to position 0.
  std::vector<int32_t> seen;
  bool placed = false;
  m.SetVisibleCells({0, 1, 2, 3, 4, 5});
  m.SetCellHasContent(4, true);
  m.afterRenderDone = [&] {
    if (placed) return;
    placed = true;
    m.CreateThumbnail(R(5), 0, false);
    seen = QueueIds();
  };
  brelfake::S().block = false;
  ASSERT_TRUE(Drained());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), Id(5));
  EXPECT_EQ(seen, (std::vector<int32_t>{Id(5), Id(1), Id(2), Id(3), Id(4)}));
}

TEST_F(BrelmonteMainRender, RunningItemScrolledAwayEndsCancelledAndTheNextStarts) {
  m.SetVisibleCells({0});
  BlockHead(0);
  m.SetVisibleCells({1});
  const auto t0 = std::chrono::steady_clock::now();
  m.CreateThumbnail(R(1), 0, false);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, std::chrono::milliseconds(50));  // the user-interface thread did not wait
  EXPECT_EQ(QueueIds(), (std::vector<int32_t>{Id(0), Id(1)}));
  brelfake::S().block = false;
  ASSERT_TRUE(Drained());
  const auto routed = m.GetRouted();
  ASSERT_GE(routed.size(), 2u);
  EXPECT_EQ(routed[0].code, BrelmonteMain::kCancelled);
  EXPECT_EQ(routed[0].headState, 5);
  EXPECT_FALSE(routed[0].withObject);
  EXPECT_EQ(routed[1].code, 0);
  EXPECT_EQ(routed[1].headState, 3);
  EXPECT_TRUE(routed[1].withObject);
  EXPECT_TRUE(brelfake::S().sawCancel.load());
  EXPECT_EQ(R(0)->GetRenderState(), 0);
  EXPECT_EQ(R(1)->GetRenderState(), 3);
  EXPECT_TRUE(m.CellHasContent(0));
}

TEST_F(BrelmonteMainRender, FailingThumbnailIsRetriedDevelopedThenShowsTheErrorPicture) {
  brelfake::S().failRecord = Id(2);
  brelfake::S().result = -5;
  m.CreateThumbnail(R(2), 0, false);
  ASSERT_TRUE(Drained());
  EXPECT_EQ(brelfake::S().calls.load(), 2);
  EXPECT_EQ(brelfake::S().lastLevel.load(), 3);
  int32_t failures = 0;
  for (const auto& r : m.GetRouted()) failures += r.n == 0 && r.code == -5 ? 1 : 0;
  EXPECT_EQ(failures, 2);
  const std::string text = R(2)->errorText.GetString();
  EXPECT_EQ(text, "brelmonte-render-2.jpg\r\nError画像");
  EXPECT_EQ(R(2)->error, 0);
  // The error layer's text element: the same text, its typeface and size,
  // at the scale of the captions (2.0 before a window lays the cells out)
  // at (20, 1020).
  QonGLayer* layer = dynamic_cast<QonGLayer*>(R(2)->errorLayer.object);
  ASSERT_NE(layer, nullptr);
  brelfake::Text* element = brelfake::TextOf(layer);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text, text);
  EXPECT_EQ(element->font, "ＭＳ　Ｐ明朝");
  EXPECT_EQ(element->size, 128);
  QonZScaleOffset p;
  element->GetPlacement(&p, nullptr);
  EXPECT_DOUBLE_EQ(p.GetScale(), 2.0);
  EXPECT_EQ(p.GetIntOffset(), QonZPoint(20, 1020));
}

TEST_F(BrelmonteMainRender, CancelWithWaitReturnsWhenEveryThreadIsIdle) {
  BlockHead(0);
  m.CreateThumbnail(R(1), 0, false);
  m.CreateThumbnail(R(2), 0, false);
  R(3)->autoState = 0;
  ASSERT_EQ(m.RequestAutoResolve(3), 0);
  SetItemSelected(R(4), true);
  m.SetCurrentIndex(4);
  ASSERT_EQ(m.RequestScreennailThreadJob(true), 2);
  ASSERT_TRUE(m.PumpUntil([] { return brelfake::S().running.load() == 3; }));
  m.RequestCancelThread(true);  // block stays on: only the cancels end the work
  EXPECT_FALSE(m.IsRenderBusy());
  EXPECT_TRUE(m.GetRenderQueue().empty());
  EXPECT_FALSE(m.GetAutoThread().IsThreadWorking());
  EXPECT_FALSE(m.GetScreennailThread().IsThreadWorking());
  EXPECT_EQ(R(1)->GetRenderState(), 0);
  EXPECT_EQ(R(2)->GetRenderState(), 0);
  EXPECT_EQ(R(3)->autoState, 0);  // the cancelled resolve gives its record back unresolved
  EXPECT_EQ(brelfake::S().running.load(), 0);
}

// A frame opened by a double click: its first click makes it current and
// asks for its automatic values, while its cell's render, asked for
// before, is still running; that render ends and is taken in, then the
// second click changes the view, which cancels the resolve (a slow one:
// here it runs until cancelled). The record must still count as asked for,
// so that the cancelled report gives it back and asks for it again;
// otherwise the frame's exposure would stay unresolved until it is left.
TEST_F(BrelmonteMainRender, ResolveCancelledAfterARenderOfItsRecordEndedIsAskedForAgain) {
  SetItemSelected(R(1), true);
  m.SetCurrentIndex(1);
  BlockHead(1);
  BrelmonteRecordOps ops = GetBrelmonteRecordOps();
  ops.prepareAutoDevelopParam = [](QonGFileData*, QonZProgress* p) -> int16_t {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!p->IsCancelled() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
  };
  SetBrelmonteRecordOps(&ops);
  ASSERT_EQ(m.RequestAutoResolve(1), 0);
  EXPECT_EQ(R(1)->autoState, BrelmonteFileData::kAutoRequested);
  brelfake::S().block = false;
  ASSERT_TRUE(Drained());
  EXPECT_EQ(R(1)->GetRenderState(), BrelmonteFileData::kRenderDone);
  EXPECT_EQ(R(1)->autoState, BrelmonteFileData::kAutoRequested) << "the render's copy took the request back";
  ASSERT_TRUE(m.GetAutoThread().IsThreadWorking());
  m.autoResolvePosts.clear();
  m.RequestCancelThread(true);
  EXPECT_FALSE(m.GetAutoThread().IsThreadWorking());
  EXPECT_EQ(R(1)->autoState, BrelmonteFileData::kAutoUnresolved);
  ASSERT_EQ(m.autoResolvePosts.size(), 1u) << "the cancelled resolve was not asked for again";
  EXPECT_EQ(m.autoResolvePosts.front(), (std::pair<int32_t, int32_t>{1, Id(1)}));
  // Asked for again, the resolve runs to its end and the record is resolved.
  ops.prepareAutoDevelopParam = brelfake::PrepareAuto;
  SetBrelmonteRecordOps(&ops);
  ASSERT_EQ(m.ResumeAutoResolveRequest(1, Id(1)), 0);
  ASSERT_TRUE(m.PumpUntil([this] { return !m.GetAutoThread().IsThreadWorking(); }));
  EXPECT_EQ(R(1)->autoState, BrelmonteFileData::kAutoResolved);
}

TEST_F(BrelmonteMainRender, RenderLoopWhoseWindowIsGoneEmptiesTheQueueAndEnds) {
  BlockHead(0);
  m.CreateThumbnail(R(1), 0, false);
  m.window.DestroyWindow();
  brelfake::S().block = false;
  ASSERT_TRUE(m.PumpUntil([this] { return !m.IsRenderBusy(); }, 2000));
  EXPECT_TRUE(m.GetRenderQueue().empty());
  EXPECT_EQ(brelfake::S().calls.load(), 1);
}

TEST_F(BrelmonteMainRender, RunThatClearedBusyEndsWithoutTheLockAndTheNextStartsAtOnce) {
  // Renders that return at once. Each time the lock is taken and kept as
  // soon as the loop has cleared its busy flag: the run must end all the
  // same, so that the request made next starts the thread without waiting.
  auto slowest = std::chrono::steady_clock::duration::zero();
  for (int32_t k = 0; k < 200; ++k) {
    SCOPED_TRACE(k);
    BrelmonteFileData* r = R(k % 4);
    const auto t0 = std::chrono::steady_clock::now();
    m.CreateThumbnail(r, 0, false);
    slowest = std::max(slowest, std::chrono::steady_clock::now() - t0);
    ASSERT_TRUE(m.PumpUntil([r] { return r->GetRenderState() == BrelmonteFileData::kRenderDone; }, 2000));
    ASSERT_TRUE(m.HoldLockAsBusyClears(1000));
  }
  EXPECT_LT(slowest, std::chrono::milliseconds(50));
  ASSERT_TRUE(Drained());
  EXPECT_EQ(brelfake::S().calls.load(), 200);
}

// With the dialog's pump switched off only the controller's own waits
// deliver the threads' cancelled reports.
TEST_F(BrelmonteMainRender, CancelWithWaitDeliversTheReportsItselfWithThePumpOff) {
  m.pumpEnabled = false;
  BlockHead(0);
  m.CreateThumbnail(R(1), 0, false);
  R(3)->autoState = 0;
  ASSERT_EQ(m.RequestAutoResolve(3), 0);
  SetItemSelected(R(4), true);
  m.SetCurrentIndex(4);
  ASSERT_EQ(m.RequestScreennailThreadJob(true), 2);
  ASSERT_TRUE(m.PumpUntil([] { return brelfake::S().running.load() == 3; }));
  {
    Watchdog dog(10);
    const auto t0 = std::chrono::steady_clock::now();
    m.RequestCancelThread(true);  // block stays on: only the cancels end the work
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  }
  EXPECT_FALSE(m.IsRenderBusy());
  EXPECT_TRUE(m.GetRenderQueue().empty());
  EXPECT_FALSE(m.GetAutoThread().IsThreadWorking());
  EXPECT_FALSE(m.GetScreennailThread().IsThreadWorking());
  EXPECT_EQ(brelfake::S().running.load(), 0);
  int32_t renderReports = 0, autoReports = 0;
  for (const auto& r : m.GetRouted()) {
    renderReports += r.n == 0 && r.code == BrelmonteMain::kCancelled ? 1 : 0;
    autoReports += r.n == 1 && r.code == BrelmonteMain::kCancelled ? 1 : 0;
  }
  EXPECT_GE(renderReports, 1);
  EXPECT_EQ(autoReports, 1);
}

// The controller is destroyed while each of its three threads waits inside
// a send to it, the dialog's pump switched off: the destructor's waits
// deliver the sends, so it returns in time and leaves nothing behind.
TEST(BrelmonteMainRenderExit, DestroyedWhileEveryThreadIsInsideItsSendWithThePumpOff) {
  brelfake::Scope fakes;
  const int32_t objectsBefore = brelfake::Object::Alive().load();
  auto c = std::make_unique<RenderHeadless>();
  for (int i = 0; i < 3; ++i) {
    QonYPathSpecA p;
    p.SetPath(("/nonexistent/brelmonte-exit-" + std::to_string(i) + ".jpg").c_str());
    BrelmonteFileData* r = c->AddRecord(&p, 1);
    r->autoState = BrelmonteFileData::kAutoUnresolved;
    r->NoWrite = 1;
  }
  c->SetDisplayType(25);
  c->SetVisibleCells({0, 1, 2});
  c->pumpEnabled = false;
  brelfake::S().block = true;
  c->CreateThumbnail(c->GetFileData(0), 0, false);
  ASSERT_EQ(c->RequestAutoResolve(1), 0);
  SetItemSelected(c->GetFileData(2), true);
  c->SetCurrentIndex(2);
  ASSERT_EQ(c->RequestScreennailThreadJob(true), 2);
  ASSERT_TRUE(c->PumpUntil([] { return brelfake::S().running.load() == 3; }));
  // Released without delivering: each thread ends its work and sends.
  brelfake::S().block = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (brelfake::S().running.load() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(brelfake::S().running.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(c->GetRouted().empty());  // nothing delivered yet
  {
    Watchdog dog(10);
    SetItemSelected(c->GetFileData(2), false);
    const auto t0 = std::chrono::steady_clock::now();
    c->RequestExitThread();
    c.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  }
  EXPECT_EQ(BrelmonteRunningRenderLoops.load(), 0);
  EXPECT_EQ(BrelmonteRunningAutoJobs.load(), 0);
  EXPECT_EQ(BrelmonteRunningScreennailJobs.load(), 0);
  EXPECT_EQ(brelfake::Object::Alive().load(), objectsBefore);
}
