// The RGB tone-curve dialog on a private Xvfb, driven through the X server
// by XTest: the master curve's middle point pressed and dragged up and to
// the right. The same script runs on the headless back end with injected
// input: the point must move the same, and import's screenshot of the X
// window must equal the headless picture. Skipped, saying so, when Xvfb or
// import is not installed.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CBrelTccbAccess.h"
#include "Brelmonte/CDlgTone.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "ui/Bitmap.h"
#include "ui/x11/tests/XvfbFixture.h"

// Xlib (through the driver header) last: its macros must not reach our headers.
#include "Brelmonte/tests/X11DriverSupport.h"
#include "platform/tests/RequiredTool.h"

namespace tonex11_test {
using plat::Point;
using x11_drive::Differing;
using x11_drive::Driver;
using x11_drive::InjectingDriver;
using x11_drive::XTestDriver;

class Panel : public CDlgControlProduct {
public:
  explicit Panel(BrelmonteMain* owner) : CDlgControlProduct(owner) {}
  void OnControlChanged() override { calls.push_back("changed"); }
  void ToggleToneCurve() override { calls.push_back("close"); }
  void ToggleToneCurveRGB() override { calls.push_back("close rgb"); }
  std::vector<std::string> calls;
};

// Both presets valid; the manual one's curves through (0.4, 0.6).
QonGDPSetUserTone BentSet() {
  QonGDPSetUserTone set;
  QonGDPUserTone item;
  item.ResetValues();
  item.valid = 1;
  set.SetAt(0, &item);
  QonZSplineCurve bent;
  const QonZVector2 pts[3] = {{0, 0}, {0.4, 0.6}, {1, 1}};
  bent.SetPoints(pts, 3, false);
  item.SetValue(20, &bent, 0, &bent, 0, &bent, 0, &bent, 0);
  item.valid = 1;
  set.SetAt(1, &item);
  return set;
}

std::string TempFolder() {
  const char* t = std::getenv("QON_TEST_TMP");
  return std::string(t ? t : "/tmp") + "/cdlgtonex11_" + std::to_string(getpid());
}

struct Outcome {
  std::vector<std::string> calls;
  std::string points;
  std::shared_ptr<plat::Bitmap> picture;
};

// The drag loop's idle steps: one step of the path each, then the release.
struct DragScript {
  Driver* driver = nullptr;
  std::vector<Point> path;
  size_t step = 0;
  static void Step(void* context) {
    auto* s = static_cast<DragScript*>(context);
    if (s->step < s->path.size()) s->driver->Move(s->path[s->step++]);
    else if (s->step++ == s->path.size()) s->driver->Button(false);
  }
};

// One run: its own layer scope, panel and dialog.
class ToneRun {
public:
  plat_test::DialogScope scope;
  BrelmonteMainHeadless controller;
  Panel panel{&controller};
  QonGDPSetUserTone set = BentSet();
  std::unique_ptr<::CDlgToneRGB> dialog;

  ~ToneRun() {
    CWinDeviceInterface::SetIdleHook(nullptr, nullptr);
    if (dialog) dialog->DestroyWindow();
  }
  bool Make() {
    // A saved place without a size: the dialog opens at (40, 40) in its own size.
    QonGEnvironment copy;
    copy.Assign(GetQonGGlobal()->environment);
    copy.RectToneCurveRGBDialog = QonZRect(40, 40, 40, 40);
    SetGlobalEnvironment(copy);
    dialog = std::make_unique<::CDlgToneRGB>(&panel);
    if (!dialog->CreateFromTemplateId(438, nullptr)) return false;
    dialog->SetUserToneSet(&set);
    dialog->ShowWindow(plat::kSwShow);
    return true;
  }
  void Rest(Driver& d) {
    d.Move({5, 5});
    for (int i = 0; i < 5; ++i) {
      scope.layer.clock.Advance(10);
      d.Settle();
    }
  }
  Point OnScreen(double x, double y) {
    QonZPoint c;
    dialog->m_toneWnd.CurveToScreen(&c, x, y);
    return dialog->m_toneWnd.ClientToScreen({c.x, c.y});
  }
  Outcome Drive(Driver& d) {
    Rest(d);
    panel.calls.clear();
    const Point start = OnScreen(0.4, 0.6);
    DragScript script;
    script.driver = &d;
    script.path = {{start.x + 6, start.y - 5}, {start.x + 14, start.y - 10}, {start.x + 20, start.y - 14}};
    d.Move(start);
    d.Settle();
    CWinDeviceInterface::SetIdleHook(&DragScript::Step, &script);
    d.Button(true);
    d.Settle();
    CWinDeviceInterface::SetIdleHook(nullptr, nullptr);
    if (script.step <= script.path.size()) d.Button(false);
    d.Settle();
    Rest(d);
    Outcome o;
    o.calls = panel.calls;
    QonZSplineCurve c;
    dialog->m_toneWnd.GetCurve(&c, TccbToneCurveRGB::kMaster);
    for (int32_t i = 0; i < c.GetCount(); ++i)
      o.points += std::to_string(c.GetPoints()[i].x) + "," + std::to_string(c.GetPoints()[i].y) + " ";
    o.picture = plat_test::Picture(*dialog);
    return o;
  }
};

class CDlgToneX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  static void SetUpTestSuite() {
    plat_test::XvfbFixture<800, 600>::SetUpTestSuite();
    library = new breltest::LibraryStart(TempFolder(), 64, false);
  }
  static void TearDownTestSuite() {
    delete library;
    library = nullptr;
    std::filesystem::remove_all(TempFolder());
    plat_test::XvfbFixture<800, 600>::TearDownTestSuite();
  }
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  static inline breltest::LibraryStart* library = nullptr;
};

TEST_F(CDlgToneX11, XTestDragMovesTheMasterPointAndTheScreenshotEqualsTheHeadlessPicture) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  ASSERT_TRUE(library->Ok());

  backend_->Uninstall();
  Outcome headless;
  std::string expected;
  {
    ToneRun h;
    ASSERT_TRUE(h.Make());
    InjectingDriver d;
    headless = h.Drive(d);
    // Where the drag ended, in curve values.
    TccbCurvePoint end{};
    const Point s = h.OnScreen(0.4, 0.6);
    const Point client = h.dialog->m_toneWnd.ScreenToClient({s.x + 20, s.y - 14});
    h.dialog->m_toneWnd.ScreenToCurve(&end, QonZPoint(client.x, client.y));
    expected = "0.000000,0.000000 " + std::to_string(end.x) + "," + std::to_string(end.y) + " 1.000000,1.000000 ";
  }
  plat::MessageQueue::Current().DispatchPending();
  backend_->Install();
  plat::ResetKeyStates();

  ToneRun x;
  ASSERT_TRUE(x.Make());
  Pump();
  XTestDriver d(Dpy(), backend_.get());
  const Outcome real = x.Drive(d);

  // The middle point followed the drag to its end; the panel heard of it.
  EXPECT_EQ(headless.points, expected);
  EXPECT_NE(headless.points, "0.000000,0.000000 0.400000,0.600000 1.000000,1.000000 ");
  EXPECT_FALSE(headless.calls.empty());
  EXPECT_EQ(real.points, headless.points);
  EXPECT_EQ(real.calls, headless.calls);
  ASSERT_TRUE(headless.picture && real.picture);
  backend_->Sync();
  const std::string shot = plat_test::RunAndRead(
      {"import", "-display", server_->Display(), "-window", Id(x.dialog->Handle()), "-depth", "8", "rgb:-"});
  EXPECT_EQ(Differing(shot, *headless.picture), 0) << "import against the headless picture";
}

}  // namespace tonex11_test

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
