// The tip window on the Xlib back end against a private Xvfb: its X window
// has the computed geometry, is never managed (override-redirect) and does
// not take the keyboard focus. Skipped when Xvfb or xwininfo is missing.
#if QON_HAVE_X11_BACKEND

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "QonBasicLibs/QonY/ui/QonYToolTipWnd.h"
#include "ui/DeviceContext.h"
#include "ui/MessageQueue.h"
#include "ui/x11/X11Backend.h"
#include "ui/x11/tests/XvfbServer.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>

namespace {

// The search path at start-up: other tests of this program change PATH.
const std::string g_startPath = [] {
  const char* p = std::getenv("PATH");
  return std::string(p ? p : "/usr/bin:/bin");
}();

// Runs the test with the start-up search path and puts the current one back.
class StartPath {
public:
  StartPath() {
    const char* p = std::getenv("PATH");
    had_ = p != nullptr;
    if (p) old_ = p;
    setenv("PATH", g_startPath.c_str(), 1);
  }
  ~StartPath() {
    if (had_) setenv("PATH", old_.c_str(), 1);
    else unsetenv("PATH");
  }

private:
  bool had_ = false;
  std::string old_;
};

std::string Field(const std::string& info, const std::string& label) {
  std::smatch m;
  std::regex re(label + ":\\s*([^\\n]+)");
  return std::regex_search(info, m, re) ? m[1].str() : "";
}

TEST(QonYToolTipWndX11, ShownTipIsAnOverrideRedirectWindowAndTheFocusStays) {
  StartPath path;
  if (plat_test::FindOnPath("xwininfo").empty()) QON_SKIP_WITHOUT_TOOL("xwininfo", "x11-utils");
  plat_test::XvfbServer server(1024, 768);
  if (server.Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  std::unique_ptr<plat::X11Backend> backend = plat::X11Backend::Open(server.Display().c_str());
  ASSERT_TRUE(backend);
  backend->Install();
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  auto pump = [&] {
    plat::MessageQueue::Current().DispatchPending();
    backend->Sync();
    backend->ProcessEvents();
    plat::MessageQueue::Current().DispatchPending();
  };
  {
    plat::Window owner;
    ASSERT_TRUE(owner.Create(0, "owner", plat::kWsVisible, {100, 100, 600, 500}, {}));
    QonYToolTipWnd tip;
    ASSERT_TRUE(tip.Create(owner.Handle()));
    pump();
    Display* dpy = static_cast<Display*>(backend->NativeDisplay());
    ::Window focusBefore;
    int revert;
    XGetInputFocus(dpy, &focusBefore, &revert);

    tip.Show("first line\nsecond line", 300, 200, {250, 150, 400, 300}, 5000, false);
    pump();
    plat::Rect r = tip.GetWindowRect();
    ASSERT_EQ(r, (plat::Rect{300, 222, r.right, 252}));
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", backend->XWindowOf(tip.Handle()));
    std::string info = plat_test::RunAndRead({"xwininfo", "-display", server.Display(), "-id", id});
    SCOPED_TRACE(info);
    EXPECT_EQ(Field(info, "Absolute upper-left X"), "300");
    EXPECT_EQ(Field(info, "Absolute upper-left Y"), "222");
    EXPECT_EQ(Field(info, "Width"), std::to_string(r.Width()));
    EXPECT_EQ(Field(info, "Height"), "30");
    EXPECT_EQ(Field(info, "Map State"), "IsViewable");
    EXPECT_EQ(Field(info, "Override Redirect State"), "yes");
    ::Window focus;
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, focusBefore);
    EXPECT_EQ(focus, backend->XWindowOf(owner.Handle()));
    EXPECT_EQ(plat::GetActiveWindow(), owner.Handle());

    tip.Hide();
    pump();
    info = plat_test::RunAndRead({"xwininfo", "-display", server.Display(), "-id", id});
    EXPECT_EQ(Field(info, "Map State"), "IsUnMapped");
    tip.DestroyWindow();
    owner.DestroyWindow();
  }
  backend->Uninstall();
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND
