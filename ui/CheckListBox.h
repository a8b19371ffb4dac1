// The check list box: a list box whose rows carry a check box before
// their text, with two or three states (SetCheckStyle: kBsCheckBox,
// kBsAutoCheckBox, kBs3State, kBsAuto3State; automatic by default).
//
// A press on a row's check box, or Space (on every selected row of a
// multiple-selection box, else on the caret row), changes an automatic
// box's check (unchecked, checked, then indeterminate for three states)
// and sends CLBN_CHKCHANGE (WM_COMMAND) to the parent; a row that is not
// enabled keeps its check and is drawn grey. SetCheck answers false for a
// row that does not exist or a state the style does not have.
#pragma once

#include <cstdint>

#include "ui/ListBox.h"

namespace plat {

constexpr uint32_t kClbnChkChange = 40;

class CheckListBox : public ListBox {
public:
  static constexpr int32_t kCheckArea = 17;

  CheckListBox();
  ~CheckListBox() override;

  bool SetCheckStyle(uint32_t style);
  uint32_t CheckStyle() const { return checkStyle_; }
  bool SetCheck(int32_t index, uint32_t state);
  int32_t GetCheck(int32_t index) const;
  bool Enable(int32_t index, bool enabled);
  bool IsEnabled(int32_t index) const;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  void DrawRow(DeviceContext& dc, int32_t index, const Rect& r, uint32_t state) override;

private:
  bool ThreeState() const { return checkStyle_ == kBs3State || checkStyle_ == kBsAuto3State; }
  bool Automatic() const { return checkStyle_ == kBsAutoCheckBox || checkStyle_ == kBsAuto3State; }
  void Toggle(int32_t index);

  uint32_t checkStyle_ = kBsAutoCheckBox;
};

}  // namespace plat
