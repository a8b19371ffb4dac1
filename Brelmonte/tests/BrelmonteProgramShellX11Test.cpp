// The desktop program as a new user meets it, each case on a private Xvfb
// with a throwaway home: F1 hands the installation's manual to the
// desktop's opener (a recording opener first on PATH) and, with the manual
// gone, says the help file is missing; under a window manager (openbox)
// the error box of a damaged file on the command line stands above the
// start-up splash, belongs to the main window, carries the program's name
// and closes with Enter; a window placement saved on a 1600 x 1000 screen
// comes back inside a 1024 x 768 one, where without a window manager its
// own border sizes it (XTest drags); the save dialog opens without a word
// on standard error, its summary inside it; the batch develop's progress
// box shows the target's name and its bar moves (its pixels read from the
// server while it runs); the folder picker starts at the open folder and
// is titled by its use; the monitor profile the display settings dialog
// writes into the private work folder goes with the next one and when the
// program ends (1600 x 1000 and 800 x 600); names given in a shell are
// taken against the folder it stands in ("photos/", "."), also when a later
// start hands them to the running program, and a missing name or a raw of
// a kind not read is named in a message, the open frames kept, also when
// it is dropped on the window (XDND, as a file manager drops); SIGTERM,
// SIGHUP (a dialog open), SIGINT and SIGTERM during a batch's write end it
// as its menu's exit does, leaving no swap, lock or partial output file;
// folders handed over by later starts during a batch wait for its end (each
// later start ends at once, saying so), a drop meanwhile is refused, and
// every frame of the batch is written whole.
// Skipped, saying so, without Xvfb, xdotool or openbox (that case only).
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/CDlgDevelop.h"
#include "Brelmonte/CDlgMainOpen.h"
#include "Brelmonte/CProgressDlg.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "ui/DeviceContext.h"
#include "ui/DialogUnits.h"
#include "ui/Font.h"
#include "ui/SystemColors.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"
#include <X11/Xatom.h>
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

using progtest::Capture;
using progtest::Started;
using progtest::WaitFor;

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

uint32_t Rgb24(plat::ColorRef c) { return (plat::RedOf(c) << 16) | (plat::GreenOf(c) << 8) | plat::BlueOf(c); }

// The dialogs' template font.
std::shared_ptr<plat::Font> DialogFont() {
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  plat::FontDescription d;
  d.height = plat::DialogFontPixels(9);
  d.faceName = "ＭＳ Ｐゴシック";
  return plat::Font::Create(d);
}

// Dialog units in pixels.
plat::Rect DialogPixels(const plat::Rect& units) {
  const std::shared_ptr<plat::Font> font = DialogFont();
  const plat::DialogBaseUnits base = font ? plat::DialogBaseUnitsOf(*font) : plat::DialogBaseUnits{7, 13};
  return plat::MapDialogRect(units, base);
}

// How wide a text is in the dialogs' font.
int TextWidth(const std::string& text) {
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectFont(DialogFont());
  return dc->GetTextExtent(text).cx;
}

