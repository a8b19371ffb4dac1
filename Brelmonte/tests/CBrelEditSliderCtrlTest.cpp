// The edit-slider composite on the headless window layer: the position and
// value mapping, empty and reversed ranges, wheel, drag and key hand-over,
// the stretched strip after a resize, and its pictures.
#include "Brelmonte/CBrelEditSliderCtrl.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "ui/SystemColors.h"
#include "ui/tests/GoldenImage.h"

namespace {
constexpr uint32_t kPanelId = 2100;

// A strip from red at its left to blue at its right, 64 x 4.
std::unique_ptr<QonZLayer> StripLayer(const char* name) {
  std::vector<uint32_t> px(64 * 4);
  // Red falls and blue rises by 4 per column: x = 0 gives (255, 0, 0) and x = 63 gives (3, 0,
  // 252). The resize test looks for exactly these two end colours.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 64; ++x) px[size_t(y * 64 + x)] = cbrel_test::Argb(uint8_t(255 - 4 * x), 0, uint8_t(4 * x));
  return cbrel_test::LayerOf({cbrel_test::MakeBitmap(64, 4, px, name)});
}

// Thumb and edit value are copied at the moment the notice arrives. Read later they would show
// only the final state, and the order of moving and notifying could not be checked.
struct Notice {
  plat::WParam id;
  plat::LParam code;
  int32_t thumb;   // the slider's position when it came
  double value;    // the edit's value then
};

// The slider is declared after the resource manager whose images it is given, and so is destroyed
// before it.
class CBrelEditSliderCtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(parent.Create(0, "panel", 0, plat::Rect{40, 40, 400, 200}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
    // Reads the live slider while the message is being handled, then returns no result so that the
    // probe's normal handling goes on.
    parent.handler = [this](plat_test::Probe&, uint32_t m, plat::WParam w, plat::LParam l) -> std::optional<plat::LResult> {
      if (m == CTLM_VALUENOTIFY)
        notices.push_back({w, l, slider.m_slider.GetPos(), slider.Edit().GetValue(true)});
      return std::nullopt;
    };
    // The placeholder has the composite's own size.
    plat::Rect natural;
    {
      // A throwaway composite without a placeholder reveals the natural size. It lives only in
      // this block and is gone before the real placeholder is created.
      CBrelEditSliderCtrl measure;
      ASSERT_TRUE(measure.Create(1, parent.Handle(), nullptr, nullptr, nullptr, nullptr));
      natural = measure.GetWindowRect();
    }
    ASSERT_TRUE(placeholder.Create(0, "", plat::kWsChild,
                                   plat::Rect{10, 10, 10 + natural.right - natural.left, 10 + natural.bottom - natural.top},
                                   parent.Handle(), 55));
  }
  void TearDown() override {
    slider.DestroyWindow();
    parent.DestroyWindow();
  }
  // Creation is left to each test, because some register an image or set a member first. The range
  // precedes the value so that 5 isn't limited by an earlier range, and the notices this causes
  // are dropped at the end.
  void Make(const char* image = nullptr) {
    ASSERT_TRUE(slider.Create(kPanelId, parent.Handle(), &resources, &placeholder, "%1.0f", image));
    slider.SetRange(0, 10);
    slider.SetStep(1);
    slider.SetPageStep(2);
    slider.SetValue(5);
    plat_test::Pump();
    notices.clear();
  }
  // Pumps but doesn't empty the list, since tests go on to inspect the notices themselves. A test
  // that wants a fresh start clears the list on its own.
  std::vector<plat::LParam> Codes() {
    plat_test::Pump();
    std::vector<plat::LParam> out;
    for (const Notice& n : notices) {
      EXPECT_EQ(n.id, plat::WParam(kPanelId));
      out.push_back(n.code);
    }
    return out;
  }
  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  TccbResMgr resources;
  plat_test::Probe parent;
  plat_test::Probe placeholder;
  CBrelEditSliderCtrl slider;
  std::vector<Notice> notices;
};
}  // namespace

