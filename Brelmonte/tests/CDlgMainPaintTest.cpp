// The main dialog's painting: the zoom texts and the title's frame counts,
// redraw requests, the blink timer on the test clock and golden pictures
// of the painted dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "display/QonGLayer.h"
#include "ui/tests/GoldenImage.h"

namespace {

using cdlgtest::Hosted;

// Frames with user marks (develop reservation 4 counted).
void AddMarkedFrames(BrelmonteMain& m, int32_t n, int32_t reserved) {
  for (int32_t i = 0; i < n; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/nonexistent/cdlgmain-paint/f%03d.jpg", i);
    QonYPathSpecA p;
    p.SetPath(name);
    auto* r = new BrelmonteFileData(&p, 1, 0);
    r->NoWrite = 1;
    if (i < reserved) r->SetUserMark(4);
    m.AddFileData(r);
  }
  m.SortItem();
}

// A sized preview whose parts outside the picture come out as the
// background, as a develop preview without developed pixels would not.
class BackgroundPreview : public brelpreview::SizedPreview {
public:
  using SizedPreview::SizedPreview;
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override {
    return QonZBSBase::Render(results, update, display, mode);
  }
  QonZBSBase* Clone() override { return new BackgroundPreview(*this); }
};

// A preview whose work on the render thread waits at a gate the test opens:
// a develop that is slower than the warning's blink.
struct RenderGate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, open = false;
  void Open() {
    {
      std::lock_guard<std::mutex> l(m);
      open = true;
    }
    cv.notify_all();
  }
};

class GatedPreview : public BackgroundPreview {
public:
  GatedPreview(const QonZRect& r, std::shared_ptr<RenderGate> gate) : BackgroundPreview(r), gate_(std::move(gate)) {}
  int16_t PrepareRendering(QonZRectList*, const QonZScaleOffset*, QonZRectList* out, QonZProgress*,
                           int32_t) override {
    if (out) out->Clear();
    std::unique_lock<std::mutex> l(gate_->m);
    gate_->entered = true;
    gate_->cv.notify_all();
    gate_->cv.wait(l, [this] { return gate_->open; });
    return 0;
  }
  QonZBSBase* Clone() override { return new GatedPreview(*this); }

private:
  std::shared_ptr<RenderGate> gate_;
};

// A layer of one colour covering 400 x 300 preview units.
QonGLayer* SolidPreviewLayer(uint32_t argb) {
  auto* layer = new QonGLayer();
  QonZObjRef preview(new BackgroundPreview(QonZRect(0, 0, 400, 300)));
  layer->SetPreviewElement(&preview);
  if (QonZBSBitmap* e = breldraw::SolidElement(40, 30, argb, 10.0, 0.0, 0.0))
    layer->InsertElement(e, -2, nullptr, nullptr, false, 0);
  return layer;
}

}  // namespace

TEST(CDlgMainPaint, ZoomTextsAndTitleCounts) {
  struct Zoom {
    double z;
    const char* text;
  };
  for (const Zoom& c : {Zoom{0.5, "50%"}, Zoom{0.125, "12.5%"}, Zoom{1.999, "199%"}, Zoom{1.0, "100%"},
                        Zoom{0.25, "25%"}, Zoom{4.0, "400%"}})
    EXPECT_EQ(CDlgMain::FormatZoom(c.z), c.text) << c.z;

  brelfake::Scope fakes;
  Hosted h(640, 480);
  ASSERT_TRUE(h.created);
  CDlgMain& d = h.dialog;
  AddMarkedFrames(d, 12, 3);
  d.SetDisplayType(25, true, false);
  struct Case {
    std::vector<int32_t> selected;
    int32_t reserved;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {{0}, 3, "   1/12 [現像予約=3/12]"},
      {{4}, 0, "   5/12"},
      {{0, 1}, 0, "   [選択=2/12]"},
      {{0, 1, 2}, 3, "   [選択=3,現像予約=3/12]"},
  };
  for (const Case& c : cases) {
    for (int32_t i = 0; i < 12; ++i) SetItemSelected(d.GetFileData(i), false);
    // The counters follow SetMark; the reserved count is what they hold.
    for (int32_t i = 0; i < 12; ++i) d.SetMark(i, i < c.reserved ? 4 : 0);
    for (int32_t i : c.selected) SetItemSelected(d.GetFileData(i), true);
    d.SetCurrentIndex(c.selected.front());
    h.host.iconUpdates = 0;
    d.UpdateZoomText();
    EXPECT_EQ(h.host.title, "Brelmonte" + c.tail);
    EXPECT_EQ(d.GetZoomText(), "");  // no zoom text outside the preview
    EXPECT_EQ(h.host.iconUpdates, 1);
  }
  for (int32_t i = 0; i < 12; ++i) SetItemSelected(d.GetFileData(i), false);
  d.SetCurrentIndex(-1);
  d.UpdateZoomText();
  EXPECT_EQ(h.host.title, "Brelmonte");
}

