// The drop target on the headless back end: the effect under the cursor
// from keys, mounts and the owner's answers (a table), refusal over other
// windows, the outline rectangles drawn exclusive-or, another program's
// drag image at the cursor, and the right-button drop menu that never
// offers a move into the files' own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browser/QonNDropData.h"
#include "browser/QonNDropFilename.h"
#include "browser/QonNFileList3.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/FileListWindowScene.h"
#include "platform/tests/TempFolder.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"
#include "ui/ImageList.h"
#include "ui/MessageQueue.h"
#include "ui/WindowMessages.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

// A drag scene with two popups side by side, of which just the first is registered with the
// target. The callbacks read folder and atPoint when they are called, so a test can change both
// between drags.
struct Scene {
  plat_test::DialogScope scope;
  qon_test::ListParent window;
  qon_test::ListParent other;
  QonNDropFilename target;
  std::string folder;
  uint32_t atPoint = QonNDropFilename::kAllEffects;
  Scene() {
    EXPECT_TRUE(window.Create(0, "target", kWsPopup | kWsVisible, Rect{0, 0, 300, 200}, {}));
    EXPECT_TRUE(other.Create(0, "other", kWsPopup | kWsVisible, Rect{320, 0, 420, 100}, {}));
    // The callbacks capture nothing and find the scene through this pointer, which comes back as
    // their first argument; a Scene must therefore stay where it was built.
    target.owner = this;
    target.effectAtPoint = [](void* o, int32_t, int32_t) { return static_cast<Scene*>(o)->atPoint; };
    target.targetFolder = [](void* o, int32_t, int32_t) { return static_cast<Scene*>(o)->folder; };
    EXPECT_TRUE(target.Register(window.Handle()));
  }
  Point Screen(Point client) { return window.ClientToScreen(client); }
};

// With withLink the file source is wrapped in one stating the effects 7: copy 1, move 2 and link 4
// together. release() gives up the inner object, because reset() would otherwise delete it when
// the wrapper takes its place.
std::unique_ptr<DataObject> FilesData(const std::vector<std::string>& paths, bool withLink) {
  std::unique_ptr<DataObject> d(CreateHDropSource(paths, false));
  if (withLink) d.reset(CreateDropEffectSource(7, 7, d.release()));
  return d;
}

