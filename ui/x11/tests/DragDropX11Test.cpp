// Drag and drop under a private Xvfb, the pointer driven by XTest from a
// thread of its own: a small GTK 3 program (python3-gi, written by the
// test) drops a text/uri-list on our target and takes our drag of a file
// list; drags between two of our windows, bare or inside another client's
// frame (as a reparenting window manager makes), give the headless table's
// effects and whole logs (Shift moves, Control copies, Escape and the right
// button cancel); a list item dragged onto a tree item drop-highlights the
// item under the pointer and drops the list item's data on it, its drag
// image following the pointer. The pointer visits the peer before a drag
// to it, and since the first XDND drag after a peer starts may be ignored,
// a drag with the peer is tried twice. Skipped when Xvfb, XTest, python3 or
// GTK 3 is absent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ui/DragDrop.h"
#include "ui/DragImage.h"
#include "ui/Font.h"
#include "ui/ImageList.h"
#include "ui/ListView.h"
#include "ui/TreeView.h"
#include "ui/tests/DropRecorder.h"
#include "ui/tests/WindowTestUtil.h"
#include "ui/x11/tests/PeerProcess.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"
// Xlib last.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif
#include <X11/extensions/shape.h>

namespace {

using namespace plat;
using plat_test::PeerProcess;
using plat_test::Probe;

#if QON_HAVE_XTEST
const char kPeer[] = R"(import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk
mode, path = sys.argv[1], sys.argv[2]
w = Gtk.Window(type=Gtk.WindowType.POPUP)
w.move(400, 40)
w.set_default_size(200, 160)
box = Gtk.EventBox()
w.add(box)
targets = [Gtk.TargetEntry.new('text/uri-list', 0, 0)]
if mode == 'target':
    box.drag_dest_set(Gtk.DestDefaults.ALL, targets, Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
    def got(widget, ctx, x, y, data, info, time):
        print('URIS ' + ' '.join(data.get_uris()), flush=True)
    box.connect('drag-data-received', got)
else:
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)
    box.connect('drag-data-get', lambda wd, ctx, data, info, time: data.set_uris([path]))
w.show_all()
print('READY', flush=True)
Gtk.main()
)";

using Recorder = plat_test::DropRecorder;

// XTest from another connection and thread, so the UI thread may sit in
// DoDragDrop meanwhile.
class Driver {
public:
  explicit Driver(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~Driver() {
    if (thread_.joinable()) thread_.join();
    if (dpy_) XCloseDisplay(dpy_);
  }
  // Moves the pointer to p now (from the caller's thread, before a drag).
  void Visit(Point p) {
    XTestFakeMotionEvent(dpy_, -1, p.x, p.y, 0);
    XFlush(dpy_);
  }
  // Press at from, move in steps to to, release; keys held throughout;
  // ending "escape" or "right": Escape or a right click before the release.
  void Drag(Point from, Point to, std::vector<KeySym> keys = {}, std::string ending = "up") {
    thread_ = std::thread([=, this] {
      auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
      XTestFakeMotionEvent(dpy_, -1, from.x, from.y, 0);
      XFlush(dpy_);
      pause();
      for (KeySym k : keys) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, k), True, 0);
      XTestFakeButtonEvent(dpy_, 1, True, 0);
      XFlush(dpy_);
      pause();
      for (int i = 1; i <= 20; ++i) {
        XTestFakeMotionEvent(dpy_, -1, from.x + (to.x - from.x) * i / 20, from.y + (to.y - from.y) * i / 20, 0);
        XFlush(dpy_);
        pause();
      }
      // A last small move over the target, as a hand does.
      XTestFakeMotionEvent(dpy_, -1, to.x + 2, to.y + 1, 0);
      XFlush(dpy_);
      for (int i = 0; i < 5; ++i) pause();
      if (ending == "escape") {
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, XK_Escape), True, 0);
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, XK_Escape), False, 0);
        XFlush(dpy_);
        pause();
      } else if (ending == "right") {
        XTestFakeButtonEvent(dpy_, 3, True, 0);
        XTestFakeButtonEvent(dpy_, 3, False, 0);
        XFlush(dpy_);
        pause();
      }
      XTestFakeButtonEvent(dpy_, 1, False, 0);
      for (KeySym k : keys) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, k), False, 0);
      XFlush(dpy_);
      done_ = true;
    });
  }
  bool Done() const { return done_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

private:
  Display* dpy_;
  std::thread thread_;
  std::atomic<bool> done_{false};
};

