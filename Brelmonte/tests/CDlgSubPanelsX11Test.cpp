// The develop panel with the program's own sub-panels on a private Xvfb,
// driven by XTest, against the same script run headless with injected
// input: the white-balance page shown with a temperature dragged, and the
// action page with its automatic-apply box clicked. import's screenshot of
// the X window must equal the headless picture. Skipped, saying so, without
// Xvfb or import.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CBrelResMgr.h"
#include "Brelmonte/CDlgProduct2.h"
#include "Brelmonte/CDlgProduct6.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPCM.h"
#include "ui/Bitmap.h"
#include "ui/x11/tests/XvfbFixture.h"

// Xlib (through the driver header) last: its macros must not reach our headers.
#include "Brelmonte/tests/X11DriverSupport.h"
#include "platform/tests/RequiredTool.h"

namespace subpanels_test {
namespace {
using plat::Point;
using x11_drive::Differing;
using x11_drive::Driver;
using x11_drive::InjectingDriver;
using x11_drive::XTestDriver;

struct Outcome {
  std::vector<std::string> calls;
  int32_t wbMethod = -1;
  bool autoApply = false;
  bool autoChecked = false;
  bool notApplied = false;  // the panel's parameters differed from the frame's before the click
  std::shared_ptr<plat::Bitmap> picture;
};

// A copy of the composed picture (the window's own surface changes on).
std::shared_ptr<plat::Bitmap> Snapshot(plat::Window& top) {
  auto shown = plat_test::Picture(top);
  if (!shown) return nullptr;
  auto copy = plat::Bitmap::CreateSection(shown->Width(), shown->Height(), 32);
  for (int32_t y = 0; y < shown->Height(); ++y)
    for (int32_t x = 0; x < shown->Width(); ++x) copy->SetPixel(x, y, shown->GetPixel(x, y));
  return copy;
}

// The recording controller whose import takes the panel's set whole (the
// program's own import needs a frame read from a file), so that the frame's
// set and the panel's can differ: shown but not yet applied.
class ImportingController : public panel_test::RecordingController {
public:
  QonGDevelopParam* PrepareImportedParam(QonGDevelopParam* out, QonGDevelopParam* source, bool* ok,
                                         const uint8_t*) override {
    if (out && source) *out = *source;
    if (ok) *ok = out && source;
    return out;
  }
};

// One run: its own layer scope, controller, main window and panel with
// the program's sub-panels.
class PanelRun {
public:
  plat_test::DialogScope scope;
  CBrelResMgr resources;
  ImportingController controller;
  plat::Window main;
  std::unique_ptr<panel_test::Panel> panel;