// Compares device numbers. When either stat fails the answer is false, so a missing /dev/shm
// counts as no second mount and the rows that need one are skipped.
bool OnOtherMount(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

TEST(QonNDropFilename, EffectUnderTheCursorFollowsKeysMountsAndTheOwner) {
  qon_test::TempFolder dir;
  fs::create_directories(dir.File("src"));
  fs::create_directories(dir.File("dst"));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("src/a.jpg"), 3));
  // Another mount: /dev/shm where it is a file system of its own.
  std::string otherFolder;
  if (OnOtherMount("/dev/shm", dir.Path())) {
    otherFolder = "/dev/shm/qon-drop-" + std::to_string(::getpid());
    fs::create_directories(otherFolder);
  }
  Scene s;
  struct Row {
    const char* what;
    uint32_t keys;
    bool link;           // the source allows link
    bool otherMount;     // the target lies on another mount
    bool shiftDisabled;  // shift-move disabled
    uint32_t atPoint;
    uint32_t expected;
  };
  // The effects are bits: 1 copy, 2 move, 4 link. Without keys the mount decides, 2 on the same
  // one and 1 on another; ctrl asks for 1, shift for 2, both for 4. A wish that cannot be met
  // falls back: shift+ctrl without link gives 1, and shift with shift-move disabled gives the
  // other mount's plain 1. The owner's mask narrows the result, so the move of a drag without keys
  // becomes 1 at mask 1 and 0 at mask 0.
  const Row rows[] = {
      {"shift+ctrl over a link target", kMkShift | kMkControl, true, false, false, QonNDropFilename::kAllEffects, 4},
      {"shift+ctrl without link from the source", kMkShift | kMkControl, false, false, false,
       QonNDropFilename::kAllEffects, 1},
      {"shift alone on another mount", kMkShift, false, true, false, QonNDropFilename::kAllEffects, 2},
      {"shift alone, shift-move disabled", kMkShift, false, true, true, QonNDropFilename::kAllEffects, 1},
      {"ctrl alone on the same mount", kMkControl, false, false, false, QonNDropFilename::kAllEffects, 1},
      {"no key on the same mount", 0, false, false, false, QonNDropFilename::kAllEffects, 2},
      {"no key on another mount", 0, false, true, false, QonNDropFilename::kAllEffects, 1},
      {"the owner allows copy only", 0, false, false, false, 1, 1},
      {"the owner allows nothing", 0, false, false, false, 0, 0},
  };
  for (const Row& r : rows) {
    if (r.otherMount && otherFolder.empty()) continue;
    s.folder = r.otherMount ? otherFolder : dir.File("dst");
    s.atPoint = r.atPoint;
    s.target.shiftMoveDisabled = r.shiftDisabled;
    auto data = FilesData({dir.File("src/a.jpg")}, r.link);
    // Each row passes 7 as the allowed effects, so in the row without link the refusal of 4 comes
    // from what the data itself offers.
    EXPECT_EQ(s.target.DragEnter(s.window.Handle(), *data, r.keys, s.Screen({20, 20}), 7), r.expected) << r.what;
    // DragOver gets no data, so its answer rests on what the target kept from DragEnter.
    EXPECT_EQ(s.target.DragOver(s.window.Handle(), r.keys, s.Screen({30, 25}), 7), r.expected) << r.what;
    s.target.DragLeave(s.window.Handle());
  }
  // A source that allows copy only: copy on the same mount, never move.
  {
    s.folder = dir.File("dst");
    s.atPoint = QonNDropFilename::kAllEffects;
    auto copyOnly = FilesData({dir.File("src/a.jpg")}, false);
    // On the same mount no key would give move, 2, but the allowed mask 1 leaves copy; the next
    // call shows that shift does not force a move either.
    EXPECT_EQ(s.target.DragEnter(s.window.Handle(), *copyOnly, 0, s.Screen({20, 20}), 1), 1u);
    EXPECT_EQ(s.target.DragOver(s.window.Handle(), kMkShift, s.Screen({20, 20}), 1), 1u);
    s.target.DragLeave(s.window.Handle());
  }
  // Over a window other than the owner's: refused.
  auto data = FilesData({dir.File("src/a.jpg")}, false);
  s.folder = dir.File("dst");
  // The folder and the data would do over the first window, so the 0 comes from the window.
  EXPECT_EQ(s.target.DragEnter(s.other.Handle(), *data, 0, s.other.ClientToScreen({5, 5}), 7), 0u);
  EXPECT_FALSE(s.target.Accepted());
  s.target.DragLeave(s.other.Handle());
  // An owner refusing one of the files: refused.
  s.target.acceptFile = [](void*, const std::string& p) { return p.find(".jpg") == std::string::npos; };
  EXPECT_EQ(s.target.DragEnter(s.window.Handle(), *data, 0, s.Screen({20, 20}), 7), 0u);
  s.target.DragLeave(s.window.Handle());
  if (!otherFolder.empty()) fs::remove_all(otherFolder);
  // The skip stands last so that the rows on one mount have been checked by then.
  if (otherFolder.empty()) GTEST_SKIP() << "no second mount (/dev/shm) here: the other-mount rows were skipped";
}

TEST(QonNDropFilename, OutlinesDrawnTwiceLeaveThePixelsAsTheyWere) {
  Scene s;
  {
    // Squares of changing colour: on a plain background, an erase that painted one fixed colour
    // instead of undoing the exclusive-or could go unnoticed.
    auto dc = s.window.GetDC();
    for (int32_t y = 0; y < 200; y += 10)
      for (int32_t x = 0; x < 300; x += 10) dc->FillSolidRect(Rect{x, y, x + 10, y + 10}, Rgb(uint32_t(x) % 256, uint32_t(y), 90));
    s.window.ReleaseDC(std::move(dc));
  }
  auto pixels = [&] {
    const Bitmap& b = *s.window.ClientBitmap();
    std::vector<ColorRef> out;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.GetPixel(x, y));
    return out;
  };
  const std::vector<ColorRef> before = pixels();
  // The rectangles are relative to the cursor. Their union runs from left -10 to bottom 36, which
  // DragBounds must give wherever the cursor is.
  std::unique_ptr<DataObject> data(CreateRectArraySource({QonZRect(-10, -8, 30, 12), QonZRect(0, 20, 16, 36)}, nullptr));
  data->SetText("only outlines");
  s.target.DragEnter(s.window.Handle(), *data, 0, s.Screen({100, 80}), 7);
  EXPECT_TRUE(s.target.FeedbackShown());
  EXPECT_EQ(s.target.DragBounds().left, -10);
  EXPECT_EQ(s.target.DragBounds().bottom, 36);
  const std::vector<ColorRef> shown = pixels();
  EXPECT_NE(shown, before);
  // The frame sits at the cursor: its corner pixel changed.
  const size_t corner = size_t(80 - 8) * 300 + size_t(100 - 10);
  EXPECT_NE(shown[corner], before[corner]);
  // A move has to take the old frame away before drawing the new one; a frame left behind here
  // would show up in the comparison after DragLeave.
  s.target.DragOver(s.window.Handle(), 0, s.Screen({140, 120}), 7);
  EXPECT_NE(pixels(), before);
  s.target.DragLeave(s.window.Handle());
  EXPECT_EQ(pixels(), before);
  EXPECT_FALSE(s.target.InDrag());
}

