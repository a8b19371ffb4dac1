// Drops on a file list and drags out of it, on a private Xvfb with the
// pointer moved by XTest: a GTK 3 program (python3-gi) drags a file's URI
// onto the list, and after the drag the copy lands whole (sha256sum) in
// the listed folder, or in the folder item it was dropped on; two files
// dragged from the list reach the GTK program as their paths; a
// right-button drag inside the program onto a folder item opens the drop
// menu, whose screenshot (import -window) equals the layer's picture, and
// its move item moves the file; another program's "QON Drag Image" shows
// at the cursor while it drags over the list. Skipped, saying so, when
// Xvfb, XTest or python3 with GTK 3 is missing.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <algorithm>
#include <vector>

#include "browser/QonNDropData.h"
#include "browser/QonNFileList3.h"
#include "ui/Bitmap.h"
#include "ui/ImageList.h"
#include "browser/tests/FileListTestScene.h"
#include "ui/PopupMenu.h"
#include "ui/SelectionData.h"
#include "platform/tests/TempFolder.h"
#include "ui/tests/WindowTestUtil.h"
#include "ui/x11/tests/PeerProcess.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using plat_test::PeerProcess;
namespace fs = std::filesystem;

// The GTK 3 program: "source" drags the URI given; "target" takes drops
// and prints the URIs it received.
const char kPeer[] = R"(import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk
mode, uri = sys.argv[1], sys.argv[2]
w = Gtk.Window(type=Gtk.WindowType.POPUP)
w.move(400, 40)
w.set_default_size(200, 160)
box = Gtk.EventBox()
w.add(box)
targets = [Gtk.TargetEntry.new('text/uri-list', 0, 0)]
if mode == 'target':
    box.drag_dest_set(Gtk.DestDefaults.ALL, targets, Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
    box.connect('drag-data-received', lambda wd, ctx, x, y, data, info, time: print('URIS ' + ' '.join(data.get_uris()), flush=True))
else:
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)
    box.connect('drag-data-get', lambda wd, ctx, data, info, time: data.set_uris([uri]))
w.show_all()
print('READY', flush=True)
Gtk.main()
)";

// XTest from another connection on a thread of its own, so the UI thread
// may sit in a drag loop meanwhile: the button pressed at from, the
// pointer moved in steps to to, rested there, the button released.
void XTestDrag(Display* dpy, int button, plat::Point from, plat::Point to, int steps = 20) {
  // Thirty milliseconds between the steps let the program under the pointer see them one by one.
  // The requests are flushed because Xlib would otherwise keep them in its buffer.
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  XTestFakeMotionEvent(dpy, -1, from.x, from.y, 0);
  XFlush(dpy);
  pause();
  XTestFakeButtonEvent(dpy, unsigned(button), True, 0);
  XFlush(dpy);
  pause();
  for (int i = 1; i <= steps; ++i) {
    // Multiplies before dividing, so that the remainders are not lost: from x 480 to 172 in 20
    // steps the first step is 480 + (-310 * 1 / 20) = 465 and the last is 170. The path ends 2
    // left of and 1 above the goal, so that the motion after the loop is a real one at the goal
    // itself.
    XTestFakeMotionEvent(dpy, -1, from.x + (to.x - 2 - from.x) * i / steps, from.y + (to.y - 1 - from.y) * i / steps, 0);
    XFlush(dpy);
    pause();
  }
  XTestFakeMotionEvent(dpy, -1, to.x, to.y, 0);
  XFlush(dpy);
  // Five pauses, 150 ms, leave the program under the pointer time to answer the last motion before
  // the release makes it a drop.
  for (int i = 0; i < 5; ++i) pause();
  XTestFakeButtonEvent(dpy, unsigned(button), False, 0);
  XFlush(dpy);
}

std::string PeerPython() { return std::string(QON_TEST_PYTHON); }

