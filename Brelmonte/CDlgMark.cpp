// The mark dialog and the partial-paste dialog.
#include "Brelmonte/CDlgMark.h"

#include <vector>

#include "Brelmonte/BrelmonteMain.h"
#include "ui/CheckListBox.h"
#include "ui/ControlMessages.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"

// ---- marks -----------------------------------------------------------------------------

const int32_t CDlgMark::kRowBits[kRows] = {4, 1, 2, 8, 16, 32};
// The texts run parallel to kRowBits, and OnListChange addresses copy-or-move as row 1 and
// deletion as row 2. Reordering the rows means changing all three places.
const char* const CDlgMark::kRowTexts[kRows] = {"現像予約",           "コピー・移動予約",   "削除予約",
                                                "ユーザーマーク1[青]", "ユーザーマーク2[緑]", "ユーザーマーク3[赤]"};

plat::DialogTemplate CDlgMark::Template433() {
  plat::DialogTemplateBuilder b("予約・マークの設定", 186, 134,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kDsModalFrame |
                                    plat::kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  // Two lines of text: the label is as high as they need.
  b.Label(plat::kNoControlId, "複数選択されているコマの予約・マークの設定を行います。", 7, 7, 172, 22);
  // Extended selection allows several rows to be selected and toggled together, which is why
  // OnListChange has a separate case for rows 1 and 2 both selected.
  b.Control("CheckListBox", kIdList, "", 7, 31, 172, 78,
            plat::kWsVisible | plat::kWsTabStop | plat::kWsBorder | plat::kWsVScroll | plat::kLbsNotify |
                plat::kLbsExtendedSel);
  b.PushButton(kIdReset, "初期化", 7, 114, 50, 14, plat::kWsTabStop);
  b.DefPushButton(plat::kIdOk, "決定", 75, 114, 50, 14, plat::kWsTabStop);
  b.PushButton(plat::kIdCancel, "ｷｬﾝｾﾙ", 129, 114, 50, 14, plat::kWsTabStop);
  return b.Build();
}

// Gives null when the control does not exist or is of another type, so each caller tests the
// result.
plat::CheckListBox* CDlgMark::List() const { return dynamic_cast<plat::CheckListBox*>(Control(kIdList)); }

// Fills two arrays from the selection: status_ stays as the baseline for reset and OK, while
// checks_ follows the last accepted state of the list.
bool CDlgMark::OnInitDialog() {
  const bool r = plat::Dialog::OnInitDialog();
  std::vector<int32_t> status;
  if (main_) main_->GetSelectedMarkStatus(&status);
  for (int32_t row = 0; row < kRows; ++row) {
    // List order differs from bit order, so the status is looked up through the bit: row 0 carries
    // bit 4, not bit 1. An index outside the status list, also when there is no controller, reads
    // as 0.
    const int32_t index = BrelmonteMain::MarkBitToIndex(kRowBits[row]);
    const int32_t s = index >= 0 && size_t(index) < status.size() ? status[size_t(index)] : 0;
    status_[size_t(row)] = s >= 0 && s <= 2 ? s : 0;
    checks_[size_t(row)] = status_[size_t(row)];
  }
  if (plat::CheckListBox* list = List()) {
    // Three states are needed because a mixed selection is shown as check value 2.
    list->SetCheckStyle(plat::kBsAuto3State);
    for (int32_t row = 0; row < kRows; ++row) {
      list->AddString(kRowTexts[row]);
      list->SetCheck(row, uint32_t(checks_[size_t(row)]));
    }
  }
  UpdateButtons();
  return r;
}

bool CDlgMark::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdList && (code == plat::kClbnChkChange || code == plat::kLbnSelChange)) {
    // A key toggles every selected row, one notification each: the rule
    // runs once, after all of them.
    if (!changePending_) {
      changePending_ = true;
      // The message is posted, not sent, so it is handled after the running key or click has
      // delivered its remaining notifications. Those find changePending_ set and post nothing
      // more.
      PostMessage(kListChangedMessage, 0, 0);
    }
    return true;
  }
  if (id == kIdReset) {
    OnReset();
    return true;
  }
  return plat::Dialog::OnCommand(id, code, control);
}

