// The list view control: items with texts per column (sub-items), an
// image, a state and data, shown in four modes (kLvsIcon: large images in
// a grid with the label below; kLvsSmallIcon: small images with the label
// right, in rows; kLvsList: the same in columns, scrolled sideways;
// kLvsReport: rows under a Header, one cell per column).
//
// Callbacks: an item inserted with kTextCallback as a text or
// kImageCallback as image is asked for it by LVN_GETDISPINFO (LvDispInfo:
// the item, the sub-item, the fields wanted in mask, a text buffer of
// kTextBufferBytes) only when a cell is painted, measured or read; an
// answer whose mask gains kLvifDiSetItem is kept, and the cell is never
// asked for again until it is set to the callback once more (an image
// only while the mode's image list is set). The control
// takes no more than the buffer's capacity of any answer (a text the
// handler pointed to instead is cut there too, at a whole character).
//
// Owner data (kLvsOwnerData): SetItemCount makes the items, every text and
// image is asked for each time it is needed (kLvifDiSetItem is not kept:
// the owner's data may change without a word), the list keeps only the
// states; InsertItem and SortItems refuse.
//
// Drawing: NM_CUSTOMDRAW (CustomDrawRecord) with the control's pre- and
// post-paint stages, each item's (kCddsItemPrePaint: the handler may change
// the text colours, select a font and answer kCdrfNewFont, draw the item
// itself and answer kCdrfSkipDefault, or ask for each sub-item in report
// mode with kCdrfNotifySubItemDraw) and post-paint stages; with
// kLvsOwnerDrawFixed in report mode the parent draws each row by
// WM_DRAWITEM (kOdtListView; its height by WM_MEASUREITEM once). States:
// selected (highlight, the image blended), focused (a focus frame while the
// control has the focus), cut (the image ghosted with the window colour),
// drop-highlighted (drawn as selected), an overlay image index
// (IndexToOverlayMask, from the small or normal image list's overlays) and
// a state image index (from the state image list, before the small image).
// Grid lines and full-row selection as extended styles in report mode.
// Texts too wide for their cell end in "..." (an icon-mode label takes two
// lines first, broken at the last blank that fits); each stored cell keeps its
// width and its cut form, so a repaint measures nothing again.
//
// Input: a click selects the item under it (Shift: the range from the
// anchor; Control: toggles it; with Shift and Control the range is added),
// with LVN_ITEMCHANGING (a nonzero answer refuses the change) and
// LVN_ITEMCHANGED for each item whose state changes: first the items that
// lose the selection, in index order, then (Shift) the other items of the
// range that gain it, in index order, then the item that loses the focus,
// then the clicked one. A press on a selected item without modifiers keeps
// the others selected until the release, so that they can be dragged. A
// move of more than kDragThreshold pixels with a button down sends
// LVN_BEGINDRAG or LVN_BEGINRDRAG; a release without a drag sends NM_CLICK
// or NM_RCLICK, a double click NM_DBLCLK. Keys (after LVN_KEYDOWN for
// each): the arrows, Home, End, Page Up and Page Down move the focus as the
// mode lays the items out and select as a click would (Shift extends,
// Control moves only the focus; Control+Space toggles), Enter sends
// NM_RETURN, F2 edits the label. A click on the label of the one selected
// and focused item (kLvsEditLabels) edits it after the double-click time.
//
// Label editing: LVN_BEGINLABELEDIT (a nonzero answer refuses), an Edit
// child over the label; Enter or the focus leaving sends LVN_ENDLABELEDIT
// with the text, Escape with a null text; a nonzero answer to a text keeps
// it as the item's text.
//
// Scrolling: the rows (or the icon area) move by ScrollWindowEx and only
// what comes into view is painted (and asked for). Scroll bars are child
// ScrollBars shown while the items do not fit.
//
// Other notifications: LVN_COLUMNCLICK (a header item clicked),
// LVN_INSERTITEM, LVN_DELETEITEM (each item deleted; after
// LVN_DELETEALLITEMS unless it answers nonzero), NM_SETFOCUS,
// NM_KILLFOCUS. A double click on a header divider fits the column to its
// texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/CommonControls.h"
#include "ui/ControlMessages.h"
#include "ui/Edit.h"
#include "ui/Header.h"
#include "ui/ImageList.h"
#include "ui/LabelEdit.h"
#include "ui/ScrollBar.h"
#include "ui/Window.h"

