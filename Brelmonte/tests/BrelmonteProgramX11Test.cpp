// The desktop program end to end on one private Xvfb for the suite, with a
// throwaway home: started on a folder of test-made raws and a copy of the
// bundled sample it lists the frames (the title counts them) with the
// develop panel, a second start hands its file over to the first, Ctrl+S
// and Enter write its JPEG (djpeg and exiftool read it back), closing
// the window exits with 0 and leaves a settings file python3's configparser
// reads; the command `make run-app` runs starts the program on the sample.
// Skipped, saying so, without Xvfb, xprop, import or python3.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "platform/x11/tests/XvfbServer.h"
// After the project's headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string Python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : plat_test::FindOnPath("python3");
}

bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A started program; killed when still running at the end.
class Started {
public:
  Started(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errPath,
      const std::string& cwd = "") {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() const { return pid_ > 0; }
  int Wait(std::chrono::milliseconds limit) {
    int code = -1;
    WaitFor([&] {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
      pid_ = -1;
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }, limit);
    return code;
  }

private:
  pid_t pid_ = -1;
};

// The source tree: the folder that holds resources/.
std::string SourceDir() { return fs::path(QON_RESOURCES_DIR).parent_path().string(); }

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class BrelmonteProgramX11 : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    server_ = new plat_test::XvfbServer(1280, 1024);
    if (server_->Display().empty()) return;
    XSetErrorHandler(&IgnoreXError);
    display_ = XOpenDisplay(server_->Display().c_str());
  }
  static void TearDownTestSuite() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_ == nullptr || server_->Display().empty() || display_ == nullptr)
      GTEST_SKIP() << "Xvfb is not installed (or did not start)";
    for (const char* tool : {"xprop", "import", "identify"})
      if (plat_test::FindOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (Python().empty()) GTEST_SKIP() << "python3 is not installed";
    ASSERT_FALSE(home.Path().empty());
    env = {"DISPLAY=" + server_->Display(), "HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path() + "/data",
           "XDG_CONFIG_HOME=" + home.Path() + "/config", "XDG_RUNTIME_DIR=" + home.Folder("run"),
           "TMPDIR=" + home.Folder("tmp"), "BRELMONTE_MESSAGES=stderr", "PATH=/usr/bin:/bin"};
    errPath = home.Path() + "/stderr.txt";
  }
  // The program's mapped main window (0: none).
  static Window FindMainWindow() {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      XClassHint hint{};
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable || a.override_redirect)
        continue;
      if (XGetClassHint(display_, children[i], &hint)) {
        if (hint.res_name && std::strcmp(hint.res_name, "brelmonte") == 0) found = children[i];
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    if (children) XFree(children);
    return found;
  }
  static std::string Title(Window w) {
    const std::string out = Capture("xprop -display '" + server_->Display() + "' -id " + std::to_string(w) +
                                    " _NET_WM_NAME 2>/dev/null");
    const size_t q = out.find('"');
    return q == std::string::npos ? std::string() : out.substr(q + 1, out.rfind('"') - q - 1);
  }
  static bool TitleEndsWith(Window w, const std::string& end) {
    const std::string t = Title(w);
    return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
  }
  static void Close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    XSendEvent(display_, w, False, 0, &e);
    XSync(display_, False);
  }
  std::string Stderr() const { return apptest::ReadFile(errPath); }

  static plat_test::XvfbServer* server_;
  static Display* display_;
  apptest::Scratch home;
  std::vector<std::string> env;
  std::string errPath;
};

plat_test::XvfbServer* BrelmonteProgramX11::server_ = nullptr;
Display* BrelmonteProgramX11::display_ = nullptr;

}  // namespace

