// An edit that refuses chosen characters.
#include "browser/QonNEdit.h"

#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"
#include "ui/ClipboardText.h"
#include "ui/Font.h"
#include "ui/ControlMessages.h"

namespace {

// The key-state reader of the edits.
QonZAsyncKeyState& Keys() {
  // Built on the first call and shared by every QonNEdit from then on.
  static QonZAsyncKeyState reader;
  return reader;
}

// Bit 0x8000 is the down state; the other bits of the key state are masked off.
bool ControlDown() { return (Keys().GetKeyState(plat::kVkControl) & 0x8000) != 0; }

std::u32string CodePointsOf(std::string_view s) { return plat::DecodeUtf8(s); }

}  // namespace

QonNEdit::~QonNEdit() = default;

void QonNEdit::SetRefusedChars(std::string_view chars) { refused_ = CodePointsOf(chars); }

bool QonNEdit::IsRefused(char32_t c) const { return refused_.find(c) != std::u32string::npos; }

bool QonNEdit::TextAccepted(std::string_view utf8) const {
  if (refused_.empty()) return true;
  for (char32_t c : CodePointsOf(utf8))
    if (IsRefused(c)) return false;
  return true;
}

// Text and selection are taken together because CheckText puts this selection back onto this text.
void QonNEdit::Remember() {
  lastGoodText_ = Text();
  lastSelStart_ = SelectionStart();
  lastSelEnd_ = SelectionEnd();
}

// A good text becomes the new fallback. A bad one is replaced by the last remembered text, or by
// an empty one if nothing was remembered yet.
bool QonNEdit::CheckText() {
  if (refused_.empty() || TextAccepted(Text())) {
    Remember();
    return true;
  }
  // Setting the text can raise another change notice; the flag makes OnChildNotify skip it, so the
  // check does not re-enter itself.
  restoring_ = true;
  SendMessage(plat::kWmSetText, 0, plat::LParam(lastGoodText_.c_str()));
  // Comes after the text, since setting a text resets the selection.
  SendMessage(plat::kEmSetSel, plat::WParam(lastSelStart_), plat::LParam(lastSelEnd_));
  SendMessage(plat::kEmScrollCaret, 0, 0);
  restoring_ = false;
  return false;
}

bool QonNEdit::ClipboardAccepted() const {
  const std::optional<std::string> text = plat::GetClipboardText();
  return text && !text->empty() && TextAccepted(*text);
}

bool QonNEdit::PreTranslateMessage(plat::Message& m) {
  if (m.window != Handle()) return plat::Edit::PreTranslateMessage(m);
  if (m.message == plat::kWmKeyDown) {
    switch (m.wParam) {
      case plat::kVkReturn: OnEnterKey(); return true;
      case plat::kVkEscape: OnEscapeKey(); return true;
      case plat::kVkDelete:
        // With a selection, WM_CLEAR removes just that. With a bare caret, say at 3, the selection
        // first becomes 3 to 4 so that there is something to clear.
        if (SelectionStart() == SelectionEnd()) {
          // The whole character at the caret: positions count code points.
          const int32_t caret = CaretIndex();
          SendMessage(plat::kEmSetSel, plat::WParam(caret), plat::LParam(caret + 1));
          SendMessage(plat::kEmScrollCaret, 0, 0);
        }
        SendMessage(plat::kWmClear, 0, 0);
        Remember();
        return true;
      default: break;
    }
    if (ControlDown()) {
      switch (m.wParam) {
        case 'A':
          SendMessage(plat::kEmSetSel, 0, plat::LParam(-1));
          SendMessage(plat::kEmScrollCaret, 0, 0);
          Remember();
          return true;
        case 'C': SendMessage(plat::kWmCopy, 0, 0); return true;
        case 'V':
          if (ClipboardAccepted()) {
            SendMessage(plat::kWmPaste, 0, 0);
            Remember();
          }
          return true;
        case 'X':
          SendMessage(plat::kWmCut, 0, 0);
          Remember();
          return true;
        default: break;
      }
    }
    return plat::Edit::PreTranslateMessage(m);
  }
  // Returning true swallows the character before the edit sees it. A character above 0xFFFF comes
  // as two messages, for example 0xD83D then 0xDE00. Neither half is a code point to look up, so
  // both pass here and the whole character is tested by CheckText on the change notice.
  if (m.message == plat::kWmChar && !refused_.empty()) {
    const auto c = char32_t(m.wParam);
    if (surrogatePending_) {
      surrogatePending_ = false;
      return false;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      surrogatePending_ = true;
      return false;
    }
    return IsRefused(c);
  }
  return plat::Edit::PreTranslateMessage(m);
}

// The edit's own EN_CHANGE, reflected to it before its parent: a text
// that took a refused character some other way is put back.
bool QonNEdit::OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) {
  // The high half of w holds the notice code, the low half the control id.
  if (message == plat::kWmCommand && ((uint32_t(w) >> 16) & 0xFFFF) == plat::kEnChange &&
      int32_t(uint32_t(w) & 0xFFFF) == (GetDlgCtrlID() & 0xFFFF) && !restoring_) {
    if (!CheckText()) {
      *result = 0;
      return true;
    }
  }
  return plat::Edit::OnChildNotify(message, w, l, result);
}