TEST(QonNDropFilename, AnotherProgramsDragImageShowsAtTheCursor) {
  Scene s;
  auto list = ImageList::Create(16, 12, 0, 1, 1);
  ASSERT_TRUE(list);
  auto bitmap = Bitmap::CreateSection(16, 12, 32);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(list->Add(*bitmap, nullptr), 0);
  std::vector<uint8_t> stream;
  list->Write(&stream);
  // The hot spot (3, 4) is the point of the 16 x 12 image that stays under the cursor, so the
  // image's right edge lies 16 - 3 = 13 to the right of it.
  std::unique_ptr<DataObject> data(CreateDragImageSource(stream, 3, 4, nullptr));
  ASSERT_TRUE(data);
  const Point cursor = s.Screen({60, 50});
  s.target.DragEnter(s.window.Handle(), *data, 0, cursor, 7);
  EXPECT_TRUE(ImageList::DragImageShown());
  EXPECT_EQ(ImageList::DragImageScreenPosition(), (Point{cursor.x - 3, cursor.y - 4}));
  EXPECT_EQ(s.target.DragBounds().right, 13);
  const Point moved = s.Screen({90, 70});
  s.target.DragOver(s.window.Handle(), 0, moved, 7);
  EXPECT_EQ(ImageList::DragImageScreenPosition(), (Point{moved.x - 3, moved.y - 4}));
  s.target.DragLeave(s.window.Handle());
  EXPECT_FALSE(ImageList::DragImageShown());
  EXPECT_EQ(ImageList::GetDragImage(nullptr, nullptr), nullptr);
}

// Sends a press and a release for each key. Callers do this before Drop, because Drop returns only
// after its menu has been answered.
void Keys(std::initializer_list<int32_t> keys) {
  for (int32_t k : keys) {
    InjectKey(k, true);
    InjectKey(k, false);
  }
}

TEST(QonNDropFilename, ARightDropIntoTheFilesOwnFolderOffersNoMove) {
  qon_test::TempFolder dir;
  fs::create_directories(dir.File("dst"));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("dst/in.jpg"), 4));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("out.jpg"), 5));
  Scene s;
  s.folder = dir.File("dst");
  // "M" then Escape: the move is not there for a file of the folder itself,
  // so the menu is cancelled and nothing happens.
  auto own = FilesData({dir.File("dst/in.jpg")}, false);
  // The right button is given here and not to Drop, which is called with the button already up;
  // the target has to remember it to open the menu.
  s.target.DragEnter(s.window.Handle(), *own, kMkRButton, s.Screen({40, 40}), 7);
  // If the menu did offer a move, M would choose it and Drop would return 2; Escape closes the
  // menu when M finds nothing.
  Keys({'M', kVkEscape});
  EXPECT_EQ(s.target.Drop(s.window.Handle(), *own, 0, s.Screen({40, 40}), 7), 0u);
  EXPECT_TRUE(fs::exists(dir.File("dst/in.jpg")));
  // The same keys for a file from elsewhere move it.
  auto outside = FilesData({dir.File("out.jpg")}, false);
  s.target.DragEnter(s.window.Handle(), *outside, kMkRButton, s.Screen({40, 40}), 7);
  Keys({'M'});
  EXPECT_EQ(s.target.Drop(s.window.Handle(), *outside, 0, s.Screen({40, 40}), 7), 2u);
  EXPECT_FALSE(fs::exists(dir.File("out.jpg")));
  EXPECT_EQ(fs::file_size(dir.File("dst/out.jpg")), 5u);
  // "C" copies into the own folder under a new name: the original stays.
  s.target.DragEnter(s.window.Handle(), *own, kMkRButton, s.Screen({40, 40}), 7);
  Keys({'C'});
  EXPECT_EQ(s.target.Drop(s.window.Handle(), *own, 0, s.Screen({40, 40}), 7), 1u);
  EXPECT_EQ(fs::file_size(dir.File("dst/in.jpg")), 4u);
  EXPECT_EQ(fs::file_size(dir.File("dst/in (2).jpg")), 4u);
}

