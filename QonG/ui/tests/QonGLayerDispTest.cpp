// The develop preview's layer display with a fake develop-preview element
// that records the factors it is painted and rendered at, the tiles it is
// asked to render, and reports as cached what it rendered per factor.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSPreviewBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonG/ui/QonGLayerDisp.h"
#include "QonG/ui/tests/FakePreview.h"
#include "QonE/preview/QonEBSPreview.h"
#include "QonE/preview/tests/SlowLineSource.h"
#include "display/ui/tests/DisplayTestSupport.h"
#include "ui/MessageQueue.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using qon_test::FakePreview;
using qon_test::FakeRecorder;
using Clock = std::chrono::steady_clock;

// Waits (yielding) until done holds, for at most five seconds.
bool WaitFor(const std::function<bool()>& done) {
  auto end = Clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

class CountingCallBack : public QonGLayerDispThreadCallBack {
public:
  void OnAreaReady() override { calls.fetch_add(1); }
  std::atomic<int32_t> calls{0};
};

class QonGLayerDispTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    recorder = std::make_shared<FakeRecorder>();
    layer = new QonZLayer;
    layerRef.SetLocked(layer);
    ASSERT_EQ(layer->InsertElement(new FakePreview(recorder, QonZRect(0, 0, 9000, 1100)), -2, nullptr, nullptr,
                                   true, 0),
              0);
    cb = new CountingCallBack;
    cbRef.SetLocked(cb);
  }
  void TearDown() override {
    layerRef.SetLocked(nullptr);
    cbRef.SetLocked(nullptr);
    DisplayTest::TearDown();
  }

  int16_t DrawAll(QonGLayerDisp& d, const QonZRect& r) {
    QonZRectList region(r);
    return d.Draw(screen.get(), &region, layer);
  }
  // The render thread started on the area, its areas told to the counting
  // callback.
  bool StartRendering(QonGLayerDisp& d, const QonZRect& area) {
    d.SetRenderArea(area);
    d.SetCallBack(&cbRef);
    return d.EnableThread(true) == 0;
  }
  // Waits until count passes have ended.
  bool WaitPasses(QonGLayerDisp& d, uint32_t count) {
    return WaitFor([&] { return d.GetFinishedPasses() >= count; });
  }

  std::shared_ptr<FakeRecorder> recorder;
  QonZLayer* layer = nullptr;
  QonZObjRef layerRef;
  CountingCallBack* cb = nullptr;
  QonZObjRef cbRef;
};

TEST_F(QonGLayerDispTest, TileSizesFollowTheFactor) {
  struct Case {
    double factor;
    int32_t size;
  } cases[] = {{33.9999, 8703}, {7.999, 2047}, {1.999, 511}, {1.0, 1024}, {0.0, 1024}};
  for (const Case& c : cases) EXPECT_EQ(QonGLayerDisp::TileSize(c.factor), c.size) << c.factor;
}

