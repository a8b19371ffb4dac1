// The tree view control: items in a hierarchy, each with a text, an image
// and a selected image from an image list, a state, a child count and an
// item value, shown one row each with buttons and dotted lines.
//
// Items are TreeItem handles that are never used twice: a deleted item's
// handle answers failure everywhere, so a stale one cannot reach another
// item. Texts are UTF-8. A text of kTextCallback, an image of
// kImageCallback or a child count of kChildrenCallback is asked from the
// parent by TVN_GETDISPINFO when needed; with kTvifDiSetItem in the
// answer the control keeps it and asks no more. An answered text is cut at
// the request's buffer (kCallbackTextCapacity bytes) and never read past
// it; TVM_GETITEM copies into the caller's buffer, cut, never past it.
//
// Styles: kTvsHasButtons (a plus / minus box before items that have
// children), kTvsHasLines (dotted lines between parents and children),
// kTvsLinesAtRoot (lines and buttons for the top-level items too),
// kTvsEditLabels (label editing by the user), kTvsShowSelAlways (the
// selection stays highlighted without the focus), kTvsNoToolTips. With
// kWsVScroll a ScrollBar child stands at the right while the rows do not
// fit; scrolling by part of a page moves the pixels and paints only the
// rows that come into view.
//
// Messages: TVM_INSERTITEM (TvInsertStruct*; answers the new item),
// DELETEITEM (kTviRoot: all), EXPAND (kTve*), GETITEMRECT (wParam: text
// only; lParam: a Rect* whose first word is the item), GETCOUNT,
// GET/SETINDENT, GET/SETIMAGELIST (kTvsilNormal; the list is shared, the
// caller keeps it alive), GETNEXTITEM (every kTvgn*), SELECTITEM
// (kTvgnCaret, kTvgnDropHilite, kTvgnFirstVisible), GETITEM / SETITEM
// (TvItem*), EDITLABEL (answers the edit's handle value), GETEDITCONTROL,
// ENDEDITLABELNOW (wParam: cancel), GETVISIBLECOUNT, CREATEDRAGIMAGE
// (answers a new ImageList* the caller owns: the item's image and label
// on the window colour, as one image), HITTEST
// (TvHitTestInfo*), SORTCHILDREN (by text, ASCII letters folded),
// SORTCHILDRENCB (TvSortCb*; stable), ENSUREVISIBLE, GET/SETITEMHEIGHT,
// GETITEMSTATE.
//
// Notifications (WM_NOTIFY to the parent): TVN_SELCHANGING (a non-zero
// answer keeps the old selection) and TVN_SELCHANGED with the action
// kTvcByMouse, kTvcByKeyboard or kTvcUnknown; TVN_ITEMEXPANDING (non-zero
// cancels) and TVN_ITEMEXPANDED with kTveExpand or kTveCollapse, the
// item's state in itemNew (kTvisExpandedOnce tells a first expansion);
// TVN_GETDISPINFO; TVN_DELETEITEM (children before their parent);
// TVN_BEGINLABELEDIT (non-zero refuses) and TVN_ENDLABELEDIT (text null
// for a cancel; a non-zero answer takes the new text); TVN_BEGINDRAG and
// TVN_BEGINRDRAG when a pressed item is moved away; TVN_KEYDOWN before a
// key is handled; NM_CLICK, NM_DBLCLK, NM_RCLICK (the right-clicked item
// drop-highlighted while it is handled), NM_RETURN, NM_SETFOCUS,
// NM_KILLFOCUS.
//
// Keys: Up, Down, Page Up, Page Down, Home, End move the selection among
// the visible items; Left collapses or goes to the parent; Right expands
// or goes to the first child; + (keypad) expands, - collapses, * expands
// everything under the selection; Backspace goes to the parent; F2 edits
// the label; characters typed within kTypeAheadMs of each other select the
// next visible item whose text starts with them (ASCII letters folded).
// Mouse: a press on a button toggles it, on an item selects it (a press on
// the selected item's label with kTvsEditLabels edits it when released);
// a double click toggles.
//
// Tips: with the thread's tooltip control, an item whose label the client
// area cuts shows its whole text in a tip.
//
// What it does not do: check boxes (state images), horizontal scrolling,
// multiple selection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/CommonControls.h"
#include "ui/ControlMessages.h"
#include "ui/ScrollBar.h"
#include "ui/Window.h"

