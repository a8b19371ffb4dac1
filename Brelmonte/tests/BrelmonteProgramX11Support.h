// What the desktop-program tests on a private Xvfb share: running shell
// commands and the program itself, waiting, and reading the program's
// windows (their pixels as the server holds them, titles, closing them).
// Include after the project's headers: it brings in Xlib.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "display/ui/QonXTccbDisp.h"
#include "platform/tests/RequiredTool.h"
#include "ui/DrawingTypes.h"
#include "ui/Menu.h"
#include "ui/SystemColors.h"
#include "ui/x11/tests/XvfbServer.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace progtest {

using Clock = std::chrono::steady_clock;

// The standard output of a shell command line.
inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// How many times as long every wait below is than its limit: the sanitizer
// trees, whose instrumented program draws several times slower, set
// QON_TEST_WAIT_SCALE for their tests; elsewhere 1, each limit as written.
inline double WaitScale() {
  static const double scale = [] {
    const char* v = std::getenv("QON_TEST_WAIT_SCALE");
    const double s = v ? std::atof(v) : 1.0;
    return s >= 1.0 && s <= 20.0 ? s : 1.0;
  }();
  return scale;
}

// Polls ready every 20 ms until it answers true (true) or the limit has
// passed (false).
inline bool WaitAtMost(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The same with the limit times WaitScale: a wait for what must come.
// (A wait whose running out is an answer, nothing came, is a WaitAtMost:
// a slower tree would only wait longer for it.)
inline bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  return WaitAtMost(ready, std::chrono::duration_cast<std::chrono::milliseconds>(limit * WaitScale()));
}

// A started program, its standard error appended to errPath, in cwd when
// given; killed when still running at the end.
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
    // Its standard output to the same file: the test runner's pipe stays
    // the test process's own.
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 2, 1);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (pid_ > 0) plat_test::WatchChild(pid_);
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      plat_test::ForgetChild(pid_);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The exit code (128 + signal when killed); -1 when it did not end in time.
  int Wait(std::chrono::milliseconds limit) {
    int code = -1;
    WaitFor([&] {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
      plat_test::ForgetChild(pid_);
      pid_ = -1;
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }, limit);
    return code;
  }

private:
  pid_t pid_ = -1;
};

// A window manager (openbox: its session management off) started on the
// display, once it has claimed the screen (the root names its check
// window); null when it did not within 10 s.
inline std::unique_ptr<Started> StartWindowManager(const std::string& program, const std::string& display,
                                                  const std::vector<std::string>& env, const std::string& logPath) {
  auto wm = std::make_unique<Started>(std::vector<std::string>{program, "--sm-disable"}, env, logPath);
  const std::string check = "xprop -display '" + display + "' -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
  if (!wm->Running() ||
      !WaitFor([&] { return Capture(check).find("window id") != std::string::npos; }, std::chrono::seconds(10)))
    return nullptr;
  return wm;
}

// A window's pixels as the server holds them, 0xRRGGBB each.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// The painter's background around pictures, as the server shows it.
constexpr uint32_t kPainterBackground = (plat::RedOf(QonXTccbDisp::kDefaultBackground) << 16) |
                                        (plat::GreenOf(QonXTccbDisp::kDefaultBackground) << 8) |
                                        plat::BlueOf(QonXTccbDisp::kDefaultBackground);

// The preview's background (no monitor profile): grey, also round the
// picture in the single preview.
constexpr uint32_t kPreviewBackground = 0x808080;
// Either background: what is not the picture.
inline bool IsPainterBackground(uint32_t c) { return c == kPainterBackground || c == kPreviewBackground; }

// The bounding box of the preview's background where it lies in solid
// blocks of 4 x 4 pixels (greyed texts and one-pixel shadows of the same
// grey elsewhere in the window are no such blocks): the single preview's
// picture area round its picture.
inline Box BackgroundBox(const Pixels& p) {
  constexpr int kBlock = 4;
  // rows[x]: how many rows in a row, down to y, hold a run of the
  // background at least a block long that ends at x.
  std::vector<int> rows(size_t(std::max(0, p.width)), 0);
  Box b{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y) {
    int r = 0;
    for (int x = 0; x < p.width; ++x) {
      r = p.At(x, y) == kPreviewBackground ? r + 1 : 0;
      rows[size_t(x)] = r >= kBlock ? rows[size_t(x)] + 1 : 0;
      if (rows[size_t(x)] >= kBlock) {
        b.left = std::min(b.left, x - kBlock + 1), b.top = std::min(b.top, y - kBlock + 1);
        b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
      }
    }
  }
  return b.Empty() ? Box{} : b;
}

