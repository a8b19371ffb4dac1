// The combo box: a drop-down list (kCbsDropDownList: the selected text in
// a field) or a drop-down with an edit (kCbsDropDown: an Edit child, id
// kEditId), each with a button that drops the list.
//
// The list is a ListBox in an unmanaged popup (topmost, never activated)
// below the combo, as wide as the combo, with as many rows as the height
// the combo was created with holds lines of its font as a dialog template
// counts them (each the font's dialog base unit high); while it is down the combo holds the
// pointer capture (a back end grabs the pointer), so a press anywhere else
// closes it. Its rows, owner drawing (WM_DRAWITEM, WM_MEASUREITEM with
// kOdtComboBox and the combo's id) and WM_CTLCOLORLISTBOX (lParam: the
// list) go to the combo's parent.
//
// Messages: CB_ADDSTRING, INSERTSTRING, DELETESTRING, RESETCONTENT,
// GETCOUNT, GETCURSEL, SETCURSEL (the field or edit shows the row),
// GETLBTEXT, GETLBTEXTLEN, FINDSTRING, FINDSTRINGEXACT, SELECTSTRING,
// SHOWDROPDOWN, GETDROPPEDSTATE, GETDROPPEDCONTROLRECT, GET/SETITEMDATA,
// SETITEMHEIGHT (wParam -1: the field; else the rows), GETITEMHEIGHT,
// LIMITTEXT, GETEDITSEL, SETEDITSEL; errors answer kCbErr.
//
// Notifications (WM_COMMAND to the parent): CBN_DROPDOWN before the list
// shows; a row taken by the pointer (release on it) or Enter gives
// CBN_SELCHANGE (when the selection changed), CBN_SELENDOK, CBN_CLOSEUP;
// Escape, a press outside or the button again gives CBN_SELENDCANCEL then
// CBN_CLOSEUP, the selection back as it was before the drop (with
// CBN_SELCHANGE if keys had moved it; a drop-down's edit its text again). While down, Up / Down move the
// selection (CBN_SELCHANGE each), the pointer moving over rows highlights
// them. Closed: Up / Down, Home / End and each wheel notch move the
// selection with CBN_SELCHANGE; F4 or Alt+Down drops the list; a character
// selects the next row starting with it (drop-down list). Alt+Up and
// Alt+Down, and while the list is down its keys (Up, Down, Page Up, Page
// Down, Home, End, Enter, Escape), go to the combo (or its edit) ahead of
// every parent's pre-translation, hook and accelerator, which would take
// them for their own uses. The edit's
// changes give CBN_EDITUPDATE and CBN_EDITCHANGE; CBN_SETFOCUS /
// CBN_KILLFOCUS follow the focus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/ControlMessages.h"
#include "ui/Edit.h"
#include "ui/ListBox.h"
#include "ui/Window.h"

namespace plat {

class ComboBox;

// The dropped list of a combo box.
class ComboList : public ListBox {
public:
  explicit ComboList(ComboBox& combo) : combo_(combo) {}
  ~ComboList() override;

protected:
  uint32_t OwnerDrawKind() const override { return kOdtComboBox; }
  WindowHandle NotifyTarget() const override;
  WindowHandle DrawTarget() const override;
  WindowHandle ColourTarget() const override { return DrawTarget(); }
  int32_t DrawId() const override;

private:
  ComboBox& combo_;
};

class ComboBox : public Window {
public:
  static constexpr int32_t kEditId = 1001;
  static constexpr int32_t kButtonWidth = 17;

  ComboBox();
  ~ComboBox() override;

  uint32_t Kind() const { return Style() & kCbsTypeMask; }
  bool IsDropped() const { return dropped_; }
  void ShowDropDown(bool show);
  int32_t CurSel() const { return cur_; }
  int32_t Count() const { return list_ ? list_->Count() : 0; }
  ListBox* List() const { return list_.get(); }
  Edit* EditControl() const { return edit_.get(); }
  Rect ButtonRect() const;
  // The dropped list's screen rectangle.
  Rect DroppedRect() const;

  bool PreTranslateMessage(Message& m) override;
  // Whether a key going down is one the combo takes ahead of its parents
  // (see above), Alt as GetKeyState answers it.
  bool TakesKeyFirst(int32_t vk) const;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintCombo(DeviceContext& dc);

private:
  friend class ComboList;
  void Notify(uint32_t code);
  // Selects a row as the user does: the field follows, CBN_SELCHANGE when
  // it changed.
  void UserSelect(int32_t index);
  void SetCurSel(int32_t index);
  void CloseUp(bool ok);
  void MoveSelection(int32_t delta, bool toEnd);

  std::unique_ptr<ComboList> list_;
  std::unique_ptr<Edit> edit_;
  int32_t cur_ = -1;
  int32_t before_ = -1;
  std::string editBefore_;  // a drop-down's edit text when the list dropped
  int32_t droppedHeight_ = 100;
  int32_t fieldHeight_ = 20;
  int32_t templateLine_ = 13;  // the font's dialog base unit down: a template's line
  bool dropped_ = false;
  bool pressed_ = false;
  int32_t wheelRest_ = 0;
};

}  // namespace plat
