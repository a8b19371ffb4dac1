// The highlight controller and the hot-pixel window on a private Xvfb,
// driven through the X server by XTest: the hot-pixel level combo clicked
// open and the next row taken with Down and Return. The same script runs on
// the headless back end with injected input: the method and the panel's
// calls must be the same, and import's screenshots of both windows must
// equal the headless pictures. Skipped, saying so, when Xvfb or import is
// not installed.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CDlgHilight.h"
#include "Brelmonte/CDlgHotPixel.h"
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

namespace tooldialogsx11_test {
using plat::Point;
using x11_drive::Differing;
using x11_drive::Driver;
using x11_drive::InjectingDriver;
using x11_drive::XTestDriver;

class ToolPanel : public CDlgControlProduct {
public:
  explicit ToolPanel(BrelmonteMain* owner) : CDlgControlProduct(owner) {}
  void OnControlChanged() override { calls.push_back("changed"); }
  void ToggleHighlightWindow() override { calls.push_back("close highlight"); }
  void ToggleHotPixel() override { calls.push_back("close hot pixel"); }
  std::vector<std::string> calls;
};

std::string Folder() {
  const char* t = std::getenv("QON_TEST_TMP");
  return std::string(t ? t : "/tmp") + "/tooldlgx11_" + std::to_string(getpid());
}

struct Outcome {
  std::vector<std::string> calls;
  int32_t method = -1;
  std::shared_ptr<plat::Bitmap> hilight, hotPixel;
};

// One run: its own layer scope, panel and the two windows at fixed places.
class ToolRun {
public:
  plat_test::DialogScope scope;
  BrelmonteMainHeadless controller;
  ToolPanel panel{&controller};
  QonGDPSetCL cl;
  QonGDPSetHotPixel hot;
  std::unique_ptr<brelwin::CDlgHilight> hilight;
  std::unique_ptr<brelwin::CDlgHotPixel> hotPixel;

  ~ToolRun() {
    if (hotPixel) hotPixel->DestroyWindow();
    if (hilight) hilight->DestroyWindow();
  }
  bool Make() {
    QonGEnvironment copy;
    copy.Assign(GetQonGGlobal()->environment);
    *copy.DialogRect.At(18) = QonZRect(30, 30, 30, 30);
    copy.RectHotPixelDialog = QonZRect(330, 30, 330, 30);
    SetGlobalEnvironment(copy);
    for (int32_t i : {0, 1}) {
      QonGDPCL p;
      p.valid = 1;
      p.SetLevels(64, 128, 200);
      cl.SetAt(i, &p);
    }
    cl.SetMethod(1);
    for (int32_t i = 0; i < QonGDPSetHotPixel::kCount; ++i) {
      QonGDPHotPixel p;
      p.valid = i != 1 && i != 5;
      p.SetValues(0.9 - i / 100.0, i / 100.0, i / 10.0);
      hot.SetAt(i, &p);
    }
    hot.SetMethod(3);
    hilight = std::make_unique<brelwin::CDlgHilight>(&panel);
    hotPixel = std::make_unique<brelwin::CDlgHotPixel>(&panel);
    if (!hilight->CreateFromTemplateId(168, nullptr) || !hotPixel->CreateFromTemplateId(171, nullptr)) return false;
    hilight->SetCLSet(&cl);
    hotPixel->SetHotPixelSet(&hot);
    hilight->ShowWindow(plat::kSwShow);
    hotPixel->ShowWindow(plat::kSwShow);
    return true;
  }
  void Rest(Driver& d) {
    d.Move({5, 580});
    plat::SetFocus(hilight->Handle());
    for (int i = 0; i < 5; ++i) {
      scope.layer.clock.Advance(10);
      d.Settle();
    }
  }
  Outcome Drive(Driver& d) {
    Rest(d);
    plat::Window* combo = plat::Window::FromHandle(hotPixel->GetDlgItem(brelwin::CDlgHotPixel::kIdLevel));
    Outcome o;
    if (!combo) return o;
    const plat::Rect r = combo->GetWindowRect();
    d.Move({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    d.Settle();
    d.Button(true);
    d.Settle();
    d.Button(false);
    d.Settle();
    // The click moved the focus out of the highlight controller's edit,
    // which tells the panel too; only the choice is counted.
    panel.calls.clear();
    d.Key(plat::kVkDown);
    d.Settle();
    d.Key(plat::kVkReturn);
    d.Settle();
    o.calls = panel.calls;
    Rest(d);
    o.method = int32_t(hotPixel->GetHotPixelParam()->method);
    o.hilight = plat_test::Picture(*hilight);
    o.hotPixel = plat_test::Picture(*hotPixel);
    return o;
  }
};

class CDlgToolDialogsX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  static void SetUpTestSuite() {
    plat_test::XvfbFixture<800, 600>::SetUpTestSuite();
    library = new breltest::LibraryStart(Folder(), 64, false);
  }
  static void TearDownTestSuite() {
    delete library;
    library = nullptr;
    std::filesystem::remove_all(Folder());
    plat_test::XvfbFixture<800, 600>::TearDownTestSuite();
  }
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  std::string Shot(plat::Window& w) {
    backend_->Sync();
    return plat_test::RunAndRead(
        {"import", "-display", server_->Display(), "-window", Id(w.Handle()), "-depth", "8", "rgb:-"});
  }
  static inline breltest::LibraryStart* library = nullptr;
};

TEST_F(CDlgToolDialogsX11, XTestChoiceInTheLevelComboSetsTheMethodAndScreenshotsEqualTheHeadlessPictures) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  ASSERT_TRUE(library->Ok());

  backend_->Uninstall();
  Outcome headless;
  {
    ToolRun h;
    ASSERT_TRUE(h.Make());
    InjectingDriver d;
    headless = h.Drive(d);
  }
  plat::MessageQueue::Current().DispatchPending();
  backend_->Install();
  plat::ResetKeyStates();

  ToolRun x;
  ASSERT_TRUE(x.Make());
  Pump();
  XTestDriver d(Dpy(), backend_.get());
  const Outcome real = x.Drive(d);

  // "標準(L22)" (method 3) to the next row, "強(L23)": method 4, one change told.
  EXPECT_EQ(headless.method, 4);
  EXPECT_EQ(headless.calls, std::vector<std::string>{"changed"});
  EXPECT_EQ(real.method, headless.method);
  EXPECT_EQ(real.calls, headless.calls);
  ASSERT_TRUE(headless.hilight && headless.hotPixel && real.hilight && real.hotPixel);
  EXPECT_EQ(Differing(Shot(*x.hilight), *headless.hilight), 0) << "import against the headless highlight picture";
  EXPECT_EQ(Differing(Shot(*x.hotPixel), *headless.hotPixel), 0) << "import against the headless hot-pixel picture";
}

}  // namespace tooldialogsx11_test

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
