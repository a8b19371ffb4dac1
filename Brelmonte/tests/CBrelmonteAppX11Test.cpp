// The built program under a private Xvfb with a throwaway home: its main
// window maps with the program's WM_CLASS (read back by xprop), and the
// window manager's close ends it with exit code 0. Skipped, saying so,
// without Xvfb or xprop.
#include <gtest/gtest.h>
#include "platform/tests/RequiredTool.h"

#if QON_HAVE_X11_BACKEND
// The project's headers first: Xlib's macros (None) would clash with them.
#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/QonInterface.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGSettingsFile.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "ui/x11/tests/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The program started with its own environment.
class Program {
public:
  // errPath: standard error goes to that file (empty: inherited).
  Program(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errPath = "") {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!errPath.empty()) posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  // The exit status within the time, -1 when it did not end (it is then
  // killed by the destructor).
  int Wait(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

private:
  pid_t pid_ = -1;
};

// A mapped top-level window whose WM_CLASS names the program; 0 for none.
Window FindMapped(Display* d, const char* resName) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    XClassHint hint{};
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_name && std::strcmp(hint.res_name, resName) == 0 && !a.override_redirect) found = children[i];
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

void SendClose(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSendEvent(d, w, False, 0, &e);
  XSync(d, False);
}

// The program's windows come and go while the test looks at them: a query
// of a window destroyed meanwhile answers an X error, which must not end
// the test (Xlib's default handler exits the process).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
Display* OpenDisplayIgnoringGoneWindows(const char* name) {
  XSetErrorHandler(&IgnoreXError);
  return XOpenDisplay(name);
}

TEST(CBrelmonteAppX11, MainWindowMapsWithTheProgramClassAndClosingItExitsWithZero) {
  plat_test::XvfbServer server(1024, 768);
  if (server.Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  if (plat_test::FindOnPath("xprop").empty()) QON_SKIP_WITHOUT_TOOL("xprop", "x11-utils");
  apptest::Scratch home;
  const std::vector<std::string> env{
      "DISPLAY=" + server.Display(),   "HOME=" + home.Path(),
      "XDG_DATA_HOME=" + home.Path() + "/data", "XDG_CONFIG_HOME=" + home.Path() + "/config",
      "XDG_CACHE_HOME=" + home.Path() + "/cache", "TMPDIR=" + home.Folder("tmp"), "XDG_RUNTIME_DIR=" + home.Folder("run"),
      "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  Display* d = OpenDisplayIgnoringGoneWindows(server.Display().c_str());
  ASSERT_NE(d, nullptr);
  const auto start = Clock::now();
  Program program({QON_BRELMONTE_PROGRAM}, env);
  ASSERT_TRUE(program.Started());
  Window w = 0;
  while (!w && Clock::now() - start < std::chrono::seconds(20)) {
    w = FindMapped(d, "brelmonte");
    if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto mapped = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  ASSERT_NE(w, 0u) << "no main window within 20 s";
  std::printf("start to main window mapped: %lld ms\n", static_cast<long long>(mapped));
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", w);
  const std::string props = plat_test::RunAndRead({"xprop", "-display", server.Display(), "-id", id, "WM_CLASS", "WM_NAME"});
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"brelmonte\", \"Brelmonte\""), std::string::npos) << props;
  EXPECT_NE(props.find("MORVELIN Vantor 1.0"), std::string::npos) << props;
  SendClose(d, w);
  EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 0);
  XCloseDisplay(d);
}

// The sha256 of every file below the folder, by sha256sum.
std::string Digests(const std::string& folder) {
  std::vector<std::string> args{"sha256sum"};
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path());
  std::sort(names.begin(), names.end());
  args.insert(args.end(), names.begin(), names.end());
  return names.empty() ? "" : plat_test::RunAndRead(args);
}