TEST_F(QonGLayerDispTest, FirstDrawIsCoarseAndTheThreadRendersEveryStepInTiles) {
  QonGLayerDisp d(&painter);
  const QonZRect area(0, 0, 9000, 1100);
  ASSERT_TRUE(StartRendering(d, area));
  ASSERT_EQ(DrawAll(d, area), 0);

  // Painted at once: the whole region at the coarsest step.
  {
    auto painted = recorder->Painted();
    ASSERT_FALSE(painted.empty());
    EXPECT_DOUBLE_EQ(painted[0].factor, 33.9999);
    EXPECT_EQ(painted[0].rect, area);
  }
  // 2 + 5 + 18 * 3 + 9 * 2 tiles at the four steps.
  ASSERT_TRUE(WaitPasses(d, 1));
  auto tiles = recorder->Tiles();
  ASSERT_EQ(tiles.size(), 79u);
  std::map<double, int32_t> widest;
  std::map<double, int32_t> count;
  for (const auto& t : tiles) {
    widest[t.factor] = std::max(widest[t.factor], std::max(t.rect.Width(), t.rect.Height()));
    ++count[t.factor];
    EXPECT_EQ(QonZRect(t.rect).Intersect(area), t.rect);
  }
  EXPECT_EQ(widest[33.9999], 8703);
  EXPECT_EQ(widest[7.999], 2047);
  EXPECT_EQ(widest[1.999], 511);
  EXPECT_EQ(widest[0.0], 1024);
  EXPECT_EQ(count[33.9999], 2);
  EXPECT_EQ(count[7.999], 5);
  EXPECT_EQ(count[1.999], 54);
  EXPECT_EQ(count[0.0], 18);
  // The steps come coarse to fine.
  EXPECT_DOUBLE_EQ(tiles.front().factor, 33.9999);
  EXPECT_DOUBLE_EQ(tiles.back().factor, 0.0);
  EXPECT_EQ(cb->calls.load(), 79);
  EXPECT_EQ(d.GetQueuedCount(), 79);
  EXPECT_FALSE(d.IsIdle());

  // The window thread draws the queued areas, finest cache first.
  recorder->ClearPainted();
  EXPECT_EQ(d.RedrawFromThread(screen.get()), 0);
  EXPECT_EQ(d.GetQueuedCount(), 0);
  EXPECT_TRUE(d.IsIdle());
  auto painted = recorder->Painted();
  ASSERT_FALSE(painted.empty());
  for (const auto& p : painted) EXPECT_DOUBLE_EQ(p.factor, 0.0);
  EXPECT_FALSE(d.IsReRender());

  // Only the content changed: the same view renders with the refine table.
  recorder->Reset();
  ASSERT_EQ(DrawAll(d, area), 0);
  EXPECT_FALSE(d.IsCoarseRequest());
  ASSERT_TRUE(WaitPasses(d, 2));
  tiles = recorder->Tiles();
  EXPECT_EQ(tiles.size(), 77u);
  for (const auto& t : tiles) EXPECT_NE(t.factor, 33.9999);
  EXPECT_EQ(d.EnableThread(false), 0);
}

// A pass in which no tile can be rendered (a picture whose develop fails)
// is told once, of the request it met: not once a newer request is placed,
// and not when only the coarsest steps fail (a small picture) or nothing
// fails.
TEST_F(QonGLayerDispTest, APassThatRendersNoTileIsToldOnceOfItsRequest) {
  QonGLayerDisp d(&painter);
  const QonZRect area(0, 0, 9000, 1100);
  ASSERT_TRUE(StartRendering(d, area));
  EXPECT_FALSE(d.TakeRenderFailure());
  recorder->SetFailingFrom(0.0);
  ASSERT_EQ(DrawAll(d, area), 0);
  ASSERT_TRUE(WaitPasses(d, 1));
  // Every tile tried, none queued; the owner told once, of the failure.
  EXPECT_EQ(recorder->Tiles().size(), 79u);
  EXPECT_EQ(d.GetQueuedCount(), 0);
  EXPECT_EQ(cb->calls.load(), 1);
  EXPECT_TRUE(d.TakeRenderFailure());
  EXPECT_FALSE(d.TakeRenderFailure()) << "told once";

  // Failed again, then a newer request placed before the owner looks.
  recorder->Reset();
  ASSERT_EQ(DrawAll(d, area), 0);
  ASSERT_TRUE(WaitPasses(d, 2));
  EXPECT_EQ(cb->calls.load(), 2);
  recorder->SetFailingFrom(7.0);
  recorder->Reset();
  ASSERT_EQ(DrawAll(d, area), 0);
  EXPECT_FALSE(d.TakeRenderFailure()) << "told of the newer request";
  // The coarsest two steps fail, the finer ones render every tile.
  ASSERT_TRUE(WaitPasses(d, 3));
  EXPECT_EQ(recorder->Tiles().size(), 79u);
  EXPECT_EQ(d.GetQueuedCount(), 54 + 18);
  EXPECT_FALSE(d.TakeRenderFailure());
  recorder->SetFailingFrom(HUGE_VAL);
  EXPECT_EQ(d.EnableThread(false), 0);
}

TEST_F(QonGLayerDispTest, EmptyRenderAreaRendersNothing) {
  QonGLayerDisp d(&painter);
  d.SetCallBack(&cbRef);
  ASSERT_EQ(d.EnableThread(true), 0);
  ASSERT_EQ(DrawAll(d, QonZRect(0, 0, 200, 100)), 0);
  ASSERT_TRUE(WaitPasses(d, 1));
  EXPECT_TRUE(recorder->Tiles().empty());
  EXPECT_EQ(d.GetQueuedCount(), 0);
  EXPECT_EQ(cb->calls.load(), 0);
}

