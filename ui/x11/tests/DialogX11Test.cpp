// A real modal dialog under a private Xvfb, driven by XTest: Tab, Space,
// typing and Enter reach it through the X server, it ends with IDOK and
// the typed text, and what the server shows (ImageMagick's import) is the
// picture the layer composed. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/DataExchange.h"
#include "ui/Dialog.h"
#include "ui/Font.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/x11/X11Backend.h"
#include "ui/x11/tests/XvfbServer.h"
#include "platform/tests/RequiredTool.h"
// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

using namespace plat;

#if QON_HAVE_XTEST
// Runs one step every kStepMs of real time inside its own modal loop.
class DrivenDialog : public Dialog {
public:
  static constexpr uint32_t kStepMs = 150;
  static constexpr uintptr_t kTimer = 0x5152;
  std::vector<std::function<void(DrivenDialog&)>> steps;
  std::string typed;
  int32_t checked = 0;

protected:
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    SetTimer(kTimer, kStepMs);
    return true;
  }
  void DoDataExchange(DataExchange& dx) override {
    dx.Text(101, typed);
    dx.Check(102, checked);
  }
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kWmTimer && w == kTimer) {
      if (next_ < steps.size()) steps[next_++](*this);
      else EndDialog(-2);  // the keys never ended it
      return 0;
    }
    return Dialog::WindowProc(m, w, l);
  }

private:
  size_t next_ = 0;
};

TEST(DialogX11, ModalDialogDrivenByXTestReturnsOkWithTheTypedText) {
  plat_test::XvfbServer server(1024, 768);
  if (server.Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  auto backend = X11Backend::Open(server.Display().c_str());
  ASSERT_TRUE(backend);
  backend->Install();
  ResetKeyStates();
  SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  Display* d = static_cast<Display*>(backend->NativeDisplay());
  auto key = [d](KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
  };
  std::string screen;
  std::vector<uint8_t> composed;
  int32_t width = 0, height = 0;
  int32_t focusAfterTab = 0;
  DrivenDialog dlg;
  dlg.steps = {
      [](DrivenDialog&) {},  // mapped and exposed
      [&](DrivenDialog&) { key(XK_Tab); },
      [&](DrivenDialog&) {
        focusAfterTab = GetDlgCtrlID(GetFocus());
        key(XK_space);
      },
      // Shift held across its own steps: the layer's key state follows the
      // events as they are read, not as their messages are handled.
      [&](DrivenDialog&) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), True, 0);
        XFlush(d);
      },
      [&](DrivenDialog&) { key(XK_Tab); },
      [&](DrivenDialog&) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), False, 0);
        XFlush(d);
      },
      [&](DrivenDialog&) {
        for (KeySym k : {XK_a, XK_b, XK_c}) key(k);
      },
      [&](DrivenDialog& self) {
        // What the server shows against what the layer composed.
        auto img = self.Compose();
        backend->Sync();
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", backend->XWindowOf(self.Handle()));
        screen = plat_test::RunAndRead({"import", "-display", server.Display(), "-window", id, "-depth", "8", "rgb:-"});
        if (img) {
          width = img->Width(), height = img->Height();
          for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
              ColorRef c = img->GetPixel(x, y);
              composed.insert(composed.end(), {uint8_t(RedOf(c)), uint8_t(GreenOf(c)), uint8_t(BlueOf(c))});
            }
        }
      },
      [&](DrivenDialog&) { key(XK_Return); },
  };
  DialogTemplate t = DialogTemplateBuilder("入力", 160, 70)
                         .Label(kNoControlId, "&Name", 5, 7, 30, 10)
                         .Edit(101, 40, 5, 110, 12)
                         .CheckBox(102, "&Keep", 40, 22, 60, 10)
                         .DefPushButton(kIdOk, "OK", 50, 50, 45, 14)
                         .PushButton(kIdCancel, "キャンセル", 105, 50, 45, 14)
                         .Build();
  EXPECT_EQ(dlg.DoModal(t, {}), kIdOk);
  EXPECT_EQ(dlg.typed, "abc");
  EXPECT_EQ(dlg.checked, 1);
  EXPECT_EQ(focusAfterTab, 102);
  ASSERT_GT(width, 0);
  ASSERT_EQ(screen.size(), composed.size());
  size_t differing = 0;
  for (size_t i = 0; i < composed.size(); ++i) differing += uint8_t(screen[i]) != composed[i];
  EXPECT_EQ(differing, 0u) << width << " x " << height;
  backend->Uninstall();
}
#endif

}  // namespace