TEST(CBrelmonteAppFolders, ReadOnlySettingsFolderGivesOneMessageRunsAndKeepsEveryFile) {
  plat_test::XvfbServer server(800, 600);
  if (server.Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  const bool root = ::geteuid() == 0;
  const std::string setpriv = plat_test::FindOnPath("setpriv");
  if (root && setpriv.empty()) QON_SKIP_WITHOUT_TOOL("setpriv", "util-linux");
  apptest::Scratch home;
  ASSERT_EQ(::chmod(home.Path().c_str(), 0755), 0);
  const std::string settings = home.Path() + "/data/QON/MORVELIN Vantor 1.0/";
  std::filesystem::create_directories(settings);
  ASSERT_TRUE(apptest::WriteFile(settings + "MVDUser0.ini", "[ENVIRONMENT]\nFileType=not a file type\n"));
  ASSERT_TRUE(apptest::WriteFile(settings + "notes.txt", "kept"));
  for (const char* f : {"/data", "/data/QON"}) ::chmod((home.Path() + f).c_str(), 0755);
  ASSERT_EQ(::chmod(settings.c_str(), 0555), 0);
  const std::string tmp = home.Folder("tmp");
  ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
  const std::string before = Digests(settings);
  ASSERT_FALSE(before.empty());
  std::vector<std::string> args;
  if (root) args = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  args.push_back(QON_BRELMONTE_PROGRAM);
  const std::string log = tmp + "stderr.txt";
  const std::vector<std::string> env{
      "DISPLAY=" + server.Display(), "HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path() + "/data",
      "XDG_CONFIG_HOME=" + tmp + "config", "XDG_CACHE_HOME=" + tmp + "cache", "TMPDIR=" + tmp,
      "BRELMONTE_MESSAGES=stderr", "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + tmp + "run"};
  Display* d = OpenDisplayIgnoringGoneWindows(server.Display().c_str());
  ASSERT_NE(d, nullptr);
  {
    Program program(args, env, log);
    ASSERT_TRUE(program.Started());
    Window w = 0;
    const auto start = Clock::now();
    while (!w && Clock::now() - start < std::chrono::seconds(20)) {
      w = FindMapped(d, "brelmonte");
      if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(w, 0u) << apptest::ReadFile(log);
    SendClose(d, w);
    EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 0);
  }
  XCloseDisplay(d);
  const std::string said = apptest::ReadFile(log);
  EXPECT_NE(said.find(CBrelmonteApp::kSettingsFolderText + std::string(settings)), std::string::npos) << said;
  EXPECT_EQ(Digests(settings), before);
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(settings)) entries += bool(e.path().string().size());
  EXPECT_EQ(entries, 2u);
}

// A mapped override-redirect window of that size, 0 for none.
Window FindPopup(Display* d, int width, int height, int* x, int* y) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.override_redirect &&
        a.width == width && a.height == height) {
      found = children[i];
      *x = a.x, *y = a.y;
    }
  }
  if (children) XFree(children);
  return found;
}

// The splash maps centred and stays at least 1500 ms; with the primary
// button held on it (pressed through XTest while it shows) it goes at
// once instead. Both runs in one server.
TEST(CBrelmonteAppX11, SplashMapsCentredAndStaysAtLeast1500Ms) {
  plat_test::XvfbServer server(1024, 768);
  if (server.Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  const bool xtest = qon_test_tools::ToolPresent(!plat_test::FindOnPath("xdotool").empty(), "xdotool", "xdotool");
  apptest::Scratch home;
  const std::vector<std::string> env{"DISPLAY=" + server.Display(), "HOME=" + home.Path(),
                                     "XDG_DATA_HOME=" + home.Path() + "/data", "TMPDIR=" + home.Folder("tmp"),
                                     "XDG_RUNTIME_DIR=" + home.Folder("run"), "BRELMONTE_MESSAGES=stderr",
                                     "PATH=/usr/bin:/bin"};
  Display* d = OpenDisplayIgnoringGoneWindows(server.Display().c_str());
  ASSERT_NE(d, nullptr);
  // The shipped picture is 400 x 220, the status line 18 high.
  constexpr int kW = 400, kH = 220 + 18;
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "button held" : "no button");
    if (held && !xtest) {
      std::printf("xdotool missing: the held-button run is left out\n");
      continue;
    }
    Program program({QON_BRELMONTE_PROGRAM}, env);
    ASSERT_TRUE(program.Started());
    // Every change is bracketed by two looks: the time before the last look
    // that did not see it yet and the time after the first look that did.
    // The real change lies between them whatever the machine's load did to
    // the looks, so the bounds below hold the program's timing, not this
    // poller's.
    const auto start = Clock::now();
    Clock::time_point notShownYet = start, shown{}, lastSeenShown{}, gone{}, noMainYet = start, main{};
    int x = -1, y = -1;
    while (Clock::now() - start < std::chrono::seconds(20)) {
      const auto look = Clock::now();
      int px = 0, py = 0;
      const bool mapped = FindPopup(d, kW, kH, &px, &py) != 0;
      if (mapped && main == Clock::time_point{}) {
        if (FindMapped(d, "brelmonte"))
          main = Clock::now();
        else
          noMainYet = look;
      }
      if (mapped) lastSeenShown = look;
      if (!mapped && shown == Clock::time_point{}) notShownYet = look;
      if (mapped && shown == Clock::time_point{}) {
        shown = Clock::now(), x = px, y = py;
        if (held) {
          const std::string press = "DISPLAY='" + server.Display() + "' xdotool mousemove " +
                                    std::to_string(px + 20) + " " + std::to_string(py + 20) + " mousedown 1";
          ASSERT_EQ(std::system(press.c_str()), 0);
        }
      }
      if (!mapped && shown != Clock::time_point{}) {
        gone = Clock::now();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (held) std::system(("DISPLAY='" + server.Display() + "' xdotool mouseup 1").c_str());
    ASSERT_NE(shown, Clock::time_point{}) << "no splash";
    ASSERT_NE(gone, Clock::time_point{}) << "the splash did not go";
    EXPECT_EQ(x, (1024 - kW) / 2);
    EXPECT_EQ(y, (768 - kH) / 2);
    ASSERT_NE(main, Clock::time_point{}) << "the main window did not map while the splash showed";
    auto ms = [](Clock::duration t) {
      return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
    };
    // At least / at most as long as the splash showed, and showed after the
    // main window mapped.
    const long long showingAtLeast = ms(lastSeenShown - shown), showingAtMost = ms(gone - notShownYet);
    const long long afterAtLeast = ms(lastSeenShown - main), afterAtMost = ms(gone - noMainYet);
    std::printf("splash shown %lld..%lld ms, %lld..%lld ms of it after the main window mapped%s\n", showingAtLeast,
                showingAtMost, afterAtLeast, afterAtMost, held ? " (button held)" : "");
    // The splash shows from early in the start-up, and the main window maps
    // as the start-up ends, before the wait. Held, the splash goes at once
    // (well under the wait); else it stays the wait's 1500 ms past it.
    // Measured from the main window, the start-up's own length (which
    // varies from run to run on a loaded machine) is left out.
    if (held) {
      EXPECT_LT(afterAtLeast, 1000) << "a held button ends the wait";
    } else {
      EXPECT_GE(showingAtMost, 1500);
      EXPECT_GE(afterAtMost, 1400);
    }
    const Window w = FindMapped(d, "brelmonte");
    ASSERT_NE(w, 0u);
    SendClose(d, w);
    EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 0);
  }
  XCloseDisplay(d);
}

