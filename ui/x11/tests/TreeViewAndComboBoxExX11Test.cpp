// The tree view and the extended combo box on a private Xvfb: XTest clicks
// on a tree button and label and an XTest key give the expansion and the
// selection with their causes, an XTest click drops the extended combo's
// list and takes a row, and import's screenshots equal the headless
// pictures. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <vector>

#include "ui/ComboBoxEx.h"
#include "ui/ImageList.h"
#include "ui/MessageQueue.h"
#include "ui/TreeView.h"
#include "ui/tests/SquareImages.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

using plat::Rect;

// A top-level window that records the notifications of its children.
class Host : public plat::Window {
public:
  // The action is filled in for selection changes and expansions, where it tells the cause or the
  // direction; for other codes it is 0.
  struct Note {
    uint32_t code;
    uint32_t action;
  };
  std::vector<Note> notes;
  std::vector<uint32_t> commands;

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == plat::kWmNotify) {
      auto* h = reinterpret_cast<plat::NotifyHeader*>(l);
      uint32_t action = 0;
      // Just these two codes are read as the larger NmTreeView. For the rest only the common
      // header is used, since the structure behind the pointer depends on the code.
      if (h->code == plat::kTvnSelChanged || h->code == plat::kTvnItemExpanding)
        action = reinterpret_cast<plat::NmTreeView*>(l)->action;
      // Requests for item data and custom drawing are answered but not noted, which keeps the list
      // to events.
      if (h->code != plat::kTvnGetDispInfo && h->code != plat::kNmCustomDraw) notes.push_back({h->code, action});
      // For an expanding notice the 0 also lets the expansion go ahead, which the tree test relies
      // on.
      return 0;
    }
    // The high word of the parameter is the notification code; the combo test looks for
    // kCbnSelChange among these.
    if (m == plat::kWmCommand) commands.push_back(plat::HiWord(uint32_t(w)));
    return plat::Window::WindowProc(m, w, l);
  }
};

class BrowserControlsX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
#if QON_HAVE_XTEST
  // The pointer moves first because XTest button events carry no position. XSync makes the server
  // process the input before Pump handles what came of it.
  void ClickScreen(plat::Point p) {
    XTestFakeMotionEvent(Dpy(), -1, p.x, p.y, 0);
    XTestFakeButtonEvent(Dpy(), 1, True, 0);
    XTestFakeButtonEvent(Dpy(), 1, False, 0);
    XSync(Dpy(), False);
    Pump();
  }
#endif
};

// Empty subclasses that share the fixture and give the tree and the combo box a test suite name
// each.
class TreeViewX11 : public BrowserControlsX11 {};
class ComboBoxExX11 : public BrowserControlsX11 {};

#if QON_HAVE_XTEST
TEST_F(TreeViewX11, XTestClicksAndKeysExpandAndSelectAndTheScreenshotEqualsTheHeadlessPicture) {
  Host host;
  ASSERT_TRUE(host.Create(0, "tree", plat::kWsPopup | plat::kWsVisible, Rect{50, 50, 230, 250}, {}));
  // Declared before the tree, and so destroyed after it, because the tree is handed only the raw
  // pointer.
  auto images = plat_test::SquareImages({plat::Rgb(200, 160, 40), plat::Rgb(60, 120, 200)});
  plat::TreeView tree;
  ASSERT_TRUE(tree.Create(0, "",
                          plat::kWsChild | plat::kWsVisible | plat::kTvsHasButtons | plat::kTvsHasLines |
                              plat::kTvsLinesAtRoot,
                          Rect{0, 0, 180, 200}, host.Handle(), 0x1234));
  tree.SendMessage(plat::kTvmSetImageList, plat::kTvsilNormal, plat::LParam(images.get()));
  // Inserts an item and returns its handle, so that later items can be placed under it. Both image
  // fields get the same index, so selecting an item does not change its icon.
  auto add = [&](plat::TreeItem under, const char* text, int32_t image) {
    plat::TvInsertStruct is;
    is.parent = under;
    is.item.mask = plat::kTvifText | plat::kTvifImage | plat::kTvifSelectedImage;
    is.item.text = const_cast<char*>(text);
    is.item.image = is.item.selectedImage = image;
    return plat::TreeItem(tree.SendMessage(plat::kTvmInsertItem, 0, plat::LParam(&is)));
  };
  plat::TreeItem desktop = add(plat::kTviRoot, "デスクトップ", 0);
  plat::TreeItem photos = add(desktop, "Photos", 0);
  add(desktop, "Scans", 0);
  // Photos is never expanded, so this item stays hidden and the Down key passes over it.
  add(photos, "2026", 1);
  plat::SetActiveWindow(host.Handle());
  Pump();

  // The root's button, then a label, then a key.
  plat::Rect row;
  ASSERT_TRUE(tree.GetItemRect(desktop, &row, false));
  // Aims at the expand button: horizontally near the middle of the first indent, vertically at the
  // middle of the root's row.
  ClickScreen(tree.ClientToScreen({plat::TreeView::kDefaultIndent / 2 + 2, row.top + row.Height() / 2}));
  EXPECT_TRUE(tree.SendMessage(plat::kTvmGetItemState, plat::WParam(desktop), plat::kTvisExpanded));
  plat::Rect label;
  // Asked for only now, because Photos has no visible row until the root is expanded. True gives
  // the label's rectangle, false above that of the row.
  ASSERT_TRUE(tree.GetItemRect(photos, &label, true));
  ClickScreen(tree.ClientToScreen({label.left + 4, label.top + label.Height() / 2}));
  // XTest sends keycodes, so the keysym is first translated with the server's keyboard map.
  XTestFakeKeyEvent(Dpy(), XKeysymToKeycode(Dpy(), XK_Down), True, 0);
  XTestFakeKeyEvent(Dpy(), XKeysymToKeycode(Dpy(), XK_Down), False, 0);
  XSync(Dpy(), False);
  Pump();
  std::vector<uint32_t> selections;
  bool expanding = false;
  for (const auto& n : host.notes) {
    if (n.code == plat::kTvnSelChanged) selections.push_back(n.action);
    expanding = expanding || (n.code == plat::kTvnItemExpanding && n.action == plat::kTveExpand);
  }
  EXPECT_TRUE(expanding);
  // An exact comparison: the label click and then the key, one change each. A selection change
  // caused by the click on the button would make a third entry and fail.
  EXPECT_EQ(selections, (std::vector<uint32_t>{plat::kTvcByMouse, plat::kTvcByKeyboard}));
  // The visible rows are the root, Photos and Scans, so Down from Photos ends on Scans.
  EXPECT_EQ(tree.ItemText(tree.GetNextItem(0, plat::kTvgnCaret)), "Scans");
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  EXPECT_EQ(ScreenshotDifference(host), 0);
}