// The bounding box of the painter's background: the cells with pictures.
inline Box PainterBox(const Pixels& p) {
  Box b{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y) == kPainterBackground) {
        b.left = std::min(b.left, x), b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
      }
  return b.Empty() ? Box{} : b;
}

// The cells' box, or where no cell shows (the single preview) the
// preview's picture area.
inline Box ShownBox(const Pixels& p) {
  const Box cells = PainterBox(p);
  return cells.Empty() ? BackgroundBox(p) : cells;
}

// The program's mapped windows that a window manager may manage (not
// override-redirect), found by their class below the root's children (a
// window manager frames them), the widest first: the main window, then
// message boxes and dialogs.
inline std::vector<Window> ProgramWindows(Display* d) {
  std::vector<std::pair<int, Window>> found;
  std::function<void(Window, int)> walk = [&](Window w, int depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
      XClassHint hint{};
      bool ours = false;
      if (XGetClassHint(d, children[i], &hint)) {
        ours = hint.res_name && std::strcmp(hint.res_name, "brelmonte") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
      if (ours && !a.override_redirect) found.emplace_back(a.width, children[i]);
      else if (!ours && depth < 3) walk(children[i], depth + 1);
    }
    if (children) XFree(children);
  };
  walk(DefaultRootWindow(d), 0);
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Window> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

// The program's widest mapped top-level window, framed by a window
// manager or not (0: none).
inline Window FindMainWindow(Display* d) {
  const std::vector<Window> ours = ProgramWindows(d);
  return ours.empty() ? 0 : ours.front();
}

// Whether a window the window manager does not frame, larger than 100 x
// 100, is mapped on the root: the start-up splash, which takes the clicks
// and covers the pixels beneath it while it stands.
inline bool SplashShown(Display* d) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int count = 0;
  bool shown = false;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return false;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.override_redirect &&
        a.width > 100 && a.height > 100)
      shown = true;
  }
  if (children) XFree(children);
  return shown;
}

// The window's title as xprop reads it.
inline std::string Title(const std::string& display, Window w) {
  const std::string out =
      Capture("xprop -display '" + display + "' -id " + std::to_string(w) + " _NET_WM_NAME 2>/dev/null");
  const size_t q = out.find('"');
  return q == std::string::npos ? std::string() : out.substr(q + 1, out.rfind('"') - q - 1);
}

inline bool TitleEndsWith(const std::string& display, Window w, const std::string& end) {
  const std::string t = Title(display, w);
  return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
}

// Asks the window to close, as a window manager's close button does.
inline void Close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSendEvent(d, w, False, 0, &e);
  XSync(d, False);
}