// The list's popup, as ShowList places it, covers x 20 to 320 and the GTK window 400 to 600, so
// they do not overlap: (480, 100) lies in the GTK program and (172, 151) in the list.
class QonNDropFilenameX11 : public plat_test::XvfbFixture<800, 400> {
protected:
  void SetUp() override {
    XvfbFixture::SetUp();
    // A skip or failure inside the base's SetUp returns from that function alone, so this one has
    // to check before it uses server_.
    if (IsSkipped() || HasFatalFailure()) return;
    ::setenv("DISPLAY", server_->Display().c_str(), 1);
  }
  // The waits run this between their checks, so the list goes on answering X events while the test
  // waits; without it, a drag over the list would get no answer.
  std::function<void()> PumpFn() {
    return [this] { Pump(); };
  }
  // The GTK program in its mode, up and its window shown; false when it
  // cannot run.
  bool StartPeer(PeerProcess* peer, const std::string& mode, const std::string& uri) {
    const std::string python = PeerPython();
    const fs::path script = fs::temp_directory_path() / ("qon-drop-peer-" + std::to_string(::getpid()) + ".py");
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // on disk before python opens it.
    std::ofstream(script) << kPeer;
    const bool started = !python.empty() && peer->Start({python, script.string(), mode, uri});
    if (started)
      plat_test::PumpUntil(PumpFn(), [&] { return peer->Poll() || peer->Output().find("READY") != std::string::npos; },
                           20000);
    fs::remove(script);
    // A started process is not enough: python without GTK 3 starts too and then stops at its
    // imports. READY is printed after the window is shown, so it is what decides.
    return started && peer->Output().find("READY") != std::string::npos;
  }
  // A file list of the folder in a popup at (20, 40), names only (no
  // probes of the files).
  void ShowList(qon_test::ListParent* parent, QonNFileList3* list, const std::string& folder, int32_t width = 300) {
    list->desktopFolder = "/nonexistent-desktop";
    list->SetViewMode(4);
    // These assertions leave ShowList alone and not the calling test, which goes on; a later check
    // there has to catch the missing list.
    ASSERT_TRUE(parent->Create(0, "files", plat::kWsPopup | plat::kWsVisible, plat::Rect{20, 40, 20 + width, 240}, {}));
    ASSERT_TRUE(list->Create(plat::Rect{0, 0, width, 200}, parent->Handle()));
    QonNMFolderUpdate d;
    ASSERT_TRUE(d.SetFromPath(folder));
    list->ChangeFolder(d);
    Pump();
  }
  // The screen point at the middle of the label of the item of the path.
  static plat::Point Centre(QonNFileList3& list, const std::string& path) {
    const int32_t item = list.FindItemByPath(path);
    plat::Rect r;
    // An item that is not found is reported as a failure, but a point is still returned, since an
    // ASSERT cannot leave a function that returns a value.
    EXPECT_TRUE(item >= 0 && list.List().GetItemRect(item, &r, plat::kLvirLabel)) << path;
    return list.List().ClientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
};

TEST_F(QonNDropFilenameX11, AFileDroppedByAGtkProgramArrivesWhole) {
  qon_test::TempFolder from, to;
  // The space and the non-ASCII letters have to survive encoding as a URI, the trip through GTK
  // and decoding.
  const std::string source = from.File("写真 1.jpg");
  {
    std::ofstream f(source, std::ios::binary);
    // Writes 43890 bytes in 5000 lines that all differ, so a copy cut short or out of order
    // changes the checksum. The block closes the file before sha256sum reads it.
    for (int i = 0; i < 5000; ++i) f << "row " << i << "\n";
  }
  const std::string sha = qon_test::RunRead("sha256sum " + qon_test::Quote(source) + " | cut -d' ' -f1");
  qon_test::ListParent parent;
  QonNFileList3 list;
  ShowList(&parent, &list, to.Path());
  std::string uri = plat::EncodeUriList({source});
  // Cuts off the line end, CR LF, after the URI: the program passes its argument to set_uris as
  // one bare URI.
  uri.resize(uri.size() - 2);
  PeerProcess peer;
  if (!StartPeer(&peer, "source", uri)) QON_SKIP_WITHOUT_TOOL("python3 with GTK 3", "python3-gi gir1.2-gtk-3.0");

  Display* dpy = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(dpy, nullptr);
  // A second drag is made only when the first brought no file; repeating a successful one would
  // drop the same name again.
  for (int attempt = 0; attempt < 2 && !fs::exists(to.File("写真 1.jpg")); ++attempt) {
    std::atomic<bool> done{false};
    // The thread uses done and dpy by reference, so it has to be joined before the loop body ends
    // and before the display is closed.
    std::thread hand([&] {
      XTestDrag(dpy, 1, {480, 100}, {172, 151});
      done = true;
    });
    // The drag takes 27 pauses of 30 ms, about 0.8 s; the 20 s are a limit for a slow machine. The
    // copy is made after the drag, so it gets a wait of its own below.
    plat_test::PumpUntil(PumpFn(), [&] { return done.load(); }, 20000);
    hand.join();
    plat_test::PumpUntil(PumpFn(), [&] { return fs::exists(to.File("写真 1.jpg")); }, 3000);
  }
  XCloseDisplay(dpy);
  peer.Stop();
  ASSERT_TRUE(fs::exists(to.File("写真 1.jpg")));
  EXPECT_EQ(qon_test::RunRead("sha256sum " + qon_test::Quote(to.File("写真 1.jpg")) + " | cut -d' ' -f1"), sha);
  // Another program's copy: the source stays; the list shows the new file.
  EXPECT_TRUE(fs::exists(source));
  // The file can be on disk before the list knows of it, so the list gets up to 20 rounds of 10 ms
  // to take it in.
  for (int i = 0; i < 20 && list.FindItemByPath(to.File("写真 1.jpg")) < 0; ++i) {
    Pump();
    usleep(10000);
  }
  EXPECT_GE(list.FindItemByPath(to.File("写真 1.jpg")), 0);
  list.DestroyWindow();
  parent.DestroyWindow();
}

TEST_F(QonNDropFilenameX11, AFileDroppedByAGtkProgramOnAFolderItemIsCopiedIntoIt) {
  qon_test::TempFolder from, to;
  const std::string source = from.File("frame.jpg");
  ASSERT_TRUE(qon_test::WriteBytes(source, 4321, 'f'));
  fs::create_directories(to.File("sub"));
  ASSERT_TRUE(qon_test::WriteBytes(to.File("other.jpg"), 10));
  qon_test::ListParent parent;
  QonNFileList3 list;
  ShowList(&parent, &list, to.Path());
  // The goal is the middle of the folder item's label; a drop beside the item would go to the
  // listed folder, which a check at the end rules out.
  const plat::Point folderItem = Centre(list, to.File("sub"));
  std::string uri = plat::EncodeUriList({source});
  uri.resize(uri.size() - 2);
  PeerProcess peer;
  if (!StartPeer(&peer, "source", uri)) QON_SKIP_WITHOUT_TOOL("python3 with GTK 3", "python3-gi gir1.2-gtk-3.0");
  Display* dpy = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(dpy, nullptr);
  const std::string copy = to.File("sub/frame.jpg");
  for (int attempt = 0; attempt < 2 && !fs::exists(copy); ++attempt) {
    std::atomic<bool> done{false};
    std::thread hand([&] {
      XTestDrag(dpy, 1, {480, 100}, folderItem);
      done = true;
    });
    plat_test::PumpUntil(PumpFn(), [&] { return done.load(); }, 20000);
    hand.join();
    plat_test::PumpUntil(PumpFn(), [&] { return fs::exists(copy); }, 3000);
  }
  XCloseDisplay(dpy);
  peer.Stop();
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(qon_test::RunRead("sha256sum " + qon_test::Quote(copy) + " | cut -d' ' -f1"),
            qon_test::RunRead("sha256sum " + qon_test::Quote(source) + " | cut -d' ' -f1"));
  EXPECT_TRUE(fs::exists(source));
  EXPECT_FALSE(fs::exists(to.File("frame.jpg")));  // into the folder item, not the listed folder
  list.DestroyWindow();
  parent.DestroyWindow();
}

TEST_F(QonNDropFilenameX11, TwoFilesDraggedFromTheListReachAGtkProgramAsTheirPaths) {
  qon_test::TempFolder dir;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 100));
  qon_test::ListParent parent;
  QonNFileList3 list;
  ShowList(&parent, &list, dir.Path());
  for (const char* n : {"a.jpg", "b.jpg"})
    list.List().SetItemState(list.FindItemByPath(dir.File(n)), plat::kLvisSelected, plat::kLvisSelected);
  // The drag starts on one of the two selected items, and both files have to travel with it; c.jpg
  // is not selected and must stay out.
  const plat::Point start = Centre(list, dir.File("a.jpg"));
  PeerProcess peer;
  if (!StartPeer(&peer, "target", "")) QON_SKIP_WITHOUT_TOOL("python3 with GTK 3", "python3-gi gir1.2-gtk-3.0");
  Display* dpy = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(dpy, nullptr);
  auto received = [&] {
    peer.Poll();
    return peer.Output().find("URIS ") != std::string::npos;
  };
  for (int attempt = 0; attempt < 2 && !received(); ++attempt) {
    std::atomic<bool> done{false};
    std::thread hand([&] {
      XTestDrag(dpy, 1, start, {480, 100});
      done = true;
    });
    plat_test::PumpUntil(PumpFn(), [&] { return done.load(); }, 20000);
    hand.join();
    plat_test::PumpUntil(PumpFn(), received, 3000);
  }
  XCloseDisplay(dpy);
  peer.Stop();
  const std::string out = peer.Output();
  const size_t at = out.find("URIS ");
  ASSERT_NE(at, std::string::npos) << "the GTK program got no drop: " << out;
  std::string line = out.substr(at + 5);
  line = line.substr(0, line.find('\n'));
  // GTK's own reading of the URIs, decoded by our reader: the two paths.
  std::string asList;
  // Splits the line at spaces, which an encoded URI does not contain, and gives each part the CR
  // LF of a URI list. For "u1 u2" the parts are [0, 2) and [3, 5); then p is 6, past the end, and
  // the loop stops.
  for (size_t p = 0, q; p < line.size(); p = q + 1) {
    q = line.find(' ', p);
    if (q == std::string::npos) q = line.size();
    asList += line.substr(p, q - p) + "\r\n";
  }
  std::vector<std::string> paths;
  ASSERT_EQ(plat::DecodeUriList(asList, &paths), plat::UriListStatus::Ok) << line;
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{dir.File("a.jpg"), dir.File("b.jpg")})) << line;
  // A copy by the other program: nothing left the folder.
  EXPECT_TRUE(fs::exists(dir.File("a.jpg")) && fs::exists(dir.File("b.jpg")));
  list.DestroyWindow();
  parent.DestroyWindow();
}

