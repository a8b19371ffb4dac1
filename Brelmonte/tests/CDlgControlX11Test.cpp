// The detailed dialog and the colour-matching settings on a private Xvfb,
// driven by XTest. The dialog: its page button "2" and then the page's "1"
// clicked; the same script runs headless with injected input, the pages
// made must be the same and import's screenshot must equal the headless
// picture. The settings dialog runs modally: a weight of 100.5 and Enter
// give the range message, 50 and Enter end it with IDOK, and the window
// the server shows is the picture the layer composed. Skipped, saying so,
// without Xvfb or import.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CDlgColorMatchSetting.h"
#include "Brelmonte/CDlgControlPages.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "platform/MessageBox.h"
#include "ui/Bitmap.h"
#include "ui/Font.h"
#include "ui/x11/tests/XvfbFixture.h"

// Xlib (through the driver header) last: its macros must not reach our headers.
#include "Brelmonte/tests/X11DriverSupport.h"
#include "platform/tests/RequiredTool.h"

namespace dlgc_test {
namespace {
using plat::Point;
using x11_drive::Differing;
using x11_drive::Driver;
using x11_drive::InjectingDriver;
using x11_drive::XTestDriver;

struct Outcome {
  std::vector<std::string> pages;  // the page shown after each click
  std::vector<std::string> calls;
  std::shared_ptr<plat::Bitmap> picture;
};

class DialogRun {
public:
  plat_test::DialogScope scope;
  panel_test::RecordingController controller;
  plat::Window main;
  std::unique_ptr<brelwin::CDlgControl> dlg;

  ~DialogRun() {
    dlg.reset();
    main.DestroyWindow();
  }
  bool Make() {
    panel_test::AddReadyFrame(controller);
    if (!main.Create(0, "main", plat::kWsPopup | plat::kWsVisible, plat::Rect{30, 30, 430, 930}, {})) return false;
    dlg = std::make_unique<brelwin::CDlgControl>(&controller);
    if (!dlg->Create(main.Handle())) return false;
    dlg->ShowWindow(plat::kSwShow);
    const plat::Rect r = dlg->GetWindowRect();
    main.SetWindowPos(plat::WindowHandle{}, 0, 0, r.Width(), r.Height(), plat::kSwpNoMove | plat::kSwpNoZOrder);
    auto set = panel_test::Fixture();
    dlg->SetDevelopParam(set.get());
    return true;
  }
  std::string Shown() const {
    brelwin::CDlgControlPage* p = dlg->CurrentPage();
    if (!p) return dlg->IsShown() ? "dialog" : "none";
    return "page " + std::to_string(p->OwnPage() + 1);
  }
  Outcome Drive(Driver& d) {
    auto click = [&](plat::Window& w) {
      const plat::Rect r = w.GetWindowRect();
      d.Move(Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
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
    Outcome o;
    click(*dlg->Control(brelwin::CDlgControl::kPageButtonIds[1]));  // "2"
    o.pages.push_back(Shown());
    brelwin::CDlgControlPage* page = dlg->CurrentPage();
    if (page) click(*page->Control(brelwin::CDlgControlPage::kPageButtonIds[0]));  // the page's "1"
    o.pages.push_back(Shown());
    d.Move(main.ClientToScreen({client.right - 3, client.bottom - 3}));
    plat::SetFocus(dlg->Handle());
    for (int i = 0; i < 5; ++i) {
      scope.layer.clock.Advance(10);
      d.Settle();
    }
    o.calls = controller.calls;
    o.picture = plat_test::Picture(main);
    return o;
  }
};

// The settings dialog with steps run on a real-time timer inside its loop.
class DrivenSettings : public ::CDlgColorMatchSetting {
public:
  static constexpr uint32_t kStepMs = 100;
  static constexpr uintptr_t kTimer = 0x5154;
  std::vector<std::function<void(DrivenSettings&)>> steps;

protected:
  bool OnInitDialog() override {
    const bool r = ::CDlgColorMatchSetting::OnInitDialog();
    SetTimer(kTimer, kStepMs);
    return r;
  }
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == plat::kWmTimer && w == kTimer) {
      if (next_ < steps.size()) steps[next_++](*this);
      else EndDialog(-2);  // the keys never ended it
      return 0;
    }
    return ::CDlgColorMatchSetting::WindowProc(m, w, l);
  }

private:
  size_t next_ = 0;
};

}  // namespace

class CDlgControlX11 : public plat_test::XvfbFixture<900, 1000> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
};

