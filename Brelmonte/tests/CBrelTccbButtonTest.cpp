// The image button on the headless window layer and the test clock:
// auto-repeat timing, dragging off, disabled presses, plain faces and the
// recolouring of its images.
#include "Brelmonte/CBrelTccbButton.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "Brelmonte/tests/CBrelTestSupport.h"
#include "ui/SystemColors.h"

namespace {
using cbrel_test::Argb;

class CBrelTccbButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(parent.Create(0, "panel", 0, plat::Rect{100, 100, 300, 200}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
  }
  void TearDown() override {
    button.DestroyWindow();
    parent.DestroyWindow();
  }
  // The clock times (ms since the press) of the WM_COMMANDs the parent got.
  std::vector<uint64_t> commands;
  void Watch() {
    parent.handler = [this](plat_test::Probe&, uint32_t m, plat::WParam w, plat::LParam l) -> std::optional<plat::LResult> {
      if (m == plat::kWmCommand) {
        EXPECT_EQ(w, plat::WParam(1002));  // id in the low word, 0 above
        EXPECT_EQ(l, button.Handle().ToLParam());
        commands.push_back(scope.layer.clock.NowMs() - pressedAt);
      }
      return std::nullopt;
    };
  }
  plat::Point Inside() { return button.ClientToScreen({4, 4}); }
  void Press(plat::Point p) {
    plat::InjectMouseMove(p);
    plat_test::Pump();
    pressedAt = scope.layer.clock.NowMs();
    plat::InjectMouseButton(p, plat::kVkLButton, true);
    plat_test::Pump();
  }
  void Release(plat::Point p) {
    plat::InjectMouseButton(p, plat::kVkLButton, false);
    plat_test::Pump();
  }
  // Runs the clock in 10 ms steps.
  void Run(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 10) {
      scope.layer.clock.Advance(10);
      plat_test::Pump();
    }
  }
  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  plat_test::Probe parent;
  CBrelTccbButton button;
  uint64_t pressedAt = 0;
};

std::vector<uint64_t> Range(uint64_t from, uint64_t to, uint64_t step) {
  std::vector<uint64_t> v;
  for (uint64_t t = from; t <= to; t += step) v.push_back(t);
  return v;
}

// A 12 x 10 state image striped in the five reference colours and one
// other colour, alpha 255.
QonZBSBitmap* ReferenceImage(uint32_t other) {
  const uint32_t stripes[] = {Argb(255, 255, 255), Argb(236, 233, 216), Argb(172, 168, 153),
                              Argb(113, 111, 100), Argb(128, 128, 128), other};
  std::vector<uint32_t> px(120);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) px[size_t(y * 12 + x)] = stripes[x / 2];
  return cbrel_test::MakeBitmap(12, 10, px);
}

// The base button with a device that has nothing pressed.
struct BareButton : TccbCtrlButton {
  uint32_t GetButtonState() override { return 0; }
  QonZPoint* GetCursorPoint(QonZPoint* out) override { return out; }
  void Idle(plat::Window*) override {}
};

// A system-colour table unlike the layer's and unlike the reference
// colours.
plat::ColorRef OtherColours(int32_t index) {
  switch (index) {
    case plat::kColorButtonHighlight: return plat::Rgb(250, 240, 200);
    case plat::kColorButtonFace: return plat::Rgb(40, 80, 120);
    case plat::kColorButtonShadow: return plat::Rgb(128, 128, 128);  // another reference colour: no chain
    case plat::kColor3dDarkShadow: return plat::Rgb(10, 20, 30);
    case plat::kColorGrayText: return plat::Rgb(200, 0, 100);
    default: return plat::GetSysColor(index);
  }
}
}  // namespace