// Runs without Make: the mapping needs only range and step, no window.
TEST_F(CBrelEditSliderCtrlTest, EveryPositionMapsToAWholeValueAndBack) {
  slider.SetRange(0, 256);
  slider.SetStep(1);
  ASSERT_EQ(slider.m_sliderPositions, 32767);
  double last = -1;
  // Walks all 32768 positions. With 256 steps across them, about 128 neighbouring positions share
  // one value.
  for (int32_t pos = 0; pos <= 32767; ++pos) {
    const double v = slider.PosToValue(pos);
    ASSERT_EQ(v, std::floor(v)) << pos;
    // Values may repeat but must not fall as the position grows, or the number would jump back
    // during a drag.
    ASSERT_GE(v, last) << pos;
    // The round trip starts from the value. A position need not come back unchanged, because many
    // positions stand for the same value.
    ASSERT_EQ(slider.PosToValue(slider.ValueToPos(v)), v) << pos;
    last = v;
  }
  // The topmost position has to reach the maximum itself and not stop one step short of it.
  EXPECT_EQ(last, 256);
  // Exact multiples of a fractional step stay on their step.
  slider.SetRange(-2, 2);
  slider.SetStep(0.1);
  for (int32_t k = -20; k <= 20; ++k) {
    // The 41 values run from -2 at k = -20 to 2 at k = 20. 0.1 has no exact binary form, hence the
    // small tolerance.
    const double v = -2 + 0.1 * (k + 20);
    EXPECT_NEAR(slider.PosToValue(slider.ValueToPos(v)), v, 1e-9) << k;
  }
}

TEST_F(CBrelEditSliderCtrlTest, ReversedAndEmptyRanges) {
  Make();
  // The composite puts the ends in order and hands the ordered pair to its edit. A CBrelEdit on
  // its own would store 5 and 1 as given.
  slider.SetRange(5, 1);
  EXPECT_EQ(slider.m_minValue, 1);
  EXPECT_EQ(slider.m_maxValue, 5);
  EXPECT_EQ(slider.Edit().m_minValue, 1);
  EXPECT_EQ(slider.Edit().m_maxValue, 5);
  // Remembered before the empty range, which has no width from which new line and page sizes could
  // be worked out.
  const int32_t line = slider.m_slider.GetLineSize(), page = slider.m_slider.GetPageSize();
  slider.SetRange(3, 3);
  EXPECT_EQ(slider.m_slider.GetLineSize(), line);  // the steps stay
  EXPECT_EQ(slider.m_slider.GetPageSize(), page);
  // With both ends at 3 every position reads as 3, including the two extremes.
  for (int32_t pos : {0, 1, 16383, 32767}) EXPECT_EQ(slider.PosToValue(pos), 3.0) << pos;
  // Values below, at and above the single point all land on position 0.
  for (double v : {2.0, 3.0, 4.0}) EXPECT_EQ(slider.ValueToPos(v), 0) << v;
  slider.SetValue(3);
  // Dividing by the zero width of the range would show up here as NaN.
  EXPECT_FALSE(std::isnan(slider.Edit().GetValue(true)));
  EXPECT_EQ(slider.m_slider.GetPos(), 0);
  slider.SetStep(0);  // no step: positions map without quantising
  slider.SetRange(0, 100);
  EXPECT_NEAR(slider.PosToValue(32767), 100, 1e-9);
}

