// The panel controls on a private Xvfb, driven through the X server by
// XTest: the edit-slider's thumb dragged, its increment button held on the
// test clock, the wheel turned over it and an expression typed into its
// edit; the kelvin slider's wheel; a preset chosen from the exposure
// slider's menu; a point added and dragged on the tone-curve window. The
// same script runs on the headless back end with injected input: the
// notifications must be the same, and import's screenshot of the X window
// must equal the headless picture. Skipped, saying so, when Xvfb or
// import is not installed.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CBrelColorTempSlider.h"
#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/CBrelEditSliderCtrl.h"
#include "Brelmonte/CBrelExposureEditSliderCtrl.h"
#include "Brelmonte/CBrelResMgr.h"
#include "Brelmonte/CBrelToneCurveWnd.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "ui/Bitmap.h"
#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"
#include "ui/x11/tests/XvfbFixture.h"

// Xlib (through the driver header) last: its macros must not reach our headers.
#include "Brelmonte/tests/X11DriverSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {
using plat::Point;
using x11_drive::Differing;
using x11_drive::Driver;
using x11_drive::InjectingDriver;
using x11_drive::XTestDriver;

// A tone-curve window whose drag loop gives the driver one step of a path
// per yield, then lets the button go.
struct DrivenCurve : CBrelToneCurveWnd {
  Driver* driver = nullptr;
  std::vector<Point> path;
  size_t step = 0;
  void Idle(plat::Window* w) override {
    CBrelToneCurveWnd::Idle(w);
    if (step < path.size()) driver->Move(ClientToScreen(path[step++]));
    else if (step++ == path.size()) driver->Button(false);
  }
};

struct Notice {
  uint32_t message;
  plat::WParam w;
  plat::LParam l;
  bool operator==(const Notice&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Notice& n) {
  return os << "(" << (n.message == CTLM_CURVENOTIFY ? "curve " : "value ") << n.w << ", " << n.l << ")";
}

constexpr uint32_t kSliderId = 2100, kKelvinId = 2200, kExposureId = 2300, kCurveId = 1100;

// What the script gave: the notifications, the dialog's picture and the
// controls' values.
struct Outcome {
  std::vector<Notice> notices;
  std::shared_ptr<plat::Bitmap> picture;
  std::string curvePoints;
  double sliderValue = 0, kelvinValue = 0;
  std::string exposureText, editText;
};

// The test dialog: placeholders where the controls go; it keeps the
// notifications its controls send and stays open on Return and Escape.
class TestDialog : public plat::Dialog {
public:
  static constexpr int32_t kSliderPlace = 11, kKelvinPlace = 12, kExposurePlace = 13, kCurvePlace = 14;
  static plat::DialogTemplate Template() {
    plat::DialogTemplateBuilder b("", 300, 122, plat::kWsPopup | plat::kWsVisible);
    b.Font("ＭＳ Ｐゴシック", 9);
    b.Label(kSliderPlace, "", 4, 4, 160, 54);
    b.Label(kKelvinPlace, "", 4, 62, 160, 54);
    b.Label(kExposurePlace, "", 170, 4, 116, 28);
    b.Label(kCurvePlace, "", 190, 40, 70, 70);
    return b.Build();
  }
  plat::Window* Place(int32_t id) { return plat::Window::FromHandle(GetDlgItem(id)); }
  std::vector<Notice> notices;

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == CTLM_VALUENOTIFY || m == CTLM_CURVENOTIFY) notices.push_back({m, w, l});
    return plat::Dialog::WindowProc(m, w, l);
  }
  void OnOK() override {}
  void OnCancel() override {}
};

class Panel {
public:
  plat_test::DialogScope scope;
  TestDialog panel;
  CBrelResMgr resources;
  CBrelEditSliderCtrl slider;
  CBrelColorTempSlider kelvin;
  CBrelExposureEditSliderCtrl exposure;
  DrivenCurve curve;
  std::vector<Notice>& notices = panel.notices;