  ~PanelRun() {
    controller.panel = nullptr;
    panel.reset();
    main.DestroyWindow();
  }
  bool Make() {
    if (resources.LoadResources(QON_RESOURCES_DIR) != 0) return false;
    panel_test::AddReadyFrame(controller);
    if (!main.Create(0, "main", plat::kWsPopup | plat::kWsVisible, plat::Rect{30, 30, 830, 630}, {})) return false;
    panel = std::make_unique<panel_test::Panel>(&controller);
    controller.panel = panel.get();
    if (!panel->Create(main.Handle(), &resources)) return false;
    panel->ShowWindow(plat::kSwShow);
    const plat::Rect r = panel->GetWindowRect();
    main.SetWindowPos(plat::WindowHandle{}, 0, 0, r.Width(), r.Height(), plat::kSwpNoMove | plat::kSwpNoZOrder);
    auto set = panel_test::Fixture();
    QonERawInfo none;
    if (set->cm.SetupCameraPresets(&none) != 0) return false;
    // The frame (a raw one) keeps the set as it came: what the panel will
    // show differs from it (not applied yet).
    set->isRaw = 1;
    if (BrelmonteFileData* record = controller.GetFileData(0))
      record->SetDevelopParam(set.get());
    double red = 0, blue = 0;
    if (set->cm.KelvinToWB(&red, &blue, 5000, 0.0) != 0) return false;
    QonGDPWB manual(*set->wb.GetAt(2));
    manual.SetWB(red, blue);
    set->wb.SetAt(2, &manual);
    set->wb.SetMethod(23);
    panel->SetDevelopParam(set.get());
    panel->SetAutoApply(0, false);
    return true;
  }
  static Point Centre(plat::Window& w) {
    const plat::Rect r = w.GetWindowRect();
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Click(Driver& d, plat::Window& w) {
    d.Move(Centre(w));
    d.Settle();
    d.Button(true);
    d.Settle();
    d.Button(false);
    d.Settle();
  }
  void Rest(Driver& d) {
    const plat::Rect client = main.GetClientRect();
    // The pointer out of the way (the focus stays: the panel would hand it
    // to its first combo, which selects the white-balance page).
    d.Move(main.ClientToScreen({client.right - 3, client.bottom - 3}));
    for (int i = 0; i < 5; ++i) {
      scope.layer.clock.Advance(10);
      d.Settle();
    }
  }
  // The white-balance page, its temperature thumb dragged right.
  Outcome DriveWB(Driver& d) {
    Rest(d);
    controller.calls.clear();
    Click(d, *plat_test::Item(*panel, 1185));
    auto* wb = dynamic_cast<CDlgProduct2*>(panel->Page(1));
    Outcome o;
    if (wb == nullptr) return o;
    const plat::Rect t = wb->m_colorTemp.m_slider.GetThumbRect();
    const Point p = wb->m_colorTemp.m_slider.ClientToScreen({(t.left + t.right) / 2, (t.top + t.bottom) / 2});
    d.Move(p);
    d.Settle();
    d.Button(true);
    d.Settle();
    for (int32_t dx : {6, 12}) {
      d.Move({p.x + dx, p.y});
      d.Settle();
    }
    d.Button(false);
    d.Settle();
    Rest(d);
    o.calls = controller.calls;
    QonGDevelopParam* set = panel->GetDevelopParam();
    o.wbMethod = set ? int32_t(set->wb.GetMethod()) : -1;
    o.picture = Snapshot(main);
    return o;
  }
  // The action page, its automatic-apply box clicked.
  Outcome DriveActions(Driver& d) {
    Rest(d);
    Click(d, *plat_test::Item(*panel, 1189));
    auto* actions = dynamic_cast<CDlgProduct6*>(panel->Page(5));
    Outcome o;
    if (actions == nullptr) return o;
    controller.calls.clear();
    o.notApplied = panel->IsDevelopParamChanged();
    Click(d, *plat_test::Item(*actions, CDlgProduct6::kIdAutoApply));
    Rest(d);
    actions = dynamic_cast<CDlgProduct6*>(panel->Page(5));
    if (actions == nullptr) return o;
    o.calls = controller.calls;
    o.autoApply = panel->IsAutoApply();
    o.autoChecked =
        plat_test::Item(*actions, CDlgProduct6::kIdAutoApply)->SendMessage(plat::kBmGetCheck) == plat::kBstChecked;
    o.picture = Snapshot(main);
    return o;
  }
};

}  // namespace

class CDlgProductX11 : public plat_test::XvfbFixture<1000, 900> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  std::string Shot(PanelRun& x) {
    backend_->Sync();
    return plat_test::RunAndRead(
        {"import", "-display", server_->Display(), "-window", Id(x.main.Handle()), "-depth", "8", "rgb:-"});
  }
};

TEST_F(CDlgProductX11, XTestInputOnTheWhiteBalanceAndActionPagesGivesTheHeadlessResults) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  cbrel_test::TileStore store;
  ASSERT_TRUE(store.Ok());

  backend_->Uninstall();
  Outcome headlessWB, headlessActions;
  {
    PanelRun h;
    ASSERT_TRUE(h.Make());
    InjectingDriver d;
    headlessWB = h.DriveWB(d);
    headlessActions = h.DriveActions(d);
  }
  plat::MessageQueue::Current().DispatchPending();
  backend_->Install();
  plat::ResetKeyStates();

  PanelRun x;
  ASSERT_TRUE(x.Make());
  Pump();
  XTestDriver d(Dpy(), backend_.get());
  const Outcome realWB = x.DriveWB(d);
  ASSERT_TRUE(headlessWB.picture && realWB.picture);
  const std::string wbShot = Shot(x);
  const Outcome realActions = x.DriveActions(d);
  ASSERT_TRUE(headlessActions.picture && realActions.picture);
  const std::string actionShot = Shot(x);

  // The drag switched the panel to the manual preset; no apply without
  // automatic apply.
  EXPECT_EQ(headlessWB.wbMethod, 2);
  EXPECT_TRUE(headlessWB.calls.empty());
  EXPECT_EQ(realWB.wbMethod, headlessWB.wbMethod);
  EXPECT_EQ(realWB.calls, headlessWB.calls);
  EXPECT_EQ(Differing(wbShot, *headlessWB.picture), 0) << "import against the headless picture (white balance)";
  // The box checks automatic apply, and applies once: the parameters shown
  // were not applied yet.
  EXPECT_TRUE(headlessActions.notApplied);
  EXPECT_TRUE(realActions.notApplied);
  EXPECT_TRUE(headlessActions.autoApply);
  EXPECT_TRUE(headlessActions.autoChecked);
  EXPECT_EQ(headlessActions.calls, std::vector<std::string>{"RealTime"});
  EXPECT_EQ(realActions.calls, headlessActions.calls);
  EXPECT_EQ(realActions.autoChecked, headlessActions.autoChecked);
  EXPECT_EQ(Differing(actionShot, *headlessActions.picture), 0) << "import against the headless picture (actions)";
}

}  // namespace subpanels_test

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