plat::LResult CDlgMark::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == kListChangedMessage) {
    // Cleared before the rule runs, so that a notification arriving from here on posts a new pass
    // instead of being swallowed.
    changePending_ = false;
    OnListChange();
    return 0;
  }
  return plat::Dialog::WindowProc(message, w, l);
}

// Enforces that copy-or-move and deletion are not newly checked side by side. It finds out what
// the user changed by comparing the list with checks_, the state accepted last time.
void CDlgMark::OnListChange() {
  plat::CheckListBox* list = List();
  if (!list) return;
  std::array<int32_t, kRows> now{};
  for (int32_t row = 0; row < kRows; ++row) now[size_t(row)] = list->GetCheck(row);
  const plat::ListBox::Item* copy = list->ItemAt(1);
  const plat::ListBox::Item* del = list->ItemAt(2);
  if (copy && del && copy->selected && del->selected) {
    // Both rows changed together: both checked is refused as a whole.
    if (now[1] == 1 && now[2] == 1) {
      // The whole list goes back to the last accepted state, not just rows 1 and 2, so other rows
      // toggled by the same key are undone too.
      for (int32_t row = 0; row < kRows; ++row) list->SetCheck(row, uint32_t(checks_[size_t(row)]));
      now = checks_;
    }
  } else {
    const bool copyChanged = now[1] != checks_[1];
    const bool delChanged = now[2] != checks_[2];
    // The newly checked row wins. With copy-or-move checked before, checking deletion gives 1 and
    // 1; only deletion has changed, so row 1 is cleared. If both changed at once, deletion is the
    // one that stays.
    if (delChanged && now[2] == 1) {
      now[1] = 0;
      list->SetCheck(1, 0);
    } else if (copyChanged && !delChanged && now[1] == 1) {
      now[2] = 0;
      list->SetCheck(2, 0);
    }
  }
  // Becomes the baseline of the next comparison; without this, an old change would look new on the
  // next pass.
  checks_ = now;
  UpdateButtons();
}

void CDlgMark::OnReset() {
  if (plat::CheckListBox* list = List())
    for (int32_t row = 0; row < kRows; ++row) list->SetCheck(row, uint32_t(status_[size_t(row)]));
  // checks_ must follow the list, or a change message still under way would take the reset itself
  // for a change by the user.
  checks_ = status_;
  UpdateButtons();
}

void CDlgMark::UpdateButtons() {
  // Compares all rows at once, so setting a row back by hand disables both buttons again, just as
  // a reset does.
  const bool changed = checks_ != status_;
  if (plat::Window* ok = Control(plat::kIdOk)) ok->EnableWindow(changed);
  if (plat::Window* reset = Control(kIdReset)) reset->EnableWindow(changed);
}

// Turns the differing rows into two masks. If row 0 goes from 0 to 1 and row 3 from 1 to 0,
// changedMask_ is 4 + 8 = 12 and setMask_ is 4: bit 8 is changed but not set, so it is to be
// cleared.
void CDlgMark::OnOK() {
  setMask_ = changedMask_ = 0;
  for (int32_t row = 0; row < kRows; ++row) {
    if (checks_[size_t(row)] == status_[size_t(row)]) continue;
    changedMask_ |= kRowBits[row];
    if (checks_[size_t(row)] == 1) setMask_ |= kRowBits[row];
  }
  plat::Dialog::OnOK();
}

// Reads only the masks kept in the object, so it works after the dialog has closed. On false the
// outputs are left untouched, and either pointer may be null.
bool CDlgMark::GetResult(int32_t* set, int32_t* changed) const {
  if (changedMask_ == 0) return false;
  if (set) *set = setMask_;
  if (changed) *changed = changedMask_;
  return true;
}

bool CDlgMark::Ask(BrelmonteMain* main, plat::WindowHandle parent, int32_t* set, int32_t* changed) {
  CDlgMark d(main, parent);
  return d.DoModal() == plat::kIdOk && d.GetResult(set, changed);
}

// ---- partial paste ---------------------------------------------------------------------