TEST_F(QonGLayerDispTest, NewDrawInterruptsAtTheNextTileAndCancelDropsThePass) {
  struct Case {
    const char* name;
    bool cancel;
  } cases[] = {{"new draw", false}, {"cancel", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->Reset();
    cb->calls.store(0);
    QonGLayerDisp d(&painter);
    const QonZRect area(0, 0, 9000, 1100);
    d.SetRenderArea(area);
    d.SetCallBack(&cbRef);
    recorder->SetPassSource([&d] { return d.GetFinishedPasses(); });
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    recorder->SetTileHook([&](int32_t tileIndex) {
      if (tileIndex != 0) return;
      std::unique_lock<std::mutex> l(m);
      entered = true;
      cv.notify_all();
      cv.wait(l, [&] { return release; });
    });
    ASSERT_EQ(d.EnableThread(true), 0);
    ASSERT_EQ(DrawAll(d, area), 0);
    {
      std::unique_lock<std::mutex> l(m);
      ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return entered; }));
    }
    EXPECT_FALSE(d.IsIdle());
    if (c.cancel) {
      EXPECT_EQ(d.CancelRendering(), 0);
    } else {
      ASSERT_EQ(DrawAll(d, area), 0);
    }
    {
      std::lock_guard<std::mutex> l(m);
      release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(WaitPasses(d, c.cancel ? 1 : 2));
    auto tiles = recorder->Tiles();
    ASSERT_FALSE(tiles.empty());
    // The interrupted pass rendered its one tile and no more.
    int32_t firstPass = 0;
    for (const auto& t : tiles) firstPass += t.pass == 0 ? 1 : 0;
    EXPECT_EQ(firstPass, 1);
    if (c.cancel) {
      EXPECT_EQ(d.GetQueuedCount(), 0);
      EXPECT_EQ(cb->calls.load(), 0);
      EXPECT_TRUE(d.IsReRender());
      recorder->ClearPainted();
      ASSERT_EQ(DrawAll(d, area), 0);
      EXPECT_TRUE(d.IsCoarseRequest());
      auto painted = recorder->Painted();
      ASSERT_FALSE(painted.empty());
      EXPECT_DOUBLE_EQ(painted[0].factor, 33.9999);
    } else {
      // The second pass ran in full.
      EXPECT_EQ(tiles.size(), 80u);
    }
    EXPECT_EQ(d.EnableThread(false), 0);
    recorder->SetTileHook(nullptr);
    recorder->SetPassSource(nullptr);
  }
}

// With the engine's tile store, for elements that read image nodes.
class QonGLayerDispEngineTest : public QonGLayerDispTest {
protected:
  struct Store : qontest::EngineTest {
    using EngineTest::SetUpTestSuite;
    using EngineTest::TearDownTestSuite;
  };
  static void SetUpTestSuite() { Store::SetUpTestSuite(); }
  static void TearDownTestSuite() { Store::TearDownTestSuite(); }
};