// The ink (pixels other than the face colour) of a box, line by line: the
// width from the first to the last inked column of each run of inked rows.
std::vector<int> InkLines(const progtest::Pixels& p, const plat::Rect& box) {
  const uint32_t face = Rgb24(plat::GetSysColor(plat::kColorButtonFace));
  std::vector<int> widths;
  int left = 1 << 30, right = -1;
  for (int y = std::max(0, box.top); y <= std::min(p.height, box.bottom); ++y) {
    bool ink = false;
    for (int x = std::max(0, box.left); y < std::min(p.height, box.bottom) && x < std::min(p.width, box.right); ++x)
      if (p.At(x, y) != face) {
        ink = true;
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
    if (!ink && right >= 0) {
      widths.push_back(right - left);
      left = 1 << 30, right = -1;
    }
  }
  return widths;
}

class BrelmonteProgramShellX11 : public ::testing::Test {
protected:
  // A server of that size; false (the test skips, saying what is missing)
  // without Xvfb or xdotool.
  bool StartServer(int width, int height) {
    missing = "xdotool missing (package xdotool)";
    if (plat_test::FindOnPath("xdotool").empty()) return false;
    missing = "Xvfb missing (package xvfb)";
    server_ = std::make_unique<plat_test::XvfbServer>(width, height);
    if (server_->Display().empty()) return false;
    XSetErrorHandler(&IgnoreXError);
    display_ = XOpenDisplay(server_->Display().c_str());
    if (!display_) return false;
    env = {"DISPLAY=" + server_->Display(), "HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path() + "/data",
           "XDG_CONFIG_HOME=" + home.Path() + "/config", "XDG_RUNTIME_DIR=" + home.Folder("run"),
           "TMPDIR=" + home.Folder("tmp"), "PATH=" + home.Folder("bin") + ":/usr/bin:/bin"};
    errPath = home.Path() + "/stderr.txt";
    return true;
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    server_.reset();
  }
  // A copy of the shipped resources the program takes as its installation
  // (the installation key of the registry file names it).
  std::string CopyInstallation() {
    const std::string install = home.Path() + "/install";
    fs::copy(QON_RESOURCES_DIR, install, fs::copy_options::recursive);
    const std::string registry = home.Folder("config/MorvelinVantor") + "registry.txt";
    std::ofstream(registry) << "SoftWare\\\\QON\\\\MORVELIN Vantor 1.0\tDIRECTORY\t" << install << "/\n";
    return install;
  }
  // The program's own files in its work folder (the tile store's set) and
  // its instance folder (lock and socket), sorted.
  std::vector<std::string> WorkFiles() {
    const std::string work = home.Folder("tmp") + "qon-" + std::to_string(::geteuid()),
                      instance = home.Folder("run") + "brelmonte";
    std::vector<std::string> files;
    std::error_code ec;
    for (const std::string& folder : {work, instance})
      for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("DefaultTCCBSection", 0) == 0 || folder == instance) files.push_back(name);
      }
    std::sort(files.begin(), files.end());
    return files;
  }
  // Rounds of the program on four raws, its display's server ended
  // together with a SIGTERM to it (in either order, a few gaps apart) while
  // busy threads load the machine, then rounds with the display gone alone
  // (see the tests below).
  void EndDisplayAndSignalTogether(int togetherRounds, int aloneRounds);
  std::string X() const { return "DISPLAY='" + server_->Display() + "' xdotool "; }
  // The program's main window once its title ends with the frame count
  // ("   1/2"); 0 when it does not come in time.
  Window MainWindowShowing(const std::string& count) const {
    Window w = 0;
    if (!WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(30))) return 0;
    return WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, count); }, std::chrono::seconds(20))
               ? w
               : 0;
  }
  std::string Stderr() const { return apptest::ReadFile(errPath); }
  Window FindMainWindow() const { return progtest::FindMainWindow(display_); }
  // Keys sent to the main window once it has the focus.
  bool Keys(Window w, const std::string& keys) const {
    return std::system((X() + "windowfocus --sync " + std::to_string(w) + " key " + keys).c_str()) == 0;
  }
  // Every frame reserved (F8 on the selection), the File menu's batch
  // develop of the reserved frames (by its mnemonic) and its dialog's start
  // button.
  void StartBatchOfReservedFrames(Window w) const {
    ASSERT_TRUE(Keys(w, "ctrl+a F8"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(Keys(w, "alt+f"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(std::system((X() + "key v").c_str()), 0);
    ASSERT_TRUE(progtest::WaitFor([&] { return progtest::ProgramWindows(display_).size() == 2u; },
                                  std::chrono::seconds(5)))
        << "the batch dialog is not up";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(std::system((X() + "key Return").c_str()), 0);
  }

  std::unique_ptr<plat_test::XvfbServer> server_;
  Display* display_ = nullptr;
  apptest::Scratch home;
  std::vector<std::string> env;
  std::string errPath;
  std::string missing;
};

// The top-level window of the root that holds w (its window manager's
// frame, or w itself).
Window RootChildOf(Display* d, Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

// The root's viewable children, bottom first.
std::vector<Window> Stacking(Display* d) {
  std::vector<Window> found;
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) found.push_back(children[i]);
  }
  if (children) XFree(children);
  return found;
}

// Drops files on another client's top-level window as a file manager does
// (XDND version 5, the names as text/uri-list): enter, one position at a
// root point, the drop once the target has answered it, the data given
// when the target asks. Whether the target took the position and whether
// it said it finished, within 10 s.
struct XdndAnswer {
  bool accepted = false, finished = false;
};
XdndAnswer DropFiles(Display* d, Window target, int x, int y, const std::vector<std::string>& paths) {
  const auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  const Atom selection = atom("XdndSelection"), uriList = atom("text/uri-list"), status = atom("XdndStatus"),
             finished = atom("XdndFinished"), copy = atom("XdndActionCopy");
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, selection, source, CurrentTime);
  const auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(source);
    e.xclient.data.l[1] = l1, e.xclient.data.l[2] = l2, e.xclient.data.l[3] = l3, e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
  };
  std::string list;
  for (const std::string& p : paths) list += "file://" + p + "\r\n";
  send("XdndEnter", 5L << 24, long(uriList), 0, 0);
  send("XdndPosition", 0, long(x) << 16 | long(y), CurrentTime, long(copy));
  XdndAnswer answer;
  bool dropped = false;
  WaitFor([&] {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.window == source && e.xclient.message_type == status && !dropped) {
        answer.accepted = (e.xclient.data.l[1] & 1) != 0;
        send(answer.accepted ? "XdndDrop" : "XdndLeave", 0, CurrentTime, 0, 0);
        dropped = true;
        if (!answer.accepted) return true;
      } else if (e.type == ClientMessage && e.xclient.window == source && e.xclient.message_type == finished) {
        answer.finished = true;
        return true;
      } else if (e.type == SelectionRequest && e.xselectionrequest.owner == source) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = None;
        if (r.target == uriList && r.property != None) {
          XChangeProperty(d, r.requestor, r.property, uriList, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
          reply.xselection.property = r.property;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        XFlush(d);
      }
    }
    return false;
  }, std::chrono::seconds(10));
  XDestroyWindow(d, source);
  XSync(d, False);
  return answer;
}

// Where a drop on the main window lands: the middle of its preview area, in
// the root's coordinates; false when the window shows no preview area.
bool PreviewMiddleOnRoot(Display* d, Window w, int* x, int* y) {
  const progtest::Box area = progtest::PreviewArea(progtest::WindowTree(d, w));
  if (area.Empty()) return false;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), (area.left + area.right) / 2, (area.top + area.bottom) / 2, x, y,
                        &child);
  return true;
}

}  // namespace

TEST_F(BrelmonteProgramShellX11, F1OpensTheShippedManualAndSaysWhenItIsMissing) {
  if (!StartServer(1024, 768)) GTEST_SKIP() << missing;
  const std::string install = CopyInstallation();
  const std::string seen = home.Path() + "/opener-args";
  ASSERT_TRUE(apptest::WriteFile(home.Folder("bin") + "xdg-open",
                                 "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + seen + ".part' && mv '" + seen +
                                     ".part' '" + seen + "'\n"));
  ASSERT_EQ(::chmod((home.Folder("bin") + "xdg-open").c_str(), 0755), 0);
  env.push_back("BRELMONTE_MESSAGES=stderr");
  Started app({QON_BRELMONTE_PROGRAM}, env, errPath);
  ASSERT_TRUE(app.Running());
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(30))) << Stderr();
  ASSERT_TRUE(Keys(w, "F1"));
  std::string args;
  ASSERT_TRUE(WaitFor([&] { return !(args = apptest::ReadFile(seen)).empty(); }, std::chrono::seconds(10)))
      << Stderr();
  // One argument, the manual's file address.
  EXPECT_EQ(args, "1\nfile://" + fs::canonical(install + "/Manual/index.html").string() + "\n");
  // The shipped page is the program's own manual, Japanese with an
  // English section.
  const std::string page = apptest::ReadFile(install + "/Manual/index.html");
  EXPECT_NE(page.find("<html lang=\"ja\">"), std::string::npos);
  EXPECT_NE(page.find("id=\"english\""), std::string::npos);

  fs::remove_all(install + "/Manual");
  fs::remove(seen);
  ASSERT_TRUE(Keys(w, "F1"));
  EXPECT_TRUE(WaitFor([&] { return Stderr().find("brelmonte: ヘルプファイルが見つかりません。") != std::string::npos; },
                      std::chrono::seconds(10)))
      << Stderr();
  EXPECT_FALSE(fs::exists(seen));
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}