class DragDropX11 : public plat_test::XvfbFixture<800, 400> {
protected:
  void SetUp() override {
    XvfbFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ::setenv("DISPLAY", server_->Display().c_str(), 1);
    source.handler = [this](Probe&, uint32_t m, WParam, LParam) -> std::optional<LResult> {
      if (m == kWmLButtonDown && dragData) {
        result = DoDragDrop(*dragData, kDropEffectCopy | kDropEffectMove | kDropEffectLink);
        return 0;
      }
      return std::nullopt;
    };
    ASSERT_TRUE(source.Create(0, "source", kWsPopup | kWsVisible, Rect{20, 40, 170, 200}, {}));
    ASSERT_TRUE(target.Create(0, "target", kWsPopup | kWsVisible, Rect{200, 40, 350, 200}, {}));
    ASSERT_TRUE(RegisterDragDrop(target.Handle(), &recorder));
    Pump();
  }
  void TearDown() override {
    RevokeDragDrop(target.Handle());
    source.DestroyWindow();
    target.DestroyWindow();
    XvfbFixture::TearDown();
  }
  std::function<void()> PumpFn() {
    return [this] { Pump(); };
  }
  // The GTK peer in mode, ready; false (skip) when it cannot run here.
  bool StartPeer(PeerProcess& peer, const char* mode, const std::string& path) {
    // Debian's python3, where python3-gi lives (another one may come first
    // on PATH).
    std::string python = std::string(QON_TEST_PYTHON);
    if (python.empty()) return false;
    script = std::filesystem::temp_directory_path() / ("qon-dnd-peer-" + std::to_string(::getpid()) + ".py");
    if (FILE* f = std::fopen(script.c_str(), "w")) {
      std::fputs(kPeer, f);
      std::fclose(f);
    }
    if (!peer.Start({python, script.string(), mode, path})) return false;
    plat_test::PumpUntil(PumpFn(), [&] { return peer.Poll() || peer.Output().find("READY") != std::string::npos; },
                         20000);
    std::filesystem::remove(script);
    return peer.Output().find("READY") != std::string::npos;
  }
  // Runs a drag to its end while the UI thread pumps.
  void RunDrag(Driver& d) {
    plat_test::PumpUntil(PumpFn(), [&] { return d.Done(); }, 20000);
    d.Join();
    for (int i = 0; i < 20; ++i) {
      Pump();
      usleep(10000);
    }
  }

  // Runs every drag of the headless table from source onto target; each
  // gives the same effect and the same whole log as the direct path there,
  // and none waits for an XDND answer.
  void RunTheHeadlessDragTable() {
    dragData = std::make_unique<DataObject>();
    dragData->SetFileList({"/photos/一枚.jpg"});
    for (const plat_test::DragCase& c : plat_test::kDragCases) {
      std::vector<KeySym> keys;
      if (c.shift) keys.push_back(XK_Shift_L);
      if (c.control) keys.push_back(XK_Control_L);
      recorder.log.clear();
      recorder.dropped.reset();
      result = 0xDEAD;
      Driver d(server_->Display());
      auto start = std::chrono::steady_clock::now();
      d.Drag({60, 100}, {280, 120}, keys, c.ending);
      RunDrag(d);
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      EXPECT_EQ(result, c.effect) << c.what;
      EXPECT_EQ(recorder.log, c.log) << c.what;
      EXPECT_EQ(bool(recorder.dropped), c.effect != kDropEffectNone) << c.what;
      if (recorder.dropped) {
        EXPECT_EQ(*recorder.dropped, std::vector<std::string>{"/photos/一枚.jpg"}) << c.what;
      }
      EXPECT_LT(ms, 4000) << c.what;  // an XDND drop to ourselves would wait 5 s for its answer
    }
  }