TEST(CDlgMainPaint, RedrawRequestsKeepToTheCellsAndThePreviewIsDrawnLater) {
  brelfake::Scope fakes;
  Hosted h(640, 480);
  ASSERT_TRUE(h.created);
  CDlgMain& d = h.dialog;
  cdlgtest::AddFrames(d, 30);
  d.SetDisplayType(25, true, false);
  d.SetStartListIndex(0, 25, false);
  h.Pump();
  d.ValidateRect(nullptr);
  for (int32_t cell : {25, 99, -2}) {
    d.InvalidateKoma(cell);
    EXPECT_TRUE(d.UpdateRegion().IsEmpty()) << cell;
  }
  d.InvalidateKoma(7);
  QonZRect k;
  d.GetKomaRect(&k, 7);
  plat::Rect u;
  ASSERT_TRUE(d.GetUpdateRect(&u));
  EXPECT_EQ(u, (plat::Rect{k.left, k.top, k.right, k.bottom}));
  d.ValidateRect(nullptr);
  d.InvalidateKoma(-1);
  EXPECT_FALSE(d.UpdateRegion().IsEmpty());
  plat::Message m;
  EXPECT_FALSE(plat::MessageQueue::Current().PeekQueued(&m, d.Handle(), kBrelmonteMessageBase + 14,
                                                       kBrelmonteMessageBase + 14, plat::kPmNoRemove));
}

class CDlgMainPaintPreview : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(painter.Ok());
    ASSERT_TRUE(h.created);
    cdlgtest::AddFrames(d, 3);
    d.displayImage = [] { return SolidPreviewLayer(0xFF3060C0); };
    d.SetCurrentIndex(0);
    SetItemSelected(d.GetFileData(0), true);
    d.SetDisplayType(1, true, false);
    d.SetStartListIndex(0, 1, false);
    d.RequestCreateLayer(true);
    ASSERT_NE(d.GetPreviewLayer(), nullptr);
    // The layer display draws at once without its thread.
    d.SetLayerDispActive(false);
    h.Pump();
  }
  void TearDown() override {
    for (int32_t i = 0; i < d.GetFileCount(); ++i) SetItemSelected(d.GetFileData(i), false);
    // The process-wide mask prototype holds tiles of this test's store.
    QonGLayer::ReleasePrototypes();
  }
  brelpreview::TileStore store;
  breldraw::Painter painter;
  brelfake::Scope fakes;
  Hosted h{400, 300};
  cdlgtest::TestDialog& d = h.dialog;
};

TEST_F(CDlgMainPaintPreview, GoldenDialogWithItsPreviewAndTheDeferredRedraw) {
  {
    // The controller paints the preview's colour inside the preview area.
    breldraw::Canvas c(402, 302, 0xFF00FF);
    EXPECT_EQ(d.DrawPreview(c.dc.get(), d.GetTargetRect()), 0);
    const QonZRect t = d.GetTargetRect();
    EXPECT_EQ(c.At((t.left + t.right) / 2, (t.top + t.bottom) / 2), 0xC06030u);
  }
  // The zoom text of the preview is in its box and in the title.
  d.UpdateZoomText();
  EXPECT_EQ(h.host.title, "Brelmonte (" + CDlgMain::FormatZoom(d.GetZoomFactor()) + ")   1/3");
  plat::Window* zoomBox = plat::Window::FromHandle(d.GetDlgItem(CDlgMain::kIdZoomText));
  ASSERT_NE(zoomBox, nullptr);
  EXPECT_EQ(zoomBox->Text(), CDlgMain::FormatZoom(d.GetZoomFactor()));
  d.InvalidateKoma(-1);
  plat::Message m;
  EXPECT_TRUE(plat::MessageQueue::Current().PeekQueued(&m, d.Handle(), kBrelmonteMessageBase + 14,
                                                      kBrelmonteMessageBase + 14, plat::kPmNoRemove));
  h.Pump();
  auto picture = h.top.Compose();
  ASSERT_TRUE(picture);
  EXPECT_GOLDEN(*picture, "CDlgMain_preview");
}