TEST_F(BrelmonteProgramShellX11, UnderAWindowManagerTheErrorBoxOfADamagedFileStandsAboveTheSplash) {
  if (!StartServer(1024, 768)) GTEST_SKIP() << missing;
  const std::string openbox = plat_test::FindOnPath("openbox");
  if (openbox.empty()) QON_SKIP_WITHOUT_TOOL("openbox", "openbox");
  const std::unique_ptr<Started> wm = progtest::StartWindowManager(openbox, server_->Display(), env,
                                                                   home.Path() + "/openbox.txt");
  ASSERT_TRUE(wm);
  const std::string root = "xprop -display '" + server_->Display() + "' -root ";
  // A raw file that is no picture: its header is cut off.
  const std::string damaged = home.Folder("raws") + "damaged.CRW";
  const std::string sample = apptest::ReadFile(QON_RESOURCES_DIR "/sample/canon_powershot_g2_CRW_0304.CRW");
  if (sample.empty()) GTEST_SKIP() << "the bundled sample is missing";
  ASSERT_TRUE(apptest::WriteFile(damaged, sample.substr(0, 26)));
  Started app({QON_BRELMONTE_PROGRAM, damaged}, env, errPath);
  ASSERT_TRUE(app.Running());
  Window main = 0, box = 0;
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<Window> ours = progtest::ProgramWindows(display_);
    if (ours.size() != 2) return false;
    main = ours[0], box = ours[1];
    return true;
  }, std::chrono::seconds(30))) << Stderr();
  EXPECT_NE(Stderr().find("brelmonte: Fileの読込に失敗しました"), std::string::npos) << Stderr();
  // The box belongs to the main window and nothing of the program's
  // covers it: above it in the root's stacking order there is neither the
  // main window nor a window the manager does not frame (the splash).
  char mainId[32], boxId[32];
  std::snprintf(mainId, sizeof mainId, "0x%lx", main);
  std::snprintf(boxId, sizeof boxId, "0x%lx", box);
  EXPECT_EQ(Capture("xprop -display '" + server_->Display() + "' -id " + std::to_string(box) + " WM_TRANSIENT_FOR"),
            std::string("WM_TRANSIENT_FOR(WINDOW): window id # ") + mainId + "\n");
  // A box without a caption of its own carries the program's name.
  EXPECT_EQ(progtest::Title(server_->Display(), box), CBrelmonteApp::kProductName);
  const std::vector<Window> order = Stacking(display_);
  const auto at = std::find(order.begin(), order.end(), RootChildOf(display_, box));
  ASSERT_NE(at, order.end());
  for (auto above = at + 1; above != order.end(); ++above) {
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display_, *above, &a));
    EXPECT_FALSE(a.override_redirect && a.width > 100 && a.height > 100)
        << "a window without a frame (" << a.width << "x" << a.height << ") stands above the box";
    EXPECT_NE(*above, RootChildOf(display_, main));
  }
  // The manager's own stacking list agrees: the box after the main window.
  const std::string list = Capture(root + "_NET_CLIENT_LIST_STACKING");
  ASSERT_NE(list.find(boxId), std::string::npos) << list;
  EXPECT_LT(list.find(mainId), list.find(boxId)) << list;
  // Enter, where the keyboard is, closes the box.
  ASSERT_EQ(std::system((X() + "key Return").c_str()), 0);
  EXPECT_TRUE(WaitFor([&] { return progtest::ProgramWindows(display_).size() == 1; }, std::chrono::seconds(10)));
  progtest::Close(display_, main);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_F(BrelmonteProgramShellX11, AWindowSavedOnALargerScreenComesBackInsideASmallerOneWhereItsBorderSizesIt) {
  // Saved on a 1600 x 1000 screen, placed low and right and large.
  if (!StartServer(1600, 1000)) GTEST_SKIP() << missing;
  env.push_back("BRELMONTE_MESSAGES=stderr");
  {
    Started app({QON_BRELMONTE_PROGRAM}, env, errPath);
    ASSERT_TRUE(app.Running());
    Window w = 0;
    ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(30))) << Stderr();
    XMoveResizeWindow(display_, w, 300, 200, 1250, 780);
    XSync(display_, False);
    ASSERT_TRUE(WaitFor([&] {
      XWindowAttributes a;
      return XGetWindowAttributes(display_, w, &a) && a.x == 300 && a.width == 1250;
    }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    progtest::Close(display_, w);
    ASSERT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
  }
  const std::string saved = apptest::ReadFile(home.Path() + "/data/QON/MORVELIN Vantor 1.0/MVDUser0.ini");
  ASSERT_NE(saved.find("RectMainFrame=300, 200, 1550, 980"), std::string::npos) << saved;
  TearDown();
  // Started again on 1024 x 768 without a window manager.
  ASSERT_TRUE(StartServer(1024, 768));
  env.push_back("BRELMONTE_MESSAGES=stderr");
  Started app({QON_BRELMONTE_PROGRAM}, env, errPath);
  ASSERT_TRUE(app.Running());
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(30))) << Stderr();
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, w, &a));
  EXPECT_GE(a.x, 0);
  EXPECT_GE(a.y, 0);
  EXPECT_LE(a.x + a.width, 1024) << a.x << " + " << a.width;
  EXPECT_LE(a.y + a.height, 768) << a.y << " + " << a.height;
  // As large as the screen allows.
  EXPECT_EQ(a.width, 1024);
  EXPECT_EQ(a.height, 768);
  // Without a window manager the frame's own border sizes it: the bottom
  // right corner dragged in, then the left edge.
  const auto drag = [&](int fromX, int fromY, int dx, int dy) {
    const std::string x = X();
    return std::system((x + "mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " mousedown 1 " +
                        "mousemove " + std::to_string(fromX + dx / 2) + " " + std::to_string(fromY + dy / 2) +
                        " mousemove " + std::to_string(fromX + dx) + " " + std::to_string(fromY + dy) + " mouseup 1")
                           .c_str()) == 0;
  };
  const auto geometry = [&](int x, int y, int width, int height) {
    return WaitFor([&] {
      return XGetWindowAttributes(display_, w, &a) && a.x == x && a.y == y && a.width == width && a.height == height;
    }, std::chrono::seconds(5));
  };
  ASSERT_TRUE(drag(1022, 766, -150, -100));
  EXPECT_TRUE(geometry(0, 0, 874, 668)) << a.x << "," << a.y << " " << a.width << "x" << a.height;
  ASSERT_TRUE(drag(1, 300, 50, 0));
  EXPECT_TRUE(geometry(50, 0, 824, 668)) << a.x << "," << a.y << " " << a.width << "x" << a.height;
  // Never below the frame's smallest size.
  ASSERT_TRUE(drag(872, 666, -300, -300));
  EXPECT_TRUE(geometry(50, 0, 800, 600)) << a.x << "," << a.y << " " << a.width << "x" << a.height;
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_F(BrelmonteProgramShellX11, TheSaveDialogOpensQuietlyAndTheBatchProgressNamesTheTargetAndMoves) {
  if (!StartServer(1600, 1000)) GTEST_SKIP() << missing;
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  const std::string folder = home.Folder("raws");
  // Long names, with underscores: the status line wraps after the arrow.
  fs::copy_file(bundled, folder + "canon_powershot_g2_CRW_0304.CRW");
  fs::copy_file(bundled, folder + "canon_powershot_g2_CRW_0305.CRW");
  env.push_back("BRELMONTE_MESSAGES=stderr");
  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindowShowing("   1/2");
  ASSERT_NE(w, 0u) << Stderr();
  // The save dialog of develop and save opens without a word on standard
  // error, and Escape closes it.
  const std::string quiet = Stderr();
  ASSERT_TRUE(Keys(w, "ctrl+s"));
  const auto shown = [&](const std::string& title) {
    return !Capture(X() + "search --onlyvisible --name '^" + title + "' 2>/dev/null").empty();
  };
  ASSERT_TRUE(WaitFor([&] { return shown("現像と保存"); }, std::chrono::seconds(10))) << Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Stderr(), quiet);
  // Its summary of the output format under the list starts inside the
  // dialog: nothing is drawn in the margin left of it.
  {
    const std::vector<Window> ours = progtest::ProgramWindows(display_);
    ASSERT_EQ(ours.size(), 2u);
    const progtest::Pixels p = progtest::Grab(display_, ours[1]);
    const plat::Rect summary = DialogPixels(plat::Rect{7, 152, 142, 166});
    const uint32_t face = Rgb24(plat::GetSysColor(plat::kColorButtonFace));
    // (Inside the dialog's one-pixel frame.)
    int ink = 0;
    for (int y = summary.top; y < std::min(p.height - 1, summary.bottom + 20); ++y)
      for (int x = 1; x < summary.left - 1; ++x) ink += p.At(x, y) != face;
    EXPECT_EQ(ink, 0) << "the summary is cut off on the left";
  }
  ASSERT_EQ(std::system((X() + "key Escape").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return !shown("現像と保存"); }, std::chrono::seconds(10)));

  // Both frames reserved (F8 on the selection), the File menu's batch
  // develop of the reserved frames (by its mnemonic) and its dialog's
  // start button.
  StartBatchOfReservedFrames(w);
  if (HasFatalFailure()) return;
  // Watched from the server while it runs: the status line shows the
  // target on its second line, and the bar fills.
  const plat::Rect status = DialogPixels(plat::Rect{10, 26, 190, 48});
  const plat::Rect bar = DialogPixels(plat::Rect{10, 10, 160, 20});
  const uint32_t highlight = Rgb24(plat::GetSysColor(plat::kColorHighlight));
  // The target's name, as wide as the font draws it, on a line of its own.
  const int targetWidth = TextWidth("canon_powershot_g2_CRW_0304.jpg");
  bool targetShown = false;
  int boxes = 0;
  double mostFilled = 0;
  Window box = 0;
  const auto done = [&] {
    return fs::exists(folder + "canon_powershot_g2_CRW_0305.jpg") && progtest::ProgramWindows(display_).size() == 1;
  };
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<Window> ours = progtest::ProgramWindows(display_);
    if (ours.size() == 2 && ours[1] != box) {
      box = ours[1];
      ++boxes;
    }
    if (ours.size() == 2) {
      const progtest::Pixels p = progtest::Grab(display_, box);
      if (p.width > 0) {
        for (int width : InkLines(p, status)) targetShown = targetShown || std::abs(width - targetWidth) <= 3;
        int filled = 0;
        for (int x = bar.left; x < std::min(bar.right, p.width); ++x)
          if (p.At(x, (bar.top + bar.bottom) / 2) == highlight) ++filled;
        mostFilled = std::max(mostFilled, double(filled) / bar.Width());
      }
    }
    return done();
  }, std::chrono::seconds(60))) << Stderr();
  EXPECT_GE(boxes, 1);
  EXPECT_TRUE(targetShown) << "the target's name (" << targetWidth << " pixels wide) is not on the status line";
  EXPECT_GT(mostFilled, 0.0) << "the bar never moved";
  std::printf("[ figure ] progress boxes seen %d, the bar filled up to %.0f %%\n", boxes, mostFilled * 100);
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_F(BrelmonteProgramShellX11, TheFolderPickerStartsAtTheOpenFolderAndIsTitledByWhatItPicks) {
  if (!StartServer(1600, 1000)) GTEST_SKIP() << missing;
  const std::string folder = home.Folder("raws");
  const std::string writer = fs::path(QON_RESOURCES_DIR).parent_path().string() + "/QonE/bayer/tests/dng_write.py";
  const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  for (const char* name : {"IMG_0001.dng", "IMG_0002.dng"})
    ASSERT_EQ(std::system((python + " '" + writer + "' '" + folder + name + "' --width 64 --height 48 >/dev/null").c_str()),
              0);
  env.push_back("BRELMONTE_MESSAGES=stderr");
  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindowShowing("   1/2");
  ASSERT_NE(w, 0u) << Stderr();
  const auto shown = [&](const std::string& title) {
    return !Capture(X() + "search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty();
  };
  // Open folder: the picker starts at the folder that is open, so Enter
  // opens it again (the root would hold no frames and say so).
  ASSERT_TRUE(Keys(w, "ctrl+f"));
  ASSERT_TRUE(WaitFor([&] { return shown("処理対象Folderの選択"); }, std::chrono::seconds(10))) << Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(std::system((X() + "key Return").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return !shown("処理対象Folderの選択"); }, std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Stderr().find("操作対象のファイルがありません"), std::string::npos) << Stderr();
  EXPECT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "   1/2"); },
                      std::chrono::seconds(10)))
      << progtest::Title(server_->Display(), w);
  // The batch dialog's browse button picks the output folder: the picker
  // says so.
  ASSERT_TRUE(Keys(w, "ctrl+a F8"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(Keys(w, "alt+f"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(std::system((X() + "key v").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return shown("一括現像処理"); }, std::chrono::seconds(10))) << Stderr();
  const std::vector<Window> ours = progtest::ProgramWindows(display_);
  ASSERT_EQ(ours.size(), 2u);
  const plat::Rect browse = DialogPixels(plat::Rect{210, 66, 254, 80});
  ASSERT_EQ(std::system((X() + "mousemove --window " + std::to_string(ours[1]) + " " +
                         std::to_string((browse.left + browse.right) / 2) + " " +
                         std::to_string((browse.top + browse.bottom) / 2) + " click 1")
                            .c_str()),
            0);
  EXPECT_TRUE(WaitFor([&] { return shown(CDlgDevelop::kPickerCaption); }, std::chrono::seconds(10))) << Stderr();
  EXPECT_FALSE(shown("処理対象Folderの選択"));
  ASSERT_EQ(std::system((X() + "key Escape").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(std::system((X() + "key Escape").c_str()), 0);
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_F(BrelmonteProgramShellX11, TheMonitorProfileFileGoesWithTheNextOneAndWhenTheProgramEnds) {
  // The monitor's profile on the root window, as a colour-managed desktop
  // sets it; the display settings dialog writes it into the private work
  // folder to show its description.
  std::vector<unsigned char> profile(300);
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<unsigned char>(i * 7 + 1);
  for (const auto& [width, height] : {std::pair{1600, 1000}, std::pair{800, 600}}) {
    if (!StartServer(width, height)) GTEST_SKIP() << missing;
    const Atom icc = XInternAtom(display_, "_ICC_PROFILE", False);
    XChangeProperty(display_, DefaultRootWindow(display_), icc, XA_CARDINAL, 8, PropModeReplace, profile.data(),
                    int(profile.size()));
    XSync(display_, False);
    const std::string work = home.Folder("tmp") + "qon-" + std::to_string(::geteuid());
    const auto written = [&] {
      std::vector<std::string> files;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(work, ec))
        if (e.path().filename().string().rfind("monitor-", 0) == 0) files.push_back(e.path().string());
      return files;
    };
    const std::string folder = home.Folder("raws");
    fs::copy_file(QON_RESOURCES_DIR "/sample/canon_powershot_g2_CRW_0304.CRW", folder + "IMG_0001.CRW",
                  fs::copy_options::overwrite_existing);
    env.push_back("BRELMONTE_MESSAGES=stderr");
    Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
    ASSERT_TRUE(app.Running());
    const Window w = MainWindowShowing("   1/1");
    ASSERT_NE(w, 0u) << Stderr();
    const auto shown = [&] {
      return !Capture(X() + "search --onlyvisible --name '^表示設定$' 2>/dev/null").empty();
    };
    std::string first;
    for (int round = 0; round < 2; ++round) {
      // 設定 > 表示設定: one file of the root's bytes while the dialog shows.
      ASSERT_TRUE(Keys(w, "alt+o"));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ASSERT_EQ(std::system((X() + "key d").c_str()), 0);
      ASSERT_TRUE(WaitFor(shown, std::chrono::seconds(10))) << width << "x" << height << " " << Stderr();
      const std::vector<std::string> files = written();
      ASSERT_EQ(files.size(), 1u) << width << "x" << height << " round " << round;
      const std::string bytes = apptest::ReadFile(files[0]);
      EXPECT_EQ(bytes, std::string(profile.begin(), profile.end()));
      if (round == 0) first = files[0];
      else EXPECT_NE(files[0], first) << "the second opening wrote no new file";
      ASSERT_EQ(std::system((X() + "key Escape").c_str()), 0);
      ASSERT_TRUE(WaitFor([&] { return !shown(); }, std::chrono::seconds(10)));
    }
    progtest::Close(display_, w);
    ASSERT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
    EXPECT_TRUE(written().empty()) << width << "x" << height << ": " << written()[0];
    TearDown();
  }
}

// A stop signal (a session's logout, Ctrl+C, a closed terminal) ends the
// program as its menu's exit does, also while a dialog is open or a batch
// writes (the batch is cancelled, its partial output goes): the settings
// are written, the tile swap file and the lock files go, and the program
// ends by the signal.
TEST_F(BrelmonteProgramShellX11, AStopSignalEndsTheProgramAsItsMenuDoesLeavingNoWorkFile) {
  enum While { kIdle, kDialog, kBatch };
  const struct {
    const char* what;
    int signal;
    While state;
  } cases[] = {
      {"SIGTERM", SIGTERM, kIdle},
      {"SIGHUP with a dialog open", SIGHUP, kDialog},
      {"SIGINT", SIGINT, kIdle},
      {"SIGTERM while a batch writes", SIGTERM, kBatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!StartServer(1024, 768)) GTEST_SKIP() << missing;
    const auto own = [&] { return WorkFiles(); };
    const std::string folder = home.Folder("raws");
    // Two frames for a batch (the list, not the preview, is shown).
    const int frames = c.state == kBatch ? 2 : 1;
    for (int k = 1; k <= frames; ++k)
      fs::copy_file(QON_RESOURCES_DIR "/sample/canon_powershot_g2_CRW_0304.CRW",
                    folder + "IMG_000" + std::to_string(k) + ".CRW", fs::copy_options::overwrite_existing);
    env.push_back("BRELMONTE_MESSAGES=stderr");
    Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
    ASSERT_TRUE(app.Running());
    const Window w = MainWindowShowing("   1/" + std::to_string(frames));
    ASSERT_NE(w, 0u) << Stderr();
    const std::vector<std::string> running = own();
    EXPECT_NE(std::find(running.begin(), running.end(), "DefaultTCCBSection0000.vm0"), running.end());
    EXPECT_NE(std::find(running.begin(), running.end(), "DefaultTCCBSection0000.lck"), running.end());
    EXPECT_GE(running.size(), 4u) << "the swap and lock files and the instance's lock and socket";
    // The batch's partial outputs (".qon-" temporary files) in the frame's
    // folder.
    const auto partial = [&] {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(".qon-", 0) == 0) return true;
      return false;
    };
    if (c.state == kBatch) {
      // The frame reserved, the batch develop of the reserved frames and
      // its start button; the signal once its output is being written.
      StartBatchOfReservedFrames(w);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(WaitFor(partial, std::chrono::seconds(30))) << "no output began\n" << Stderr();
    }
    if (c.state == kDialog) {
      // 設定 > 表示設定, a modal dialog.
      ASSERT_TRUE(Keys(w, "alt+o"));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ASSERT_EQ(std::system((X() + "key d").c_str()), 0);
      ASSERT_TRUE(WaitFor([&] { return !Capture(X() + "search --onlyvisible --name '^表示設定$' 2>/dev/null").empty(); },
                          std::chrono::seconds(10)))
          << Stderr();
    }
    // The settings are written by the program's own exit alone (not by a
    // forced end): gone now, back after it.
    const std::string settings = home.Path() + "/data/QON/MORVELIN Vantor 1.0/MVDUser0.ini";
    fs::remove(settings);
    ASSERT_EQ(::kill(app.Pid(), c.signal), 0);
    EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 128 + c.signal) << Stderr();
    const std::vector<std::string> left = own();
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << (left.empty() ? "" : left[0]);
    EXPECT_TRUE(fs::exists(settings)) << "the program's own exit did not run";
    EXPECT_FALSE(partial()) << "a partial output is left";
    if (c.state == kBatch) {
      EXPECT_FALSE(fs::exists(folder + "IMG_0002.jpg")) << "the batch went on";
    }
    TearDown();
  }
}

void BrelmonteProgramShellX11::EndDisplayAndSignalTogether(int togetherRounds, int aloneRounds) {
  const std::string folder = home.Folder("raws");
  for (int k = 1; k <= 4; ++k)
    fs::copy_file(QON_RESOURCES_DIR "/sample/canon_powershot_g2_CRW_0304.CRW",
                  folder + "IMG_000" + std::to_string(k) + ".CRW", fs::copy_options::overwrite_existing);
  // Gaps between the two ends (microseconds; the second of them waits).
  static constexpr int kGaps[] = {0, 300, 3000, 30000};
  int bySignal = 0;  // of the rounds together
  for (int round = 0; round < togetherRounds + aloneRounds; ++round) {
    const bool alone = round >= togetherRounds, serverFirst = round % 2 == 0;
    const int gap = kGaps[(round / 2) % 4];
    SCOPED_TRACE("round " + std::to_string(round) +
                 (alone ? ": the display gone alone"
                        : std::string(serverFirst ? ": the server ended first" : ": the signal first") + ", " +
                              std::to_string(gap) + " us apart"));
    if (!StartServer(800, 600)) GTEST_SKIP() << missing;
    fs::remove(errPath);
    env.push_back("BRELMONTE_MESSAGES=stderr");
    Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
    ASSERT_TRUE(app.Running());
    const Window w = MainWindowShowing("   1/4");
    ASSERT_NE(w, 0u) << Stderr();
    ASSERT_FALSE(WorkFiles().empty());
    // The thumbnails are being made meanwhile; the end comes at a varying
    // point of that work. The test's own connection goes first (Xlib would
    // end the test too).
    std::this_thread::sleep_for(std::chrono::milliseconds(40 * (round % 5)));
    XCloseDisplay(display_);
    display_ = nullptr;
    std::atomic<bool> busy{true};
    std::vector<std::thread> loads;
    for (int t = 0; t < 4; ++t)
      loads.emplace_back([&busy] {
        volatile uint64_t spin = 0;
        while (busy.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    const pid_t server = server_->Pid();
    const auto pause = [gap] {
      if (gap > 0) std::this_thread::sleep_for(std::chrono::microseconds(gap));
    };
    if (alone) {
      ::kill(server, SIGTERM);
    } else if (serverFirst) {
      ::kill(server, SIGTERM), pause(), ::kill(app.Pid(), SIGTERM);
    } else {
      ::kill(app.Pid(), SIGTERM), pause(), ::kill(server, SIGTERM);
    }
    const int code = app.Wait(std::chrono::seconds(20));
    busy.store(false);
    for (std::thread& t : loads) t.join();
    const std::string said = Stderr();
    if (alone) {
      EXPECT_EQ(code, 1) << said;
      EXPECT_NE(said.find("brelmonte: the connection to the X display was lost"), std::string::npos) << said;
    } else {
      EXPECT_TRUE(code == 128 + SIGTERM || code == 1) << "ended with " << code << "\n" << said;
      if (code == 128 + SIGTERM) ++bySignal;
    }
    for (const char* fault : {"terminate called", "Sanitizer", "runtime error", "XIO:"})
      EXPECT_EQ(said.find(fault), std::string::npos) << said;
    const std::vector<std::string> left = WorkFiles();
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << (left.empty() ? "" : left[0]);
    TearDown();
    if (HasFailure()) return;
  }
  std::printf("[ figure ] %d rounds together: %d ended by the signal, the others with 1\n", togetherRounds,
              bySignal);
}

// The display gone together with a stop signal (a logout: the X server
// ends and the session's processes get SIGTERM), whichever comes first,
// while the thumbnails are made and busy threads load the machine: the
// program ends by the signal or, the display's loss first, with 1, never
// by an abort, and leaves no work file (swap, lock, socket). The display
// gone alone the same, ending with 1.
TEST_F(BrelmonteProgramShellX11, TheDisplayGoneWithAStopSignalOrAloneEndsWithoutAnAbortLeavingNoWorkFile) {
  EndDisplayAndSignalTogether(8, 2);
}

// The same over many rounds (a stress run, not in the suite: run it with
// --gtest_also_run_disabled_tests).
TEST_F(BrelmonteProgramShellX11, DISABLED_TheDisplayGoneWithAStopSignalOverManyRounds) {
  EndDisplayAndSignalTogether(64, 8);
}

TEST_F(BrelmonteProgramShellX11, NamesGivenInAShellAreTakenWhereItStandsAndWhatCannotOpenIsNamed) {
  if (!StartServer(1024, 768)) GTEST_SKIP() << missing;
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  env.push_back("BRELMONTE_MESSAGES=stderr");
  // cards/photos with two frames, cards/more with three, cards/kodak with a
  // raw of a kind the program does not read (the corpus's, else a file of
  // that name: the kind goes by the name).
  const std::string cards = home.Path() + "/cards", photos = home.Folder("cards/photos"),
                    more = home.Folder("cards/more"), kodak = home.Folder("cards/kodak");
  for (const std::string& f : {photos + "IMG_0001.CRW", photos + "IMG_0002.CRW", more + "IMG_0003.CRW",
                               more + "IMG_0004.CRW", more + "IMG_0005.CRW"})
    fs::create_hard_link(bundled, f);
  const fs::path corpusKdc = fs::path(QON_TEST_CORPUS_DIR) / "KDC" / "digicam_corpus_P003908.KDC";
  if (fs::exists(corpusKdc)) fs::copy_file(corpusKdc, kodak + "P003908.KDC");
  else ASSERT_TRUE(apptest::WriteFile(kodak + "P003908.KDC", std::string(4096, 'k')));

  // Each row: where the start stands, what it names, the count the main
  // window shows after it and what the program says (on standard error);
  // a first row starts the program, later rows are later starts that hand
  // their names over to it, dropped rows drop the names on its window.
  enum How { kFirst, kLater, kDropped };
  struct Row {
    const char* what;
    How how;
    std::string cwd;
    std::vector<std::string> names;
    std::string count, said;
  };
  const std::string missingName = cards + "/no-such-folder";
  const std::string saidMissing = std::string(CDlgMainOpen::kMissingText) + "\n" + missingName;
  const std::string saidKdc = std::string(CDlgMainOpen::kNotAnImageText) + "\n" + kodak + "P003908.KDC";
  const Row rows[] = {
      {"a folder named from its parent, with a slash", kFirst, cards, {"photos/"}, "   1/2", ""},
      {"a folder handed over by its relative name", kLater, cards, {"more"}, "   1/3", ""},
      {"a missing name handed over", kLater, cards, {"no-such-folder"}, "   1/3", saidMissing},
      {"a raw of a kind not read handed over", kLater, kodak, {"./P003908.KDC"}, "   1/3", saidKdc},
      {"a folder dropped", kDropped, "", {cards + "/photos"}, "   1/2", ""},
      {"a raw of a kind not read dropped", kDropped, "", {kodak + "P003908.KDC"}, "   1/2", saidKdc},
      {"the folder it stands in", kFirst, photos, {"."}, "   1/2", ""},
      {"a missing name", kFirst, cards, {"no-such-folder"}, "", saidMissing},
      {"a raw of a kind not read", kFirst, kodak, {"P003908.KDC"}, "", saidKdc},
  };
  std::unique_ptr<Started> app;
  Window w = 0;
  const auto close = [&] {
    if (!app) return;
    progtest::Close(display_, w);
    EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
    app.reset();
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args{QON_BRELMONTE_PROGRAM};
    args.insert(args.end(), row.names.begin(), row.names.end());
    // What the program said before this row (a first start says it anew).
    const size_t before = row.how == kFirst ? 0 : Stderr().size();
    if (row.how == kDropped) {
      int rx = 0, ry = 0;
      ASSERT_TRUE(PreviewMiddleOnRoot(display_, w, &rx, &ry));
      const XdndAnswer answer = DropFiles(display_, w, rx, ry, row.names);
      EXPECT_TRUE(answer.accepted) << "at " << rx << "," << ry;
      EXPECT_TRUE(answer.finished);
    } else if (row.how == kFirst) {
      close();
      errPath = home.Path() + "/stderr" + std::to_string(n++) + ".txt";
      app = std::make_unique<Started>(args, env, errPath, row.cwd);
      ASSERT_TRUE(app->Running());
      ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(30))) << Stderr();
      // The rows after it come once the window stands free, as a user
      // meets it (the splash over it takes drops).
      ASSERT_TRUE(WaitFor([&] { return !progtest::SplashShown(display_); }, std::chrono::seconds(10)));
    } else {
      const std::string said = home.Path() + "/later" + std::to_string(n++) + ".txt";
      Started later(args, env, said, row.cwd);
      ASSERT_TRUE(later.Running());
      EXPECT_EQ(later.Wait(std::chrono::seconds(15)), 0) << apptest::ReadFile(said);
      EXPECT_EQ(apptest::ReadFile(said), "");
    }
    EXPECT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, row.count); },
                        std::chrono::seconds(20)))
        << progtest::Title(server_->Display(), w) << "\n" << Stderr();
    if (row.said.empty()) {
      // Nothing said, not even after the frames are listed.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_EQ(Stderr().substr(before), "");
    } else {
      EXPECT_TRUE(WaitFor([&] { return Stderr().substr(before) == "brelmonte: " + row.said + "\n"; },
                          std::chrono::seconds(10)))
          << Stderr().substr(before);
    }
  }
  close();
}