  ~Panel() {
    for (plat::Window* w : std::initializer_list<plat::Window*>{&slider, &kelvin, &exposure, &curve, &panel})
      w->DestroyWindow();
  }
  bool Make() {
    if (resources.LoadResources(QON_RESOURCES_DIR) != 0) return false;
    if (!panel.CreateFromTemplate(TestDialog::Template(), plat::WindowHandle{})) return false;
    panel.MoveWindow(30, 30, panel.GetWindowRect().Width(), panel.GetWindowRect().Height(), true);
    plat::Window* curvePlace = panel.Place(TestDialog::kCurvePlace);
    if (!curvePlace) return false;
    const plat::Rect c = cbrel::RectInParent(*curvePlace);
    if (!slider.Create(kSliderId, panel.Handle(), &resources, panel.Place(TestDialog::kSliderPlace), "%1.0f",
                       "PROD_LPF") ||
        !kelvin.Create(kKelvinId, panel.Handle(), &resources, panel.Place(TestDialog::kKelvinPlace), "%1.0f",
                       "PROD2_COLOR_TEMP") ||
        !exposure.Create(kExposureId, panel.Handle(), &resources, panel.Place(TestDialog::kExposurePlace), nullptr,
                         "PROD_EXPOSURE") ||
        !curve.Create(0, "", plat::kWsChild | plat::kWsVisible, c, panel.Handle(), int32_t(kCurveId)))
      return false;
    curvePlace->ShowWindow(plat::kSwHide);
    slider.SetRange(0, 10);
    slider.SetStep(1);
    slider.SetPageStep(2);
    slider.SetValue(5);
    kelvin.SetValue(5150);
    exposure.SetRange(-2, 2);
    exposure.SetStep(1.0 / 6);
    for (const char* t : {"-1/3", "0", "+1/3"}) exposure.AddMenuItem(t);
    exposure.BuildFractionTable();
    exposure.SetExposureValue(0);
    curve.CreateSurface();
    return true;
  }

  // The script: every kind of control once.
  Outcome Drive(Driver& d, uint32_t settleMs) {
    curve.driver = &d;
    auto settle = [&] { d.Settle(); };
    // A free corner of the dialog.
    const plat::Rect client = panel.GetClientRect();
    const Point aside = panel.ClientToScreen({client.right - 4, client.bottom - 4});
    auto centre = [](plat::Window& w) {
      const plat::Rect r = w.GetWindowRect();
      return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    d.Move(aside);
    settle();
    notices.clear();
    // The thumb dragged.
    const plat::Rect t = slider.m_slider.GetThumbRect();
    Point p = slider.m_slider.ClientToScreen({(t.left + t.right) / 2, (t.top + t.bottom) / 2});
    d.Move(p);
    d.Button(true);
    settle();
    for (int32_t dx : {7, 13, 29, -11}) {
      p.x += dx;
      d.Move(p);
      settle();
    }
    d.Button(false);
    settle();
    // The wheel turned towards the user over the slider: one step up.
    d.Wheel(-120);
    settle();
    // The increment button held for 1.2 s of the test clock.
    d.Move(centre(slider.m_editCtrl.m_tccbIncrement));
    settle();
    d.Button(true);
    settle();
    for (uint32_t ms = 0; ms < 1200; ms += 10) {
      scope.layer.clock.Advance(10);
      settle();
    }
    d.Button(false);
    settle();
    // An expression typed into the edit and taken with Return.
    plat::SetFocus(slider.Edit().Handle());
    slider.Edit().SetSel(0, -1);
    settle();
    d.Type("1+2");
    settle();
    d.Key(plat::kVkReturn);
    settle();
    // The kelvin slider's wheel (the wheel goes to the focus): the next
    // table entry up.
    plat::SetFocus(kelvin.m_slider.Handle());
    d.Move(centre(kelvin.m_slider));
    d.Wheel(-120);
    settle();
    // The exposure preset menu: the button clicked, the third item chosen.
    d.Move(exposure.m_menuButton.ClientToScreen({2, 2}));
    settle();
    d.Button(true);
    d.Button(false);
    for (int i = 0; i < 3; ++i) d.Key(plat::kVkDown);
    d.Key(plat::kVkReturn);
    settle();
    // A point added on empty space of the curve and dragged along.
    curve.path = {{40, 50}, {45, 40}, {52, 33}};
    d.Move(curve.ClientToScreen({40, 60}));
    settle();
    d.Button(true);
    settle();
    // Out of the way, the panel focused: nothing lit or blinking.
    d.Move(aside);
    plat::SetFocus(panel.Handle());
    for (uint32_t ms = 0; ms < settleMs; ms += 10) {
      scope.layer.clock.Advance(10);
      settle();
    }
    Outcome r;
    r.notices = notices;
    r.picture = plat_test::Picture(panel);
    r.sliderValue = slider.Edit().GetValue(true);
    r.kelvinValue = kelvin.Edit().GetValue(true);
    r.exposureText = exposure.Edit().Text();
    r.editText = slider.Edit().Text();
    for (int32_t i = 0; i < curve.GetPointCount(); ++i) {
      TccbCurvePoint q{};
      curve.GetPoint(i, &q);
      QonZPoint v;
      curve.GetCurveValue(&v, q.x);
      r.curvePoints += std::to_string(v.x) + "," + std::to_string(v.y) + " ";
    }
    return r;
  }
};

class CBrelControlsX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
};