namespace plat {

// Styles.
constexpr uint32_t kLvsIcon = 0x0000;
constexpr uint32_t kLvsReport = 0x0001;
constexpr uint32_t kLvsSmallIcon = 0x0002;
constexpr uint32_t kLvsList = 0x0003;
constexpr uint32_t kLvsTypeMask = 0x0003;
constexpr uint32_t kLvsSingleSel = 0x0004;
constexpr uint32_t kLvsShowSelAlways = 0x0008;
constexpr uint32_t kLvsSortAscending = 0x0010;
constexpr uint32_t kLvsSortDescending = 0x0020;
constexpr uint32_t kLvsShareImageLists = 0x0040;
constexpr uint32_t kLvsNoLabelWrap = 0x0080;
constexpr uint32_t kLvsAutoArrange = 0x0100;
constexpr uint32_t kLvsEditLabels = 0x0200;
constexpr uint32_t kLvsOwnerDrawFixed = 0x0400;
constexpr uint32_t kLvsAlignLeft = 0x0800;
constexpr uint32_t kLvsOwnerData = 0x1000;
constexpr uint32_t kLvsNoScroll = 0x2000;
constexpr uint32_t kLvsNoColumnHeader = 0x4000;
constexpr uint32_t kLvsNoSortHeader = 0x8000;
// Extended styles.
constexpr uint32_t kLvsExGridLines = 0x0001;
constexpr uint32_t kLvsExFullRowSelect = 0x0020;

// Item fields.
constexpr uint32_t kLvifText = 0x0001;
constexpr uint32_t kLvifImage = 0x0002;
constexpr uint32_t kLvifParam = 0x0004;
constexpr uint32_t kLvifState = 0x0008;
constexpr uint32_t kLvifIndent = 0x0010;
constexpr uint32_t kLvifNoRecompute = 0x0800;
constexpr uint32_t kLvifDiSetItem = 0x1000;
// Item states.
constexpr uint32_t kLvisFocused = 0x0001;
constexpr uint32_t kLvisSelected = 0x0002;
constexpr uint32_t kLvisCut = 0x0004;
constexpr uint32_t kLvisDropHilited = 0x0008;
constexpr uint32_t kLvisOverlayMask = 0x0F00;
constexpr uint32_t kLvisStateImageMask = 0xF000;
constexpr uint32_t IndexToStateImageMask(uint32_t i) { return (i & 0xF) << 12; }
// GetNextItem.
constexpr uint32_t kLvniAll = 0x0000;
constexpr uint32_t kLvniFocused = 0x0001;
constexpr uint32_t kLvniSelected = 0x0002;
constexpr uint32_t kLvniCut = 0x0004;
constexpr uint32_t kLvniDropHilited = 0x0008;
constexpr uint32_t kLvniAbove = 0x0100;
constexpr uint32_t kLvniBelow = 0x0200;
constexpr uint32_t kLvniToLeft = 0x0400;
constexpr uint32_t kLvniToRight = 0x0800;
// Hit tests.
constexpr uint32_t kLvhtNowhere = 0x0001;
constexpr uint32_t kLvhtOnItemIcon = 0x0002;
constexpr uint32_t kLvhtOnItemLabel = 0x0004;
constexpr uint32_t kLvhtOnItemStateIcon = 0x0008;
constexpr uint32_t kLvhtOnItem = kLvhtOnItemIcon | kLvhtOnItemLabel | kLvhtOnItemStateIcon;
constexpr uint32_t kLvhtAbove = 0x0008;
constexpr uint32_t kLvhtBelow = 0x0010;
constexpr uint32_t kLvhtToRight = 0x0020;
constexpr uint32_t kLvhtToLeft = 0x0040;
// Item rectangles.
constexpr int32_t kLvirBounds = 0;
constexpr int32_t kLvirIcon = 1;
constexpr int32_t kLvirLabel = 2;
constexpr int32_t kLvirSelectBounds = 3;
// FindItem.
constexpr uint32_t kLvfiParam = 0x0001;
constexpr uint32_t kLvfiString = 0x0002;
constexpr uint32_t kLvfiPartial = 0x0008;
constexpr uint32_t kLvfiWrap = 0x0020;
// Image lists.
constexpr int32_t kLvsilNormal = 0;
constexpr int32_t kLvsilSmall = 1;
constexpr int32_t kLvsilState = 2;
// Arrange.
constexpr uint32_t kLvaDefault = 0x0000;
constexpr uint32_t kLvaAlignLeft = 0x0001;
constexpr uint32_t kLvaAlignTop = 0x0002;
constexpr uint32_t kLvaSnapToGrid = 0x0005;
// Columns.
constexpr uint32_t kLvcfFormat = 0x0001;
constexpr uint32_t kLvcfWidth = 0x0002;
constexpr uint32_t kLvcfText = 0x0004;
constexpr uint32_t kLvcfSubItem = 0x0008;
constexpr uint32_t kLvcfmtLeft = 0x0000;
constexpr uint32_t kLvcfmtRight = 0x0001;
constexpr uint32_t kLvcfmtCenter = 0x0002;
constexpr uint32_t kLvcfmtJustifyMask = 0x0003;
constexpr int32_t kLvscwAutoSize = -1;
constexpr int32_t kLvscwAutoSizeUseHeader = -2;
// The owner-draw kind of a list view's rows.
constexpr uint32_t kOdtListView = 102;

// Notification codes.
constexpr uint32_t kLvnItemChanging = uint32_t(-100);
constexpr uint32_t kLvnItemChanged = uint32_t(-101);
constexpr uint32_t kLvnInsertItem = uint32_t(-102);
constexpr uint32_t kLvnDeleteItem = uint32_t(-103);
constexpr uint32_t kLvnDeleteAllItems = uint32_t(-104);
constexpr uint32_t kLvnBeginLabelEdit = uint32_t(-105);
constexpr uint32_t kLvnEndLabelEdit = uint32_t(-106);
constexpr uint32_t kLvnColumnClick = uint32_t(-108);
constexpr uint32_t kLvnBeginDrag = uint32_t(-109);
constexpr uint32_t kLvnBeginRDrag = uint32_t(-111);
constexpr uint32_t kLvnGetDispInfo = uint32_t(-150);
constexpr uint32_t kLvnSetDispInfo = uint32_t(-151);
constexpr uint32_t kLvnKeyDown = uint32_t(-155);

// An item as the caller gives it or asks for it. text points to a buffer
// of textMax bytes when asking (GetItem copies at most textMax - 1 bytes
// and a zero), to a zero-ended text or kTextCallback when giving.
struct LvItem {
  uint32_t mask = 0;  // kLvif*
  int32_t item = 0;
  int32_t subItem = 0;
  uint32_t state = 0;
  uint32_t stateMask = 0;
  char* text = nullptr;
  int32_t textMax = 0;
  int32_t image = 0;  // kImageCallback: asked for
  LParam lParam = 0;
  int32_t indent = 0;
};

struct LvColumn {
  uint32_t mask = 0;  // kLvcf*
  uint32_t format = kLvcfmtLeft;
  int32_t width = 0;
  std::string text;
  int32_t subItem = 0;
};

// lParam of LVN_ITEMCHANGING, ITEMCHANGED, INSERTITEM, DELETEITEM,
// DELETEALLITEMS, COLUMNCLICK, BEGINDRAG, BEGINRDRAG and of NM_CLICK,
// NM_DBLCLK, NM_RCLICK (with the key flags) from a list view.
struct ListViewNotify {
  NotifyHeader header;
  int32_t item = -1;
  int32_t subItem = 0;
  uint32_t newState = 0;
  uint32_t oldState = 0;
  uint32_t changed = 0;  // kLvifState
  Point action;          // client coordinates of the pointer
  LParam lParam = 0;
  uint32_t keyFlags = 0;  // kMkShift, kMkControl
};

// lParam of LVN_GETDISPINFO, BEGINLABELEDIT and ENDLABELEDIT.
struct LvDispInfo {
  NotifyHeader header;
  LvItem item;
};

// lParam of LVN_KEYDOWN.
struct LvKeyDown {
  NotifyHeader header;
  uint16_t vKey = 0;
  uint32_t flags = 0;
};

struct LvFindInfo {
  uint32_t flags = 0;  // kLvfi*
  std::string text;
  LParam lParam = 0;
};

struct LvHitTestInfo {
  Point point;
  uint32_t flags = 0;
  int32_t item = -1;
  int32_t subItem = 0;
};

// The order of two items' data: negative, zero or positive.
using LvCompare = std::function<int32_t(LParam, LParam, LParam)>;

class ListView : public Window {
public:
  static constexpr int32_t kTextBufferBytes = 260;
  static constexpr int32_t kDragThreshold = 4;
  static constexpr int32_t kDefaultListColumnWidth = 120;
  static constexpr uintptr_t kEditTimer = 0x7741;
  static constexpr int32_t kLabelMargin = 2;
  static constexpr int32_t kCellMargin = 6;

