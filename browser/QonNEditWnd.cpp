// The one-line edit a browser window lays over one of its cells to change a
// short text in place.
#include "browser/QonNEditWnd.h"

#include <strings.h>

#include "browser/QonNBrowserDefs.h"
#include "ui/ControlMessages.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "platform/MessageBox.h"
#include "ui/WindowMessages.h"

namespace {

const char kRenameCaption[] = "名前の変更";
const char kExtensionWarning[] = "拡張子を変更すると、ﾌｧｲﾙが使えなくなる可能性があります。\n\n変更しますか?";

// The first count code points of a UTF-8 text.
std::string FirstCodePoints(const std::string& s, size_t count) {
  // i counts bytes and n characters. Each round steps over a lead byte and then its continuation
  // bytes (10xxxxxx), so the cut never splits a character: for "aé" (3 bytes) a count of 1 gives i
  // = 1, a count of 2 gives i = 3.
  size_t i = 0, n = 0;
  while (i < s.size() && n < count) {
    ++i;
    while (i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80) ++i;
    ++n;
  }
  return s.substr(0, i);
}

}  // namespace

// The dot is searched after the last slash, so "/a.b/c" gives "". "x.tar.gz" gives "gz", "x."
// gives "" and ".profile" gives "profile".
std::string QonNExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return "";
  return name.substr(dot + 1);
}

QonNEditWnd::QonNEditWnd() {
  plat::FontDescription d;
  d.faceName = "ＭＳ Ｐゴシック";
  d.height = 12;
  d.weight = plat::kWeightNormal;
  d.charSet = 128;
  d.quality = 2;
  font_ = plat::Font::Create(d);
}

// The capture goes back while the window still exists, because ReleaseMouseCapture compares
// against Handle().
QonNEditWnd::~QonNEditWnd() {
  ReleaseMouseCapture();
  if (IsAlive()) DestroyWindow();
}

// The window is created hidden; BeginEdit places and shows it. The owner's handle is kept beside
// its pointer so that later calls can test that the window still exists before they use the
// pointer.
bool QonNEditWnd::Create(const plat::Rect& rect, const std::string& text, plat::Window* owner, int32_t id) {
  rect_ = rect;
  text_ = text;
  owner_ = owner;
  ownerHandle_ = owner ? owner->Handle() : plat::WindowHandle{};
  if (!plat::Edit::Create(0, "", plat::kWsChild | plat::kEsAutoHScroll, rect, ownerHandle_, id)) return false;
  ModifyStyle(0, plat::kWsBorder);
  if (font_) SetWindowFont(font_);
  SendMessage(plat::kEmLimitText, kDefaultLimit, 0);
  // Only the shown text is cut to the limit; text_ keeps the full one.
  const std::string shown = FirstCodePoints(text_, kDefaultLimit);
  SendMessage(plat::kWmSetText, 0, plat::LParam(shown.c_str()));
  SendMessage(plat::kEmSetSel, 0, -1);
  SendMessage(plat::kEmScrollCaret, 0, 0);
  Hide();
  return true;
}

void QonNEditWnd::Hide() {
  SetWindowPos({}, 0, 0, 0, 0, plat::kSwpHideWindow | plat::kSwpNoZOrder | plat::kSwpNoMove | plat::kSwpNoSize);
}

// Sent, not posted: the owner handles the message before this returns, while the pointer into
// text_ is still good. An owner that needs the text later must copy it.
void QonNEditWnd::Tell(int32_t code, plat::LParam data) {
  if (owner_ && plat::IsWindow(ownerHandle_)) owner_->SendMessage(QonNNotifyMessage(), plat::WParam(code), data);
}

void QonNEditWnd::BeginEdit(const plat::Rect& rect, const std::string& text) {
  // A shortcut's extension is hidden from the user and added again by EndEdit: "Report.LNK" is
  // edited as "Report" and comes back as "Report.lnk".
  shortcut_ = mode_ == kFileNameMode && strcasecmp(QonNExtensionOf(text).c_str(), "lnk") == 0;
  text_ = shortcut_ ? text.substr(0, text.size() - 4) : text;
  SendMessage(plat::kWmSetText, 0, plat::LParam(text_.c_str()));
  SendMessage(plat::kEmSetSel, 0, -1);
  SendMessage(plat::kEmScrollCaret, 0, 0);
  rect_ = rect;
  // The width comes from the cell, the height is always kEditHeight; rect.bottom is not used.
  SetWindowPos({}, rect.left, rect.top, rect.right - rect.left, kEditHeight,
               plat::kSwpShowWindow | plat::kSwpNoActivate | plat::kSwpNoZOrder);
  plat::SetFocus(Handle());
  editing_ = true;
  // With the capture held, clicks outside the edit arrive here too, which lets OnButtonDown end
  // the edit.
  previousCapture_ = plat::SetCapture(Handle());
}

// Does nothing unless an edit is running, so it may be called repeatedly. The test against
// Handle() matters when BeginEdit ran during a running edit: SetCapture then reported this very
// window as the previous holder.
void QonNEditWnd::ReleaseMouseCapture() {
  if (!editing_) return;
  if (previousCapture_ && plat::IsWindow(previousCapture_) && previousCapture_ != Handle())
    plat::SetCapture(previousCapture_);
  else
    plat::ReleaseCapture();
  previousCapture_ = {};
  editing_ = false;
}