TEST_F(CBrelEditSliderCtrlTest, WheelAndButtonsStepWithTheThumbMovedFirst) {
  Make();
  struct Case {
    const char* what;
    std::function<void()> act;
    double want;
  } cases[] = {
      {"wheel down over the slider",
       [&] {
         plat::SetFocus(slider.m_slider.Handle());
         // The injected wheel goes to a screen point inside the slider. Turning it down raises the
         // value, 5 to 6, and turning it up lowers it to 4.
         plat::InjectMouseWheel(slider.m_slider.ClientToScreen({5, 5}), -120);
       },
       6},
      {"wheel up over the slider", [&] { plat::InjectMouseWheel(slider.m_slider.ClientToScreen({5, 5}), 120); }, 4},
      {"increment button", [&] { slider.m_editCtrl.OnIncrement(); }, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts again from 5, and the list is cleared afterwards so that only the action's
    // notice counts.
    slider.SetValue(5);
    notices.clear();
    c.act();
    EXPECT_EQ(Codes(), std::vector<plat::LParam>{3});
    // Stops the test if the list is empty, as the lines below index its first entry.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].value, c.want);
    EXPECT_EQ(notices[0].thumb, slider.ValueToPos(c.want));  // moved before the parent heard
  }
}

TEST_F(CBrelEditSliderCtrlTest, DragReportsEveryTrackingStepAndTheEnd) {
  Make();
  const plat::Rect t = slider.m_slider.GetThumbRect();
  // Grabs the thumb at its centre, since a press beside it on the track would not start a drag.
  plat::Point p = slider.m_slider.ClientToScreen({(t.left + t.right) / 2, (t.top + t.bottom) / 2});
  plat::InjectMouseMove(p);
  plat::InjectMouseButton(p, plat::kVkLButton, true);
  plat_test::Pump();
  // Drops anything the press itself reported, which leaves only the movement and the release to
  // count.
  notices.clear();
  int32_t moves = 0;
  // The offsets add up, so the pointer stands 7, 20, 49 and then 38 pixels from the start. The
  // last move goes back, which covers a falling value too.
  for (int32_t dx : {7, 13, 29, -11}) {
    p.x += dx;
    plat::InjectMouseMove(p);
    // A pump after each move makes it a tracking step of its own, so the count below is exact:
    // four moves and two more codes give six.
    plat_test::Pump();
    ++moves;
  }
  plat::InjectMouseButton(p, plat::kVkLButton, false);
  plat_test::Pump();
  const std::vector<plat::LParam> codes = Codes();
  // One per tracking step, then the final position and the end of tracking.
  EXPECT_EQ(codes, std::vector<plat::LParam>(size_t(moves) + 2, 4));
  for (const Notice& n : notices) {
    EXPECT_EQ(n.value, std::floor(n.value));  // whole steps only
    EXPECT_EQ(n.thumb, slider.ValueToPos(n.value));  // the thumb snapped to it
  }
  EXPECT_EQ(plat::GetFocus(), slider.m_slider.Handle());
}

TEST_F(CBrelEditSliderCtrlTest, KeysAndClicksForThePanel) {
  Make();
  plat::SetFocus(slider.Edit().Handle());
  plat_test::Pump();
  parent.seen.clear();
  // The edit has the focus, yet the key has to turn up at the panel, where shortcuts are handled.
  plat_test::Press(plat::kVkF1 + 4);  // F5
  const plat_test::Seen* key = parent.Last(plat::kWmKeyDown);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->w, plat::WParam(plat::kVkF1 + 4));
  // Cleared so that the F5 just recorded can't satisfy the check for Ctrl+S.
  parent.seen.clear();
  plat_test::PressWith(plat::kVkControl, 'S');
  ASSERT_NE(parent.Last(plat::kWmKeyDown), nullptr);
  // A press on the composite's own background gives the slider the focus.
  plat_test::ClickAt(slider, 2, slider.GetClientRect().bottom - 2);
  EXPECT_EQ(plat::GetFocus(), slider.m_slider.Handle());
  // Typed values reach the thumb and the panel.
  plat::SetFocus(slider.Edit().Handle());
  slider.Edit().SetSel(0, -1);
  plat_test::Type("3+4");
  // Cleared after the typing, so that the two codes below are due to Return alone.
  notices.clear();
  plat_test::Press(plat::kVkReturn);
  // The commit, then the edit's read as the focus moves on to the slider.
  EXPECT_EQ(Codes(), (std::vector<plat::LParam>{1, 0}));
  // The first notice is the commit: 3+4 already reads as 7 and the thumb already stands there when
  // the panel hears of it.
  EXPECT_EQ(notices[0].value, 7.0);
  EXPECT_EQ(notices[0].thumb, slider.ValueToPos(7));
}

