// The panels' numeric edit.
#include "Brelmonte/CBrelEdit.h"

#include <cstdio>
#include <cstdlib>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZTermCalc.h"
#include "QonG/QonGSliderText.h"
#include "ui/ControlDrawing.h"
#include "ui/KeyState.h"

// Keeps a number and its shown text in step. SetValue clamps, formats and then stores what the
// text reads back as. Typed text becomes a number when Return is pressed or the focus leaves:
// ReadText evaluates it through this expression function, SetValue puts it in its own form unless
// typed text is kept, and NotifyParent then reports it. With m_inputMode 1 to 3 the text is also
// filtered after a typed character.
bool EvaluateEditExpression(const std::string& text, double* out) {
  QonZTermCalc calc;
  double r = 0;
  if (!calc.Evaluate(QonZStringEx2(text.c_str()), &r)) return false;
  *out = r;
  return true;
}

CBrelEdit::CBrelEdit() {
  m_text = "0.0";
  // -9999 lies below the default range of 0 to 100, so SetValue clamps it and the edit starts as
  // "0.0".
  SetValue(-9999.0);
}

CBrelEdit::~CBrelEdit() = default;

void CBrelEdit::SetWindowText(const std::string& text) {
  if (IsAlive()) SendMessage(plat::kWmSetText, 0, reinterpret_cast<plat::LParam>(text.c_str()));
}

void CBrelEdit::SetValue(double value) {
  m_text = FormatValue(ClampValue(value));
  // Reads the text back: 0.26 under "%1.1f" shows as "0.3" and is stored as 0.3, not 0.26.
  m_value = std::atof(m_text.c_str());
  if (IsAlive()) {
    SetWindowText(m_text);
    RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwErase | plat::kRdwUpdateNow);
  }
}

std::string CBrelEdit::FormatValue(double value) {
  if (m_fractionTable) {
    QonZStringEx2 s;
    FormatSignedValue(value, &s, m_fractionTable);
    return s.GetString() ? s.GetString() : "";
  }
  char buf[512];
  std::snprintf(buf, sizeof buf, m_format.c_str(), value);
  return buf;
}

double CBrelEdit::GetValue(bool fromWindow) {
  // Without kept text the window is not read, even with fromWindow set; typing counts once
  // ReadText has run.
  if (!m_keepTypedText) return m_value;
  const std::string text = fromWindow && IsAlive() ? WindowText() : m_text;
  double r = 0;
  return EvaluateEditExpression(text, &r) ? r : m_value;
}

double CBrelEdit::ReadText(bool update) {
  if (!IsAlive()) return m_value;
  const std::string typed = WindowText();
  double r = 0;
  if (EvaluateEditExpression(typed, &r)) {
    if (update) {
      m_text = typed;
      SetWindowText(m_text);
    }
    return r;
  }
  // m_text keeps the last good text. Unless typed text is kept, SetValue in the key and focus
  // handlers replaces "ERROR" with the old number at once.
  if (update) SetWindowText("ERROR");
  return m_value;
}

void CBrelEdit::SetText(const std::string& text) {
  m_text = text;
  SetWindowText(m_text);
}

void CBrelEdit::SetFormat(const std::string& format) {
  m_format = format;
  // Reformatting can lose digits for good: 2.76 becomes 2.8 under "%1.1f", and a finer format set
  // later shows 2.80.
  SetValue(m_value);
}

void CBrelEdit::SetFractionTable(const char* const* table) {
  m_fractionTable = table;
  SetValue(m_value);
}

void CBrelEdit::SetRange(double min, double max) {
  // The current value stays as it is, even outside the new limits, until the next SetValue.
  m_minValue = min;
  m_maxValue = max;
}

double CBrelEdit::ClampValue(double value) const {
  if (value < m_minValue) return m_minValue;
  if (value > m_maxValue) return m_maxValue;
  return value;
}

void CBrelEdit::NotifyParent(uint32_t code) {
  const plat::WindowHandle parent = GetParent();
  if (m_notifyMessage == 0 || !parent || !plat::IsWindow(parent)) return;
  plat::SendMessage(parent, m_notifyMessage, code, Handle().ToLParam());
}

void CBrelEdit::Redraw() { InvalidateRect(nullptr, false); }