TEST_F(QonNDropFilenameX11, ARightButtonDragOntoAFolderOpensTheDropMenu) {
  qon_test::TempFolder dir;
  fs::create_directories(dir.File("sub"));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 321));
  qon_test::ListParent parent;
  QonNFileList3 list;
  list.desktopFolder = "/nonexistent-desktop";
  list.SetViewMode(4);  // names only
  ASSERT_TRUE(parent.Create(0, "files", plat::kWsPopup | plat::kWsVisible, plat::Rect{20, 40, 420, 240}, {}));
  ASSERT_TRUE(list.Create(plat::Rect{0, 0, 400, 200}, parent.Handle()));
  QonNMFolderUpdate d;
  ASSERT_TRUE(d.SetFromPath(dir.Path()));
  list.ChangeFolder(d);
  Pump();
  auto centre = [&](const std::string& path) {
    const int32_t item = list.FindItemByPath(path);
    plat::Rect r;
    EXPECT_TRUE(item >= 0 && list.List().GetItemRect(item, &r, plat::kLvirLabel)) << path;
    return list.List().ClientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  };
  const plat::Point from = centre(dir.File("a.jpg")), to = centre(dir.File("sub"));
  // While the drop menu is up (timers go on in its loop) its screenshot is
  // compared with the layer's own picture of it.
  const bool canImport = !plat_test::FindOnPath("import").empty();
  // No comparison has been made yet; -2 keeps the check for 0 from passing if no menu shows.
  long menuDifference = -2;
  int ticksWithMenu = 0;
  std::atomic<bool> captured{false};
  plat_test::Probe clock;
  // Runs from a timer because the drop menu holds the UI thread in its own loop, so the test's
  // next statements are not reached while it is up. Returning nullopt leaves other messages and
  // timers to the window.
  clock.handler = [&](plat_test::Probe& p, uint32_t m, plat::WParam w, plat::LParam) -> std::optional<plat::LResult> {
    if (m != plat::kWmTimer || w != 77) return std::nullopt;
    const std::vector<plat::WindowHandle> menus = plat::OpenMenuWindows();
    // Waits for the third tick with a menu open, some 80 ms after the first at 40 ms a tick, so
    // that the menu has had time to be drawn.
    if (!menus.empty() && ++ticksWithMenu >= 3) {
      if (plat::Window* mw = plat::Window::FromHandle(menus.back())) {
        mw->RecomposeAll();
        if (canImport) menuDifference = ScreenshotDifference(*mw);
      }
      // Set after the screenshot, because the other thread presses M once it sees this, and the
      // menu would close during the comparison.
      captured = true;
      p.KillTimer(77);
    }
    return 0;
  };
  ASSERT_TRUE(clock.Create(0, "clock", plat::kWsPopup, plat::Rect{0, 0, 1, 1}, {}));
  clock.SetTimer(77, 40);
  Display* dpy = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(dpy, nullptr);
  std::atomic<bool> done{false};
  std::thread hand([&] {
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
    XTestFakeMotionEvent(dpy, -1, from.x, from.y, 0);
    XFlush(dpy);
    pause();
    XTestFakeButtonEvent(dpy, 3, True, 0);
    XFlush(dpy);
    pause();
    for (int i = 1; i <= 15; ++i) {
      XTestFakeMotionEvent(dpy, -1, from.x + (to.x - from.x) * i / 15, from.y + (to.y - from.y) * i / 15, 0);
      XFlush(dpy);
      pause();
    }
    XTestFakeButtonEvent(dpy, 3, False, 0);
    XFlush(dpy);
    // Waits up to 100 * 30 ms, 3 s, for the screenshot. After that M is sent all the same, so a
    // menu that was not captured can still close and the test can end; the check of captured then
    // fails.
    for (int i = 0; i < 100 && !captured; ++i) pause();
    // The drop menu is up: its move item.
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_m), True, 0);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_m), False, 0);
    XFlush(dpy);
    done = true;
  });
  plat_test::PumpUntil(PumpFn(), [&] { return done.load(); }, 20000);
  hand.join();
  plat_test::PumpUntil(PumpFn(), [&] { return fs::exists(dir.File("sub/a.jpg")); }, 3000);
  XCloseDisplay(dpy);
  EXPECT_TRUE(captured) << "no drop menu showed";
  if (canImport) {
    EXPECT_EQ(menuDifference, 0) << "import -window of the drop menu against the layer's picture";
  }
  EXPECT_TRUE(fs::exists(dir.File("sub/a.jpg")));
  EXPECT_FALSE(fs::exists(dir.File("a.jpg")));
  clock.DestroyWindow();
  list.DestroyWindow();
  parent.DestroyWindow();
}