TEST_F(CBrelTccbButtonTest, HeldClickedAndDraggedOff) {
  struct Case {
    const char* what;
    uint64_t holdMs;
    int32_t offAtMs;  // -1: stays over the button
    std::vector<uint64_t> want;
  } cases[] = {
      {"held 1.2 s", 1200, -1, Range(500, 1200, 100)},
      {"short click", 200, -1, {200}},  // the click comes with the release
      {"held 0.49 s", 490, -1, {490}},
      {"dragged off before the first repeat", 800, 300, {}},
      {"dragged off after two repeats", 1200, 650, {500, 600}},
  };
  ASSERT_TRUE(button.Create(plat::Rect{10, 10, 26, 38}, parent.Handle(), 1002, nullptr));
  button.SetText(">");
  Watch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    commands.clear();
    Press(Inside());
    EXPECT_EQ(plat::GetCapture(), button.Handle());
    plat::Point at = Inside();
    if (c.offAtMs >= 0) {
      Run(uint64_t(c.offAtMs));
      at = parent.ClientToScreen({150, 80});
      plat::InjectMouseMove(at);
      plat_test::Pump();
      EXPECT_EQ(button.m_state & TccbCtrlButton::kPointerOver, 0u);
      Run(c.holdMs - uint64_t(c.offAtMs));
    } else {
      Run(c.holdMs);
    }
    Release(at);
    Run(500);  // nothing more after the release
    EXPECT_EQ(commands, c.want);
    EXPECT_EQ(button.m_state & TccbCtrlButton::kPressed, 0u);
    EXPECT_EQ(button.m_repeatTimer, 0u);
    plat::InjectMouseMove(parent.ClientToScreen({150, 80}));
    plat_test::Pump();
    EXPECT_NE(plat::GetCapture(), button.Handle());
  }
}

TEST_F(CBrelTccbButtonTest, DisabledButtonIgnoresPressesAndGraysItsCaption) {
  ASSERT_TRUE(button.Create(plat::Rect{10, 10, 50, 40}, parent.Handle(), 1002, nullptr));
  button.SetText("<");
  Watch();
  // Captions in colours that tell them apart: blue window text, red gray
  // text; the glyphs' edges blend them with the face.
  CBrelTccbButton::SetSysColorSource([](int32_t index) {
    if (index == plat::kColorWindowText) return plat::Rgb(0, 0, 255);
    if (index == plat::kColorGrayText) return plat::Rgb(255, 0, 0);
    return plat::GetSysColor(index);
  });
  auto tint = [&]() {
    auto b = button.ClientBitmap();
    int32_t reddish = 0, bluish = 0;
    for (int32_t y = 2; y < 28; ++y)
      for (int32_t x = 2; x < 38; ++x) {
        const plat::ColorRef c = b->GetPixel(x, y);
        reddish += plat::RedOf(c) > plat::BlueOf(c) + 60;
        bluish += plat::BlueOf(c) > plat::RedOf(c) + 60;
      }
    return std::pair(reddish, bluish);
  };
  button.Redraw();
  auto [red, blue] = tint();
  EXPECT_EQ(red, 0);
  EXPECT_GT(blue, 3);
  button.EnableWindow(false);
  EXPECT_NE(button.m_state & TccbCtrlButton::kDisabled, 0u);
  std::tie(red, blue) = tint();
  EXPECT_GT(red, 3);
  EXPECT_EQ(blue, 0);
  CBrelTccbButton::SetSysColorSource(nullptr);
  // Presses straight to the window as well as through the input.
  button.SendMessage(plat::kWmLButtonDown, 0, plat::MakeLParam(4, 4));
  Run(700);
  button.SendMessage(plat::kWmLButtonUp, 0, plat::MakeLParam(4, 4));
  Press(Inside());
  Run(700);
  Release(Inside());
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(button.m_state & TccbCtrlButton::kPressed, 0u);
  button.EnableWindow(true);
  EXPECT_EQ(button.m_state & TccbCtrlButton::kDisabled, 0u);
  // Plain faces: raised, and sunk while pressed.
  button.SetState(0);
  EXPECT_EQ(button.ClientBitmap()->GetPixel(0, 0), plat::GetSysColor(plat::kColorButtonHighlight));
  EXPECT_EQ(button.ClientBitmap()->GetPixel(39, 29), plat::GetSysColor(plat::kColor3dDarkShadow));
  button.SetState(TccbCtrlButton::kPressed);
  EXPECT_EQ(button.ClientBitmap()->GetPixel(0, 0), plat::GetSysColor(plat::kColorButtonShadow));
  EXPECT_EQ(button.ClientBitmap()->GetPixel(1, 1), plat::GetSysColor(plat::kColorButtonFace));
  EXPECT_EQ(button.ClientBitmap()->GetPixel(38, 28), plat::GetSysColor(plat::kColorButtonHighlight));
}