const char* const CDlgParamCopy::kRowTexts[kRows] = {
    "露出補正(露出補正＋露出微調整)", "偽色抑制", "NR(ノイズリダクション)", "WB(ホワイトバランス)", "Sharp", "調子",
    "トーンカーブ", "彩度", "カラースペース", "カラーモード", "現像精度"};

// The array is created on the first call and returned by reference, so every dialog object reads
// and writes the same choice.
std::array<uint8_t, CDlgParamCopy::kRows>& CDlgParamCopy::Selection() {
  static std::array<uint8_t, kRows> selection = [] {
    std::array<uint8_t, kRows> all{};
    all.fill(1);
    return all;
  }();
  return selection;
}

// Rows of kBytes follow the order of kRowTexts. Row 0 alone gives bits 6 and 7, that is 64 + 128 =
// 192; row 3 alone gives 256 + 512 = 768. With no row chosen the result is 0.
uint32_t CDlgParamCopy::GroupsOf(const std::array<uint8_t, kRows>& selection) {
  static const std::vector<int32_t> kBytes[kRows] = {{6, 7},   {4},  {2},  {8, 9},  {11, 12, 13, 14, 15},
                                                      {16, 17, 18, 19, 26}, {25}, {22}, {20}, {21}, {1}};
  uint32_t groups = 0;
  for (int32_t row = 0; row < kRows; ++row)
    if (selection[size_t(row)] != 0)
      for (int32_t b : kBytes[row]) groups |= 1u << b;
  return groups;
}

plat::DialogTemplate CDlgParamCopy::Template167() {
  plat::DialogTemplateBuilder b("現像パラメータの部分貼り付け", 186, 180,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kDsModalFrame |
                                    plat::kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.Label(plat::kNoControlId, "以下のパラメータ項目の中で、チェックされている項目のみがコピーされます。", 7, 7, 172, 22);
  b.Control("CheckListBox", kIdList, "", 7, 31, 172, 124,
            plat::kWsVisible | plat::kWsTabStop | plat::kWsBorder | plat::kWsVScroll | plat::kLbsNotify |
                plat::kLbsExtendedSel);
  b.DefPushButton(plat::kIdOk, "開始", 75, 160, 50, 14, plat::kWsTabStop);
  b.PushButton(plat::kIdCancel, "ｷｬﾝｾﾙ", 129, 160, 50, 14, plat::kWsTabStop);
  return b.Build();
}

plat::CheckListBox* CDlgParamCopy::List() const { return dynamic_cast<plat::CheckListBox*>(Control(kIdList)); }

bool CDlgParamCopy::OnInitDialog() {
  const bool r = plat::Dialog::OnInitDialog();
  if (plat::CheckListBox* list = List()) {
    // Two states are enough here, as a group is either copied or not.
    list->SetCheckStyle(plat::kBsAutoCheckBox);
    for (int32_t row = 0; row < kRows; ++row) {
      list->AddString(kRowTexts[row]);
      list->SetCheck(row, Selection()[size_t(row)] != 0 ? 1 : 0);
    }
  }
  return r;
}

// The choice is stored on OK only, so after a cancel the next dialog opens with the earlier
// choice.
void CDlgParamCopy::OnOK() {
  if (plat::CheckListBox* list = List())
    for (int32_t row = 0; row < kRows; ++row) Selection()[size_t(row)] = list->GetCheck(row) == 1 ? 1 : 0;
  plat::Dialog::OnOK();
}

bool CDlgParamCopy::PreTranslateMessage(plat::Message& m) {
  // A first press of A with Ctrl held selects every row (not its check).
  const bool firstPress = (uintptr_t(m.lParam) & (1u << 30)) == 0;
  if (m.message == plat::kWmKeyDown && m.wParam == 'A' && firstPress &&
      (plat::GetKeyState(plat::kVkControl) & 0x8000) != 0) {
    if (plat::CheckListBox* list = List()) {
      // The low word of the last argument is the first row and the high word the last: 10 << 16
      // selects rows 0 to 10. The 1 means select rather than deselect.
      list->SendMessage(plat::kLbSelItemRange, 1, plat::LParam(uint32_t(kRows - 1) << 16));
      // Reports the key as handled, so the list box does not also take the A as input of its own.
      return true;
    }
  }
  return plat::Dialog::PreTranslateMessage(m);
}
