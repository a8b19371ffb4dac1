// The main dialog's side of the worker threads: every report reaches its
// resume on the user-interface thread, the redraw notification of the
// layer display, the function requests, the shared drawing context, the
// rubber band and the end of the threads at destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "display/QonGLayer.h"
#include "QonG/ui/QonGLayerDisp.h"
#include "ui/Bitmap.h"

namespace {

using cdlgtest::Hosted;

std::vector<plat::ColorRef> Pixels(const plat::Bitmap& b) {
  std::vector<plat::ColorRef> out;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.GetPixel(x, y) & 0xFFFFFF);
  return out;
}

class CDlgMainNotify : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(h.created);
    cdlgtest::AddFrames(d, 4);
    for (int32_t i = 0; i < d.GetFileCount(); ++i) d.GetFileData(i)->autoState = BrelmonteFileData::kAutoUnresolved;
  }
  void TearDown() override {
    for (int32_t i = 0; i < d.GetFileCount(); ++i) SetItemSelected(d.GetFileData(i), false);
    // The process-wide mask prototype holds tiles of this test's store.
    QonGLayer::ReleasePrototypes();
  }
  // The preview of frame 0 shown, selected alone.
  void Select0() {
    d.SetCurrentIndex(0);
    SetItemSelected(d.GetFileData(0), true);
  }
  bool Queued(uint32_t n) {
    plat::Message m;
    return plat::MessageQueue::Current().PeekQueued(&m, d.Handle(), kBrelmonteMessageBase + n,
                                                    kBrelmonteMessageBase + n, plat::kPmNoRemove);
  }
  brelfake::Scope fakes;
  // The tile store of a test that shows pictures outlives the dialog.
  std::optional<brelpreview::TileStore> store;
  Hosted h{800, 600};
  cdlgtest::TestDialog& d = h.dialog;
};

}  // namespace

TEST_F(CDlgMainNotify, EachWorkerReportReachesItsResumeOnTheInterfaceThread) {
  cdlgtest::Watchdog dog(20);
  // Render thread: WM_APP + 0 takes the item back into the queue's record.
  d.SetDisplayType(25);  // the type alone: the visible cells below answer
  d.SetVisibleCells({0, 1, 2, 3});
  d.CreateThumbnail(d.GetFileData(1), 0, false);
  ASSERT_TRUE(h.PumpUntil([&] { return !d.IsRenderBusy() && d.GetRenderQueue().empty(); }));
  EXPECT_EQ(d.GetFileData(1)->GetRenderState(), BrelmonteFileData::kRenderDone);

  // Automatic parameters: WM_APP + 1 resolves the record.
  d.RequestAutoResolve(2);
  ASSERT_TRUE(h.PumpUntil([&] { return d.GetFileData(2)->autoState == BrelmonteFileData::kAutoResolved; }));

  // Screen previews: flags without 0x700 arrive as WM_APP + 5 (1000), with
  // one of them as WM_APP + 3 (0, which asks for the next job through
  // WM_APP + 19), a failure as WM_APP + 4 with its code.
  Select0();
  struct Case {
    int32_t selector;
    int16_t result;
    int16_t state;
  };
  for (const Case& c : {Case{0, 0, 1000}, Case{0x100, 0, 0}, Case{0, -7, -7}}) {
    SCOPED_TRACE(c.selector);
    brelfake::S().selector = c.selector;
    brelfake::S().result = c.result;
    ASSERT_EQ(d.RequestScreennailThreadJob(true), 2);
    // Only the sent report is delivered here; posted messages wait.
    auto reported = [&] { return !d.GetScreennailThread().IsThreadWorking() && d.GetScreennailState() != 2; };
    ASSERT_TRUE(Hosted::DeliverSentUntil(reported));
    EXPECT_EQ(d.GetScreennailState(), c.state);
    EXPECT_EQ(Queued(19), c.state == 0);
    if (c.state == 0) {
      // WM_APP + 19 asks for the next job, which reports 1000 this time.
      brelfake::S().selector = 0;
      h.Pump();
      ASSERT_TRUE(h.PumpUntil(reported));
      EXPECT_EQ(d.GetScreennailState(), 1000);
    }
  }
  brelfake::S().result = 0;
}

