// Two small modal dialogs with a check list box.
//
// CDlgMark sets the three reservations and three user marks of the selected
// frames at once: each row opens with the selection's status (unchecked:
// no selected frame has the mark, checked: all have it, indeterminate:
// mixed); OK gives out the rows that differ from the status. Copy-or-move
// and deletion exclude each other.
//
// CDlgParamCopy chooses the parameter groups a partial paste copies; the
// choice lives for the run of the program (all groups at start).
#pragma once

#include <array>
#include <cstdint>

#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

class BrelmonteMain;
namespace plat {
class CheckListBox;
}

class CDlgMark : public plat::Dialog {
public:
  enum : int32_t { kIdReset = 3, kIdList = 1259 };
  static constexpr uint32_t kTemplateId = 433;
  static constexpr int32_t kRows = 6;
  // The rows' mark bits and texts, in list order.
  static const int32_t kRowBits[kRows];
  static const char* const kRowTexts[kRows];

  static plat::DialogTemplate Template433();
  explicit CDlgMark(BrelmonteMain* main, plat::WindowHandle parent = {}) : main_(main), parent_(parent) {}
  int32_t DoModal() { return plat::Dialog::DoModal(Template433(), parent_); }

  // False when nothing changed; else the bits to set and the bits changed.
  bool GetResult(int32_t* set, int32_t* changed) const;
  // The dialog run for the controller's selection: true on OK with a change.
  static bool Ask(BrelmonteMain* main, plat::WindowHandle parent, int32_t* set, int32_t* changed);

  // The status of the selection by row (0 none, 1 all, 2 mixed).
  int32_t RowStatus(int32_t row) const { return row >= 0 && row < kRows ? status_[size_t(row)] : 0; }

protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void OnOK() override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  static constexpr uint32_t kListChangedMessage = plat::kWmUser + 0x433;
  plat::CheckListBox* List() const;
  void OnListChange();
  void OnReset();
  void UpdateButtons();

  BrelmonteMain* main_;
  plat::WindowHandle parent_;
  std::array<int32_t, kRows> status_{};
  int32_t setMask_ = 0;
  int32_t changedMask_ = 0;
  std::array<int32_t, kRows> checks_{};
  bool changePending_ = false;
};

class CDlgParamCopy : public plat::Dialog {
public:
  enum : int32_t { kIdList = 1258 };
  static constexpr uint32_t kTemplateId = 167;
  static constexpr int32_t kRows = 11;
  static const char* const kRowTexts[kRows];

  static plat::DialogTemplate Template167();
  explicit CDlgParamCopy(plat::WindowHandle parent = {}) : parent_(parent) {}
  int32_t DoModal() { return plat::Dialog::DoModal(Template167(), parent_); }

  // The choice of the run: one byte per row, 1 checked (all 1 at start).
  static std::array<uint8_t, kRows>& Selection();
  // The partial-paste groups of a choice: bit k set copies option byte k
  // (exposure 6, 7; false colour 4; noise 2; white balance 8, 9; sharpness
  // 11-15; tone 16-19 and 26; tone curve 25; saturation 22; colour space
  // 20; colour mode 21; precision 1). Bytes 0, 3, 5, 10, 23, 24 never.
  static uint32_t GroupsOf(const std::array<uint8_t, kRows>& selection);

protected:
  bool OnInitDialog() override;
  void OnOK() override;

public:
  bool PreTranslateMessage(plat::Message& m) override;

private:
  plat::CheckListBox* List() const;
  plat::WindowHandle parent_;
};