  ListView();
  ~ListView() override;

  // Items.
  int32_t InsertItem(const LvItem& item);
  int32_t InsertItem(int32_t index, std::string_view text, int32_t image = 0, LParam data = 0);
  bool DeleteItem(int32_t index);
  bool DeleteAllItems();
  int32_t GetItemCount() const { return int32_t(items_.size()); }
  // Room for count items ahead of inserting them; with kLvsOwnerData the
  // number of items.
  void SetItemCount(int32_t count);
  bool GetItem(LvItem* item);
  bool SetItem(const LvItem& item);
  // A text, or kTextCallback as the text.
  bool SetItemText(int32_t index, int32_t subItem, const char* text);
  std::string GetItemText(int32_t index, int32_t subItem);
  // index -1: every item.
  bool SetItemState(int32_t index, uint32_t state, uint32_t mask);
  uint32_t GetItemState(int32_t index, uint32_t mask) const;
  bool SetItemData(int32_t index, LParam data);
  LParam GetItemData(int32_t index) const;
  int32_t GetSelectedCount() const;
  bool SortItems(const LvCompare& compare, LParam data);
  int32_t GetNextItem(int32_t start, uint32_t flags);
  int32_t FindItem(const LvFindInfo& info, int32_t start = -1);

  // Columns (report mode).
  int32_t InsertColumn(int32_t index, const LvColumn& column);
  bool DeleteColumn(int32_t index);
  int32_t ColumnCount() const { return int32_t(columns_.size()); }
  bool GetColumn(int32_t index, LvColumn* column) const;
  // kLvscwAutoSize: the widest text of the column; kLvscwAutoSizeUseHeader:
  // that or the heading. In list mode the width of the columns.
  bool SetColumnWidth(int32_t index, int32_t width);
  int32_t GetColumnWidth(int32_t index) const;
  Header* GetHeaderCtrl() { return header_.get(); }