TEST_F(CDlgMainPaintPreview, BlinkTimerSwitchesTheLayerEachSecondOfTheTestClock) {
  plat::ManualClock clock(1000);
  plat::SetMessageClock(&clock);
  d.SetHighlightWarning(1);
  EXPECT_NE(d.GetBlinkTimer(), 0);
  h.Pump();
  EXPECT_EQ(d.blinkSwitches, 0);
  clock.Advance(999);
  h.Pump();
  EXPECT_EQ(d.blinkSwitches, 0);
  clock.Advance(1);
  h.Pump();
  EXPECT_EQ(d.blinkSwitches, 1);
  clock.Advance(1000);
  h.Pump();
  EXPECT_EQ(d.blinkSwitches, 2);
  d.SetHighlightWarning(0);
  EXPECT_EQ(d.GetBlinkTimer(), 0);
  clock.Advance(5000);
  h.Pump();
  EXPECT_EQ(d.blinkSwitches, 2);
  plat::SetMessageClock(nullptr);
}

// Each blink repaints the preview, and a repaint restarts the render
// thread's pass: while a pass runs the ticks are let go, so that a develop
// slower than the blink still ends; then the blink goes on.
TEST_F(CDlgMainPaintPreview, BlinkWaitsWhileThePreviewIsStillRendering) {
  auto gate = std::make_shared<RenderGate>();
  struct OpenAtExit {
    std::shared_ptr<RenderGate> g;
    ~OpenAtExit() { g->Open(); }
  } openAtExit{gate};
  d.displayImage = [gate] {
    auto* layer = new QonGLayer();
    QonZObjRef preview(new GatedPreview(QonZRect(0, 0, 400, 300), gate));
    layer->SetPreviewElement(&preview);
    return layer;
  };
  plat::ManualClock clock(1000);
  plat::SetMessageClock(&clock);
  d.SetLayerDispActive(true);
  d.SetHighlightWarning(1);
  ASSERT_NE(d.GetBlinkTimer(), 0);
  d.InvalidateKoma(-1);
  h.Pump();
  {
    std::unique_lock<std::mutex> l(gate->m);
    ASSERT_TRUE(gate->cv.wait_for(l, std::chrono::seconds(10), [&] { return gate->entered; }))
        << "the paint sent the render thread no work";
  }
  EXPECT_FALSE(d.GetLayerDisp().IsIdle());
  for (int32_t tick = 0; tick < 3; ++tick) {
    clock.Advance(1000);
    h.Pump();
  }
  EXPECT_EQ(d.blinkSwitches, 0) << "a blink came while the preview was rendering";
  gate->Open();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!d.GetLayerDisp().IsIdle() && std::chrono::steady_clock::now() < until) {
    h.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(d.GetLayerDisp().IsIdle());
  clock.Advance(1000);
  h.Pump();
  EXPECT_EQ(d.blinkSwitches, 1);
  d.SetHighlightWarning(0);
  d.SetLayerDispActive(false);
  plat::SetMessageClock(nullptr);
}

TEST(CDlgMainPaintGolden, BareDialogWithoutFramesAndControlsHidden) {
  brelfake::Scope fakes;
  breldraw::Painter painter;
  Hosted h(600, 400);
  ASSERT_TRUE(h.created);
  h.Pump();
  auto withControls = h.top.Compose();
  ASSERT_TRUE(withControls);
  EXPECT_GOLDEN(*withControls, "CDlgMain_controls");
  h.dialog.SetControlsShown(false);
  h.dialog.ShowChildControls();
  h.dialog.InvalidateRect(nullptr, true);
  h.Pump();
  auto bare = h.top.Compose();
  ASSERT_TRUE(bare);
  EXPECT_GOLDEN(*bare, "CDlgMain_bare");
}