TEST(QonNDropFilename, CraftedPathsAreRefusedWhole) {
  qon_test::TempFolder dir;
  fs::create_directories(dir.File("dst"));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 2));
  // The first list begins with a good file, so its 0 shows that one bad path refuses the rest too.
  // The other two reach the existing a.jpg through dot segments, and are refused for their form,
  // not for a missing file.
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{dir.File("a.jpg"), "relative.jpg"},
        std::vector<std::string>{dir.File("dst/../a.jpg")}, std::vector<std::string>{dir.File("./a.jpg")}}) {
    EXPECT_EQ(DropFilesOnFolder({}, paths, dir.File("dst"), 1), 0u) << paths.back();
  }
  EXPECT_TRUE(fs::is_empty(dir.File("dst")));
  EXPECT_EQ(DropFilesOnFolder({}, {dir.File("a.jpg")}, "", 1), 0u);
  EXPECT_EQ(DropFilesOnFolder({}, {}, dir.File("dst"), 1), 0u);
}

}  // namespace

namespace {

// The file list's own drag, its items dropped on the listed folder.
TEST(QonNFileListDrag, OwnItemsDroppedOnTheirFolderMoveOnlyTheirIconsOrAskFirst) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 7, 'a'));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("b.jpg"), 9, 'b'));
  plat_test::DialogScope scope;
  qon_test::FileListWindow w(dir.Path(), 500, 300);
  w.list.SetViewMode(2);
  plat_test::Pump();
  auto& lv = w.list.List();
  const int32_t a = w.Item("a.jpg"), b = w.Item("b.jpg");
  lv.SetItemState(a, kLvisSelected, kLvisSelected);
  Point a0, b0;
  ASSERT_TRUE(lv.GetItemPosition(a, &a0) && lv.GetItemPosition(b, &b0));
  Rect r;
  ASSERT_TRUE(lv.GetItemRect(a, &r, kLvirIcon));
  const Point from{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // Puts the list into its own drag by hand, without a running drag loop; the lambda below then
  // plays the enter and the drop itself.
  w.list.BeginOwnDrag(from);
  std::unique_ptr<DataObject> data = w.list.CreateSelectionData(from);
  ASSERT_TRUE(data);
  // Plays one whole drop and returns its effect. Pump runs the work that the list leaves until
  // after the drop, such as the copy, before the caller checks anything.
  auto drop = [&](Point to, uint32_t button, std::initializer_list<int32_t> keys) {
    const Point screen = lv.ClientToScreen(to);
    w.list.DropTarget().DragEnter(lv.Handle(), *data, button, screen, 7);
    Keys(keys);
    const uint32_t effect = w.list.DropTarget().Drop(lv.Handle(), *data, 0, screen, 7);
    plat_test::Pump();
    return effect;
  };
  auto position = [&](int32_t item) {
    Point p;
    lv.GetItemPosition(item, &p);
    return p;
  };
  const std::vector<std::string> before = {"a.jpg", "b.jpg"};
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.Path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  // A left drop: the icon moves by the drag's offset, nothing else.
  EXPECT_EQ(drop({from.x + 140, from.y + 90}, kMkLButton, {}), uint32_t(kDropEffectMove));
  EXPECT_EQ(position(a), (Point{a0.x + 140, a0.y + 90}));
  EXPECT_EQ(position(b), b0);
  EXPECT_EQ(names(), before);
  // A right drop: cancel does nothing; move (the default item, "M") moves
  // the icon by the drag's offset again; copy makes a " (2)" copy after the
  // drag.
  EXPECT_EQ(drop({from.x + 200, from.y + 90}, kMkRButton, {kVkEscape}), 0u);
  EXPECT_EQ(position(a), (Point{a0.x + 140, a0.y + 90}));
  EXPECT_EQ(drop({from.x + 60, from.y + 30}, kMkRButton, {'M'}), uint32_t(kDropEffectMove));
  // The second move adds to the first: its offset (60, 30) is counted from the drag's start point
  // and not from the icon's new place, so the icon ends (200, 120) away from a0.
  EXPECT_EQ(position(a), (Point{a0.x + 140 + 60, a0.y + 90 + 30}));
  EXPECT_EQ(names(), before);
  EXPECT_EQ(drop({from.x + 140, from.y + 90}, kMkRButton, {'C'}), uint32_t(kDropEffectCopy));
  EXPECT_EQ(names(), (std::vector<std::string>{"a (2).jpg", "a.jpg", "b.jpg"}));
  // The files are fed in through stdin, so sha256sum prints a dash in place of the name and the
  // two lines can be compared whole.
  EXPECT_EQ(qon_test::RunRead("sha256sum < " + qon_test::Quote(dir.File("a (2).jpg"))),
            qon_test::RunRead("sha256sum < " + qon_test::Quote(dir.File("a.jpg"))));
  w.list.EndOwnDrag();
}

}  // namespace