  // Image lists (not owned): kLvsilNormal, kLvsilSmall, kLvsilState.
  ImageList* SetImageList(ImageList* list, int32_t which);
  ImageList* GetImageList(int32_t which) const;

  // Geometry, client coordinates.
  bool GetItemRect(int32_t index, Rect* rect, int32_t code);
  int32_t HitTest(LvHitTestInfo* info);
  int32_t SubItemHitTest(LvHitTestInfo* info);
  bool EnsureVisible(int32_t index, bool partialOk);
  int32_t GetTopIndex();
  int32_t GetCountPerPage();
  // Icon modes: lines the items up on the grid; positions are view
  // coordinates (the client point plus the scroll origin).
  bool Arrange(uint32_t code);
  bool SetItemPosition(int32_t index, Point p);
  bool GetItemPosition(int32_t index, Point* p);
  Point GetOrigin() const { return Point{scrollX_, scrollY_}; }
  // Scrolls by pixels (report: dy is rounded away from zero to whole rows).
  bool Scroll(int32_t dx, int32_t dy);
  // A picture of the item (image and label) as a one-image list, its
  // top-left corner in client coordinates at upperLeft.
  std::unique_ptr<ImageList> CreateDragImage(int32_t index, Point* upperLeft);

  // Looks.
  uint32_t SetExtendedStyle(uint32_t style);
  uint32_t GetExtendedStyle() const { return exStyleLv_; }
  void SetBkColor(ColorRef c);
  void SetTextColor(ColorRef c);
  void SetTextBkColor(ColorRef c);  // kClrNone: none
  bool RedrawItems(int32_t first, int32_t last);
  bool Update(int32_t index);