// The screen rectangle of a window's own area (a frame a window manager
// put round it left out); empty when the window is gone.
inline Box ScreenBoxOf(Display* d, Window w) {
  XWindowAttributes a;
  int x = 0, y = 0;
  Window child = 0;
  if (!XGetWindowAttributes(d, w, &a) || !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
    return Box{};
  return Box{x, y, x + a.width, y + a.height};
}

inline Pixels Grab(Display* d, Window w) {
  Pixels p;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return p;
  XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return p;
  p.width = a.width;
  p.height = a.height;
  p.rgb.resize(size_t(a.width) * size_t(a.height));
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      p.rgb[size_t(y) * size_t(a.width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return p;
}

// A colour as the server's pixels hold it, 0xRRGGBB.
inline uint32_t Rgb24(plat::ColorRef c) { return (plat::RedOf(c) << 16) | (plat::GreenOf(c) << 8) | plat::BlueOf(c); }

// The trackbar thumbs: a highlight column and, 8 to 16 pixels right of it,
// a dark-shadow column, both at least 16 pixels high over the same rows.
// Each as its box.
inline std::vector<Box> Thumbs(const Pixels& p, int fromX) {
  const uint32_t light = Rgb24(plat::GetSysColor(plat::kColorButtonHighlight));
  const uint32_t dark = Rgb24(plat::GetSysColor(plat::kColor3dDarkShadow));
  std::vector<Box> found;
  const auto runDown = [&](int x, int y, uint32_t c) {
    int n = 0;
    while (y + n < p.height && p.At(x, y + n) == c) ++n;
    return n;
  };
  for (int y = 1; y < p.height; ++y)
    for (int x = std::max(fromX, 1); x + 16 < p.width; ++x) {
      if (p.At(x, y) != light || p.At(x, y - 1) == light) continue;
      const int h = runDown(x, y, light);
      if (h < 16 || h > 30) continue;
      for (int d = 8; d <= 16; ++d)
        if (runDown(x + d, y, dark) >= h - 1 && p.At(x + d - 1, y + h / 2) != dark) {
          found.push_back(Box{x, y, x + d + 1, y + h});
          break;
        }
    }
  return found;
}

// The one-minute load average.
inline double LoadAverage() {
  std::ifstream f("/proc/loadavg");
  double one = 0;
  f >> one;
  return one;
}

// User and system CPU ticks of a process so far (-1: unreadable).
inline long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (size_t i = close + 2; i <= line.size(); ++i)
    if (i == line.size() || line[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += line[i];
    }
  // utime and stime are the 14th and 15th fields, the 12th and 13th after
  // the command.
  return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

// Nanoseconds the threads of a process have so far spent running or
// ready to run (each thread's schedstat: time on a CPU plus time waiting
// for one), or, where the kernel keeps no schedstat, its CPU time; -1 when
// unreadable. A thread at work adds about the time that passes, however
// loaded the machine; a waiting one adds nothing.
inline long long BusyNanoseconds(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  long long sum = 0;
  bool any = false;
  for (std::filesystem::directory_iterator t(proc + "/task", ec), end; !ec && t != end; t.increment(ec)) {
    std::ifstream f(t->path() / "schedstat");
    long long running = 0, waiting = 0;
    if (!(f >> running >> waiting)) continue;  // a thread that has just ended
    sum += running + waiting;
    any = true;
  }
  if (any) return sum;
  const long ticks = CpuTicks(pid), perSecond = ::sysconf(_SC_CLK_TCK);
  return ticks < 0 || perSecond <= 0 ? -1 : ticks * (1000000000LL / perSecond);
}

// Mean (0..1 over the three channels) of a box's pixels other than the
// backgrounds; -1 when fewer than minimum of them.
inline double PictureMean(const Pixels& p, const Box& box, long minimum = 1) {
  double sum = 0;
  long n = 0;
  for (int y = std::max(0, box.top); y < std::min(p.height, box.bottom); ++y)
    for (int x = std::max(0, box.left); x < std::min(p.width, box.right); ++x) {
      const uint32_t v = p.At(x, y);
      if (IsPainterBackground(v)) continue;
      sum += double((v >> 16) & 0xFF) + double((v >> 8) & 0xFF) + double(v & 0xFF);
      ++n;
    }
  return n >= minimum && n > 0 ? sum / (3.0 * 255.0 * double(n)) : -1.0;
}

// The same; -1 with 1000 or fewer of them.
inline double MeanBrightness(const Pixels& p, const Box& b) { return PictureMean(p, b, 1001); }

// The widest override-redirect top-level window other than main taller
// than 40 pixels (a dropped list), 0 when none.
inline Window DroppedList(Display* d, Window main) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  int widest = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (children[i] == main || !XGetWindowAttributes(d, children[i], &a)) continue;
    if (a.map_state == IsViewable && a.override_redirect && a.height > 40 && a.width > widest)
      found = children[i], widest = a.width;
  }
  if (children) XFree(children);
  return found;
}

}  // namespace progtest

namespace progtest {

// One window of the program's window tree, as its X window's
// "_QON_WINDOW_TREE" property tells it: the rectangle relative to the
// top-level X window; the first node is the top-level window itself, its
// rectangle the client area.
struct TreeNode {
  uint64_t handle = 0, parent = 0;
  int depth = 0, id = 0;
  std::string type;
  bool visible = false, enabled = false, takesInput = false;
  Box rect;
  int textWidth = 0;  // the text's width in the window's font
  std::string text;
};

// Asks the program for the tree of a top-level window and reads it back
// (empty when it did not answer within the limit).
inline std::vector<TreeNode> WindowTree(Display* d, Window w,
                                        std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const Atom tree = XInternAtom(d, "_QON_WINDOW_TREE", False);
  XDeleteProperty(d, w, tree);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = tree;
  e.xclient.format = 32;
  XSendEvent(d, w, False, 0, &e);
  XSync(d, False);
  std::string text;
  WaitFor([&] {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const bool got = XGetWindowProperty(d, w, tree, 0, 1L << 24, False, AnyPropertyType, &type, &format, &n, &after,
                                        &data) == Success && data != nullptr && n > 0;
    if (got) text.assign(reinterpret_cast<const char*>(data), n);
    if (data) XFree(data);
    return got;
  }, limit);
  std::vector<TreeNode> nodes;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> f;
    for (size_t p = at;;) {
      const size_t tab = text.find('\t', p);
      if (tab == std::string::npos || tab > end) {
        f.push_back(text.substr(p, end - p));
        break;
      }
      f.push_back(text.substr(p, tab - p));
      p = tab + 1;
    }
    at = end + 1;
    if (f.size() < 14) continue;
    TreeNode n;
    n.handle = std::stoull(f[0]);
    n.parent = std::stoull(f[1]);
    n.depth = std::stoi(f[2]);
    n.id = std::stoi(f[3]);
    n.type = f[4];
    n.visible = f[5] == "1", n.enabled = f[6] == "1", n.takesInput = f[7] == "1";
    n.rect = Box{std::stoi(f[8]), std::stoi(f[9]), std::stoi(f[10]), std::stoi(f[11])};
    n.textWidth = std::stoi(f[12]);
    n.text = f[13];
    nodes.push_back(n);
  }
  return nodes;
}

// The first node below ancestor (any node when 0) that matches.
inline const TreeNode* FindNode(const std::vector<TreeNode>& tree, const std::function<bool(const TreeNode&)>& match,
                                uint64_t ancestor = 0) {
  const auto below = [&](const TreeNode& n) {
    if (ancestor == 0) return true;
    for (uint64_t p = n.parent; p != 0;) {
      if (p == ancestor) return true;
      const auto it = std::find_if(tree.begin(), tree.end(), [&](const TreeNode& m) { return m.handle == p; });
      p = it == tree.end() ? 0 : it->parent;
    }
    return false;
  };
  for (const TreeNode& n : tree)
    if (match(n) && below(n)) return &n;
  return nullptr;
}

// A dialog's shown button of the id (1 for OK, 保存 ...): a list's rows
// are numbered from 0 too, so the id alone may find a row.
inline const TreeNode* FindButton(const std::vector<TreeNode>& tree, int id) {
  return FindNode(tree, [id](const TreeNode& n) {
    return n.id == id && n.visible && n.type.find("Button") != std::string::npos;
  });
}

// The text of a row of the Exif window (exif) in its value column (the
// row's last cell), the row found by its label ("フォルダ", "ファイル名");
// "" when the row or the cell is not shown.
inline std::string ExifRow(Display* d, Window exif, const std::string& label) {
  const std::vector<TreeNode> tree = WindowTree(d, exif);
  const TreeNode* row = FindNode(tree, [&](const TreeNode& n) {
    return n.type == "ListItem" && n.text.find_first_not_of(' ') != std::string::npos &&
           n.text.substr(n.text.find_first_not_of(' ')) == label;
  });
  if (row == nullptr) return "";
  const TreeNode* value = nullptr;
  for (const TreeNode& n : tree)
    if (n.type == "ListSubItem" && n.id == row->id) value = &n;
  return value != nullptr ? value->text : "";
}

// The exposure shown by the develop panel (the edit of its exposure
// slider) and by the main dialog's own exposure box (1051), with whether
// that box is in use, from the main window's tree; "" where absent.
struct ShownExposure {
  std::string panel, box;
  bool boxEnabled = false;
};
inline ShownExposure ExposureShown(const std::vector<TreeNode>& tree) {
  ShownExposure s;
  const TreeNode* slider =
      FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelExposureEditSliderCtrl" && n.visible; });
  const TreeNode* edit =
      slider == nullptr
          ? nullptr
          : FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelEdit" && n.visible; }, slider->handle);
  if (edit != nullptr) s.panel = edit->text;
  // The dialog's own box lies nearest the top (a panel page has a control
  // of the same number).
  const TreeNode* box = nullptr;
  for (const TreeNode& n : tree)
    if (n.id == 1051 && n.visible && (box == nullptr || n.depth < box->depth)) box = &n;
  if (box != nullptr) {
    // A drop-down's text is its edit's (1001).
    const TreeNode* field =
        FindNode(tree, [](const TreeNode& n) { return n.id == 1001 && n.visible; }, box->handle);
    s.box = field != nullptr ? field->text : box->text;
    s.boxEnabled = box->enabled;
  }
  return s;
}
// The value of a shown number, NaN when the text is none.
inline double ShownValue(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' ? v : std::nan("");
}

// The main window's preview area, where the frame cells lie, from its
// window tree (rectangles relative to the top-level X window): right of
// the narrow-rows buttons ("<"), whose top it shares, and left of the
// widen button, whose bottom it shares; a shown vertical scroll bar takes
// its right edge, a shown horizontal one its bottom. Empty when the tree
// lacks those buttons (not yet built, or the controls hidden).
inline Box PreviewArea(const std::vector<TreeNode>& tree) {
  constexpr int kNarrow = 1052, kWiden = 1054, kVScroll = 1083, kHScroll = 1156;
  const auto shown = [&](int id) { return FindNode(tree, [id](const TreeNode& n) { return n.id == id && n.visible; }); };
  const TreeNode* narrow = shown(kNarrow);
  const TreeNode* widen = shown(kWiden);
  if (narrow == nullptr || widen == nullptr) return Box{};
  Box area{narrow->rect.right + 3, narrow->rect.top, widen->rect.left - 3, widen->rect.bottom};
  if (const TreeNode* v = shown(kVScroll)) area.right = v->rect.left;
  if (const TreeNode* h = shown(kHScroll)) area.bottom = h->rect.top;
  return area.Empty() ? Box{} : area;
}

// Cell k of a layout in the preview area, as the browser lays it out:
// the 5 x 5 (type 25) and 10 x 10 (100) grids' cells a fifth (tenth) of
// the area high and 10/11 of that wide from its top-left corner; the
// bands of the 2, 3 and 5 layouts the area's width, its height shared.
inline Box CellOf(const Box& area, int type, int k) {
  if (type == 25 || type == 100) {
    const int n = type == 25 ? 5 : 10, h = area.Height() / n, w = h * 10 / 11;
    const int left = area.left + (k % n) * w, top = area.top + (k / n) * h;
    return Box{left, top, left + w, top + h};
  }
  const int h = area.Height() / std::max(type, 1);
  return Box{area.left, area.top + k * h, area.right, area.top + (k + 1) * h};
}

// A suite of program tests shares one X server of its size and one
// connection to it; X errors about windows that have gone are ignored.
class ServerSuite : public ::testing::Test {
protected:
  static int IgnoreXError(Display*, XErrorEvent*) { return 0; }
  static void StartServer(int width, int height) {
    server_ = new plat_test::XvfbServer(width, height);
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
  // One server at a time, of the size the current case wants.
  static void UseServer(int width, int height) {
    if (server_ != nullptr && serverSize_ == std::make_pair(width, height)) return;
    TearDownTestSuite();
    StartServer(width, height);
    serverSize_ = {width, height};
  }
  static inline plat_test::XvfbServer* server_ = nullptr;
  static inline Display* display_ = nullptr;
  static inline std::pair<int, int> serverSize_;
};

}  // namespace progtest

namespace progtest {

// The environment of a program started in a throwaway home (its run and
// temporary folders made there), messages on standard error.
inline std::vector<std::string> ProgramEnvironment(const std::string& display, const std::string& home) {
  for (const char* sub : {"/run", "/tmp"}) ::mkdir((home + sub).c_str(), 0700);
  return {"DISPLAY=" + display, "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
          "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + home + "/run", "TMPDIR=" + home + "/tmp",
          "BRELMONTE_MESSAGES=stderr", "PATH=/usr/bin:/bin"};
}


}  // namespace progtest

namespace progtest {

// The screens the desktop program is tried on: 1600 x 1000 without a
// window manager, the main window set to 1500 x 950; 800 x 600 without
// one, the window as it opens (the screen's size); 1600 x 1000 under
// openbox, the window asked for 1500 x 950 through the manager, which
// frames it. The browser's idle checks (10 s each) run where they show
// something new: in the grid and the preview on the first, in the grid
// under the manager (its events).
struct ScreenSetup {
  const char* name;
  int width, height;
  bool windowManager, resize, idleGrid, idlePreview;
};
inline constexpr ScreenSetup kWide{"Wide", 1600, 1000, false, true, true, true};
inline constexpr ScreenSetup kSmall{"Small", 800, 600, false, false, false, false};
inline constexpr ScreenSetup kManaged{"Openbox", 1600, 1000, true, true, true, false};
inline constexpr ScreenSetup kScreens[] = {kWide, kSmall, kManaged};
inline void PrintTo(const ScreenSetup& s, std::ostream* os) { *os << s.name; }
inline std::string ScreenName(const ::testing::TestParamInfo<ScreenSetup>& info) { return info.param.name; }

// A suite of program tests on the screen its case names (one server at
// a time, a window manager started for the case where the screen has
// one), each case in a throwaway home. A suite tried on every screen
// derives with ::testing::WithParamInterface<ScreenSetup> and returns
// GetParam() from On().
class ScreenSuite : public ServerSuite {
protected:
  virtual ScreenSetup On() const { return kWide; }
  void SetUp() override {
    UseServer(On().width, On().height);
    if (server_ == nullptr || server_->Display().empty() || display_ == nullptr)
      QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
    if (plat_test::FindOnPath("xdotool").empty()) QON_SKIP_WITHOUT_TOOL("xdotool", "xdotool");
    ASSERT_FALSE(home.Path().empty());
    env = ProgramEnvironment(server_->Display(), home.Path());
    errPath = home.Path() + "/stderr.txt";
    x = "DISPLAY='" + server_->Display() + "' xdotool ";
    if (On().windowManager) {
      const std::string openbox = plat_test::FindOnPath("openbox");
      if (openbox.empty()) QON_SKIP_WITHOUT_TOOL("openbox", "openbox");
      wm_ = StartWindowManager(openbox, server_->Display(), env, home.Path() + "/openbox.txt");
      ASSERT_TRUE(wm_) << apptest::ReadFile(home.Path() + "/openbox.txt");
    }
  }
  // The size the screen gives the main window: 1500 x 950 where it asks
  // for it (false when that did not come within 10 s; under a window
  // manager the size comes when the manager grants it), else the window's
  // size as it opened.
  bool FitWindow(Window w) {
    if (!On().resize) return true;
    XMoveResizeWindow(display_, w, 0, 0, 1500, 950);
    XSync(display_, False);
    return WaitFor([&] {
      XWindowAttributes a;
      return XGetWindowAttributes(display_, w, &a) && a.width == 1500 && a.height == 950;
    }, std::chrono::seconds(10));
  }
  std::string Stderr() const { return apptest::ReadFile(errPath); }

  apptest::Scratch home;
  std::vector<std::string> env;
  std::string errPath, x;  // x: the xdotool command on the server
  std::unique_ptr<Started> wm_;
};

// A click of button 1 in the middle of a box of a window (xdotool: the
// command on the server).
inline bool ClickIn(const std::string& xdotool, Window w, const Box& b) {
  return std::system((xdotool + "mousemove --window " + std::to_string(w) + " " + std::to_string((b.left + b.right) / 2) +
                      " " + std::to_string((b.top + b.bottom) / 2) + " click 1").c_str()) == 0;
}

// The program's open menu levels (mapped override-redirect windows on the
// root), first opened first.
inline std::vector<Window> MenuWindows(Display* d) {
  std::vector<Window> out;
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return out;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.override_redirect && a.width > 20 &&
        a.height > 10)
      out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

// The menu level just opened: a menu window not among those before whose
// tree shows menu items (0 when none within 5 s).
inline Window AwaitMenuLevel(Display* d, const std::vector<Window>& before, std::vector<TreeNode>* items) {
  Window found = 0;
  WaitFor([&] {
    for (Window w : MenuWindows(d)) {
      if (std::find(before.begin(), before.end(), w) != before.end()) continue;
      *items = WindowTree(d, w, std::chrono::milliseconds(1500));
      if (FindNode(*items, [](const TreeNode& n) { return n.type.rfind("Menu", 0) == 0; })) {
        found = w;
        return true;
      }
    }
    return false;
  }, std::chrono::seconds(5));
  return found;
}

inline void CloseMenus(Display* d, const std::string& xdotool) {
  if (!MenuWindows(d).empty()) std::system((xdotool + "key Escape Escape Escape").c_str());
  WaitFor([&] { return MenuWindows(d).empty(); }, std::chrono::seconds(3));
}

// Where a command sits in a menu bar: the bar item's text and the texts
// of the submenu items down to its level.
inline bool FindMenuPlace(const plat::Menu& m, uint32_t command, std::vector<std::string>* path) {
  for (const plat::MenuItem& it : m.Items()) {
    if (it.IsPopup()) {
      path->push_back(it.text);
      if (FindMenuPlace(*it.submenu, command, path)) return true;
      path->pop_back();
    } else if (!it.IsSeparator() && it.id == command) {
      return true;
    }
  }
  return false;
}

// Scrolls a menu level by the wheel (over its middle, up when up) until the
// item which picks is in view; *items the level's items then. False when
// it did not come into view within 10 s.
inline bool ScrollMenuTo(Display* d, const std::string& xdotool, Window level, std::vector<TreeNode>* items,
                         const std::function<bool(const TreeNode&)>& which, bool up) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, level, &a)) return false;
  return WaitFor([&] {
    const TreeNode* n = FindNode(*items, which);
    if (n && n->visible) return true;
    std::system((xdotool + "mousemove --window " + std::to_string(level) + " 20 " + std::to_string(a.height / 2) +
                 " click " + (up ? "4" : "5")).c_str());
    *items = WindowTree(d, level);
    return false;
  }, std::chrono::seconds(10));
}