namespace plat {

class Edit;
class ImageList;

using TreeItem = uintptr_t;

// Special item values (insert parents and places, and "all" for delete).
constexpr TreeItem kTviRoot = TreeItem(-0x10000);
constexpr TreeItem kTviFirst = TreeItem(-0x0FFFF);
constexpr TreeItem kTviLast = TreeItem(-0x0FFFE);
constexpr TreeItem kTviSort = TreeItem(-0x0FFFD);

// Styles.
constexpr uint32_t kTvsHasButtons = 0x0001;
constexpr uint32_t kTvsHasLines = 0x0002;
constexpr uint32_t kTvsLinesAtRoot = 0x0004;
constexpr uint32_t kTvsEditLabels = 0x0008;
constexpr uint32_t kTvsDisableDragDrop = 0x0010;
constexpr uint32_t kTvsShowSelAlways = 0x0020;
constexpr uint32_t kTvsNoToolTips = 0x0080;

// Item record masks.
constexpr uint32_t kTvifText = 0x0001;
constexpr uint32_t kTvifImage = 0x0002;
constexpr uint32_t kTvifParam = 0x0004;
constexpr uint32_t kTvifState = 0x0008;
constexpr uint32_t kTvifHandle = 0x0010;
constexpr uint32_t kTvifSelectedImage = 0x0020;
constexpr uint32_t kTvifChildren = 0x0040;
constexpr uint32_t kTvifDiSetItem = 0x1000;

// Item states.
constexpr uint32_t kTvisSelected = 0x0002;
constexpr uint32_t kTvisCut = 0x0004;
constexpr uint32_t kTvisDropHilited = 0x0008;
constexpr uint32_t kTvisBold = 0x0010;
constexpr uint32_t kTvisExpanded = 0x0020;
constexpr uint32_t kTvisExpandedOnce = 0x0040;
constexpr uint32_t kTvisExpandPartial = 0x0080;

// A child count the parent is asked for.
constexpr int32_t kChildrenCallback = -1;

// TVM_EXPAND actions.
constexpr uint32_t kTveCollapse = 0x0001;
constexpr uint32_t kTveExpand = 0x0002;
constexpr uint32_t kTveToggle = 0x0003;
constexpr uint32_t kTveCollapseReset = 0x8000;

// Selection change causes.
constexpr uint32_t kTvcUnknown = 0;
constexpr uint32_t kTvcByMouse = 1;
constexpr uint32_t kTvcByKeyboard = 2;

// TVM_GETNEXTITEM relations.
constexpr uint32_t kTvgnRoot = 0x0;
constexpr uint32_t kTvgnNext = 0x1;
constexpr uint32_t kTvgnPrevious = 0x2;
constexpr uint32_t kTvgnParent = 0x3;
constexpr uint32_t kTvgnChild = 0x4;
constexpr uint32_t kTvgnFirstVisible = 0x5;
constexpr uint32_t kTvgnNextVisible = 0x6;
constexpr uint32_t kTvgnPreviousVisible = 0x7;
constexpr uint32_t kTvgnDropHilite = 0x8;
constexpr uint32_t kTvgnCaret = 0x9;
constexpr uint32_t kTvgnLastVisible = 0xA;

// Hit-test answers.
constexpr uint32_t kTvhtNowhere = 0x0001;
constexpr uint32_t kTvhtOnItemIcon = 0x0002;
constexpr uint32_t kTvhtOnItemLabel = 0x0004;
constexpr uint32_t kTvhtOnItemIndent = 0x0008;
constexpr uint32_t kTvhtOnItemButton = 0x0010;
constexpr uint32_t kTvhtOnItemRight = 0x0020;
constexpr uint32_t kTvhtOnItem = kTvhtOnItemIcon | kTvhtOnItemLabel;
constexpr uint32_t kTvhtAbove = 0x0100;
constexpr uint32_t kTvhtBelow = 0x0200;
constexpr uint32_t kTvhtToRight = 0x0400;
constexpr uint32_t kTvhtToLeft = 0x0800;

// Image list kinds.
constexpr uint32_t kTvsilNormal = 0;
constexpr uint32_t kTvsilState = 2;

// Messages.
constexpr uint32_t kTvmInsertItem = 0x1100;
constexpr uint32_t kTvmDeleteItem = 0x1101;
constexpr uint32_t kTvmExpand = 0x1102;
constexpr uint32_t kTvmGetItemRect = 0x1104;
constexpr uint32_t kTvmGetCount = 0x1105;
constexpr uint32_t kTvmGetIndent = 0x1106;
constexpr uint32_t kTvmSetIndent = 0x1107;
constexpr uint32_t kTvmGetImageList = 0x1108;
constexpr uint32_t kTvmSetImageList = 0x1109;
constexpr uint32_t kTvmGetNextItem = 0x110A;
constexpr uint32_t kTvmSelectItem = 0x110B;
constexpr uint32_t kTvmGetItem = 0x110C;
constexpr uint32_t kTvmSetItem = 0x110D;
constexpr uint32_t kTvmEditLabel = 0x110E;
constexpr uint32_t kTvmGetEditControl = 0x110F;
constexpr uint32_t kTvmGetVisibleCount = 0x1110;
constexpr uint32_t kTvmHitTest = 0x1111;
constexpr uint32_t kTvmCreateDragImage = 0x1112;
constexpr uint32_t kTvmSortChildren = 0x1113;
constexpr uint32_t kTvmEnsureVisible = 0x1114;
constexpr uint32_t kTvmSortChildrenCb = 0x1115;
constexpr uint32_t kTvmEndEditLabelNow = 0x1116;
constexpr uint32_t kTvmSetItemHeight = 0x111B;
constexpr uint32_t kTvmGetItemHeight = 0x111C;
constexpr uint32_t kTvmGetItemState = 0x1127;

// Notification codes.
constexpr uint32_t kTvnSelChanging = uint32_t(-401);
constexpr uint32_t kTvnSelChanged = uint32_t(-402);
constexpr uint32_t kTvnGetDispInfo = uint32_t(-403);
constexpr uint32_t kTvnSetDispInfo = uint32_t(-404);
constexpr uint32_t kTvnItemExpanding = uint32_t(-405);
constexpr uint32_t kTvnItemExpanded = uint32_t(-406);
constexpr uint32_t kTvnBeginDrag = uint32_t(-407);
constexpr uint32_t kTvnBeginRDrag = uint32_t(-408);
constexpr uint32_t kTvnDeleteItem = uint32_t(-409);
constexpr uint32_t kTvnBeginLabelEdit = uint32_t(-410);
constexpr uint32_t kTvnEndLabelEdit = uint32_t(-411);
constexpr uint32_t kTvnKeyDown = uint32_t(-412);

// An item's fields as messages carry them: mask says which are given or
// wanted. text is UTF-8; for TVM_GETITEM and TVN_GETDISPINFO a buffer of
// textMax bytes (a TVN_GETDISPINFO handler may point text at its own text
// instead).
struct TvItem {
  uint32_t mask = 0;
  TreeItem item = 0;
  uint32_t state = 0;
  uint32_t stateMask = 0;
  char* text = nullptr;
  int32_t textMax = 0;
  int32_t image = 0;
  int32_t selectedImage = 0;
  int32_t children = 0;
  LParam param = 0;
};

struct TvInsertStruct {
  TreeItem parent = kTviRoot;
  TreeItem insertAfter = kTviLast;
  TvItem item;
};

// lParam of the selection, expansion, delete and drag notifications.
struct NmTreeView {
  NotifyHeader header;
  uint32_t action = 0;
  TvItem itemOld;
  TvItem itemNew;
  Point dragPoint;
};

// lParam of TVN_GETDISPINFO, TVN_BEGINLABELEDIT and TVN_ENDLABELEDIT.
struct TvDispInfo {
  NotifyHeader header;
  TvItem item;
};

struct TvKeyDown {
  NotifyHeader header;
  uint16_t key = 0;
  uint32_t flags = 0;
};

struct TvHitTestInfo {
  Point point;  // client coordinates
  uint32_t flags = 0;
  TreeItem item = 0;
};

// lParam of TVM_SORTCHILDRENCB: compare answers < 0 when the first item
// (by its value) comes first.
using TvCompare = int32_t (*)(LParam first, LParam second, LParam sortParam);
struct TvSortCb {
  TreeItem parent = 0;
  TvCompare compare = nullptr;
  LParam sortParam = 0;
};

class TreeView : public Window {
public:
  static constexpr int32_t kDefaultIndent = 19;
  static constexpr int32_t kCallbackTextCapacity = 260;
  static constexpr uint32_t kTypeAheadMs = 1000;
  static constexpr int32_t kButtonSize = 9;
  static constexpr int32_t kDragDistance = 4;