TEST_F(ComboBoxExX11, AnXTestClickDropsTheListAndTakesARowAndTheScreenshotsEqualTheHeadlessPictures) {
  Host host;
  ASSERT_TRUE(host.Create(0, "combo", plat::kWsPopup | plat::kWsVisible, Rect{50, 50, 250, 100}, {}));
  auto images = plat_test::SquareImages({plat::Rgb(200, 160, 40), plat::Rgb(60, 120, 200)});
  plat::ComboBoxEx combo;
  ASSERT_TRUE(combo.Create(0, "", plat::kWsChild | plat::kWsVisible | plat::kCbsDropDownList, Rect{10, 10, 190, 130},
                           host.Handle(), 77));
  combo.SendMessage(plat::kCbemSetImageList, 0, plat::LParam(images.get()));
  for (const auto& [text, indent] : {std::pair{"Desktop", 0}, {"Photos", 1}, {"2026", 2}}) {
    plat::ComboBoxExItem it;
    it.mask = plat::kCbeifText | plat::kCbeifImage | plat::kCbeifSelectedImage | plat::kCbeifIndent;
    it.text = const_cast<char*>(text);
    it.indent = indent;
    combo.SendMessage(plat::kCbemInsertItem, 0, plat::LParam(&it));
  }
  // Starts on row 0, so that taking row 2 later is a real change.
  combo.SendMessage(plat::kCbSetCurSel, 0);
  plat::SetActiveWindow(host.Handle());
  Pump();
  plat::Rect button = combo.Combo()->ButtonRect();
  ClickScreen(combo.Combo()->ClientToScreen({button.left + 4, button.top + 4}));
  ASSERT_TRUE(combo.Combo()->IsDropped());
  plat::ListBox* list = combo.Combo()->List();
  // Looked up once and used twice. The list can be pictured only while it is open, but skipping at
  // that point would lose the click checks, so the skip waits until they are done.
  const bool haveImport = !plat_test::FindOnPath("import").empty();
  if (haveImport) {
    EXPECT_EQ(ScreenshotDifference(*list), 0);
  }
  // Rows count from 0, so this is the third entry.
  plat::Rect r2 = list->ItemRect(2);
  ClickScreen(list->ClientToScreen({r2.left + 30, r2.top + 3}));
  EXPECT_FALSE(combo.Combo()->IsDropped());
  EXPECT_EQ(combo.SendMessage(plat::kCbGetCurSel), 2);
  // Searched for anywhere in the list, since the combo may send other notifications around the
  // change.
  EXPECT_NE(std::find(host.commands.begin(), host.commands.end(), plat::kCbnSelChange), host.commands.end());
  if (!haveImport) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  // By now the list is closed, so this compares the host with the combo showing its new selection.
  EXPECT_EQ(ScreenshotDifference(host), 0);
}
#endif

}  // namespace
