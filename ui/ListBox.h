// The list box control: single, multiple (kLbsMultipleSel: a click or
// Space toggles) and extended (kLbsExtendedSel: Shift extends from the
// anchor, Control toggles) selection, or none (kLbsNoSel); sorted
// (kLbsSort: by text, byte order of the UTF-8 with ASCII letters folded;
// owner-drawn items without strings by WM_COMPAREITEM to the parent);
// owner-drawn rows of one height (kLbsOwnerDrawFixed, WM_MEASUREITEM once
// at creation) or each their own (kLbsOwnerDrawVariable, WM_MEASUREITEM
// per item), drawn by WM_DRAWITEM to the parent with the item's state.
//
// Messages: LB_ADDSTRING, INSERTSTRING (lParam: UTF-8 text, or the item
// data of an owner-drawn box without kLbsHasStrings), DELETESTRING,
// RESETCONTENT, SETSEL, SETCURSEL, GETSEL, GETCURSEL, GETTEXT (lParam:
// a buffer of GETTEXTLEN + 1 bytes), GETTEXTLEN, GETCOUNT, SELECTSTRING,
// FINDSTRING (prefix) and FINDSTRINGEXACT (wParam: the item before the
// search start, -1 from the top; ASCII letters folded; wraps),
// GETTOPINDEX, SETTOPINDEX, GETSELCOUNT, GETSELITEMS, GETITEMRECT,
// GET/SETITEMDATA, SELITEMRANGE, SET/GETANCHORINDEX, SET/GETCARETINDEX,
// SET/GETITEMHEIGHT, ITEMFROMPOINT; errors answer kLbErr. LBN_SELCHANGE
// (a change by the user only), LBN_DBLCLK, LBN_SELCANCEL, LBN_SETFOCUS and
// LBN_KILLFOCUS go to the parent with kLbsNotify.
//
// Input: a press selects the row under it (and dragging follows in single
// selection), a double click sends LBN_DBLCLK, the wheel scrolls three
// rows a notch, Up / Down / Page Up / Page Down / Home / End move the
// caret (the selection with it, but in multiple selection), a character
// goes to the next row that starts with it.
//
// Painting: WM_CTLCOLORLISTBOX to the parent (kColorWindow); rows below
// the top index, the selected ones in kColorHighlight; the focus
// rectangle on the caret row while focused and focus cues show. With
// kWsVScroll a vertical ScrollBar child stands at the right while the rows
// do not fit. Scrolling by part of a page moves the pixels and paints only
// the rows that come into view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/ControlMessages.h"
#include "ui/ScrollBar.h"
#include "ui/Window.h"

namespace plat {

class ListBox : public Window {
public:
  ListBox();
  ~ListBox() override;

  struct Item {
    std::string text;
    uintptr_t data = 0;
    bool selected = false;
    int32_t height = 0;
    uint32_t check = 0;     // check list boxes
    bool enabled = true;    // check list boxes
  };

  int32_t Count() const { return int32_t(items_.size()); }
  const Item* ItemAt(int32_t i) const { return i >= 0 && i < Count() ? &items_[size_t(i)] : nullptr; }
  int32_t AddString(const std::string& text, uintptr_t data = 0);
  int32_t InsertString(int32_t index, const std::string& text, uintptr_t data = 0);
  int32_t CurSel() const;
  int32_t TopIndex() const { return top_; }
  bool SetTopIndex(int32_t index);
  int32_t CaretIndex() const { return caret_; }
  // Rows that fit the client area (whole rows from the top index).
  int32_t VisibleRows() const;
  Rect ItemRect(int32_t index) const;
  int32_t ItemFromPoint(Point client, bool* outside) const;
  bool HasStrings() const;
  bool IsOwnerDraw() const { return (Style() & (kLbsOwnerDrawFixed | kLbsOwnerDrawVariable)) != 0; }
  // The client area the rows use (without the scroll bar).
  Rect RowArea() const;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  // Draws one row (the default: its text, or WM_DRAWITEM when owner-drawn).
  virtual void DrawRow(DeviceContext& dc, int32_t index, const Rect& r, uint32_t state);
  // The kind WM_DRAWITEM and WM_MEASUREITEM name (kOdtListBox).
  virtual uint32_t OwnerDrawKind() const { return kOdtListBox; }
  // The window notifications go to; the window and id owner drawing and
  // WM_CTLCOLORLISTBOX name (a combo box's list: the combo's parent and
  // the combo's id).
  virtual WindowHandle NotifyTarget() const { return GetParent(); }
  virtual WindowHandle DrawTarget() const { return NotifyTarget(); }
  virtual WindowHandle ColourTarget() const { return GetParent(); }
  virtual int32_t DrawId() const { return Id(); }
  void Notify(uint32_t code);
  // A selection change made by the user: selects index as a click would
  // (shift / control as held) and notifies.
  void UserSelect(int32_t index, bool shift, bool control, bool toggle);
  std::vector<Item> items_;

  bool IsMulti() const { return (Style() & (kLbsMultipleSel | kLbsExtendedSel)) != 0; }
  void SetCaret(int32_t index);

private:
  int32_t FindString(int32_t after, const std::string& text, bool exact) const;
  int32_t InsertAt(int32_t index, const std::string& text, uintptr_t data);
  int32_t MeasureItem(int32_t index, uintptr_t data);
  void SelectOnly(int32_t index);
  void UpdateScrollBar();
  void PaintList(DeviceContext& dc, const Rect& area);
  void InvalidateItem(int32_t index);

  int32_t top_ = 0;
  int32_t caret_ = 0;
  int32_t anchor_ = 0;
  int32_t cur_ = -1;
  int32_t itemHeight_ = 0;
  bool dragging_ = false;
  int32_t wheelRest_ = 0;
  std::unique_ptr<ScrollBar> bar_;
};

// The folded comparison of list and combo texts (ASCII letters folded).
int32_t CompareListText(const std::string& a, const std::string& b);
// Whether text starts with prefix, ASCII letters folded.
bool ListTextStartsWith(const std::string& text, const std::string& prefix);

}  // namespace plat