TEST_F(CBrelTccbButtonTest, ImagesRecolouredToTheColourTableAndDrawnPerState) {
  // Eight state images; state 1 (pressed) differs by its sixth stripe.
  std::vector<QonZBSBitmap*> states;
  for (int i = 0; i < 8; ++i) {
    states.push_back(ReferenceImage(i == 1 ? Argb(0, 200, 0) : Argb(0, 0, 200)));
    states.back()->SetName(TccbCtrlButton::kStateNames[i]);
  }
  auto layer = cbrel_test::LayerOf(states);
  CBrelTccbButton::SetSysColorSource(OtherColours);
  ASSERT_TRUE(button.Create(plat::Rect{10, 10, 40, 40}, parent.Handle(), 1002, layer.get()));
  CBrelTccbButton::SetSysColorSource(nullptr);
  EXPECT_TRUE(button.FitToImage());
  EXPECT_EQ(button.GetClientRect().right, 12);
  QonZRect r;
  button.GetRect(&r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 22);
  EXPECT_EQ(r.bottom, 20);
  plat_test::Pump();
  const std::set<plat::ColorRef> references = {plat::Rgb(255, 255, 255), plat::Rgb(236, 233, 216),
                                               plat::Rgb(172, 168, 153), plat::Rgb(113, 111, 100)};
  for (uint32_t state : {0u, 1u, 4u}) {
    button.SetState(state);
    auto b = button.ClientBitmap();
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(references.count(b->GetPixel(x, y)), 0u) << x << "," << y;
    EXPECT_EQ(b->GetPixel(0, 5), plat::Rgb(250, 240, 200));
    EXPECT_EQ(b->GetPixel(2, 5), plat::Rgb(40, 80, 120));
    EXPECT_EQ(b->GetPixel(4, 5), plat::Rgb(128, 128, 128));  // shadow, left as replaced
    EXPECT_EQ(b->GetPixel(6, 5), plat::Rgb(10, 20, 30));
    EXPECT_EQ(b->GetPixel(8, 5), plat::Rgb(200, 0, 100));    // the gray reference
    EXPECT_EQ(b->GetPixel(10, 5), state == 1 ? plat::Rgb(0, 200, 0) : plat::Rgb(0, 0, 200));
  }
  // The caller's images are untouched.
  EXPECT_EQ(cbrel_test::PixelOf(states[0], 0, 0), Argb(255, 255, 255));
  EXPECT_EQ(cbrel_test::PixelOf(states[0], 8, 0), Argb(128, 128, 128));
}

TEST_F(CBrelTccbButtonTest, StateImageIndexAndMouseTracking) {
  // The state images are found by their names "N" to "DPS" (the first
  // count of them here); a missing one falls back to "N" or "P".
  struct Case {
    int32_t count;
    uint32_t state;
    int32_t want;
  } cases[] = {{8, 5, 5}, {2, 5, 1}, {5, 7, 1}, {2, 2, 0}, {3, 2, 2}, {1, 7, 0}, {5, 6, 0}};
  for (const Case& c : cases) {
    std::vector<QonZBSBitmap*> e;
    for (int i = 0; i < c.count; ++i) {
      e.push_back(ReferenceImage(0));
      e.back()->SetName(TccbCtrlButton::kStateNames[i]);
    }
    auto layer = cbrel_test::LayerOf(e);
    BareButton b;
    b.SetImage(layer.get());
    EXPECT_EQ(b.GetStateImageIndex(c.state), c.want) << c.count << " " << c.state;
  }
  BareButton b;
  b.SetRect(QonZRect(10, 10, 20, 20));
  EXPECT_TRUE(b.OnMouseMove(QonZPoint(10, 19)));
  EXPECT_EQ(b.GetState(), uint32_t(TccbCtrlButton::kPointerOver));
  EXPECT_FALSE(b.OnMouseMove(QonZPoint(20, 15)));
  EXPECT_EQ(b.GetState(), 0u);
  b.SetState(TccbCtrlButton::kDisabled);
  EXPECT_FALSE(b.OnMouseMove(QonZPoint(15, 15)));
  EXPECT_EQ(b.GetState(), uint32_t(TccbCtrlButton::kDisabled));
  b.SetImage(nullptr);
  EXPECT_EQ(b.GetState(), 0u);
  EXPECT_FALSE(b.IsLoaded());
}
