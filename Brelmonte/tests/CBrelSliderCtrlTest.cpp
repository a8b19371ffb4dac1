// The develop panels' slider on the headless window layer: thumb edges
// measured on size changes, wheel turns handed to the parent, thumb
// painting.
#include "Brelmonte/CBrelSliderCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/SystemColors.h"
#include "ui/Window.h"

namespace {
constexpr uint32_t kWheelMessage = 1225;  // what the edit-slider composite sets

// A top-level window that records the wheel messages it gets.
struct Parent : plat::Window {
  struct Got {
    plat::WParam w;
    plat::LParam l;
  };
  std::vector<Got> got;
  plat::LResult answer = 77;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
    if (message == kWheelMessage) {
      got.push_back({w, l});
      return answer;
    }
    return Window::WindowProc(message, w, l);
  }
};

class CBrelSliderCtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(0, "panel", 0, plat::Rect{0, 0, 300, 100}, plat::WindowHandle{}));
    ASSERT_TRUE(slider.Create(plat::kWsChild | plat::kWsVisible, plat::Rect{10, 10, 170, 40}, parent.Handle(), 5));
    slider.SetRange(0, 200, false);
  }
  void TearDown() override {
    slider.DestroyWindow();
    parent.DestroyWindow();
  }
  Parent parent;
  CBrelSliderCtrl slider;
};
}  // namespace

TEST_F(CBrelSliderCtrlTest, SizeChangeMeasuresThumbEdgesAndKeepsThePosition) {
  CBrelSliderCtrl fresh;
  EXPECT_EQ(fresh.m_trackLeft, -1);
  EXPECT_EQ(fresh.m_trackRight, -1);
  EXPECT_EQ(fresh.m_notifyMessage, 0u);
  fresh.OnSize(0, 100, 30);  // no window: nothing measured
  EXPECT_EQ(fresh.m_trackLeft, -1);

  slider.SetPos(73, false);
  for (int32_t width : {200, 120}) {  // both differ from the created 160
    ASSERT_TRUE(slider.MoveWindow(10, 10, width, 30));
    EXPECT_EQ(slider.GetPos(), 73);
    slider.SetPos(0, false);
    const plat::Rect atMin = slider.GetThumbRect();
    slider.SetPos(200, false);
    const plat::Rect atMax = slider.GetThumbRect();
    slider.SetPos(73, false);
    EXPECT_EQ(slider.m_trackLeft, atMin.left) << width;
    EXPECT_EQ(slider.m_trackRight, atMax.right) << width;
    EXPECT_LT(slider.m_trackLeft, slider.m_trackRight);
  }
}

TEST_F(CBrelSliderCtrlTest, WheelTurnsGoToTheParentOnly) {
  slider.SetPos(50, false);
  const plat::WParam w = plat::MakeWParam(0x0008, uint16_t(int16_t(-120)));
  const plat::LParam l = plat::MakeLParam(321, 654);
  // Wheel message 0: nothing passed on, the position stays.
  EXPECT_EQ(slider.SendMessage(plat::kWmMouseWheel, w, l), 0);
  EXPECT_TRUE(parent.got.empty());
  EXPECT_EQ(slider.GetPos(), 50);

  slider.m_notifyMessage = kWheelMessage;
  EXPECT_EQ(slider.SendMessage(plat::kWmMouseWheel, w, l), 77);
  ASSERT_EQ(parent.got.size(), 1u);
  EXPECT_EQ(parent.got[0].w, plat::WParam(0x0008 | (uint32_t(0xFF88) << 16)));  // flags | delta << 16
  EXPECT_EQ(parent.got[0].l, plat::LParam(321 | (654 << 16)));                   // x | y << 16
  EXPECT_EQ(slider.GetPos(), 50);
  parent.answer = -3;
  EXPECT_EQ(slider.OnMouseWheel(0, 120, plat::Point{1, 2}), -3);

  CBrelSliderCtrl orphan;  // no window, no parent
  orphan.m_notifyMessage = kWheelMessage;
  EXPECT_EQ(orphan.OnMouseWheel(0, 120, plat::Point{1, 2}), 0);
}

TEST_F(CBrelSliderCtrlTest, ThumbFillAndFrames) {
  slider.SetPos(100, false);
  const plat::Rect t = slider.GetThumbRect();
  ASSERT_GT(t.right - t.left, 4);
  ASSERT_GT(t.bottom - t.top, 4);
  const plat::ColorRef face = plat::GetSysColor(plat::kColorButtonFace);
  const plat::ColorRef light = plat::GetSysColor(plat::kColorButtonHighlight);
  const plat::ColorRef dark = plat::GetSysColor(plat::kColor3dDarkShadow);
  const plat::ColorRef shadow = plat::GetSysColor(plat::kColorButtonShadow);
  for (uint8_t highlight : {uint8_t(1), uint8_t(0)}) {
    auto dc = plat::DeviceContext::CreateMemory();
    dc->SelectBitmap(plat::Bitmap::CreateSection(160, 30, 32));
    dc->FillRect(plat::Rect{0, 0, 160, 30}, plat::SolidBrush(0x010203));
    slider.DrawThumb(highlight, dc.get());
    const plat::ColorRef fill = highlight ? plat::Rgb(240, 160, 160) : face;
    const int32_t l = t.left, r = t.right - 1, top = t.top, b = t.bottom - 1;
    struct Probe {
      int32_t x, y;
      plat::ColorRef want;
    } probes[] = {
        {(l + r) / 2, (top + b) / 2, fill},
        {l, top, light}, {r - 1, top, light}, {l, b - 1, light},  // top and left without their last pixel
        {r, top, dark}, {r, b, dark}, {l, b, dark},               // right and bottom in full
        {l + 1, top + 1, face}, {r - 2, top + 1, face},           // inner top and left
        {r - 1, top + 1, shadow}, {l + 1, b - 1, shadow},         // inner right and bottom
        {l - 1, top, 0x010203}, {r + 1, b, 0x010203},             // outside stays
    };
    for (const Probe& p : probes)
      EXPECT_EQ(dc->GetPixel(p.x, p.y), p.want) << int(highlight) << " at " << p.x << "," << p.y;
  }
  // Without a context the control paints into its own client bitmap.
  slider.DrawThumb(1, nullptr);
  EXPECT_EQ(slider.ClientBitmap()->GetPixel((t.left + t.right) / 2, (t.top + t.bottom) / 2), plat::Rgb(240, 160, 160));
}
