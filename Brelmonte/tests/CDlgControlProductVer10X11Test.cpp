// The develop control panel on a private Xvfb, driven by XTest: two page
// buttons clicked, a white-balance method chosen from the dropped list
// with the keys, and the false-colour slider's thumb dragged, with auto
// apply on. The same script runs headless with injected input: the
// controller's calls and the pages made must be the same, and import's
// screenshot of the X window must equal the headless picture. Skipped,
// saying so, without Xvfb or import.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CBrelResMgr.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "ui/Bitmap.h"
#include "ui/x11/tests/XvfbFixture.h"

// Xlib (through the driver header) last: its macros must not reach our headers.
#include "Brelmonte/tests/X11DriverSupport.h"
#include "platform/tests/RequiredTool.h"

namespace panel_test {
namespace {
using plat::Point;
using x11_drive::Differing;
using x11_drive::Driver;
using x11_drive::InjectingDriver;
using x11_drive::XTestDriver;

struct Outcome {
  std::vector<std::string> calls;
  std::vector<std::string> made;  // page and window creations, in order
  int32_t wbMethod = -1;
  int32_t lpf = -1;
  std::shared_ptr<plat::Bitmap> picture;
};

// One run: its own layer scope, controller, fakes, main window and panel.
class PanelRun {
public:
  plat_test::DialogScope scope;
  CBrelResMgr resources;
  RecordingController controller;
  FakeFactory factory;
  plat::Window main;
  std::unique_ptr<Panel> panel;

  ~PanelRun() {
    controller.panel = nullptr;
    panel.reset();
    main.DestroyWindow();
  }
  bool Make() {
    if (resources.LoadResources(QON_RESOURCES_DIR) != 0) return false;
    AddReadyFrame(controller);
    if (!main.Create(0, "main", plat::kWsPopup | plat::kWsVisible, plat::Rect{30, 30, 830, 630}, {})) return false;
    panel = std::make_unique<Panel>(&controller);
    controller.panel = panel.get();
    panel->SetWindowFactory(factory.Get());
    if (!panel->Create(main.Handle(), &resources)) return false;
    panel->ShowWindow(plat::kSwShow);
    const plat::Rect r = panel->GetWindowRect();
    main.SetWindowPos(plat::WindowHandle{}, 0, 0, r.Width(), r.Height(), plat::kSwpNoMove | plat::kSwpNoZOrder);
    auto set = Fixture();
    set->wb.SetMethod(23);
    panel->SetDevelopParam(set.get());
    panel->SetAutoApply(1, false);
    return true;
  }
  Outcome Drive(Driver& d) {
    auto centre = [](plat::Window& w) {
      const plat::Rect r = w.GetWindowRect();
      return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    auto click = [&](plat::Window& w) {
      d.Move(centre(w));
      d.Settle();
      d.Button(true);
      d.Settle();
      d.Button(false);
      d.Settle();
    };
    const plat::Rect client = main.GetClientRect();
    d.Move(main.ClientToScreen({client.right - 3, client.bottom - 3}));
    d.Settle();
    controller.calls.clear();
    factory.log.clear();
    // The WB page's button, then the exposure page's.
    click(*plat_test::Item(*panel, 1185));
    click(*plat_test::Item(*panel, 1184));
    // The WB combo: the click drops its list (and its focus picks the WB
    // page); the next row down taken with Return.
    click(panel->m_wbCombo);
    d.Key(plat::kVkDown);
    d.Settle();
    d.Key(plat::kVkReturn);
    d.Settle();
    // The false-colour slider's thumb dragged right.
    const plat::Rect t = panel->m_lpfSlider.m_slider.GetThumbRect();
    Point p = panel->m_lpfSlider.m_slider.ClientToScreen({(t.left + t.right) / 2, (t.top + t.bottom) / 2});
    d.Move(p);
    d.Settle();
    d.Button(true);
    d.Settle();
    for (int32_t dx : {9, 17, 25}) {
      d.Move({p.x + dx, p.y});
      d.Settle();
    }
    d.Button(false);
    d.Settle();
    d.Move(main.ClientToScreen({client.right - 3, client.bottom - 3}));
    plat::SetFocus(panel->Handle());
    for (int i = 0; i < 10; ++i) {
      scope.layer.clock.Advance(10);
      d.Settle();
    }
    Outcome o;
    o.calls = controller.calls;
    for (const std::string& s : factory.log)
      if (s.find("create") != std::string::npos) o.made.push_back(s);
    QonGDevelopParam* set = panel->GetDevelopParam();
    o.wbMethod = set ? int32_t(set->wb.GetMethod()) : -1;
    o.lpf = set ? set->da.GetAt(6)->lpfLevel : -1;
    o.picture = plat_test::Picture(main);
    return o;
  }
};

}  // namespace

class CDlgControlProductVer10X11 : public plat_test::XvfbFixture<1000, 900> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
};

TEST_F(CDlgControlProductVer10X11, XTestInputGivesTheHeadlessCallsAndPicture) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  cbrel_test::TileStore store;
  ASSERT_TRUE(store.Ok());

  backend_->Uninstall();
  Outcome headless;
  {
    PanelRun h;
    ASSERT_TRUE(h.Make());
    InjectingDriver d;
    headless = h.Drive(d);
  }
  plat::MessageQueue::Current().DispatchPending();
  backend_->Install();
  plat::ResetKeyStates();

  PanelRun x;
  ASSERT_TRUE(x.Make());
  Pump();
  XTestDriver d(Dpy(), backend_.get());
  const Outcome real = x.Drive(d);

  // What the script gives at all: two page buttons and the combo's focus
  // make three pages; the chosen method and the drag reach the controller
  // as real-time calls, one per change.
  EXPECT_EQ(headless.made, (std::vector<std::string>{"1: create 205 child", "0: create 147 child",
                                                       "1: create 205 child"}));
  EXPECT_EQ(headless.wbMethod, 30);
  EXPECT_GT(headless.lpf, 40);
  ASSERT_GE(headless.calls.size(), 2u);
  for (const std::string& c : headless.calls) EXPECT_EQ(c, "RealTime");

  EXPECT_EQ(real.calls, headless.calls);
  EXPECT_EQ(real.made, headless.made);
  EXPECT_EQ(real.wbMethod, headless.wbMethod);
  EXPECT_EQ(real.lpf, headless.lpf);
  ASSERT_TRUE(headless.picture && real.picture);
  backend_->Sync();
  const std::string shot = plat_test::RunAndRead(
      {"import", "-display", server_->Display(), "-window", Id(x.main.Handle()), "-depth", "8", "rgb:-"});
  EXPECT_EQ(Differing(shot, *headless.picture), 0) << "import against the headless picture";
}

}  // namespace panel_test

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