  // Label editing.
  Edit* EditLabel(int32_t index);
  Edit* GetEditControl() const;
  void CancelEditLabel();

  int32_t RowHeight() const { return rowHeight_; }
  int32_t FocusedItem() const { return focus_; }

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;

private:
  struct Cell {
    std::string text;
    bool callback = false;
    int32_t width = -1;          // measured width of text, -1 unknown
    int32_t fittedFor = -1;      // the width fitted is for
    std::string fitted;          // text cut with "..." to fittedFor
  };
  struct Entry {
    std::vector<Cell> cells;  // at least one
    int32_t image = 0;
    bool imageCallback = false;
    uint32_t state = 0;
    LParam lParam = 0;
    int32_t indent = 0;
    Point position;  // icon modes, view coordinates
    bool placed = false;
  };
  struct Column {
    uint32_t format = kLvcfmtLeft;
    int32_t subItem = 0;
  };
  uint32_t Mode() const { return Style() & kLvsTypeMask; }
  void SyncMode();
  std::shared_ptr<Font> TheFont() const;
  void Metrics();
  int32_t TextWidth(std::string_view text) const;
  // The cell's text (asked for when a callback); stays valid until the
  // next call.
  const std::string& CellText(int32_t index, int32_t subItem, Cell** stored);
  int32_t ItemImage(int32_t index);
  // The text cut to width, from the cell's cache when it is stored.
  std::string_view Fit(int32_t index, int32_t subItem, int32_t width);
  std::string CutToWidth(const std::string& text, int32_t fullWidth, int32_t width) const;
  // An icon label in up to two lines of width.
  std::vector<std::string> WrapLabel(int32_t index, int32_t width);
  Cell& CellOf(Entry& e, int32_t subItem);

  // Layout.
  Rect ViewArea() const;   // the client area without the scroll bars
  Rect RowsArea() const;   // report: under the header
  int32_t HeaderHeight() const;
  int32_t ColumnsWidth() const;
  int32_t ColumnLeft(int32_t column) const;
  int32_t VisibleRows() const;
  int32_t RowsPerColumn() const;
  Size IconCell() const;
  int32_t PerRow() const;
  void Layout();
  Point GridSlot(int32_t i) const;
  Rect ItemBounds(int32_t index);  // client coordinates
  Rect IconRect(int32_t index);
  Rect LabelRect(int32_t index);
  Size ContentSize();
  void UpdateScrollBars();
  void ScrollTo(int32_t x, int32_t y);  // report: y is the top row
  void InvalidateItem(int32_t index);
  void InvalidateFrom(int32_t index);
  int32_t ItemAtPoint(Point p, uint32_t* flags, int32_t* subItem);

