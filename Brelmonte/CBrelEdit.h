// The panels' numeric edit: holds a double within a range, shows it through
// a printf format or a table of fraction texts, takes arithmetic
// expressions, colours itself while focused, and tells its parent what
// happened (codes below) with one message.
#pragma once

#include <cstdint>
#include <string>

#include "browser/QonNResizer.h"
#include "ui/Edit.h"
#include "ui/MessageQueue.h"

// The edit posts this to itself to select its whole text.
constexpr uint32_t CTLM_SELECTALL = plat::kWmApp;
// From an inner edit to its spin edit: (code, edit window).
constexpr uint32_t CTLM_EDITNOTIFY = plat::kWmApp + 15;
// From a spin edit to its parent before a step: (pointer to the double value,
// 0). A non-zero answer means the parent has set the value itself.
constexpr uint32_t CTLM_STEPUP = plat::kWmApp + 16;
constexpr uint32_t CTLM_STEPDOWN = plat::kWmApp + 17;

class CBrelEdit : public QonNResizeEdit {
public:
  // Notification codes (first parameter; second the edit's window).
  enum : uint32_t { kCodeRead = 0, kCodeCommit = 1, kCodeCancel = 2 };

  CBrelEdit();
  ~CBrelEdit() override;

  // Limits the value to the range, shows it in its own form, and keeps as
  // the value what the shown text reads as.
  void SetValue(double value);
  virtual std::string FormatValue(double value);
  // The stored value; with typed text kept, the text (the window's or the
  // kept one) evaluated as an expression, or the stored value when it is no
  // valid expression.
  double GetValue(bool fromWindow);
  // The window text as an expression; with update, the text kept (valid) or
  // "ERROR" shown (invalid). The stored value when invalid or windowless.
  double ReadText(bool update);
  void SetText(const std::string& text);
  std::string GetText() const { return m_text; }
  void SetFormat(const std::string& format);
  // A null-ended table of fixed texts (not owned); null uses the format.
  void SetFractionTable(const char* const* table);
  void SetRange(double min, double max);
  double ClampValue(double value) const;
  void NotifyParent(uint32_t code);

  bool PreTranslateMessage(plat::Message& m) override;
  bool OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) override;

  uint32_t m_notifyMessage = 0;
  // 0 no filter; 1 digits and "."; 2 also "-"; 3 also "+-*/()".
  int32_t m_inputMode = 0;
  double m_minValue = 0.0;
  double m_maxValue = 100.0;
  double m_value = 0.0;
  std::string m_format = "%1.1f";
  std::string m_text;
  double m_defaultValue = 0.0;
  bool m_keepTypedText = false;
  bool m_hasFocus = false;
  plat::ColorRef m_focusTextColor = plat::Rgb(255, 0, 0);
  plat::ColorRef m_focusBackColor = plat::Rgb(208, 160, 160);
  const char* const* m_fractionTable = nullptr;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void OnChar(uint32_t ch, plat::WParam w, plat::LParam l);
  // A double click restores the default value and commits it.
  void OnLButtonDblClk();
  void OnSelectAll();
  // True when the wheel is swallowed (while the edit has the focus).
  bool OnMouseWheel();
  // The focus colours for the edit's paint; the brush answer.
  plat::LResult CtlColor(plat::DeviceContext* dc);
  void FilterText();
  void OnKillFocus(plat::WParam w, plat::LParam l);
  void OnSetFocus(plat::WParam w, plat::LParam l);
  void Redraw();
  std::string WindowText() const { return Text(); }
  void SetWindowText(const std::string& text);
};

// An expression evaluated as the edits do; false when it is no valid one.
bool EvaluateEditExpression(const std::string& text, double* out);