  Probe source, target;
  Recorder recorder;
  std::unique_ptr<DataObject> dragData;
  uint32_t result = 0xDEAD;
  std::filesystem::path script;
};

TEST_F(DragDropX11, DragsBetweenOurWindowsMoveOrCopyByTheKeysAndEscapeCancels) { RunTheHeadlessDragTable(); }

// A reparenting window manager puts each top-level into a frame of its own:
// here the target goes into a plain window of another connection. The
// window under the pointer is then that frame, and the drag still takes the
// direct path to our target.
TEST_F(DragDropX11, DragsBetweenOurWindowsInsideAnotherClientsFrameTakeTheDirectPath) {
  Display* wm = XOpenDisplay(server_->Display().c_str());
  ASSERT_TRUE(wm);
  ::Window root = DefaultRootWindow(wm);
  ::Window frame = XCreateSimpleWindow(wm, root, 190, 20, 180, 200, 0, 0, 0x808080);
  XMapRaised(wm, frame);
  ::Window ours = backend_->XWindowOf(target.Handle());
  ASSERT_NE(ours, 0u);
  XReparentWindow(wm, ours, frame, 10, 20);  // the same place on the screen
  XMapWindow(wm, ours);
  XSync(wm, False);
  Pump();
  ::Window rootRet, parent, *children = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(wm, ours, &rootRet, &parent, &children, &n));
  if (children) XFree(children);
  ASSERT_EQ(parent, frame);
  ::Window child = 0;
  int x, y;
  XTranslateCoordinates(wm, root, root, 280, 120, &x, &y, &child);
  ASSERT_EQ(child, frame);  // the root's child under the drop point

  RunTheHeadlessDragTable();

  XReparentWindow(wm, ours, root, 200, 40);
  XDestroyWindow(wm, frame);
  XSync(wm, False);
  XCloseDisplay(wm);
  Pump();
}

TEST_F(DragDropX11, AGtkProgramDropsAUriListOnOurTarget) {
  PeerProcess peer;
  if (!StartPeer(peer, "source", "file:///tmp/%E5%86%99%E7%9C%9F%201.jpg"))
    QON_SKIP_WITHOUT_TOOL("python3 with GTK 3", "python3-gi gir1.2-gtk-3.0");
  for (int attempt = 0; attempt < 2 && !recorder.dropped; ++attempt) {
    Driver d(server_->Display());
    d.Drag({480, 100}, {280, 120});
    RunDrag(d);
  }
  EXPECT_EQ(recorder.dropped, std::vector<std::string>{"/tmp/写真 1.jpg"});
  std::string log;
  for (const auto& l : recorder.log) log += l + " ";
  EXPECT_NE(log.find("drop 1"), std::string::npos) << log;
}

TEST_F(DragDropX11, OurDragOfAFileListReachesAGtkProgram) {
  PeerProcess peer;
  if (!StartPeer(peer, "target", "")) QON_SKIP_WITHOUT_TOOL("python3 with GTK 3", "python3-gi gir1.2-gtk-3.0");
  dragData = std::make_unique<DataObject>();
  dragData->SetFileList({"/tmp/写真 2.jpg"});
  for (int attempt = 0; attempt < 2 && peer.Output().find("URIS") == std::string::npos; ++attempt) {
    Driver d(server_->Display());
    // The pointer goes into the peer first, then the drag starts from us.
    d.Visit({500, 100});
    plat_test::PumpUntil(PumpFn(), [] { return false; }, 150);
    d.Drag({60, 100}, {480, 110});
    RunDrag(d);
    plat_test::PumpUntil(PumpFn(), [&] { peer.Poll(); return peer.Output().find("URIS") != std::string::npos; }, 2000);
  }
  EXPECT_NE(peer.Output().find("URIS file:///tmp/%E5%86%99%E7%9C%9F%202.jpg"), std::string::npos) << peer.Output();
  EXPECT_EQ(result, kDropEffectCopy);
}