// Returns 1 when the edit is finished, 0 when the user answered No and it goes on with the typed
// text. The capture is given up first, so that the message box can get the mouse.
int32_t QonNEditWnd::EndEdit() {
  ReleaseMouseCapture();
  const std::string typed = Text();
  std::string result;
  if (shortcut_) {
    result = typed + ".lnk";
  } else {
    // Case is ignored: "a.txt" to "a.TXT" passes silently, while "a.doc" or plain "a" brings the
    // question.
    if (mode_ == kFileNameMode &&
        strcasecmp(QonNExtensionOf(text_).c_str(), QonNExtensionOf(typed).c_str()) != 0) {
      plat::MessageBoxRequest ask;
      ask.text = kExtensionWarning;
      ask.caption = kRenameCaption;
      ask.icon = plat::MessageIcon::Warning;
      ask.buttons = plat::MessageButtons::YesNo;
      if (plat::ShowMessageBox(ask) == plat::kAnswerNo) {
        // ReleaseMouseCapture has cleared the editing state, so focus, flag and capture are all
        // taken again.
        plat::SetFocus(Handle());
        editing_ = true;
        previousCapture_ = plat::SetCapture(Handle());
        return 0;
      }
    }
    result = typed;
  }
  // Stored before Tell, which hands out a pointer into text_.
  text_ = result;
  Hide();
  Tell(9, plat::LParam(text_.c_str()));
  if (ownerHandle_ && plat::IsWindow(ownerHandle_)) plat::SetFocus(ownerHandle_);
  Tell(56, 0);
  return 1;
}

// Same order as an accepted edit, but code 9 carries null instead of a text, which is how the
// owner can tell the two apart. text_ stays as it was.
void QonNEditWnd::CancelEdit() {
  ReleaseMouseCapture();
  Hide();
  Tell(9, 0);
  if (ownerHandle_ && plat::IsWindow(ownerHandle_)) plat::SetFocus(ownerHandle_);
  Tell(56, 0);
}

void QonNEditWnd::CancelIfEditing() {
  if (editing_) CancelEdit();
}

void QonNEditWnd::OnButtonDown(uint32_t message, plat::WParam flags, plat::LParam point) {
  // The halves are signed: under capture a point left of or above the edit is negative, so 0xFFFB
  // must read as -5.
  const plat::Point p{int32_t(int16_t(plat::LoWord(uintptr_t(point)))), int32_t(int16_t(plat::HiWord(uintptr_t(point))))};
  if (GetClientRect().Contains(p.x, p.y)) {
    plat::Edit::WindowProc(message, flags, point);
    return;
  }
  // A refused extension change drops the click. The owner is tested again because its handlers ran
  // inside EndEdit and may have destroyed its window.
  if (EndEdit() != 1 || !owner_ || !plat::IsWindow(ownerHandle_)) return;
  // The outside click is passed on in the owner's coordinates: with the edit's client area at
  // (100, 40) in the owner, (-5, 3) becomes (95, 43).
  const plat::Point at = owner_->ScreenToClient(ClientToScreen(p));
  owner_->PostMessage(message, flags, plat::MakeLParam(uint32_t(at.x), uint32_t(at.y)));
}

void QonNEditWnd::OnLButtonDown(plat::WParam flags, plat::LParam point) {
  OnButtonDown(plat::kWmLButtonDown, flags, point);
}

void QonNEditWnd::OnRButtonDown(plat::WParam flags, plat::LParam point) {
  OnButtonDown(plat::kWmRButtonDown, flags, point);
}

// Button presses end here because OnButtonDown itself passes inside clicks to the base class;
// falling through would handle them twice.
plat::LResult QonNEditWnd::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmLButtonDown) {
    OnLButtonDown(w, l);
    return 0;
  }
  if (message == plat::kWmRButtonDown) {
    OnRButtonDown(w, l);
    return 0;
  }
  return plat::Edit::WindowProc(message, w, l);
}

bool QonNEditWnd::PreTranslateMessage(plat::Message& m) {
  if (m.message != plat::kWmKeyDown || m.window != Handle()) return plat::Edit::PreTranslateMessage(m);
  const bool control = (uint16_t(plat::GetAsyncKeyState(plat::kVkControl)) & 0x8000) != 0;
  switch (int32_t(m.wParam)) {
    case plat::kVkReturn:
      // The key is consumed even when EndEdit returns 0 and the edit stays open.
      EndEdit();
      return true;
    case plat::kVkEscape:
      CancelEdit();
      return true;
    case plat::kVkDelete:
      // Without a selection, a caret at 2 selects 2 to 3 first, so that WM_CLEAR has a character
      // to remove.
      if (SelectionEnd() <= SelectionStart()) {
        // The selection counts code points: one forward is a whole
        // character, however many bytes it has.
        SendMessage(plat::kEmSetSel, plat::WParam(CaretIndex()), plat::LParam(CaretIndex() + 1));
        SendMessage(plat::kEmScrollCaret, 0, 0);
      }
      SendMessage(plat::kWmClear, 0, 0);
      return true;
    default:
      break;
  }
  if (control) {
    switch (int32_t(m.wParam)) {
      case 'A':
        SendMessage(plat::kEmSetSel, 0, -1);
        SendMessage(plat::kEmScrollCaret, 0, 0);
        return true;
      case 'C':
        SendMessage(plat::kWmCopy, 0, 0);
        return true;
      case 'V':
        SendMessage(plat::kWmPaste, 0, 0);
        return true;
      case 'X':
        SendMessage(plat::kWmCut, 0, 0);
        return true;
      default:
        break;
    }
  }
  return plat::Edit::PreTranslateMessage(m);
}
