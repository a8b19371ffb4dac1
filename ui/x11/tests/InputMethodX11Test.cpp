// Input methods under a private Xvfb, typed through XTest: without a server
// Xlib's own method composes a dead acute and "e" into "é"; with uim-xim and
// its anthy engine started after our window exists (picked up through the
// instantiate callback), the on key, "nihon", space and Return put "日本"
// into our edit, the preedit drawn underlined in the edit before the
// commit. Skipped, saying so, when Xvfb, XTest, uim-xim or anthy is absent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ui/Edit.h"
#include "ui/InputMethod.h"
#include "ui/tests/WindowTestUtil.h"
#include "ui/x11/tests/PeerProcess.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"
#include "platform/tests/UserFolders.h"
// Xlib last.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

using namespace plat;
using plat_test::PeerProcess;
using plat_test::Probe;

#if QON_HAVE_XTEST
class InputMethodX11 : public plat_test::XvfbFixture<640, 480> {
protected:
  // modifiers: XMODIFIERS for the back end as it opens.
  void Start(const char* modifiers) {
    ::setenv("XMODIFIERS", modifiers, 1);
    XvfbFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dpy = static_cast<Display*>(backend_->NativeDisplay());
    ASSERT_TRUE(top.Create(0, "ime", kWsCaption | kWsVisible, Rect{20, 20, 320, 80}, {}));
    ASSERT_TRUE(edit.Create(0, "", kWsChild | kWsVisible | kEsAutoHScroll, Rect{5, 5, 290, 35}, top.Handle(), 10));
    SetActiveWindow(top.Handle());
    SetFocus(edit.Handle());
    Pump();
    // The pointer into our window: keys follow it without a window manager.
    XTestFakeMotionEvent(dpy, -1, 100, 40, 0);
    XSetInputFocus(dpy, backend_->XWindowOf(top.Handle()), RevertToParent, CurrentTime);
    Pump();
  }
  void SetUp() override {}
  void TearDown() override {
    edit.DestroyWindow();
    top.DestroyWindow();
    XvfbFixture::TearDown();
    ::unsetenv("XMODIFIERS");
  }
  std::function<void()> PumpFn() {
    return [this] { Pump(); };
  }
  void Key(KeySym sym, KeySym modifier = NoSymbol) {
    KeyCode m = modifier == NoSymbol ? 0 : XKeysymToKeycode(dpy, modifier);
    KeyCode code = XKeysymToKeycode(dpy, sym);
    if (m) XTestFakeKeyEvent(dpy, m, True, 0);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    if (m) XTestFakeKeyEvent(dpy, m, False, 0);
    XFlush(dpy);
    // Each key reaches the method and comes back before the next.
    for (int i = 0; i < 10; ++i) {
      Pump();
      usleep(5000);
    }
  }

  Display* dpy = nullptr;
  Probe top;
  Edit edit;
};

TEST_F(InputMethodX11, DeadAcuteAndEComposeWithoutAServer) {
  Start("@im=none");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(backend_->InputMethodOpen()) << "Xlib's own input method did not open";
  EXPECT_FALSE(backend_->InputMethodFromServer());
  // A spare key code becomes the dead acute.
  int lo = 0, hi = 0;
  XDisplayKeycodes(dpy, &lo, &hi);
  KeyCode spare = 0;
  for (int k = hi; k >= lo && !spare; --k) {
    int n = 0;
    KeySym* syms = XGetKeyboardMapping(dpy, KeyCode(k), 1, &n);
    bool empty = true;
    for (int i = 0; i < n; ++i) empty = empty && syms[i] == NoSymbol;
    if (syms) XFree(syms);
    if (empty) spare = KeyCode(k);
  }
  ASSERT_NE(spare, 0);
  KeySym dead = XK_dead_acute;
  XChangeKeyboardMapping(dpy, spare, 1, &dead, 1);
  XSync(dpy, False);
  Pump();
  Key(XK_dead_acute);
  Key(XK_e);
  EXPECT_TRUE(plat_test::PumpUntil(PumpFn(), [&] { return !edit.Text().empty(); }, 5000));
  EXPECT_EQ(edit.Text(), "é");
}