// Opens the main window's menus by clicks, down to the level of bar that
// holds command; that level's window and the command's item there (a
// level cut to the screen scrolled by the wheel to show it).
inline bool OpenMenuDownTo(Display* d, const std::string& xdotool, Window main, const plat::Menu& bar,
                           uint32_t command, Window* level, TreeNode* item) {
  std::vector<std::string> path;
  if (!FindMenuPlace(bar, command, &path)) return false;
  CloseMenus(d, xdotool);
  const std::vector<TreeNode> tree = WindowTree(d, main);
  const TreeNode* top = FindNode(tree, [&](const TreeNode& n) { return n.type == "MenuBarItem" && n.text == path[0]; });
  if (top == nullptr) return false;
  std::vector<Window> before = MenuWindows(d);
  ClickIn(xdotool, main, top->rect);
  std::vector<TreeNode> items;
  Window w = AwaitMenuLevel(d, before, &items);
  for (size_t i = 1; w != 0 && i < path.size(); ++i) {
    const auto isSub = [&](const TreeNode& n) { return n.type == "MenuPopup" && n.text == path[i]; };
    const TreeNode* sub = FindNode(items, isSub);
    if (sub == nullptr) return false;
    if (!sub->visible && (!ScrollMenuTo(d, xdotool, w, &items, isSub, false) || !(sub = FindNode(items, isSub))))
      return false;
    before = MenuWindows(d);
    ClickIn(xdotool, w, sub->rect);
    w = AwaitMenuLevel(d, before, &items);
  }
  if (w == 0) return false;
  const auto isCommand = [&](const TreeNode& t) { return t.type.rfind("MenuItem", 0) == 0 && t.id == int(command); };
  const TreeNode* n = FindNode(items, isCommand);
  if (n == nullptr) return false;
  if (!n->visible && (!ScrollMenuTo(d, xdotool, w, &items, isCommand, false) || !(n = FindNode(items, isCommand))))
    return false;
  *level = w;
  *item = *n;
  return true;
}

// Clicks the command's menu item (the menus opened by clicks); false when
// it is not found or greyed.
inline bool ClickMenuItem(Display* d, const std::string& xdotool, Window main, const plat::Menu& bar,
                          uint32_t command) {
  Window level = 0;
  TreeNode item;
  if (!OpenMenuDownTo(d, xdotool, main, bar, command, &level, &item) || !item.enabled) {
    CloseMenus(d, xdotool);
    return false;
  }
  return ClickIn(xdotool, level, item.rect);
}

}  // namespace progtest