// The user's settings with the given debug switches, in a throwaway data
// folder.
void WriteDebugSettings(const std::string& data, int32_t modes) {
  const std::string folder = data + "/QON/MORVELIN Vantor 1.0/";
  ASSERT_TRUE(MakeFolderPath(folder.c_str()));
  QonYPathSpecDirA install, user;
  install.SetFolderText(QON_RESOURCES_DIR "/");
  user.SetFolderText(folder.c_str());
  QonGEnvironment env;
  ASSERT_EQ(ReadSettingsFile(install, user, &env, 10), 0);
  env.DebugModes = modes;
  QonZIniFileIO ini;
  ASSERT_EQ(WriteSettingsFile(&ini, env, user, 10), 0);
}

TEST(CBrelmonteAppX11, PerformanceModeOpensTheTimingReportWithTheDesktopOpener) {
  plat_test::XvfbServer server(800, 600);
  if (server.Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  apptest::Scratch home;
  WriteDebugSettings(home.Path() + "/data", QonGEnvironment::kDebugModePERFORMANCE);
  const std::string bin = home.Folder("bin");
  const std::string seen = home.Path() + "/opener-args";
  ASSERT_TRUE(apptest::WriteFile(bin + "xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + seen + "'\n"));
  ASSERT_EQ(::chmod((bin + "xdg-open").c_str(), 0755), 0);
  const std::string tmp = home.Folder("tmp");
  const std::vector<std::string> env{"DISPLAY=" + server.Display(), "HOME=" + home.Path(),
                                     "XDG_DATA_HOME=" + home.Path() + "/data", "TMPDIR=" + tmp,
                                     "XDG_RUNTIME_DIR=" + home.Folder("run"), "BRELMONTE_MESSAGES=stderr",
                                     "PATH=" + bin + ":/usr/bin:/bin"};
  Display* d = OpenDisplayIgnoringGoneWindows(server.Display().c_str());
  ASSERT_NE(d, nullptr);
  {
    Program program({QON_BRELMONTE_PROGRAM}, env);
    ASSERT_TRUE(program.Started());
    Window w = 0;
    const auto start = Clock::now();
    while (!w && Clock::now() - start < std::chrono::seconds(20)) {
      w = FindMapped(d, "brelmonte");
      if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(w, 0u);
    SendClose(d, w);
    EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 0);
  }
  XCloseDisplay(d);
  std::string args;
  for (int i = 0; i < 200 && args.empty(); ++i) {
    args = apptest::ReadFile(seen);
    if (args.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One argument: the report in the private work folder below TMPDIR.
  ASSERT_EQ(args.rfind("1|" + tmp, 0), 0u) << args;
  const std::string report = args.substr(2, args.size() - 3);
  EXPECT_EQ(report.substr(report.size() - std::strlen("MVDRep10.log")), "MVDRep10.log");
  EXPECT_NE(apptest::ReadFile(report).find("QonInterface::Init()"), std::string::npos);
}

}  // namespace
#endif