TEST_F(InputMethodX11, UimAnthyComposesNihonIntoJapaneseWithThePreeditDrawnFirst) {
  if (plat_test::FindOnPath("uim-xim").empty()) QON_SKIP_WITHOUT_TOOL("uim-xim", "uim-xim");
  if (::access("/usr/share/anthy", F_OK) != 0 && ::access("/var/lib/anthy", F_OK) != 0)
    QON_SKIP_WITHOUT_TOOL("anthy", "uim-anthy");
  // uim-xim serves Japanese locales only: ja_JP.UTF-8 found, or built
  // once with localedef into a folder of the tests' own.
  std::string locpath;
  if (plat_test::RunAndRead({"locale", "-a"}).find("ja_JP.utf8") == std::string::npos) {
    if (plat_test::FindOnPath("localedef").empty()) QON_SKIP_WITHOUT_TOOL("localedef", "libc-bin");
    locpath = std::string("/tmp/qon-locale-") + std::to_string(::getuid());
    std::string built = locpath + "/ja_JP.UTF-8";
    if (::access((built + "/LC_CTYPE").c_str(), F_OK) != 0) {
      std::filesystem::create_directories(locpath);
      int st = 0;
      plat_test::RunAndRead({"localedef", "-i", "ja_JP", "-f", "UTF-8", built}, &st);
      if (::access((built + "/LC_CTYPE").c_str(), F_OK) != 0)
        GTEST_SKIP() << "localedef could not build ja_JP.UTF-8: Japanese input test skipped";
    }
  }
  struct Env {
    std::vector<std::pair<std::string, std::string>> saved;
    void Set(const char* k, const std::string& v) {
      const char* old = std::getenv(k);
      saved.emplace_back(k, old ? std::string(old) + "\x01" : "");
      ::setenv(k, v.c_str(), 1);
    }
    ~Env() {
      for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        if (it->second.empty()) ::unsetenv(it->first.c_str());
        else ::setenv(it->first.c_str(), it->second.substr(0, it->second.size() - 1).c_str(), 1);
      }
    }
  } env;
  if (!locpath.empty()) env.Set("LOCPATH", locpath);
  env.Set("LC_ALL", "ja_JP.UTF-8");
  Start("@im=uim");
  if (IsSkipped() || HasFatalFailure()) return;
  // uim-xim comes after our window: the instantiate callback finds it.
  char home[] = "/tmp/qon-uim-XXXXXX";
  ASSERT_TRUE(::mkdtemp(home));
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } remove{home};
  // uim keeps its settings below the home or the XDG folders: both the
  // test's.
  plat_test::UserFoldersScope user(home);
  ::setenv("DISPLAY", server_->Display().c_str(), 1);
  PeerProcess uim;
  ASSERT_TRUE(uim.Start({"uim-xim", "--engine=anthy-utf8"}));
  bool found = plat_test::PumpUntil(PumpFn(), [&] { return backend_->InputMethodFromServer(); }, 15000);
  if (!found) {
    uim.Stop();
    GTEST_SKIP() << "uim-xim did not offer itself for this locale: Japanese input test skipped";
  }
  EXPECT_EQ(backend_->InputMethodStyle(), static_cast<unsigned long>(XIMPreeditCallbacks | XIMStatusNothing));
  // The contexts were made again for the new method: focus it.
  XSetInputFocus(dpy, backend_->XWindowOf(top.Handle()), RevertToParent, CurrentTime);
  SetFocus(edit.Handle());
  Pump();
  Key(XK_space, XK_Shift_L);  // the method's on key
  for (KeySym k : {XK_n, XK_i, XK_h, XK_o, XK_n}) Key(k);
  bool composing = plat_test::PumpUntil(PumpFn(), [&] { return edit.Preedit().size() >= 3; }, 5000);
  EXPECT_TRUE(composing) << "no preedit came";
  EXPECT_EQ(edit.Text(), "");
  if (composing) {
    // Drawn: the underline under the preedit, in what the window shows.
    top.Compose();
    Rect caret = edit.CaretRect();
    const Bitmap& image = *edit.ClientBitmap();
    int dark = 0;
    for (int32_t x = edit.XFromPosition(0) + 1; x < edit.XFromPosition(0) + 25; ++x) {
      ColorRef c = image.GetPixel(x, caret.bottom - 1);
      if (RedOf(c) + GreenOf(c) + BlueOf(c) < 200) ++dark;
    }
    EXPECT_GE(dark, 20) << "the preedit is not underlined";
  }
  Key(XK_space);   // convert
  Key(XK_Return);  // commit
  EXPECT_TRUE(plat_test::PumpUntil(PumpFn(), [&] { return !edit.Text().empty(); }, 5000));
  EXPECT_EQ(edit.Text(), "日本");
  EXPECT_EQ(edit.Preedit(), U"");
  // Our contexts and the method close while the server still answers.
  edit.DestroyWindow();
  top.DestroyWindow();
  backend_->Uninstall();
  backend_.reset();
  uim.Stop();
}
#endif

}  // namespace