TEST_F(CDlgMainNotify, AutoResolveRequestAnswersMinusOneForAChangedOrMissingRecord) {
  const int32_t id = d.GetFileData(1)->RecordId;
  EXPECT_EQ(d.RequestAutoResolveAsync(1, id + 1000), -1);
  EXPECT_EQ(d.RequestAutoResolveAsync(99, id), -1);
  EXPECT_EQ(d.GetFileData(1)->autoState, BrelmonteFileData::kAutoUnresolved);  // nothing requested
  EXPECT_NE(d.RequestAutoResolveAsync(1, id), -1);
  EXPECT_EQ(d.GetFileData(1)->autoState, BrelmonteFileData::kAutoRequested);
  ASSERT_TRUE(h.PumpUntil([&] { return d.GetFileData(1)->autoState == BrelmonteFileData::kAutoResolved; }));
}

TEST_F(CDlgMainNotify, AreaRenderedDrawsOnlyInThePreviewAndComesBackWhileADrawRuns) {
  store.emplace();
  ASSERT_TRUE(store->Ok());
  // Cells: nothing drawn, nothing posted again.
  d.SetDisplayType(25, true, false);
  d.SendMessage(kQonGAreaReadyMessage);
  EXPECT_EQ(d.areaDraws, 0);
  EXPECT_EQ(d.areaReposts, 0);
  EXPECT_FALSE(Queued(10));
  // The preview with its layer.
  d.displayImage = [] {
    auto* layer = new QonGLayer();
    QonZObjRef preview(new brelpreview::SizedPreview(QonZRect(0, 0, 400, 300)));
    layer->SetPreviewElement(&preview);
    return layer;
  };
  Select0();
  d.SetDisplayType(1, true, false);
  d.SetStartListIndex(0, 1, false);
  d.RequestCreateLayer(true);
  ASSERT_NE(d.GetPreviewLayer(), nullptr);
  ASSERT_TRUE(d.BeginAreaDraw());  // a drawing in progress further up
  d.SendMessage(kQonGAreaReadyMessage);
  EXPECT_EQ(d.areaDraws, 0);
  EXPECT_EQ(d.areaReposts, 1);
  EXPECT_TRUE(Queued(10));
  d.EndAreaDraw();
  h.Pump();
  EXPECT_EQ(d.areaDraws, 1);
  EXPECT_FALSE(Queued(10));
  EXPECT_GE(h.host.iconUpdates, 1);
}

TEST_F(CDlgMainNotify, OnlyTheDialogsOwnQueuedRequestsRunFunctionsAndTwentyDoesNothing) {
  // Function 44 selects every frame.
  d.SetDisplayType(25, true, false);
  ASSERT_EQ(BrelmonteSelectedCount.load(), 0);
  EXPECT_EQ(d.SendMessage(kBrelmonteMessageBase + 12, 44, 0), 0);  // a bare message: refused
  plat::PostMessage(d.Handle(), kBrelmonteMessageBase + 12, 44, 0);
  h.Pump();
  EXPECT_EQ(BrelmonteSelectedCount.load(), 0);
  EXPECT_FALSE(d.PostFunction(90, 0));
  EXPECT_FALSE(d.PostFunction(-1, 0));
  // A request of its own runs once; its message again does nothing.
  plat::Message m;
  ASSERT_TRUE(d.PostFunction(44, 0));
  ASSERT_TRUE(plat::MessageQueue::Current().PeekQueued(&m, d.Handle(), kBrelmonteMessageBase + 12,
                                                      kBrelmonteMessageBase + 12, plat::kPmNoRemove));
  h.Pump();
  EXPECT_EQ(BrelmonteSelectedCount.load(), 4);
  for (int32_t i = 0; i < 4; ++i) SetItemSelected(d.GetFileData(i), false);
  d.SendMessage(m.message, m.wParam, m.lParam);
  EXPECT_EQ(BrelmonteSelectedCount.load(), 0);
  // Twenty is consumed and answers 0.
  const std::string title = h.host.title;
  EXPECT_EQ(d.SendMessage(kBrelmonteMessageBase + 20, 1, 2), 0);
  EXPECT_EQ(h.host.title, title);
}

TEST_F(CDlgMainNotify, NestedDrawContextsShareOneAndOnlyTheLastReleaseEndsIt) {
  plat::DeviceContext* a = d.GetDrawDC();
  ASSERT_NE(a, nullptr);
  plat::DeviceContext* b = d.GetDrawDC();
  EXPECT_EQ(a, b);
  EXPECT_EQ(d.GetDrawDCUseCount(), 2);
  auto foreign = plat::DeviceContext::CreateMemory();
  d.ReleaseDrawDC(foreign.get());
  d.ReleaseDrawDC(nullptr);
  EXPECT_EQ(d.GetDrawDCUseCount(), 2);
  d.ReleaseDrawDC(b);
  EXPECT_EQ(d.GetDrawDCUseCount(), 1);
  EXPECT_EQ(d.GetDrawDC(), a);  // still the same one
  d.ReleaseDrawDC(a);
  d.ReleaseDrawDC(a);
  EXPECT_EQ(d.GetDrawDCUseCount(), 0);
}