TEST_F(DragDropX11, TheDragImageIsShapedByItsMaskAndLetsThePointerThrough) {
  auto colour = Bitmap::CreateSection(16, 8, 32);
  auto mask = Bitmap::CreateSection(16, 8, 32);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) mask->SetPixel(x, y, (x < 8 || y >= 4) ? 0xFFFFFF : 0);
  DragImage image;
  ASSERT_TRUE(image.Begin(colour, mask, Point{0, 0}));
  image.Move({300, 300});
  image.Show(true);
  Pump();
  Display* d = static_cast<Display*>(backend_->NativeDisplay());
  ::Window x = backend_->XWindowOf(image.Handle());
  ASSERT_NE(x, 0u);
  int count = 0, ordering = 0;
  XRectangle* r = XShapeGetRectangles(d, x, ShapeBounding, &count, &ordering);
  // The shown part: x 8..16, y 0..4 (in whatever bands the server keeps).
  ASSERT_GE(count, 1);
  int rows = 0;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(r[i].x, 8);
    EXPECT_EQ(r[i].width, 8);
    rows += r[i].height;
  }
  EXPECT_EQ(rows, 4);
  XFree(r);
  XRectangle* in = XShapeGetRectangles(d, x, ShapeInput, &count, &ordering);
  EXPECT_EQ(count, 0);
  if (in) XFree(in);
  image.End();
}
// The tree's drop target: the item under the pointer is drop-highlighted;
// a drop takes the list item's value and text.
struct TreeDropTarget : DropTarget {
  TreeView* tree = nullptr;
  FormatId format = 0;
  std::vector<TreeItem> highlighted;  // each item highlighted in turn
  TreeItem droppedOn = 0;
  std::optional<Bytes> droppedData;
  std::optional<std::string> droppedText;
  bool highlightedAtDrop = false;
  Point dropPoint;
  Rect imageAtDrop;  // the drag image's popup (screen) as the drop came

  TreeItem Under(Point screen) {
    TvHitTestInfo hit;
    hit.point = tree->ScreenToClient(screen);
    return tree->HitTest(&hit);
  }
  uint32_t Highlight(Point screen) {
    TreeItem item = Under(screen);
    if (item != tree->GetNextItem(0, kTvgnDropHilite)) {
      tree->SelectItem(item, kTvgnDropHilite);
      if (item) highlighted.push_back(item);
    }
    return item ? kDropEffectCopy : kDropEffectNone;
  }
  uint32_t DragEnter(WindowHandle, const DataObject& d, uint32_t, Point p, uint32_t) override {
    return d.HasFormat(format) ? Highlight(p) : kDropEffectNone;
  }
  uint32_t DragOver(WindowHandle, uint32_t, Point p, uint32_t) override { return Highlight(p); }
  void DragLeave(WindowHandle) override { tree->SelectItem(0, kTvgnDropHilite); }
  uint32_t Drop(WindowHandle, const DataObject& d, uint32_t, Point p, uint32_t) override {
    droppedOn = Under(p);
    highlightedAtDrop = tree->GetNextItem(0, kTvgnDropHilite) == droppedOn &&
                        (tree->SendMessage(kTvmGetItemState, WParam(droppedOn), kTvisDropHilited) & kTvisDropHilited);
    droppedData = d.GetData(format);
    droppedText = d.GetText();
    dropPoint = p;
    if (DragImage* image = DragImage::ActiveImage())
      if (plat::Window* popup = plat::Window::FromHandle(image->Handle())) imageAtDrop = popup->GetWindowRect();
    tree->SelectItem(0, kTvgnDropHilite);
    return droppedOn ? kDropEffectCopy : kDropEffectNone;
  }
};

