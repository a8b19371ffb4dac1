// The single-line edit control.
//
// The text is held as Unicode code points; every position (EM_SETSEL,
// EM_GETSEL, the caret, the limit) counts code points, so Backspace and
// Delete remove a whole character, also one outside the BMP or one typed
// as two UTF-16 WM_CHAR units (a surrogate pair is joined first). The
// window text (WM_GETTEXT, Text()) is the same text in UTF-8.
//
// Styles: kEsLeft / kEsCenter / kEsRight alignment while the text is
// narrower than the control; kEsAutoHScroll scrolls to keep the caret in
// view (without it, an insertion that would pass the right edge is refused
// with EN_MAXTEXT); kEsReadOnly; kEsNumber takes only the digits 0-9 from
// the keyboard; kEsPassword shows each character as the password
// character ("*" unless EM_SETPASSWORDCHAR); kEsUpperCase / kEsLowerCase;
// kEsNoHideSel keeps the selection shown without the focus.
//
// Messages: EM_SETSEL (wParam start, lParam end; -1 as end: the text's
// end; -1 as start: no selection, the caret stays), EM_GETSEL (answer: start
// in the low word, end in the high; wParam and lParam may point to
// uint32_t to fill), EM_REPLACESEL (lParam UTF-8, wParam: undoable),
// EM_LIMITTEXT (0: the largest, 0x7FFFFFFE), EM_GETLIMITTEXT,
// EM_SETREADONLY, EM_SCROLLCARET, EM_GETLINE (lParam: a buffer whose first
// two bytes give its size; the line's UTF-8 bytes are copied without a
// terminator, the answer their count), EM_SETMARGINS / EM_GETMARGINS
// (kEcLeftMargin / kEcRightMargin, pixels in lParam's words),
// EM_CANUNDO, EM_UNDO and WM_UNDO (one level; undoing again redoes),
// EM_EMPTYUNDOBUFFER, EM_GETMODIFY, EM_SETMODIFY, EM_SETPASSWORDCHAR,
// EM_GETPASSWORDCHAR, EM_GETLINECOUNT (1), WM_CUT, WM_COPY, WM_PASTE,
// WM_CLEAR (the clipboard through ClipboardText; a paste takes the
// clipboard text up to its first line break). An insertion longer than the
// limit allows keeps what fits and sends EN_MAXTEXT.
//
// Keys: Left, Right, Home, End (with Shift they extend the selection,
// with Control they move by words), Delete (Shift+Delete cuts),
// Control+Insert copies, Shift+Insert pastes, Control+A selects the whole
// text; characters: Backspace, Control+C, V, X, Z, the printable
// characters. While the edit has the focus these keys of its own (the
// editing keys, IsEditingKey) go to it before any parent's pre-translation
// or the accelerators see them, so a key that a window above assigns to a
// command (Delete, End, Ctrl+A...) edits the text instead. Mouse: a press places the
// caret (Shift extends), a drag selects (scrolling at the edges), a double
// click selects a word. Notifications (WM_COMMAND to the parent):
// EN_UPDATE then EN_CHANGE after each change of the text (WM_SETTEXT
// included), EN_SETFOCUS, EN_KILLFOCUS, EN_MAXTEXT. WM_GETDLGCODE:
// kDlgcWantChars | kDlgcHasSetSel | kDlgcWantArrows.
//
// Painting: WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read-only or
// disabled) for the background (kColorWindow; kColorButtonFace read-only
// or disabled) and text colour; the selection in kColorHighlight /
// kColorHighlightText while focused; the caret, one pixel wide and the
// font's cell high, blinking on a timer of the layer (kBlinkMs) while the
// edit has the focus.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/ControlMessages.h"
#include "ui/Window.h"

namespace plat {

class Edit : public Window {
public:
  static constexpr uintptr_t kBlinkTimer = 0x7703;
  static constexpr uint32_t kBlinkMs = 530;
  static constexpr uint32_t kMaxLimit = 0x7FFFFFFE;

  Edit();
  ~Edit() override;

  // Whether a key-down is one of the edit's own editing keys (moving the
  // caret left and right, Home, End, Delete, Backspace, Insert with Shift
  // or Control, Control with A, C, V or X; none with Alt held).
  static bool IsEditingKey(int32_t virtualKey, bool shift, bool control, bool alt);
  bool PreTranslateMessage(Message& m) override;

  const std::u32string& CodePoints() const { return text_; }
  int32_t SelectionStart() const { return int32_t(std::min(caret_, anchor_)); }
  int32_t SelectionEnd() const { return int32_t(std::max(caret_, anchor_)); }
  int32_t CaretIndex() const { return int32_t(caret_); }
  void SetSel(int32_t start, int32_t end);
  // Replaces the selection as typing would (limit, read-only and
  // digits-only rules apply to typing only: fromUser).
  bool ReplaceSelection(std::u32string_view text, bool undoable, bool fromUser);
  uint32_t Limit() const { return limit_; }
  // The caret's rectangle in client coordinates (what an input method
  // places its window by) and whether it shows now (blink phase).
  Rect CaretRect() const;
  bool CaretShown() const { return caretOn_ && focused_; }
  int32_t ScrollOffset() const { return scroll_; }
  // An input method's composition, drawn underlined at the caret until it
  // ends (WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION,
  // WM_IME_ENDCOMPOSITION); the committed text arrives as characters.
  const std::u32string& Preedit() const { return preedit_; }
  // The character position nearest a client x.
  int32_t PositionFromX(int32_t x) const;
  int32_t XFromPosition(int32_t pos) const;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintEdit(DeviceContext& dc);

private:
  struct Snapshot {
    std::u32string text;
    size_t caret = 0;
    size_t anchor = 0;
  };
  std::shared_ptr<Font> TheFont() const;
  std::u32string Shown() const;  // the text as displayed (password characters)
  int32_t TextWidth() const;
  int32_t AlignOffset() const;
  Rect FormatRect() const;
  void SetTextFromWindow(std::string_view utf8);
  void Changed(bool notify);
  void MoveCaret(size_t pos, bool extend);
  void ScrollToCaret();
  void Copy() const;
  void Cut();
  void Paste();
  void Clear();
  void Undo();
  bool IsReadOnly() const { return (Style() & kEsReadOnly) != 0; }
  size_t WordLeft(size_t pos) const;
  size_t WordRight(size_t pos) const;
  void RestartBlink();
  void Notify(uint32_t code);

  std::u32string text_;
  size_t caret_ = 0;
  size_t anchor_ = 0;
  uint32_t limit_ = 32767;
  int32_t leftMargin_ = 1;
  int32_t rightMargin_ = 1;
  int32_t scroll_ = 0;
  char32_t passwordChar_ = U'*';
  bool modified_ = false;
  bool focused_ = false;
  bool caretOn_ = false;
  bool dragging_ = false;
  char16_t pendingHigh_ = 0;
  std::u32string preedit_;
  int32_t preeditCaret_ = 0;
  bool canUndo_ = false;
  Snapshot undo_;
};

// The thread's caret: the edit that has the focus and its caret's
// rectangle in that window's client coordinates (whatever the blink
// phase). False when no edit has the focus.
bool GetCaretRect(WindowHandle* window, Rect* client);

}  // namespace plat