  TreeView();
  ~TreeView() override;

  // The methods behind the messages.
  TreeItem InsertItem(const TvInsertStruct& insert);
  bool DeleteItem(TreeItem item);
  bool Expand(TreeItem item, uint32_t action);
  bool SelectItem(TreeItem item, uint32_t relation = kTvgnCaret);
  TreeItem GetNextItem(TreeItem item, uint32_t relation) const;
  bool GetItem(TvItem* item);
  bool SetItem(const TvItem& item);
  bool SortChildren(TreeItem parent, TvCompare compare, LParam sortParam);
  bool EnsureVisible(TreeItem item);
  // The row rectangle, or with textOnly the label's; false for an item
  // that is not visible.
  bool GetItemRect(TreeItem item, Rect* out, bool textOnly);
  TreeItem HitTest(TvHitTestInfo* info);
  Edit* EditLabel(TreeItem item);
  // The item's image and label as one picture; null for a hidden item.
  std::unique_ptr<ImageList> CreateDragImage(TreeItem item);
  bool EndEditLabelNow(bool cancel);
  Edit* EditControl() const { return edit_.get(); }

  size_t Count() const { return nodes_.size(); }
  bool Exists(TreeItem item) const { return nodes_.count(item) != 0; }
  int32_t ItemHeight() const;
  int32_t Indent() const { return indent_; }
  int32_t VisibleCount() const;
  const ImageList* Images() const { return images_; }
  // The item's text as shown (a callback text asked, cut).
  std::string ItemText(TreeItem item);