TEST_F(DragDropX11, AListItemDraggedOntoATreeItemHighlightsItAndDropsTheItemsData) {
  SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  Probe host;
  ListView list;
  TreeView tree;
  const FormatId format = RegisterClipboardFormat("Photo list item");
  Point hot;
  uint32_t effect = 0xDEAD;
  // The list's parent answers LVN_BEGINDRAG with the drag: the item's
  // picture as the drag image, its value and text as the data.
  host.handler = [&](Probe&, uint32_t m, WParam, LParam l) -> std::optional<LResult> {
    if (m != kWmNotify || reinterpret_cast<NotifyHeader*>(l)->code != kLvnBeginDrag) return std::nullopt;
    const auto& n = *reinterpret_cast<ListViewNotify*>(l);
    DataObject data;
    Bytes value(sizeof(LParam));
    std::memcpy(value.data(), &n.lParam, sizeof(LParam));
    data.SetData(format, value);
    data.SetText(list.GetItemText(n.item, 0));
    Point corner;
    auto picture = list.CreateDragImage(n.item, &corner);
    hot = Point{n.action.x - corner.x, n.action.y - corner.y};
    if (picture && picture->BeginDrag(0, hot.x, hot.y)) ImageList::DragEnter({}, GetCursorPos());
    effect = DoDragDrop(data, kDropEffectCopy | kDropEffectMove);
    ImageList::EndDrag();
    return 0;
  };
  ASSERT_TRUE(host.Create(0, "browser", kWsPopup | kWsVisible, Rect{20, 210, 620, 390}, {}));
  ASSERT_TRUE(list.Create(0, "", kWsChild | kWsVisible | kLvsReport | kLvsSingleSel, Rect{0, 0, 250, 170},
                          host.Handle(), 1));
  LvColumn column;
  column.mask = kLvcfText | kLvcfWidth;
  column.text = "name";
  column.width = 200;
  list.InsertColumn(0, column);
  for (int32_t i = 0; i < 5; ++i) list.InsertItem(i, "IMG_000" + std::to_string(i) + ".CR2", 0, 100 + i);
  ASSERT_TRUE(tree.Create(0, "", kWsChild | kWsVisible | kTvsHasButtons | kTvsHasLines | kTvsLinesAtRoot,
                          Rect{300, 0, 560, 170}, host.Handle(), 2));
  auto add = [&](TreeItem under, const char* text) {
    TvInsertStruct is;
    is.parent = under;
    is.item.mask = kTvifText;
    is.item.text = const_cast<char*>(text);
    return tree.InsertItem(is);
  };
  const TreeItem photos = add(kTviRoot, "Photos");
  add(photos, "2025");
  const TreeItem y2026 = add(photos, "2026");
  add(photos, "Scans");
  tree.Expand(photos, kTveExpand);
  TreeDropTarget target;
  target.tree = &tree;
  target.format = format;
  ASSERT_TRUE(RegisterDragDrop(tree.Handle(), &target));
  Pump();

  Rect from, to;
  ASSERT_TRUE(list.GetItemRect(3, &from, kLvirLabel));
  ASSERT_TRUE(tree.GetItemRect(y2026, &to, true));
  Driver d(server_->Display());
  // From the list item past "2025" to the middle of "2026".
  d.Drag(list.ClientToScreen({from.left + 8, (from.top + from.bottom) / 2}),
         tree.ClientToScreen({to.left + 4, (to.top + to.bottom) / 2 - 1}));
  RunDrag(d);
  RevokeDragDrop(tree.Handle());

  EXPECT_EQ(effect, kDropEffectCopy);
  EXPECT_EQ(target.droppedOn, y2026);
  EXPECT_TRUE(target.highlightedAtDrop);
  ASSERT_FALSE(target.highlighted.empty());
  EXPECT_EQ(target.highlighted.back(), y2026);
  EXPECT_EQ(tree.GetNextItem(0, kTvgnDropHilite), TreeItem(0));  // cleared by the drop
  ASSERT_TRUE(target.droppedData);
  LParam value = 0;
  ASSERT_EQ(target.droppedData->size(), sizeof value);
  std::memcpy(&value, target.droppedData->data(), sizeof value);
  EXPECT_EQ(value, 103);
  EXPECT_EQ(target.droppedText, std::optional<std::string>("IMG_0003.CR2"));
  // The drag image came along with its hot spot under the pointer, and went.
  EXPECT_EQ((Point{target.imageAtDrop.left, target.imageAtDrop.top}),
            (Point{target.dropPoint.x - hot.x, target.dropPoint.y - hot.y}));
  EXPECT_FALSE(target.imageAtDrop.IsEmpty());
  EXPECT_EQ(DragImage::ActiveImage(), nullptr);
}
#endif

}  // namespace
