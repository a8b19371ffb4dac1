// The header control: a row of column buttons, each with a text, a width,
// an alignment and a sort arrow, laid out left to right from a scroll
// offset (the list view above it scrolls it with its columns).
//
// Input (to the parent by WM_NOTIFY with a HeaderNotify): a click on an
// item (kHdsButtons) draws it pressed and sends HDN_ITEMCLICK on the
// release over it, a double click HDN_ITEMDBLCLICK; the pointer within
// kDividerSlop pixels of an item's right edge shows the sizing cursor, a
// press there sends HDN_BEGINTRACK (a nonzero answer refuses the drag),
// each move HDN_TRACK with the new width (a nonzero answer ends the drag)
// and changes the width (HDN_ITEMCHANGING, which may refuse, and
// HDN_ITEMCHANGED), the release HDN_ENDTRACK; a double click there sends
// HDN_DIVIDERDBLCLICK (the list view fits the column to its texts).
//
// Messages: HDM_GETITEMCOUNT, HDM_INSERTITEM (wParam index, lParam
// HeaderItem*; the index, -1 on failure), HDM_DELETEITEM, HDM_GETITEM and
// HDM_SETITEM (the fields the item's mask names), HDM_HITTEST (lParam
// HeaderHitTest*), HDM_GETITEMRECT (lParam Rect*).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/CommonControls.h"
#include "ui/Window.h"

namespace plat {

constexpr uint32_t kHdsButtons = 0x0002;
constexpr uint32_t kHdsFullDrag = 0x0080;

constexpr uint32_t kHdiWidth = 0x0001;
constexpr uint32_t kHdiText = 0x0002;
constexpr uint32_t kHdiFormat = 0x0004;
constexpr uint32_t kHdiLParam = 0x0008;
constexpr uint32_t kHdiImage = 0x0020;
constexpr uint32_t kHdiOrder = 0x0080;

constexpr uint32_t kHdfLeft = 0x0000;
constexpr uint32_t kHdfRight = 0x0001;
constexpr uint32_t kHdfCenter = 0x0002;
constexpr uint32_t kHdfJustifyMask = 0x0003;
constexpr uint32_t kHdfSortDown = 0x0200;
constexpr uint32_t kHdfSortUp = 0x0400;

constexpr uint32_t kHdmFirst = 0x1200;
constexpr uint32_t kHdmGetItemCount = kHdmFirst + 0;
constexpr uint32_t kHdmInsertItem = kHdmFirst + 1;
constexpr uint32_t kHdmDeleteItem = kHdmFirst + 2;
constexpr uint32_t kHdmGetItem = kHdmFirst + 3;
constexpr uint32_t kHdmSetItem = kHdmFirst + 4;
constexpr uint32_t kHdmHitTest = kHdmFirst + 6;
constexpr uint32_t kHdmGetItemRect = kHdmFirst + 7;

constexpr uint32_t kHdnItemChanging = uint32_t(-300);
constexpr uint32_t kHdnItemChanged = uint32_t(-301);
constexpr uint32_t kHdnItemClick = uint32_t(-302);
constexpr uint32_t kHdnItemDblClick = uint32_t(-303);
constexpr uint32_t kHdnDividerDblClick = uint32_t(-305);
constexpr uint32_t kHdnBeginTrack = uint32_t(-306);
constexpr uint32_t kHdnEndTrack = uint32_t(-307);
constexpr uint32_t kHdnTrack = uint32_t(-308);

// Hit-test answers.
constexpr uint32_t kHhtNowhere = 0x0001;
constexpr uint32_t kHhtOnHeader = 0x0002;
constexpr uint32_t kHhtOnDivider = 0x0004;
constexpr uint32_t kHhtToRight = 0x0400;

struct HeaderItem {
  uint32_t mask = 0;   // kHdi*
  int32_t width = 0;
  std::string text;
  uint32_t format = kHdfLeft;
  LParam lParam = 0;
  int32_t image = -1;
  int32_t order = 0;
};

// lParam of the HDN_* notifications.
struct HeaderNotify {
  NotifyHeader header;
  int32_t item = -1;
  int32_t button = 0;  // 0 left, 1 right
  HeaderItem* fields = nullptr;  // the item (kHdiWidth: the width asked for)
};

struct HeaderHitTest {
  Point point;
  uint32_t flags = 0;
  int32_t item = -1;
};

class Header : public Window {
public:
  static constexpr int32_t kDividerSlop = 4;
  static constexpr int32_t kSortArrowWidth = 12;

  Header();
  ~Header() override;

  int32_t ItemCount() const { return int32_t(items_.size()); }
  int32_t InsertItem(int32_t index, const HeaderItem& item);
  bool DeleteItem(int32_t index);
  bool GetItem(int32_t index, HeaderItem* item) const;
  bool SetItem(int32_t index, const HeaderItem& item);
  const HeaderItem* ItemAt(int32_t i) const { return i >= 0 && i < ItemCount() ? &items_[size_t(i)] : nullptr; }
  Rect ItemRect(int32_t index) const;
  int32_t HitTest(HeaderHitTest* test) const;
  // The x of the first item's left edge is -offset.
  void SetScrollOffset(int32_t offset);
  int32_t ScrollOffset() const { return offset_; }
  // The height of a header in the font: the text cell plus a margin.
  int32_t PreferredHeight() const;
  int32_t TrackingItem() const { return tracking_; }

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintHeader(DeviceContext& dc);

private:
  LResult Notify(uint32_t code, int32_t item, HeaderItem* fields);
  bool ChangeWidth(int32_t index, int32_t width);

  std::vector<HeaderItem> items_;
  int32_t offset_ = 0;
  int32_t pressed_ = -1;
  bool pressedInside_ = false;
  int32_t tracking_ = -1;
  int32_t trackGrab_ = 0;  // pointer x minus the item's right edge at the press
};

}  // namespace plat