  int32_t OnToolHitTest(Point client, Rect* toolRect, std::string* text) const override;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;

private:
  struct Node {
    TreeItem parent = 0;  // 0 for a top-level item
    std::vector<TreeItem> children;
    std::string text;
    bool textCallback = false;
    int32_t image = 0;
    int32_t selectedImage = 0;
    int32_t children_ = 0;  // the child count (or kChildrenCallback)
    uint32_t state = 0;
    LParam param = 0;
  };

  Node* Find(TreeItem item);
  const Node* Find(TreeItem item) const;
  std::vector<TreeItem>& SiblingsOf(TreeItem parent);
  const std::vector<TreeItem>& SiblingsOf(TreeItem parent) const;
  int32_t Depth(TreeItem item) const;
  bool HasChildren(TreeItem item);
  int32_t ImageOf(TreeItem item, bool selected);
  void Ask(TreeItem item, uint32_t mask);
  TvItem RecordOf(TreeItem item, uint32_t mask) const;
  LResult NotifyParent(NotifyHeader& header, uint32_t code);
  LResult NotifyTree(uint32_t code, uint32_t action, TreeItem oldItem, TreeItem newItem, Point drag = {});
  bool SelectCaret(TreeItem item, uint32_t action);
  void DeleteSubtree(TreeItem item);
  void RebuildRows();
  int32_t RowOf(TreeItem item) const;
  int32_t RowsFit() const;
  void SetTop(int32_t row);
  void UpdateScrollBar();
  void InvalidateItem(TreeItem item);
  Rect RowArea() const;
  // Geometry of a visible row: the x of its indent column end (where its
  // image or label starts), its image's and its label's rectangles.
  int32_t ContentX(TreeItem item) const;
  Rect LabelRect(TreeItem item, int32_t row);
  void Paint(DeviceContext& dc, const Rect& paint);
  void PaintRow(DeviceContext& dc, TreeItem item, int32_t row, bool focused);
  void ExpandAll(TreeItem item);
  void KeyDown(int32_t key);
  void TypeAhead(char32_t c);
  void FinishEdit(bool cancel);
  bool ButtonsShown(TreeItem item) const;

  // What the last TVN_GETDISPINFO answered for images and the child count.
  struct Asked {
    int32_t image = 0;
    int32_t selectedImage = 0;
    int32_t children = 0;
  } asked_;
  std::unordered_map<TreeItem, Node> nodes_;
  std::vector<TreeItem> roots_;
  TreeItem nextHandle_ = 1;
  TreeItem caret_ = 0;
  TreeItem dropHilite_ = 0;
  TreeItem editing_ = 0;
  std::vector<TreeItem> rows_;  // the visible items in order
  bool rowsStale_ = true;
  int32_t top_ = 0;
  int32_t indent_ = kDefaultIndent;
  int32_t itemHeight_ = 0;  // 0: from the font and the images
  const ImageList* images_ = nullptr;
  std::shared_ptr<Font> font_;
  std::unique_ptr<ScrollBar> bar_;
  std::unique_ptr<Edit> edit_;
  std::vector<std::unique_ptr<Edit>> deadEdits_;  // destroyed while their handler ran
  // Mouse: the item pressed, where, with which button, and whether a drag began.
  TreeItem pressed_ = 0;
  Point pressPoint_;
  bool pressRight_ = false;
  bool pressOnSelectedLabel_ = false;
  bool dragStarted_ = false;
  static constexpr uintptr_t kEditTimer = 0x7742;
  // The item the last left click selected or fell on (0 once the caret
  // moved otherwise): only a later, slow click on it renames it.
  TreeItem clicked_ = 0;
  TreeItem editPending_ = 0;  // the item a waiting rename timer will edit
  std::u32string typed_;
  uint64_t typedAt_ = 0;
  int32_t wheelRest_ = 0;
};

}  // namespace plat