// At 800 x 600 without a window manager, as a new user tries it: two later
// starts on other folders during a batch of four large frames (test-made
// DNGs) each end within a few seconds, saying the running program opens
// their folder when its work ends; a folder dropped on the window
// meanwhile is refused. The batch writes every frame whole (djpeg decodes
// each without a warning), and then the folder of the last start is shown.
TEST_F(BrelmonteProgramShellX11, FoldersHandedOverDuringABatchWaitForItsEndAndEveryFrameIsWritten) {
  if (!StartServer(800, 600)) GTEST_SKIP() << missing;
  if (plat_test::FindOnPath("djpeg").empty()) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  const std::string batch = home.Folder("batch"), other = home.Folder("other"), last = home.Folder("last"),
                    dropped = home.Folder("dropped");
  // As small as still keeps the batch running while two later starts come
  // and go.
  const std::string large = " --width 1800 --height 1200 --white 4095 --in-ifd0";
  const std::string small = " --width 96 --height 64 --white 4095 --in-ifd0";
  const std::string list = home.Path() + "/dngs.txt";
  {
    std::ofstream f(list);
    for (int k = 1; k <= 4; ++k) f << batch << "IMG_000" << k << ".dng" << large << "\n";
    f << other << "IMG_0101.dng" << small << "\n" << other << "IMG_0102.dng" << small << "\n";
    f << last << "IMG_0201.dng" << small << "\n" << dropped << "IMG_0301.dng" << small << "\n";
    f << dropped << "IMG_0302.dng" << small << "\n" << dropped << "IMG_0303.dng" << small << "\n";
  }
  const std::string writer = fs::path(QON_RESOURCES_DIR).parent_path().string() + "/QonE/bayer/tests/dng_write.py";
  const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  ASSERT_EQ(std::system((python + " '" + writer + "' --batch '" + list + "' >/dev/null").c_str()), 0);
  env.push_back("BRELMONTE_MESSAGES=stderr");
  Started app({QON_BRELMONTE_PROGRAM, batch}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindowShowing("   1/4");
  ASSERT_NE(w, 0u) << Stderr();
  ASSERT_TRUE(WaitFor([&] { return !progtest::SplashShown(display_); }, std::chrono::seconds(10)));
  const auto jpegs = [&] {
    int n = 0;
    for (int k = 1; k <= 4; ++k) n += fs::exists(batch + "IMG_000" + std::to_string(k) + ".jpg");
    return n;
  };
  const auto writing = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(batch, ec))
      if (e.path().filename().string().rfind(".qon-", 0) == 0) return true;
    return false;
  };
  // Where a drop lands, found while the window answers at once.
  int rx = 0, ry = 0;
  ASSERT_TRUE(PreviewMiddleOnRoot(display_, w, &rx, &ry));
  StartBatchOfReservedFrames(w);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor(writing, std::chrono::seconds(30))) << "no output began\n" << Stderr();

  // Two later starts, one after the other, while the batch runs.
  int n = 0;
  for (const std::string& folder : {other, last}) {
    SCOPED_TRACE(folder);
    const std::string said = home.Path() + "/later" + std::to_string(n++) + ".txt";
    const auto start = std::chrono::steady_clock::now();
    Started later({QON_BRELMONTE_PROGRAM, folder}, env, said);
    ASSERT_TRUE(later.Running());
    EXPECT_EQ(later.Wait(std::chrono::seconds(8)), 0) << apptest::ReadFile(said);
    std::printf("[ figure ] the later start on %s ended after %lld ms\n", folder.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
    EXPECT_EQ(apptest::ReadFile(said),
              "brelmonte: the running program is busy; it opens what was handed over when its current work ends\n");
  }
  // A folder dropped on the window while the batch runs is refused.
  EXPECT_FALSE(DropFiles(display_, w, rx, ry, {dropped.substr(0, dropped.size() - 1)}).accepted);
  // All of that came while the batch still ran.
  std::printf("[ figure ] %d of 4 frames written by then\n", jpegs());
  EXPECT_LT(jpegs(), 4) << "the batch ended before the later starts: larger frames are needed";
  EXPECT_NE(progtest::Title(server_->Display(), w).find("/4"), std::string::npos)
      << progtest::Title(server_->Display(), w);

  // The batch writes every frame; then the last start's folder is shown.
  ASSERT_TRUE(WaitFor([&] { return jpegs() == 4 && !writing(); }, std::chrono::seconds(120)))
      << jpegs() << " of 4 written\n" << Stderr();
  for (int k = 1; k <= 4; ++k) {
    const std::string jpeg = batch + "IMG_000" + std::to_string(k) + ".jpg";
    EXPECT_EQ(Capture("djpeg -outfile /dev/null '" + jpeg + "' 2>&1 && echo decoded"), "decoded\n") << jpeg;
  }
  EXPECT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "   1/1"); },
                      std::chrono::seconds(20)))
      << progtest::Title(server_->Display(), w) << "\n" << Stderr();
  EXPECT_EQ(Stderr(), "");
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

#endif  // QON_HAVE_X11_BACKEND