void CBrelEdit::FilterText() {
  const std::u32string text = CodePoints();
  int32_t start = SelectionStart(), end = SelectionEnd();
  std::string kept;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    bool keep = (c >= U'0' && c <= U'9') || c == U'.';
    if (m_inputMode == 2) keep = keep || c == U'-';
    if (m_inputMode == 3)
      keep = keep || c == U'+' || c == U'-' || c == U'*' || c == U'/' || c == U'(' || c == U')';
    if (keep) {
      kept += char(c);
    } else {
      // The window still holds the unfiltered text here, so the selection calls give the old
      // positions. For "1a2" with the caret after "a" both ends drop from 2 to 1, and the caret
      // lands behind the "1".
      if (int32_t(i) < SelectionStart()) --start;
      if (int32_t(i) < SelectionEnd()) --end;
    }
  }
  if (kept.size() != text.size()) {
    SetWindowText(kept);
    SendMessage(plat::kEmSetSel, plat::WParam(start), plat::LParam(end));
  }
  if (!kept.empty()) {
    // The leading whole number is what gets tested: "12*3" counts as 12, and "150" in a range of 0
    // to 100 is not reported.
    const int v = std::atoi(kept.c_str());
    if (v >= m_minValue && v <= m_maxValue) NotifyParent(kCodeRead);
  }
}

void CBrelEdit::OnChar(uint32_t ch, plat::WParam w, plat::LParam l) {
  // Return was taken by the key-down already (one commit per Return).
  if (ch == 13) return;
  Edit::WindowProc(plat::kWmChar, w, l);
  if (m_inputMode >= 1 && m_inputMode <= 3 && IsAlive()) FilterText();
}

void CBrelEdit::OnKillFocus(plat::WParam w, plat::LParam l) {
  Edit::WindowProc(plat::kWmKillFocus, w, l);
  const double value = ReadText(true);
  // An expression may give a number outside the range. SetValue clamps it; with typed text kept it
  // is stored unclamped.
  m_value = value;
  if (!m_keepTypedText) SetValue(value);
  NotifyParent(kCodeRead);
  m_hasFocus = false;
  Redraw();
}

void CBrelEdit::OnSetFocus(plat::WParam w, plat::LParam l) {
  Edit::WindowProc(plat::kWmSetFocus, w, l);
  m_hasFocus = true;
  Redraw();
  // Posted, so that the selection is made after the focus handling is over.
  if (plat::GetKeyState(plat::kVkShift) & 0x8000) PostMessage(CTLM_SELECTALL);
}

void CBrelEdit::OnLButtonDblClk() {
  SetValue(m_defaultValue);
  NotifyParent(kCodeCommit);
}

void CBrelEdit::OnSelectAll() {
  SendMessage(plat::kEmSetSel, 0, -1);
  SendMessage(plat::kEmScrollCaret);
}

bool CBrelEdit::OnMouseWheel() { return m_hasFocus; }

plat::LResult CBrelEdit::CtlColor(plat::DeviceContext* dc) {
  dc->SetTextColor(m_focusTextColor);
  dc->SetBkColor(m_focusBackColor);
  return plat::CtlColorBrushAnswer(m_focusBackColor);
}

plat::LResult CBrelEdit::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmChar: OnChar(uint32_t(w), w, l); return 0;
    case plat::kWmKillFocus: OnKillFocus(w, l); return 0;
    case plat::kWmSetFocus: OnSetFocus(w, l); return 0;
    case plat::kWmLButtonDblClk:
      OnLButtonDblClk();
      return Edit::WindowProc(message, w, l);
    case CTLM_SELECTALL:
      OnSelectAll();
      return 0;
    case plat::kWmMouseWheel:
      if (OnMouseWheel()) return 1;
      return Edit::WindowProc(message, w, l);
    default: return Edit::WindowProc(message, w, l);
  }
}

bool CBrelEdit::OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) {
  if ((message == plat::kWmCtlColorEdit || message == plat::kWmCtlColorMsgBox) && m_hasFocus && w) {
    *result = CtlColor(reinterpret_cast<plat::DeviceContext*>(w));
    return true;
  }
  return Edit::OnChildNotify(message, w, l, result);
}

bool CBrelEdit::PreTranslateMessage(plat::Message& m) {
  if (m.message != plat::kWmKeyDown || m.window != Handle()) return QonNResizeEdit::PreTranslateMessage(m);
  const int32_t vk = int32_t(m.wParam);
  if (vk == 'A' && (plat::GetKeyState(plat::kVkControl) & 0x8000)) {
    SendMessage(plat::kEmSetSel, 0, -1);
    SendMessage(plat::kEmScrollCaret);
    return true;
  }
  if (vk == plat::kVkReturn) {
    const double value = ReadText(true);
    m_value = value;
    if (!m_keepTypedText) SetValue(value);
    // Clearing the flag ends the focus colours and lets the wheel through, though the keyboard
    // focus is not moved here.
    m_hasFocus = false;
    Redraw();
    NotifyParent(kCodeCommit);
    // Consumed: no character and no dialog key follows, so the commit is
    // reported once.
    return true;
  }
  if (vk == plat::kVkEscape) {
    // Brings back the last stored text or number; unlike Return, the key then still goes to the
    // base class.
    if (m_keepTypedText) SetText(std::string(m_text));
    else SetValue(m_value);
    NotifyParent(kCodeCancel);
  }
  return QonNResizeEdit::PreTranslateMessage(m);
}