// This GTK program offers two types in one drag. A request for the type with id 1 is answered with
// the bytes of the block file, unchanged and in units of 8 bits, and one for the other type with
// the URI.
const char kImagePeer[] = R"(import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk
uri, blockFile, mime = sys.argv[1], sys.argv[2], sys.argv[3]
block = open(blockFile, 'rb').read()
w = Gtk.Window(type=Gtk.WindowType.POPUP)
w.move(400, 40)
w.set_default_size(200, 160)
box = Gtk.EventBox()
w.add(box)
targets = [Gtk.TargetEntry.new('text/uri-list', 0, 0), Gtk.TargetEntry.new(mime, 0, 1)]
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)
def get(wd, ctx, data, info, time):
    if info == 1:
        data.set(data.get_target(), 8, block)
    else:
        data.set_uris([uri])
box.connect('drag-data-get', get)
w.show_all()
print('READY', flush=True)
Gtk.main()
)";

TEST_F(QonNDropFilenameX11, AnotherProgramsDragImageShowsAtTheCursor) {
  const std::string python = std::string(QON_TEST_PYTHON);
  qon_test::TempFolder from, to;
  const std::string source = from.File("img.jpg");
  std::ofstream(source) << "image";
  // The image block: one 24 x 16 image, hot spot (5, 6).
  auto images = plat::ImageList::Create(24, 16, 0, 1, 1);
  ASSERT_TRUE(images);
  auto bitmap = plat::Bitmap::CreateSection(24, 16, 32);
  ASSERT_EQ(images->Add(*bitmap, nullptr), 0);
  std::vector<uint8_t> stream;
  images->Write(&stream);
  std::unique_ptr<plat::DataObject> data(CreateDragImageSource(stream, 5, 6, nullptr));
  ASSERT_TRUE(data);
  const auto block = data->GetData(plat::RegisterClipboardFormat(kQonNFormatDragImage));
  ASSERT_TRUE(block);
  const std::string blockFile = from.File("block.bin");
  // A file carries the bytes because a command-line argument ends at the first zero byte. The
  // temporary stream closes here, before the program reads the file.
  std::ofstream(blockFile, std::ios::binary).write(reinterpret_cast<const char*>(block->data()),
                                                   std::streamsize(block->size()));

  qon_test::ListParent parent;
  QonNFileList3 list;
  list.desktopFolder = "/nonexistent-desktop";
  list.SetViewMode(4);
  ASSERT_TRUE(parent.Create(0, "files", plat::kWsPopup | plat::kWsVisible, plat::Rect{20, 40, 320, 240}, {}));
  ASSERT_TRUE(list.Create(plat::Rect{0, 0, 300, 200}, parent.Handle()));
  QonNMFolderUpdate d;
  ASSERT_TRUE(d.SetFromPath(to.Path()));
  list.ChangeFolder(d);
  Pump();

  const fs::path script = fs::temp_directory_path() / ("qon-image-peer-" + std::to_string(::getpid()) + ".py");
  std::ofstream(script) << kImagePeer;
  std::string uri = plat::EncodeUriList({source});
  uri.resize(uri.size() - 2);
  PeerProcess peer;
  // The last argument is the MIME name under which the drag image is offered, with the spaces of
  // the format name written as %20.
  bool ready = !python.empty() &&
               peer.Start({python, script.string(), uri, blockFile, "application/x-brelmonte.QON%20Drag%20Image"});
  if (ready)
    plat_test::PumpUntil(PumpFn(), [&] { return peer.Poll() || peer.Output().find("READY") != std::string::npos; },
                         20000);
  fs::remove(script);
  if (!ready || peer.Output().find("READY") == std::string::npos)
    QON_SKIP_WITHOUT_TOOL("python3 with GTK 3", "python3-gi gir1.2-gtk-3.0");

  Display* dpy = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(dpy, nullptr);
  const plat::Point hover{172, 151};
  bool seen = false;
  plat::Point at;
  for (int attempt = 0; attempt < 2 && !seen; ++attempt) {
    std::atomic<bool> hovering{false}, done{false};
    std::thread hand([&] {
      auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
      XTestFakeMotionEvent(dpy, -1, 480, 100, 0);
      XFlush(dpy);
      pause();
      XTestFakeButtonEvent(dpy, 1, True, 0);
      XFlush(dpy);
      pause();
      for (int i = 1; i <= 20; ++i) {
        XTestFakeMotionEvent(dpy, -1, 480 + (hover.x - 2 - 480) * i / 20, 100 + (hover.y - 1 - 100) * i / 20, 0);
        XFlush(dpy);
        pause();
      }
      XTestFakeMotionEvent(dpy, -1, hover.x, hover.y, 0);
      XFlush(dpy);
      hovering = true;
      // Holds the button for 15 * 30 ms, 450 ms, at the goal. The image has to be seen in this
      // time, since the release ends it.
      for (int i = 0; i < 15; ++i) pause();
      XTestFakeButtonEvent(dpy, 1, False, 0);
      XFlush(dpy);
      done = true;
    });
    plat_test::PumpUntil(PumpFn(), [&] {
      // With the pointer at (172, 151) and the hot spot (5, 6) the image's corner belongs at (167,
      // 145). The image may lag behind the pointer for some polls, so one match is enough, and at
      // keeps the last place for the failure message.
      if (hovering && !done && plat::ImageList::DragImageShown()) {
        at = plat::ImageList::DragImageScreenPosition();
        seen = seen || at == plat::Point{hover.x - 5, hover.y - 6};
      }
      return done.load();
    }, 20000);
    hand.join();
    plat_test::PumpUntil(PumpFn(), [&] { return fs::exists(to.File("img.jpg")); }, 3000);
  }
  XCloseDisplay(dpy);
  peer.Stop();
  EXPECT_TRUE(seen) << "the image was last at " << at.x << ", " << at.y;
  // The drop ended the image and brought the file.
  EXPECT_FALSE(plat::ImageList::DragImageShown());
  EXPECT_TRUE(fs::exists(to.File("img.jpg")));
  list.DestroyWindow();
  parent.DestroyWindow();
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