  // State changes.
  LResult Notify(uint32_t code, ListViewNotify* n);
  LResult NotifyCode(uint32_t code);
  bool ChangeState(int32_t index, uint32_t state, uint32_t mask);
  bool SetFocusItem(int32_t index);
  void DeselectAllBut(int32_t keep);
  void ClickSelect(int32_t index, bool shift, bool control);
  int32_t Navigate(int32_t from, int32_t vk);
  void KeyDown(int32_t vk);

  // Mouse.
  void ButtonDown(bool right, bool dbl, WParam w, LParam l);
  void ButtonMove(WParam w, LParam l);
  void ButtonUp(bool right, WParam w, LParam l);

  // Painting.
  void PaintList(DeviceContext& dc, const Rect& paint);
  LResult CustomDraw(DeviceContext& dc, uint32_t stage, const Rect& r, int32_t index, int32_t subItem,
                     uint32_t* itemState, ColorRef* text, ColorRef* textBack);
  // What an item is drawn with: its state, its custom-draw answer and
  // colours, the font to restore. False when the item went away meanwhile.
  struct ItemLook {
    uint32_t state = 0;
    bool focused = false;
    bool marked = false;  // drawn highlighted
    bool active = false;  // in the highlight colour (else the inactive one)
    uint32_t cdState = 0;
    ColorRef text = 0;
    ColorRef textBack = 0;
    LResult answer = 0;
    std::shared_ptr<Font> font;
  };
  bool StartItem(DeviceContext& dc, int32_t index, const Rect& bounds, bool itemDraw, ItemLook* look);
  void DrawStateImage(DeviceContext& dc, uint32_t state, const Rect& icon);
  void DrawReportRow(DeviceContext& dc, int32_t index, const Rect& paint, bool itemDraw);
  void DrawIconItem(DeviceContext& dc, int32_t index, bool itemDraw);
  void DrawImage(DeviceContext& dc, ImageList* list, int32_t index, int32_t x, int32_t y, uint32_t state,
                 bool highlighted);
  void DrawTextIn(DeviceContext& dc, std::string_view text, const Rect& r, uint32_t align);

  // Label editing.
  void EndEdit(bool accept);

  std::vector<Entry> items_;
  std::vector<Column> columns_;
  std::unique_ptr<Header> header_;
  std::unique_ptr<ScrollBar> vbar_;
  std::unique_ptr<ScrollBar> hbar_;
  std::unique_ptr<LabelEdit> edit_;
  int32_t editItem_ = -1;
  LParam editSerial_ = 0;  // the serial of the editing under way (or the last one)
  bool ending_ = false;
  ImageList* normal_ = nullptr;
  ImageList* small_ = nullptr;
  ImageList* stateList_ = nullptr;
  uint32_t exStyleLv_ = 0;
  ColorRef bk_;
  ColorRef text_;
  ColorRef textBk_;
  mutable std::shared_ptr<Font> font_;
  int32_t fontHeight_ = 16;
  int32_t rowHeight_ = 18;
  int32_t listColumnWidth_ = kDefaultListColumnWidth;
  uint32_t mode_ = 0xFF;
  bool layoutDirty_ = true;
  int32_t top_ = 0;      // report: first row
  int32_t scrollX_ = 0;  // pixels
  int32_t scrollY_ = 0;  // icon modes: pixels
  int32_t focus_ = -1;
  int32_t anchor_ = -1;
  // A press being watched for a drag or a click.
  int32_t pressItem_ = -1;
  bool pressRight_ = false;
  bool pressActive_ = false;
  bool deferredClick_ = false;
  bool editOnRelease_ = false;
  Point pressPoint_;
  int32_t wheelRest_ = 0;
  std::string scratch_;
  bool measured_ = false;
  bool barsDirty_ = true;
  bool barsPosted_ = false;
  int32_t headerHeight_ = 0;
  void EnsureBars();
};

}  // namespace plat
