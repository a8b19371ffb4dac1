// The single-line edit control: text as code points, caret and selection,
// keys, mouse, clipboard, undo, notifications and painting.
#include "ui/Edit.h"

#include <algorithm>

#include "ui/ClipboardText.h"
#include "ui/ControlDrawing.h"
#include "ui/InputMethod.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"

namespace plat {
namespace {

// Implements a one-line text box. Keys, characters, mouse and edit messages arrive in WindowProc
// and change the caret, the anchor or the text; the selection lies between anchor_ and caret_,
// which are equal when nothing is selected. Typing, pasting and deleting pass through
// ReplaceSelection, which filters and trims the input, saves an undo snapshot and calls Changed to
// update the window text, scroll, repaint and notify the parent. Positions count code points,
// while text crosses the window and clipboard boundary as UTF-8. Notifications can run code that
// destroys the control, so handles are tested before further use.
thread_local WindowHandle t_caretWindow;

bool Down(int32_t vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool IsWordChar(char32_t c) { return !(c == U' ' || c == U'\t' || c == U'\u3000'); }

// Without a line break find_first_of gives npos, and substr then keeps the whole string.
std::u32string FirstLine(std::u32string_view s) {
  size_t end = s.find_first_of(U"\r\n");
  return std::u32string(s.substr(0, end));
}

}  // namespace

Edit::Edit() { SetClassStyle(kCsDblClks); }

Edit::~Edit() {
  if (IsAlive()) DestroyWindow();
}

std::shared_ptr<Font> Edit::TheFont() const {
  if (WindowFont()) return WindowFont();
  static std::shared_ptr<Font> gui = Font::Create(DefaultGuiFontDescription());
  return gui;
}

// The masked text has one character per code point of text_, so a position means the same in both
// and the measuring code needs no password case.
std::u32string Edit::Shown() const {
  if (Style() & kEsPassword) return std::u32string(text_.size(), passwordChar_ ? passwordChar_ : U'*');
  return text_;
}

// Adds up the advances before pos and shifts them by margin, alignment and scroll. A negative pos
// counts as 0 and one past the end as the end.
int32_t Edit::XFromPosition(int32_t pos) const {
  auto f = TheFont();
  std::u32string s = Shown();
  int32_t x = 0;
  size_t n = std::min<size_t>(size_t(std::max(pos, 0)), s.size());
  if (f)
    for (size_t i = 0; i < n; ++i) x += f->Advance(s[i]);
  return FormatRect().left + AlignOffset() + x - scroll_;
}

int32_t Edit::TextWidth() const {
  auto f = TheFont();
  int32_t x = 0;
  if (f)
    for (char32_t c : Shown()) x += f->Advance(c);
  return x;
}

Rect Edit::FormatRect() const {
  Rect c = GetClientRect();
  // The right edge never falls left of the left one, so margins wider than the control give a
  // width of zero, not a negative one.
  return Rect{c.left + leftMargin_, c.top, std::max(c.left + leftMargin_, c.right - rightMargin_), c.bottom};
}

// Alignment applies only while the text is narrower than the format rectangle: 100 pixels of room
// and 60 of text shift centred text by 20 and right-aligned text by 40. Text that fills or exceeds
// the room starts at the left, where scroll_ takes over.
int32_t Edit::AlignOffset() const {
  int32_t room = FormatRect().Width() - TextWidth();
  if (room <= 0) return 0;
  uint32_t a = Style() & 0x3;
  if (a == kEsCenter) return room / 2;
  if (a == kEsRight) return room;
  return 0;
}

int32_t Edit::PositionFromX(int32_t x) const {
  auto f = TheFont();
  std::u32string s = Shown();
  int32_t left = FormatRect().left + AlignOffset() - scroll_;
  if (!f || x <= left) return 0;
  int32_t at = left;
  for (size_t i = 0; i < s.size(); ++i) {
    int32_t adv = f->Advance(s[i]);
    // The nearer edge of the character wins, with an odd advance rounded up: at advance 7, offsets
    // 0 to 3 choose the position before it and 4 onwards the one after.
    if (x < at + adv / 2 + (adv & 1)) return int32_t(i);
    at += adv;
  }
  return int32_t(s.size());
}

Rect Edit::CaretRect() const {
  auto f = TheFont();
  int32_t h = f ? f->Metrics().height : 12;
  Rect c = GetClientRect();
  // Centres the line vertically; a font taller than the client area starts at the top instead of
  // above it.
  int32_t top = std::max(0, (c.Height() - h) / 2);
  int32_t x = XFromPosition(int32_t(caret_));
  return Rect{x, top, x + 1, top + h};
}

void Edit::Notify(uint32_t code) {
  if (IsChild() && GetParent()) SendCommand(GetParent(), Id(), code, Handle());
}

// Sets scroll_ so that the caret lies inside the format rectangle. It has to run after each change
// of text, caret, margins or size, since painting and hit testing read scroll_ as it stands.
void Edit::ScrollToCaret() {
  if (!(Style() & kEsAutoHScroll)) {
    scroll_ = 0;
    return;
  }
  Rect fr = FormatRect();
  int32_t width = fr.Width();
  auto f = TheFont();
  std::u32string s = Shown();
  int32_t cx = 0;
  if (f)
    for (size_t i = 0; i < caret_ && i < s.size(); ++i) cx += f->Advance(s[i]);
  int32_t total = TextWidth();
  if (total <= width) {
    scroll_ = 0;
    return;
  }
  // A quarter of the width at a time, as the classic control scrolls.
  int32_t step = std::max(width / 4, 1);
  // With width 100, step 25 and total 300, a caret at 150 and no scroll gives min(75, 201) = 75.
  // Moving the caret back to 60 then gives max(60 - 25, 0) = 35. The extra pixel in total - width
  // + 1 leaves room for the caret after the last character.
  if (cx - scroll_ > width) scroll_ = std::min(cx - width + step, total - width + 1);
  if (cx < scroll_) scroll_ = std::max(cx - step, 0);
  scroll_ = std::clamp(scroll_, 0, std::max(total - width + 1, 0));
}

// Turns the caret on and starts the interval afresh, so it stays visible while the user types or
// moves. Without focus no timer is started.
void Edit::RestartBlink() {
  if (!focused_) return;
  caretOn_ = true;
  SetTimer(kBlinkTimer, kBlinkMs);
}

// A pos past the end is clamped here, so callers may pass caret_ + 1 unchecked. With extend the
// anchor stays put and the selection grows or shrinks; without it the selection collapses at the
// caret.
void Edit::MoveCaret(size_t pos, bool extend) {
  caret_ = std::min(pos, text_.size());
  if (!extend) anchor_ = caret_;
  ScrollToCaret();
  RestartBlink();
  InvalidateRect(nullptr, true);
}

// A negative start drops the selection at the present caret, and a negative end means the end of
// the text, so (0, -1) selects everything. The caret goes to end, even when that lies before
// start.
void Edit::SetSel(int32_t start, int32_t end) {
  if (start < 0) {
    anchor_ = caret_;
  } else {
    size_t n = text_.size();
    size_t s = std::min<size_t>(size_t(start), n);
    size_t e = end < 0 ? n : std::min<size_t>(size_t(end), n);
    anchor_ = s;
    caret_ = e;
  }
  ScrollToCaret();
  InvalidateRect(nullptr, true);
}

// Runs after text_ has been altered: marks it modified, copies it to the window text and refreshes
// the view before the parent hears of it.
void Edit::Changed(bool notify) {
  modified_ = true;
  SetText(EncodeUtf8(text_));
  ScrollToCaret();
  RestartBlink();
  InvalidateRect(nullptr, true);
  if (!notify) return;
  WindowHandle self = Handle();
  Notify(kEnUpdate);
  // The parent's answer to kEnUpdate may have destroyed the control, so kEnChange is sent only if
  // the handle still names a window.
  if (IsWindow(self)) Notify(kEnChange);
}

// Puts in over the selection, and with empty input deletes it. The digit filter holds for user
// input only, while case conversion applies to program input too and touches just the ASCII
// letters. Returns false when there was nothing to insert and nothing to delete.
bool Edit::ReplaceSelection(std::u32string_view in, bool undoable, bool fromUser) {
  std::u32string ins(in);
  if (fromUser && (Style() & kEsNumber))
    ins.erase(std::remove_if(ins.begin(), ins.end(), [](char32_t c) { return c < U'0' || c > U'9'; }), ins.end());
  if (Style() & kEsUpperCase)
    for (char32_t& c : ins)
      if (c >= U'a' && c <= U'z') c -= 32;
  if (Style() & kEsLowerCase)
    for (char32_t& c : ins)
      if (c >= U'A' && c <= U'Z') c += 32;
  size_t s = size_t(SelectionStart()), e = size_t(SelectionEnd());
  // The limit counts the text that survives, not the part being replaced. With limit 10, 8
  // characters, 3 of them selected and 7 coming in, keep is 5 and the first 5 are inserted. A
  // limit already below keep leaves no room at all.
  size_t keep = text_.size() - (e - s);
  bool cut = false;
  if (keep + ins.size() > limit_) {
    size_t room = limit_ > keep ? limit_ - keep : 0;
    ins.resize(room);
    cut = true;
  }
  if (!(Style() & kEsAutoHScroll) && !ins.empty()) {
    // Without scrolling the text must fit the control.
    auto f = TheFont();
    std::u32string trial = text_.substr(0, s) + ins + text_.substr(e);
    int32_t w = 0;
    // Drops characters from the end of the insertion, one at a time, until the whole resulting
    // line fits; existing text is not shortened.
    while (f && !ins.empty()) {
      w = 0;
      for (char32_t c : ((Style() & kEsPassword) ? std::u32string(trial.size(), passwordChar_) : trial)) w += f->Advance(c);
      if (w <= FormatRect().Width()) break;
      ins.pop_back();
      trial = text_.substr(0, s) + ins + text_.substr(e);
      cut = true;
    }
  }
  WindowHandle self = Handle();
  // No text changes here, so the undo snapshot and the modified flag stay as they are; a trimmed
  // insertion is still reported with kEnMaxText.
  if (ins.empty() && s == e) {
    if (cut) Notify(kEnMaxText);
    return false;
  }
  if (undoable) {
    // Taken before text_ changes, with caret and anchor, so that Undo brings back the selection
    // too. There is one level: each undoable edit overwrites the last.
    undo_ = Snapshot{text_, caret_, anchor_};
    canUndo_ = true;
  }
  text_ = text_.substr(0, s) + ins + text_.substr(e);
  caret_ = anchor_ = s + ins.size();
  Changed(true);
  if (cut && IsWindow(self)) Notify(kEnMaxText);
  return true;
}

// Replaces everything, without the length limit or the filters of ReplaceSelection. The caret
// returns to the start and the old undo snapshot no longer counts.
void Edit::SetTextFromWindow(std::string_view utf8) {
  text_ = DecodeUtf8(utf8);
  caret_ = anchor_ = 0;
  scroll_ = 0;
  canUndo_ = false;
  Changed(true);
  modified_ = false;
}

void Edit::Copy() const {
  // Hidden text must not reach the clipboard, so a password control copies nothing; Cut refuses
  // for the same reason, before it deletes anything.
  if (Style() & kEsPassword) return;
  size_t s = size_t(SelectionStart()), e = size_t(SelectionEnd());
  if (s == e) return;
  SetClipboardText(EncodeUtf8(std::u32string_view(text_).substr(s, e - s)));
}

void Edit::Clear() {
  if (IsReadOnly() || SelectionStart() == SelectionEnd()) return;
  ReplaceSelection(U"", true, true);
}

void Edit::Cut() {
  if (IsReadOnly() || (Style() & kEsPassword)) return;
  Copy();
  Clear();
}

void Edit::Paste() {
  if (IsReadOnly()) return;
  std::optional<std::string> t = GetClipboardText();
  if (!t) return;
  // Only the part before the first line break is pasted, as the control holds a single line.
  ReplaceSelection(FirstLine(DecodeUtf8(*t)), true, true);
}

// Exchanges the present state with the snapshot instead of discarding it, so a second Undo brings
// the undone edit back.
void Edit::Undo() {
  if (!canUndo_ || IsReadOnly()) return;
  Snapshot now{text_, caret_, anchor_};
  text_ = undo_.text;
  caret_ = std::min(undo_.caret, text_.size());
  anchor_ = std::min(undo_.anchor, text_.size());
  undo_ = now;
  Changed(true);
}

// Skips separators first, then the word before them: from the end of "ab cd  " it stops at 3, the
// start of "cd". WordRight goes the other way round, over the rest of the word and then the gap,
// and lands on the next word's start.
size_t Edit::WordLeft(size_t pos) const {
  while (pos > 0 && !IsWordChar(text_[pos - 1])) --pos;
  while (pos > 0 && IsWordChar(text_[pos - 1])) --pos;
  return pos;
}

size_t Edit::WordRight(size_t pos) const {
  size_t n = text_.size();
  while (pos < n && IsWordChar(text_[pos])) ++pos;
  while (pos < n && !IsWordChar(text_[pos])) ++pos;
  return pos;
}

void Edit::PaintEdit(DeviceContext& dc) {
  Rect c = GetClientRect();
  bool disabled = !TakesInput();
  bool plain = !disabled && !IsReadOnly();
  ColorRef back = plain ? GetSysColor(kColorWindow) : GetSysColor(kColorButtonFace);
  bool paintBack = AskControlColours(*this, dc, plain ? kWmCtlColorEdit : kWmCtlColorStatic, back, &back);
  // Follows AskControlColours so that the grey of a disabled control replaces any text colour set
  // there.
  if (disabled) dc.SetTextColor(GetSysColor(kColorGrayText));
  if (paintBack) dc.FillRect(c, SolidBrush(back));
  auto f = TheFont();
  if (!f) return;
  dc.SelectFont(f);
  Rect fr = FormatRect();
  Region clip(fr);
  dc.SelectClipRegion(&clip);
  Rect caret = CaretRect();
  int32_t x0 = XFromPosition(0);
  std::string shown = EncodeUtf8(Shown());
  dc.SetBkMode(kTransparent);
  if (!preedit_.empty()) {
    // The composition inline at the selection, underlined, its own caret.
    size_t at = size_t(SelectionStart());
    // The composition stands in for the selection on screen only; text_ is not touched while it is
    // being composed.
    std::u32string all = Shown();
    std::u32string line = all.substr(0, at) + preedit_ + all.substr(std::min(all.size(), size_t(SelectionEnd())));
    dc.TextOut(x0, caret.top, EncodeUtf8(line));
    int32_t xs = XFromPosition(int32_t(at)), xe = xs, xc = xs;
    for (size_t i = 0; i < preedit_.size(); ++i) {
      xe += f->Advance(preedit_[i]);
      // xc moves once i + 1 characters have been passed, so a preeditCaret_ of 0 leaves it at the
      // start of the composition.
      if (int32_t(i) + 1 == preeditCaret_) xc = xe;
    }
    dc.FillRect(Intersect(Rect{xs, caret.bottom - 1, xe, caret.bottom}, fr), SolidBrush(dc.GetTextColor()));
    dc.SelectClipRegion(nullptr);
    if (focused_) dc.FillRect(Intersect(Rect{xc, caret.top, xc + 1, caret.bottom}, c), SolidBrush(dc.GetTextColor()));
    return;
  }
  dc.TextOut(x0, caret.top, shown);
  size_t s = size_t(SelectionStart()), e = size_t(SelectionEnd());
  if (s != e && (focused_ || (Style() & kEsNoHideSel))) {
    int32_t xs = XFromPosition(int32_t(s)), xe = XFromPosition(int32_t(e));
    Rect sel = Intersect(Rect{xs, caret.top, xe, caret.bottom}, fr);
    Region sr(sel);
    // The whole line is drawn a second time in the highlight colour, clipped to the selection.
    // Each character thus keeps the place it had in the first pass.
    dc.SelectClipRegion(&sr);
    dc.FillRect(sel, SolidBrush(GetSysColor(kColorHighlight)));
    ColorRef text = dc.SetTextColor(GetSysColor(kColorHighlightText));
    dc.TextOut(x0, caret.top, shown);
    dc.SetTextColor(text);
  }
  dc.SelectClipRegion(nullptr);
  if (CaretShown()) dc.FillRect(Intersect(caret, c), SolidBrush(dc.GetTextColor()));
}

// Names the keys the control claims ahead of parents and accelerators. C, V, X and Backspace have
// no case under kWmKeyDown; their work is done in kWmChar through the characters 0x03, 0x16, 0x18
// and 0x08.
bool Edit::IsEditingKey(int32_t vk, bool shift, bool control, bool alt) {
  if (alt) return false;
  switch (vk) {
    case kVkLeft:
    case kVkRight:
    case kVkHome:
    case kVkEnd:
    case kVkDelete:
    case kVkBack: return true;
    case kVkInsert: return shift || control;
    case 'A':
    case 'C':
    case 'V':
    case 'X': return control && !shift;
    default: return false;
  }
}

bool Edit::PreTranslateMessage(Message& m) {
  if (m.message != kWmKeyDown || m.window != Handle() || !IsWindowEnabled()) return Window::PreTranslateMessage(m);
  if (!IsEditingKey(int32_t(m.wParam), Down(kVkShift), Down(kVkControl), Down(kVkMenu)))
    return Window::PreTranslateMessage(m);
  // Handled here, as the queue would (its characters follow), but no
  // parent and no accelerator takes it first.
  TranslateMessage(m);
  SendMessage(m.message, m.wParam, m.lParam);
  // True marks the message as dealt with; it has already been translated and sent, so handling it
  // again would repeat the key.
  return true;
}

LResult Edit::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate: {
      const auto* cp = reinterpret_cast<const CreateParams*>(l);
      text_ = DecodeUtf8(Text());
      caret_ = anchor_ = 0;
      if (cp && (cp->style & kEsPassword)) passwordChar_ = U'*';
      SetClassCursor(CursorShape::IBeam);
      break;
    }
    case kWmGetDlgCode: return kDlgcWantChars | kDlgcHasSetSel | kDlgcWantArrows;
    case kWmSetText:
      SetTextFromWindow(l ? reinterpret_cast<const char*>(l) : "");
      return 1;
    case kEmSetSel: SetSel(int32_t(intptr_t(w)), int32_t(l)); return 0;
    case kEmGetSel: {
      uint32_t s = uint32_t(SelectionStart()), e = uint32_t(SelectionEnd());
      if (w) *reinterpret_cast<uint32_t*>(w) = s;
      if (l) *reinterpret_cast<uint32_t*>(l) = e;
      return LResult(MakeLParam(std::min<uint32_t>(s, 0xFFFF), std::min<uint32_t>(e, 0xFFFF)));
    }
    case kEmReplaceSel:
      ReplaceSelection(DecodeUtf8(l ? reinterpret_cast<const char*>(l) : ""), w != 0, false);
      return 0;
    case kEmLimitText:
      // Zero means the largest limit, not an empty control. Text already longer than a new limit
      // is kept.
      limit_ = w == 0 ? kMaxLimit : uint32_t(std::min<WParam>(w, kMaxLimit));
      return 0;
    case kEmGetLimitText: return LResult(limit_);
    case kEmSetReadOnly:
      ModifyStyle(kEsReadOnly, w ? uint32_t(kEsReadOnly) : 0u);
      InvalidateRect(nullptr, true);
      return 1;
    case kEmScrollCaret:
      ScrollToCaret();
      InvalidateRect(nullptr, true);
      return 1;
    case kEmGetLine: {
      if (!l || w != 0) return 0;
      auto* buf = reinterpret_cast<char*>(l);
      // The buffer's first two bytes hold its size, low byte first: 0x10, 0x01 gives 272. It has
      // to be read before the copy overwrites it. The result is the number of bytes copied, and no
      // terminating zero is added.
      uint16_t size = uint16_t(uint8_t(buf[0]) | uint8_t(buf[1]) << 8);
      std::string line = EncodeUtf8(text_);
      size_t n = std::min<size_t>(line.size(), size);
      std::copy_n(line.data(), n, buf);
      return LResult(n);
    }
    case kEmSetMargins:
      if (w & kEcLeftMargin) leftMargin_ = std::max(0, int32_t(LoWord(uintptr_t(l))));
      if (w & kEcRightMargin) rightMargin_ = std::max(0, int32_t(HiWord(uintptr_t(l))));
      ScrollToCaret();
      InvalidateRect(nullptr, true);
      return 0;
    case kEmGetMargins: return LResult(MakeLParam(uint32_t(leftMargin_), uint32_t(rightMargin_)));
    case kEmCanUndo: return canUndo_ ? 1 : 0;
    case kEmUndo:
    case kWmUndo: {
      // Read before Undo, whose notifications run the parent's code.
      bool could = canUndo_;
      Undo();
      return could ? 1 : 0;
    }
    case kEmEmptyUndoBuffer: canUndo_ = false; return 0;
    case kEmGetModify: return modified_ ? 1 : 0;
    case kEmSetModify: modified_ = w != 0; return 0;
    case kEmSetPasswordChar:
      // A zero character removes the password style, and the text then shows as it is.
      passwordChar_ = char32_t(w);
      ModifyStyle(kEsPassword, w ? uint32_t(kEsPassword) : 0u);
      InvalidateRect(nullptr, true);
      return 0;
    case kEmGetPasswordChar: return LResult(passwordChar_);
    case kEmGetLineCount: return 1;
    case kEmGetFirstVisibleLine: return 0;
    case kWmCut: Cut(); return 0;
    case kWmCopy: Copy(); return 0;
    case kWmPaste: Paste(); return 0;
    case kWmClear: Clear(); return 0;
    case kWmKeyDown: {
      bool shift = Down(kVkShift), ctrl = Down(kVkControl);
      switch (int32_t(w)) {
        case kVkLeft:
          // A plain arrow with a selection only collapses it, to its left end here and to its
          // right end for the Right key. With Control it moves by a word from the caret, and with
          // Shift it extends.
          if (!shift && caret_ != anchor_ && !ctrl) MoveCaret(size_t(SelectionStart()), false);
          else MoveCaret(ctrl ? WordLeft(caret_) : (caret_ > 0 ? caret_ - 1 : 0), shift);
          return 0;
        case kVkRight:
          if (!shift && caret_ != anchor_ && !ctrl) MoveCaret(size_t(SelectionEnd()), false);
          else MoveCaret(ctrl ? WordRight(caret_) : caret_ + 1, shift);
          return 0;
        case 'A':
          if (!ctrl) break;
          anchor_ = 0;
          caret_ = text_.size();
          ScrollToCaret();
          InvalidateRect(nullptr, true);
          return 0;
        case kVkHome: MoveCaret(0, shift); return 0;
        case kVkEnd: MoveCaret(text_.size(), shift); return 0;
        case kVkDelete:
          if (shift) {
            Cut();
          } else if (!IsReadOnly()) {
            // With nothing selected, the anchor is moved over the next character, so Clear has a
            // selection of one to delete. Backspace does the same to the left in kWmChar.
            if (caret_ == anchor_ && caret_ < text_.size()) anchor_ = caret_ + 1;
            Clear();
          }
          return 0;
        case kVkInsert:
          if (ctrl) Copy();
          else if (shift) Paste();
          return 0;
        default: break;
      }
      break;
    }
    case kWmChar: {
      uint32_t u = uint32_t(w);
      char32_t c;
      // A character beyond U+FFFF arrives as two messages. The high half waits in pendingHigh_,
      // and the low half completes it: 0xD83D then 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. A low half on its own is dropped, and an ordinary character clears a waiting high
      // half.
      if (u >= 0xD800 && u <= 0xDBFF) {
        pendingHigh_ = char16_t(u);
        return 0;
      }
      if (u >= 0xDC00 && u <= 0xDFFF) {
        if (!pendingHigh_) return 0;
        c = 0x10000 + ((char32_t(pendingHigh_) - 0xD800) << 10) + (u - 0xDC00);
        pendingHigh_ = 0;
      } else {
        pendingHigh_ = 0;
        c = char32_t(u);
      }
      switch (c) {
        case 0x03: Copy(); return 0;
        case 0x16: Paste(); return 0;
        case 0x18: Cut(); return 0;
        case 0x1A: Undo(); return 0;
        case 0x08:
          if (IsReadOnly()) return 0;
          if (caret_ == anchor_ && caret_ > 0) anchor_ = caret_ - 1;
          Clear();
          return 0;
        default: break;
      }
      // Control characters not handled above insert nothing, including the one Control+A may
      // produce after its key message has selected the text.
      if (c < 0x20 || c == 0x7F || IsReadOnly()) return 0;
      if ((Style() & kEsNumber) && (c < U'0' || c > U'9')) return 0;
      char32_t one[1] = {c};
      ReplaceSelection(std::u32string_view(one, 1), true, true);
      return 0;
    }
    case kWmLButtonDown: {
      WindowHandle self = Handle();
      if (plat::GetFocus() != self) plat::SetFocus(self);
      // Taking the focus runs other handlers, which may destroy the control; nothing of it may be
      // touched after that.
      if (!IsWindow(self)) return 0;
      MoveCaret(size_t(PositionFromX(XFromLParam(l))), (w & kMkShift) != 0);
      dragging_ = true;
      SetCapture(self);
      return 0;
    }
    case kWmMouseMove:
      if (dragging_) {
        int32_t x = XFromLParam(l);
        Rect fr = FormatRect();
        size_t pos = size_t(PositionFromX(x));
        // Beyond either edge the caret moves one character per mouse message, which scrolls the
        // text along instead of jumping to its end.
        if (x < fr.left && caret_ > 0) pos = caret_ - 1;
        else if (x >= fr.right && caret_ < text_.size()) pos = caret_ + 1;
        MoveCaret(pos, true);
      }
      return 0;
    case kWmLButtonUp:
      if (dragging_) {
        // Cleared before the capture is released, so a kWmCaptureChanged that results finds the
        // drag already over. That message also ends a drag whose capture was taken away.
        dragging_ = false;
        ReleaseCapture();
      }
      return 0;
    case kWmCaptureChanged: dragging_ = false; return 0;
    case kWmLButtonDblClk: {
      size_t p = size_t(PositionFromX(XFromLParam(l)));
      size_t s = p, e = p;
      // Widens from the clicked position both ways to the word's ends. On a separator or past the
      // text s and e stay equal, which only places the caret.
      if (p < text_.size() && IsWordChar(text_[p])) {
        while (s > 0 && IsWordChar(text_[s - 1])) --s;
        while (e < text_.size() && IsWordChar(text_[e])) ++e;
      }
      anchor_ = s;
      caret_ = e;
      ScrollToCaret();
      InvalidateRect(nullptr, true);
      return 0;
    }
    case kWmSetFocus:
      focused_ = true;
      // Lets GetCaretRect find the focused control. kWmKillFocus and kWmDestroy clear it only if
      // it still names this one, since another edit may have taken it over.
      t_caretWindow = Handle();
      RestartBlink();
      InvalidateRect(nullptr, true);
      Notify(kEnSetFocus);
      return 0;
    case kWmKillFocus:
      focused_ = false;
      // An unfinished composition is dropped with the focus; it was never part of text_.
      preedit_.clear();
      caretOn_ = false;
      dragging_ = false;
      if (t_caretWindow == Handle()) t_caretWindow = {};
      KillTimer(kBlinkTimer);
      InvalidateRect(nullptr, true);
      Notify(kEnKillFocus);
      return 0;
    case kWmTimer:
      if (w == kBlinkTimer) {
        caretOn_ = !caretOn_;
        // Only the caret's own rectangle is repainted at each blink, not the whole control.
        Rect r = CaretRect();
        InvalidateRect(&r, true);
        return 0;
      }
      break;
    case kWmEnable:
      InvalidateRect(nullptr, true);
      return 0;
    case kWmImeStartComposition:
    case kWmImeEndComposition:
      preedit_.clear();
      preeditCaret_ = 0;
      InvalidateRect(nullptr, true);
      return 0;
    case kWmImeComposition: {
      Composition c = GetCompositionString();
      if (IsReadOnly()) return 0;
      // An inactive composition empties preedit_, which returns painting to the normal text and
      // caret.
      preedit_ = c.active ? c.text : std::u32string();
      preeditCaret_ = c.caret;
      InvalidateRect(nullptr, true);
      return 0;
    }
    case kWmSize:
      ScrollToCaret();
      break;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintEdit(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd: return 1;
    case kWmDestroy:
      if (t_caretWindow == Handle()) t_caretWindow = {};
      break;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

// Answers for the calling thread's focused edit, in client coordinates. Either pointer may be
// null; false means there is no such edit, and then neither is written.
bool GetCaretRect(WindowHandle* window, Rect* client) {
  auto* e = dynamic_cast<Edit*>(Window::FromHandle(t_caretWindow));
  if (!e) return false;
  if (window) *window = e->Handle();
  if (client) *client = e->CaretRect();
  return true;
}

}  // namespace plat