// A tile being read from a slow develop chain is given up when the thread
// is told to stop or its work is dropped: the stop does not wait for the
// read, the cancelled tile is not kept as rendered, and the next pass
// renders the area whole.
TEST_F(QonGLayerDispEngineTest, StoppingGivesUpTheTileBeingReadAndTheNextPassRendersItWhole) {
  // 200 lines of 30 ms: a read of six seconds.
  constexpr int32_t kLineMs = 30;
  const QonZRect area(0, 0, 240, 200);
  struct Case {
    const char* name;
    bool stop;  // else the work is dropped
  } cases[] = {{"stop", true}, {"drop", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZObjRef src(new qontest::SlowLineSource(area.Width(), area.Height(), kLineMs));
    auto* source = static_cast<qontest::SlowLineSource*>(src.object);
    auto* preview = CreateBrowserPreviewObject();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->SetImageServers(&src, 1), 0);
    QonZObjRef slowRef(new QonZLayer);
    auto* slow = static_cast<QonZLayer*>(slowRef.object);
    ASSERT_EQ(slow->InsertElement(preview, -2, nullptr, nullptr, true, 0), 0);
    QonGLayerDisp d(&painter);
    d.SetRenderArea(area);
    d.SetCallBack(&cbRef);
    QonZRectList region(area);
    ASSERT_EQ(d.EnableThread(true), 0);
    ASSERT_EQ(d.Draw(screen.get(), &region, slow), 0);
    ASSERT_TRUE(WaitFor([&] { return source->linesRead.load() > 0; })) << "the tile was not started";

    const auto t0 = Clock::now();
    if (c.stop) {
      ASSERT_EQ(d.EnableThread(false), 0);
    } else {
      ASSERT_EQ(d.CancelRendering(), 0);
      ASSERT_TRUE(WaitPasses(d, 1));
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_LT(waited, 2000) << "waited for the tile";
    EXPECT_LT(source->linesRead.load(), area.Height());
    QonZRectList valid;
    preview->GetValidRects(&valid, nullptr);
    EXPECT_EQ(valid.GetCount(), 0) << "a part of the cancelled tile is kept";
    EXPECT_EQ(d.GetQueuedCount(), 0);

    source->lineMs.store(0);
    const uint32_t passes = d.GetFinishedPasses();
    ASSERT_EQ(d.EnableThread(true), 0);
    ASSERT_EQ(d.Draw(screen.get(), &region, slow), 0);
    ASSERT_TRUE(WaitPasses(d, passes + 1));
    ASSERT_EQ(d.EnableThread(false), 0);
    preview->GetValidRects(&valid, nullptr);
    QonZRectList missing(area);
    missing.ExcludeList(&valid);
    EXPECT_EQ(missing.GetCount(), 0) << "the next pass left a part";
    for (int32_t y = area.top; y < area.bottom; y += 37) {
      for (int32_t x = area.left; x < area.right; x += 29) {
        uint8_t px[4];
        ASSERT_EQ(preview->GetCachedPixel(px, x, y), 0) << x << "," << y;
        ASSERT_EQ(std::vector<uint8_t>(px, px + 4), source->Pixel(x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(QonGLayerDispTest, EnableThreadCasesAndIdle) {
  QonGLayerDisp d(&painter);
  EXPECT_TRUE(d.IsIdle());
  EXPECT_FALSE(d.IsThreadEnabled());
  EXPECT_EQ(d.EnableThread(false), 0);
  EXPECT_EQ(d.EnableThread(true), 0);
  EXPECT_TRUE(d.IsThreadEnabled());
  EXPECT_EQ(d.EnableThread(true), 0);
  EXPECT_TRUE(d.IsRunning());
  EXPECT_EQ(d.EnableThread(false), 0);
  EXPECT_FALSE(d.IsThreadEnabled());
  EXPECT_FALSE(d.IsRunning());
  EXPECT_TRUE(d.IsReRender());
  // Joined, so it starts again at once.
  EXPECT_EQ(d.EnableThread(true), 0);
  EXPECT_TRUE(d.IsThreadEnabled());
}

TEST_F(QonGLayerDispTest, WithoutThreadAndCacheOnlyDrawIsSynchronous) {
  QonGLayerDisp d(&painter);
  d.SetRenderArea(QonZRect(0, 0, 300, 200));
  auto* preview = static_cast<FakePreview*>(layer->GetElement(0));
  preview->SetCacheOnly(1);
  preview->SetLevelThreshold(5.0);
  uint32_t tilesBefore = QonGLayerDisp::GetRenderTileCounter();
  ASSERT_EQ(DrawAll(d, QonZRect(0, 0, 300, 200)), 0);
  EXPECT_EQ(preview->IsCacheOnly(), 0);
  auto painted = recorder->Painted();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_DOUBLE_EQ(painted[0].factor, 5.0);
  EXPECT_EQ(painted[0].rect, QonZRect(0, 0, 300, 200));
  EXPECT_TRUE(recorder->Tiles().empty());
  EXPECT_EQ(QonGLayerDisp::GetRenderTileCounter(), tilesBefore);
  EXPECT_EQ(d.GetPreviewArea(), QonZRect(0, 0, 9000, 1100));
  EXPECT_TRUE(d.IsIdle());
}

TEST_F(QonGLayerDispTest, RunIsTracedAsTheLoggerEntry) {
  QonYDebugLog& log = QonYDebugLog::Instance();
  ASSERT_EQ(log.Open(4096, nullptr, "T"), 0);
  {
    QonGLayerDisp d(&painter);
    ASSERT_EQ(d.EnableThread(true), 0);
    EXPECT_EQ(d.EnableThread(false), 0);
  }
  bool entered = false, exited = false;
  for (int32_t i = 0; i < log.GetRingSize(); ++i) {
    const QonYDebugLogEntry* e = log.GetEntry(i);
    if (!e || e->timeStamp == 0 || !e->message.GetText()) continue;
    const char* text = e->message.GetText();
    entered = entered || std::strcmp(text, "QonGLayerDisp::Run() Entered(Logger).") == 0;
    exited = exited || std::strcmp(text, "QonGLayerDisp::Run() Exit(Logger).") == 0;
  }
  EXPECT_TRUE(entered);
  EXPECT_TRUE(exited);
}

// A callback that sends the ready message to a window of the window thread
// and says when it has begun sending.
class SendingCallBack : public QonGLayerDispWindowCallBack {
public:
  explicit SendingCallBack(plat::WindowHandle w) : QonGLayerDispWindowCallBack(w) { SetPosting(false); }
  void OnAreaReady() override {
    sending.store(true);
    QonGLayerDispWindowCallBack::OnAreaReady();
  }
  std::atomic<bool> sending{false};
};

TEST_F(QonGLayerDispTest, StressJoinWhileTheCallBackSendsEndsAtOnce) {
  plat_test::Probe window;
  ASSERT_TRUE(window.Create(0, "preview", plat::kWsPopup, plat::Rect{0, 0, 10, 10}, {}));
  auto* sender = new SendingCallBack(window.Handle());
  QonZObjRef senderRef(sender);
  QonGLayerDisp d(&painter);
  d.SetRenderArea(QonZRect(0, 0, 600, 400));
  d.SetCallBack(&senderRef);
  ASSERT_EQ(d.EnableThread(true), 0);
  ASSERT_EQ(DrawAll(d, QonZRect(0, 0, 600, 400)), 0);
  ASSERT_TRUE(WaitFor([&] { return sender->sending.load(); }));
  auto start = Clock::now();
  EXPECT_EQ(d.EnableThread(false), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(window.Numbers({kQonGAreaReadyMessage}).empty());
  d.SetCallBack(nullptr);
}

TEST_F(QonGLayerDispTest, StressDrawCancelAndEnableWhilePassesRun) {
  plat_test::Probe window;
  ASSERT_TRUE(window.Create(0, "preview", plat::kWsPopup, plat::Rect{0, 0, 10, 10}, {}));
  auto* poster = new QonGLayerDispWindowCallBack(window.Handle());
  QonZObjRef posterRef(poster);
  QonGLayerDisp d(&painter);
  d.SetRenderArea(QonZRect(0, 0, 600, 400));
  d.SetCallBack(&posterRef);
  ASSERT_EQ(d.EnableThread(true), 0);
  plat::MessageQueue& queue = plat::MessageQueue::Current();
  for (int32_t i = 0; i < 3000; ++i) {
    if (i % 7 == 3) recorder->Reset();
    ASSERT_EQ(DrawAll(d, QonZRect(0, 0, 600, 400)), 0);
    if (i % 5 == 1) {
      EXPECT_EQ(d.CancelRendering(), 0);
    }
    if (i % 97 == 50) {
      poster->SetPosting(i % 2 == 0);
      EXPECT_EQ(d.EnableThread(false), 0);
      EXPECT_TRUE(d.IsIdle());
      EXPECT_EQ(d.EnableThread(true), 0);
    }
    queue.DispatchPending();
    EXPECT_EQ(d.RedrawFromThread(screen.get()), 0);
    (void)d.IsIdle();
  }
  EXPECT_EQ(d.EnableThread(false), 0);
  queue.DispatchPending();
  EXPECT_EQ(d.GetQueuedCount(), 0);
  d.SetCallBack(nullptr);
}

}  // namespace