TEST_F(BrelmonteProgramX11, ListsAFolderTakesASecondStartsFileAndExitsWithZero) {
  const std::string folder = home.Folder("raws");
  const std::string sample = folder + "canon_powershot_g2_CRW_0304.CRW";
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  fs::copy_file(bundled, sample);
  const std::string writer = SourceDir() + "/QonE/bayer/tests/dng_write.py";
  for (const char* name : {"IMG_0001.dng", "IMG_0002.dng"})
    ASSERT_EQ(std::system((Python() + " '" + writer + "' '" + folder + name + "' --width 64 --height 48 >/dev/null").c_str()), 0);

  Started first({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(first.Running());
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(20))) << Stderr();
  // The three frames are listed, the first one current.
  ASSERT_TRUE(WaitFor([&] { return TitleEndsWith(w, "   1/3"); }, std::chrono::seconds(10))) << Title(w);
  // The window's picture is kept with the test's output.
  const std::string shot = fs::absolute("BrelmonteProgramX11_window.png").string();
  ASSERT_EQ(std::system(("import -display '" + server_->Display() + "' -window " + std::to_string(w) + " '" + shot +
                         "' 2>/dev/null").c_str()),
            0);
  EXPECT_GT(std::stod(Capture("identify -format '%[fx:standard_deviation]' '" + shot + "'")), 0.01);

  // A second start hands its file to the first and ends at once.
  Started second({QON_BRELMONTE_PROGRAM, sample}, env, errPath);
  ASSERT_TRUE(second.Running());
  EXPECT_EQ(second.Wait(std::chrono::seconds(5)), 0);
  ASSERT_TRUE(WaitFor([&] { return TitleEndsWith(w, "   1/1"); }, std::chrono::seconds(10))) << Title(w);

  // Develop and save through the keyboard: the save dialog offers the
  // source's name with ".jpg" in the source's folder, Enter takes it.
  if (!plat_test::FindOnPath("xdotool").empty() && !plat_test::FindOnPath("djpeg").empty()) {
    const std::string x = "DISPLAY='" + server_->Display() + "' xdotool ";
    ASSERT_EQ(std::system((x + "windowfocus --sync " + std::to_string(w) + " key ctrl+s").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !Capture(x + "search --onlyvisible --name '現像と保存' 2>/dev/null").empty(); },
                        std::chrono::seconds(10)))
        << Stderr();
    ASSERT_EQ(std::system((x + "key Return").c_str()), 0);
    const std::string jpeg = folder + "canon_powershot_g2_CRW_0304.jpg";
    std::string decoded;
    EXPECT_TRUE(WaitFor([&] {
      decoded = Capture("djpeg -outfile /dev/null '" + jpeg + "' 2>&1 && echo decoded");
      return decoded == "decoded\n";
    }, std::chrono::seconds(30))) << decoded << Stderr();
    if (!plat_test::FindOnPath("exiftool").empty()) {
      EXPECT_EQ(Capture("exiftool -s3 -Model -CustomRendered '" + jpeg + "'"), "Canon PowerShot G2\nCustom\n");
    }
  }

  Close(w);
  EXPECT_EQ(first.Wait(std::chrono::seconds(15)), 0) << Stderr();
  const std::string settings = home.Path() + "/data/QON/MORVELIN Vantor 1.0/MVDUser0.ini";
  ASSERT_TRUE(fs::exists(settings));
  const std::string read = Capture(Python() +
                                   " -c \"import configparser,sys; c=configparser.RawConfigParser(); "
                                   "c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); "
                                   "print(c.get('ENVIRONMENT','FileType'))\" '" + settings + "' 2>&1");
  EXPECT_EQ(read, "EXIF_JPEG422\n");
}

TEST_F(BrelmonteProgramX11, TheRunAppCommandStartsTheProgramOnTheSample) {
  if (plat_test::FindOnPath("make").empty()) GTEST_SKIP() << "make is not installed";
  // The command the target runs after building, as make prints it.
  std::string command = Capture("make -s -n -C '" + SourceDir() + "' run-app 2>/dev/null");
  command = command.substr(0, command.find_last_not_of('\n') + 1);
  command = command.substr(command.rfind('\n') + 1);
  const std::string program = "build/Brelmonte/brelmonte ";
  ASSERT_EQ(command.rfind(program, 0), 0u) << command;
  const std::string folder = command.substr(program.size());
  EXPECT_EQ(fs::canonical(folder), fs::canonical(fs::path(QON_RESOURCES_DIR) / "sample"));
  // Run with the program that was built (the tree may be built elsewhere).
  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath, SourceDir());
  ASSERT_TRUE(app.Running());
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(20))) << Stderr();
  EXPECT_TRUE(WaitFor([&] { return TitleEndsWith(w, "   1/1"); }, std::chrono::seconds(10))) << Title(w);
  Close(w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

#endif  // QON_HAVE_X11_BACKEND