TEST_F(CDlgControlX11, XTestSwitchesToPageTwoAndBackAsHeadless) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  cbrel_test::TileStore store;
  ASSERT_TRUE(store.Ok());

  backend_->Uninstall();
  Outcome headless;
  {
    DialogRun h;
    ASSERT_TRUE(h.Make());
    InjectingDriver d;
    headless = h.Drive(d);
  }
  plat::MessageQueue::Current().DispatchPending();
  backend_->Install();
  plat::ResetKeyStates();

  DialogRun x;
  ASSERT_TRUE(x.Make());
  Pump();
  XTestDriver d(Dpy(), backend_.get());
  const Outcome real = x.Drive(d);

  EXPECT_EQ(headless.pages, (std::vector<std::string>{"page 2", "dialog"}));
  EXPECT_EQ(real.pages, headless.pages);
  EXPECT_EQ(real.calls, headless.calls);
  ASSERT_TRUE(headless.picture && real.picture);
  backend_->Sync();
  const std::string shot = plat_test::RunAndRead(
      {"import", "-display", server_->Display(), "-window", Id(x.main.Handle()), "-depth", "8", "rgb:-"});
  EXPECT_EQ(Differing(shot, *headless.picture), 0) << "import against the headless picture";
}

TEST_F(CDlgControlX11, ModalSettingsRefuseAWeightBeyondTheRangeAndTakeFifty) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  // The real clock: the steps run on real-time timers.
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  plat::ClearRecordedMessages();
  Display* dpy = Dpy();
  auto stroke = [dpy](KeySym sym) {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    XFlush(dpy);
  };
  auto type = [&](const char* text) {
    for (const char* c = text; *c; ++c) stroke(*c == '.' ? XK_period : XK_0 + KeySym(*c - '0'));
  };
  long differing = -2;
  int32_t messagesAfterRefusal = -1;
  int32_t focusAfterRefusal = 0;
  DrivenSettings dlg;
  dlg.m_method = 7;
  dlg.m_weights[0] = 0.5, dlg.m_weights[1] = 1.0, dlg.m_weights[2] = 1.0;
  dlg.m_targetSpace = 0;
  dlg.steps = {
      [](DrivenSettings&) {},  // mapped and exposed
      [](DrivenSettings& s) { s.GotoControl(s.Control(::CDlgColorMatchSetting::kIdWeight1)->Handle()); },
      [&](DrivenSettings&) { type("100.5"); },
      [&](DrivenSettings&) { stroke(XK_Return); },
      [&](DrivenSettings& s) {
        messagesAfterRefusal = plat::RecordedMessageCount();
        focusAfterRefusal = plat::GetDlgCtrlID(plat::GetFocus());
        s.GotoControl(s.Control(::CDlgColorMatchSetting::kIdWeight1)->Handle());  // its text selected
      },
      [&](DrivenSettings&) { type("50"); },
      [&](DrivenSettings& s) {
        s.RecomposeAll();
        auto img = s.Compose();
        backend_->Sync();
        const std::string shot = plat_test::RunAndRead(
            {"import", "-display", server_->Display(), "-window", Id(s.Handle()), "-depth", "8", "rgb:-"});
        differing = img ? Differing(shot, *img) : -3;
      },
      [&](DrivenSettings&) { stroke(XK_Return); },
  };
  EXPECT_EQ(dlg.DoModal(), plat::kIdOk);
  EXPECT_EQ(messagesAfterRefusal, 1);
  EXPECT_STREQ(plat::RecordedMessage(0), "0 から 100 までの数値を入力してください。");
  EXPECT_EQ(focusAfterRefusal, ::CDlgColorMatchSetting::kIdWeight1);
  EXPECT_EQ(dlg.m_weights[1], 50.0);
  EXPECT_EQ(dlg.m_method, 7);
  EXPECT_EQ(differing, 0) << "import against the composed dialog";
}

}  // namespace dlgc_test

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