TEST_F(CBrelControlsX11, XTestInputGivesTheHeadlessCodesAndPicture) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  cbrel_test::TileStore store;
  ASSERT_TRUE(store.Ok());
  constexpr uint32_t kSettleMs = 100;

  // The headless run first.
  backend_->Uninstall();
  Outcome headless;
  {
    Panel h;
    ASSERT_TRUE(h.Make());
    InjectingDriver d;
    headless = h.Drive(d, kSettleMs);
  }
  plat::MessageQueue::Current().DispatchPending();
  backend_->Install();
  plat::ResetKeyStates();

  Panel x;
  ASSERT_TRUE(x.Make());
  Pump();
  XTestDriver d(Dpy(), backend_.get());
  const Outcome real = x.Drive(d, kSettleMs);

  // What the script is to give at all: the drag's tracking steps, the
  // wheel's and the held button's steps, the typed sum, the kelvin step,
  // the preset, and the curve's reports.
  EXPECT_EQ(headless.sliderValue, 3.0);
  EXPECT_EQ(headless.editText, "3");
  EXPECT_EQ(headless.kelvinValue, 5200.0);
  EXPECT_EQ(headless.exposureText, "+1/3");
  const auto count = [&](uint32_t id, plat::LParam code) {
    long n = 0;
    for (const Notice& k : headless.notices) n += k.message == CTLM_VALUENOTIFY && k.w == id && k.l == code;
    return n;
  };
  EXPECT_EQ(count(kSliderId, CBrelEditSliderCtrl::kCodeSlider), 6);  // four moves, the release's two
  EXPECT_EQ(count(kSliderId, CBrelEditSliderCtrl::kCodeStep), 9);    // the wheel, eight repeats
  EXPECT_EQ(count(kSliderId, CBrelEditSliderCtrl::kCodeCommit), 1);
  EXPECT_EQ(count(kKelvinId, CBrelEditSliderCtrl::kCodeStep), 1);
  EXPECT_EQ(count(kExposureId, CBrelEditSliderCtrl::kCodeMenu), 1);
  ASSERT_FALSE(headless.notices.empty());
  EXPECT_EQ(headless.notices.back(), (Notice{CTLM_CURVENOTIFY, 0, 0}));
  // The added point went where the drag ended: between the end points.
  QonZPoint level;
  {
    TccbCurvePoint c{};
    ASSERT_TRUE(x.curve.GetPoint(1, &c));
    x.curve.ScreenToCurve(&c, QonZPoint(52, 33));
    level = QonZPoint(int32_t(255 * c.x), int32_t(255 * c.y));
  }
  EXPECT_EQ(headless.curvePoints,
            "0,0 " + std::to_string(level.x) + "," + std::to_string(level.y) + " 255,255 ");

  // The X server's run gives the same.
  EXPECT_EQ(real.notices, headless.notices);
  EXPECT_EQ(real.sliderValue, headless.sliderValue);
  EXPECT_EQ(real.kelvinValue, headless.kelvinValue);
  EXPECT_EQ(real.exposureText, headless.exposureText);
  EXPECT_EQ(real.curvePoints, headless.curvePoints);
  ASSERT_TRUE(headless.picture && real.picture);
  EXPECT_EQ(real.picture->Width(), headless.picture->Width());
  EXPECT_EQ(real.picture->Height(), headless.picture->Height());
  backend_->Sync();
  const std::string shot = plat_test::RunAndRead(
      {"import", "-display", server_->Display(), "-window", Id(x.panel.Handle()), "-depth", "8", "rgb:-"});
  EXPECT_EQ(Differing(shot, *headless.picture), 0) << "import against the headless picture";
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