TEST_F(CBrelEditSliderCtrlTest, AttachedStripStretchesAcrossTheThumbTravelAfterAResize) {
  auto strip = StripLayer("PROD_LPF");
  // Registered before Make, because creation looks the strip up by its name.
  ASSERT_EQ(resources.Register(strip.get()), 0);
  slider.m_resizable = true;
  Make("PROD_LPF");
  ASSERT_NE(slider.m_slider.GetImage(), nullptr);
  // Stretching is still off after creation; it comes with Attach.
  EXPECT_FALSE(slider.m_slider.m_stretchImage);
  // The panel hands its new size to the resizers attached to it; the
  // composite stretches with it.
  parent.handler = [](plat_test::Probe& p, uint32_t m, plat::WParam, plat::LParam l) -> std::optional<plat::LResult> {
    if (m == plat::kWmSize) {
      // The size message packs the width into the low 16 bits and the height into the high 16.
      const auto v = uint32_t(uintptr_t(l));
      QonNResizer::OnParentSize(&p, int32_t(v & 0xFFFF), int32_t(v >> 16));
    }
    return std::nullopt;
  };
  EXPECT_TRUE(slider.Attach(0x002, &parent, false));
  EXPECT_TRUE(slider.m_slider.m_stretchImage);
  // The starting rectangles are the fixed reference for every resize below.
  const plat::Rect panel0 = parent.GetClientRect();
  const plat::Rect composite0 = cbrel::RectInParent(slider), edit0 = cbrel::RectInParent(slider.m_editCtrl);
  const plat::Rect track0 = cbrel::RectInParent(slider.m_slider), left0 = cbrel::RectInParent(slider.m_leftLabel);
  const plat::Rect right0 = cbrel::RectInParent(slider.m_rightLabel);
  auto shifted = [](plat::Rect r, int32_t dx) { return plat::Rect{r.left + dx, r.top, r.right + dx, r.bottom}; };
  for (int32_t dx : {90, -30, 110}) {
    SCOPED_TRACE(dx);
    // Each width is the original plus dx, not the previous one plus dx: first 90 wider, then 30
    // narrower, then 110 wider than at the start.
    parent.SetWindowPos({}, 0, 0, panel0.right + dx, panel0.bottom, plat::kSwpNoMove | plat::kSwpNoZOrder);
    plat_test::Pump();
    // Spin edit and right label with the right edge, the slider stretched,
    // the left label fixed.
    EXPECT_EQ(cbrel::RectInParent(slider).Width(), composite0.Width() + dx);
    EXPECT_EQ(cbrel::RectInParent(slider.m_editCtrl), shifted(edit0, dx));
    // Only the right edge moves, so the slider takes up the whole change in width.
    EXPECT_EQ(cbrel::RectInParent(slider.m_slider), (plat::Rect{track0.left, track0.top, track0.right + dx, track0.bottom}));
    EXPECT_EQ(cbrel::RectInParent(slider.m_leftLabel), left0);
    EXPECT_EQ(cbrel::RectInParent(slider.m_rightLabel), shifted(right0, dx));
    slider.m_slider.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow);
    const plat::Rect ir = slider.m_slider.ImageRect();
    EXPECT_EQ(ir.left, slider.m_slider.m_trackLeft);
    EXPECT_EQ(ir.right, slider.m_slider.m_trackRight);
    auto b = slider.m_slider.ClientBitmap();
    const int32_t y = ir.top;
    EXPECT_EQ(b->GetPixel(ir.left, y), plat::Rgb(255, 0, 0));
    // The last column keeps the strip's own end colour, so the picture fills the thumb's travel to
    // its final pixel at each width.
    EXPECT_EQ(b->GetPixel(ir.right - 1, y), plat::Rgb(3, 0, 252));
    EXPECT_EQ(b->GetPixel(ir.left - 1, y), plat::GetSysColor(plat::kColor3dDarkShadow));  // the frame outside
  }
  // Unattached: the strip centred at its own size.
  CBrelEditSliderCtrl plain;
  ASSERT_TRUE(plain.Create(kPanelId + 1, parent.Handle(), &resources, nullptr, nullptr, "PROD_LPF"));
  plain.m_slider.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow);
  // No placeholder and no Attach here, so the strip keeps its width of 64 pixels.
  EXPECT_EQ(plain.m_slider.ImageRect().right - plain.m_slider.ImageRect().left, 64);
  // An unknown name leaves no image.
  CBrelEditSliderCtrl none;
  ASSERT_TRUE(none.Create(kPanelId + 2, parent.Handle(), &resources, nullptr, nullptr, "NO_SUCH_STRIP"));
  EXPECT_EQ(none.m_slider.GetImage(), nullptr);
}

TEST_F(CBrelEditSliderCtrlTest, PicturesNormalFocusedAndDisabled) {
  auto strip = StripLayer("PROD_EXPOSURE");
  ASSERT_EQ(resources.Register(strip.get()), 0);
  Make("PROD_EXPOSURE");
  plat::Window* caption = plat::Window::FromHandle(slider.GetCaptionStatic());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Text(), "テスト");
  // Replaces the default caption checked just above, so the pictures show a set text.
  caption->SetText("露出");
  caption->InvalidateRect(nullptr);
  slider.SetLeftLabelText("-2");
  slider.SetRightLabelText("+2");
  slider.SetRightLabelColor(plat::Rgb(200, 0, 0));
  slider.SetValue(7);
  // The focus is parked on the parent, which keeps any focus marking out of the normal picture.
  plat::SetFocus(parent.Handle());
  EXPECT_EQ(plat_test::CompareWithGolden("CBrelEditSliderCtrl_normal", *plat_test::Picture(parent)), "");
  plat::SetFocus(slider.m_slider.Handle());
  EXPECT_EQ(plat_test::CompareWithGolden("CBrelEditSliderCtrl_focused", *plat_test::Picture(parent)), "");
  // Moved off the slider again before disabling, so the third picture differs from the first by
  // the disabled look and not by focus.
  plat::SetFocus(parent.Handle());
  EXPECT_TRUE(slider.EnableControl(false));
  EXPECT_EQ(plat_test::CompareWithGolden("CBrelEditSliderCtrl_disabled", *plat_test::Picture(parent)), "");
}