TEST_F(CDlgMainNotify, RubberBandIsErasedByItsSecondDrawAndWaitsOutASuspension) {
  const auto& client = d.ClientBitmap();
  ASSERT_TRUE(client);
  plat::DeviceContext* dc = d.GetDrawDC();
  ASSERT_NE(dc, nullptr);
  // A picture under the band that is not uniform.
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 300; ++x) client->SetPixel(x, y, plat::Rgb(uint32_t(x), uint32_t(y), uint32_t(x ^ y)));
  const auto before = Pixels(*client);
  for (bool line : {false, true}) {
    SCOPED_TRACE(line ? "line" : "rectangle");
    d.DragFeedback(CDlgMain::kBandMove, dc, 120, 90, 20, 30, line);  // given backwards
    const auto shown = Pixels(*client);
    EXPECT_NE(shown, before);
    EXPECT_EQ(client->GetPixel(line ? 70 : 21, line ? 60 : 31) & 0xFFFFFF,
              (plat::Rgb(line ? 70u : 21u, line ? 60u : 31u, line ? 70u ^ 60u : 21u ^ 31u) ^ 0xC0C0C0));
    // Suspended: erased, a move draws nothing, the restore draws it again.
    d.DragFeedback(CDlgMain::kBandSuspend, nullptr, 0, 0, 0, 0, line);
    EXPECT_EQ(Pixels(*client), before);
    d.DragFeedback(CDlgMain::kBandMove, dc, 5, 5, 50, 50, line);
    d.DragFeedback(CDlgMain::kBandRemove, dc, 0, 0, 0, 0, line);
    EXPECT_EQ(Pixels(*client), before);
    d.DragFeedback(CDlgMain::kBandRestore, nullptr, 0, 0, 0, 0, line);
    EXPECT_EQ(Pixels(*client), shown);
    EXPECT_TRUE(d.IsBandVisible());
    d.DragFeedback(CDlgMain::kBandRemove, dc, 0, 0, 0, 0, line);
    EXPECT_EQ(Pixels(*client), before);
    // Not visible at suspension: the restore draws nothing.
    d.DragFeedback(CDlgMain::kBandSuspend, nullptr, 0, 0, 0, 0, line);
    d.DragFeedback(CDlgMain::kBandRestore, nullptr, 0, 0, 0, 0, line);
    EXPECT_EQ(Pixels(*client), before);
    EXPECT_FALSE(d.IsBandVisible());
  }
  d.ReleaseDrawDC(dc);
  EXPECT_EQ(d.GetDrawDCUseCount(), 0);
}

TEST(CDlgMainNotifyEnd, DestructionWaitsForTheWorkersAndLaterSendsRunNoHandler) {
  brelfake::Scope fakes;
  cdlgtest::Watchdog dog(20);
  brelfake::S().sleepMs = 150;  // the job is still running when the dialog goes
  auto h = std::make_unique<Hosted>(640, 480);
  ASSERT_TRUE(h->created);
  cdlgtest::TestDialog& d = h->dialog;
  cdlgtest::AddFrames(d, 2);
  d.SetCurrentIndex(0);
  SetItemSelected(d.GetFileData(0), true);
  ASSERT_EQ(d.RequestScreennailThreadJob(true), 2);
  ASSERT_TRUE(h->PumpUntil([] { return brelfake::S().running.load() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  d.gone = false;
  d.DestroyWindow();
  // The job ran to its end (no fixed wait) and its report found the window.
  EXPECT_EQ(BrelmonteRunningScreennailJobs.load(), 0);
  EXPECT_EQ(brelfake::S().running.load(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  d.gone = true;
  EXPECT_FALSE(d.NotifyAutoJobDone(nullptr, 0));
  EXPECT_FALSE(d.NotifyRenderItemDone(nullptr, 0));
  EXPECT_EQ(d.RequestAutoResolveAsync(0, d.GetFileData(0)->RecordId), -1);
  std::thread late([&] { EXPECT_FALSE(d.NotifyScreennailJobDone(nullptr, nullptr, 0)); });
  late.join();
  EXPECT_EQ(d.afterDestroy.load(), 0);
  SetItemSelected(d.GetFileData(0), false);
}
