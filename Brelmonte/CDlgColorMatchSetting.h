// The settings of the debug colour matching, asked in one modal dialog: how
// the colour difference is measured, the weights of the three components
// (0 to 100 each), the target colour space and whether the matching runs
// after the non-linear correction. The caller presets the fields, runs
// DoModal and reads them after IDOK; a weight that is no number or lies
// outside its range is refused by the data exchange and the dialog stays
// open with the focus on that edit.
#pragma once

#include <cstdint>

#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

class CDlgColorMatchSetting : public plat::Dialog {
public:
  enum : int32_t {
    kIdMethodFirst = 1229,
    kIdWeight0 = 1235,
    kIdWeight1 = 1236,
    kIdWeight2 = 1237,
    kIdSpaceFirst = 1238,
    kIdAfterNonLinear = 1187,
  };
  static constexpr uint32_t kTemplateId = 163;
  // The method radios in radio order.
  static const int32_t kMethodIds[8];

  static plat::DialogTemplate Template163();
  explicit CDlgColorMatchSetting(plat::WindowHandle parent = {}) : m_parent(parent) {}

  // IDOK, IDCANCEL, or -1 when the dialog could not be made.
  int32_t DoModal() { return plat::Dialog::DoModal(Template163(), m_parent); }

  int32_t m_method = -1;
  int32_t m_matchAfterNonLinear = 0;
  double m_weights[3] = {0.0, 0.0, 0.0};
  int32_t m_targetSpace = -1;

protected:
  void DoDataExchange(plat::DataExchange& dx) override;

private:
  plat::WindowHandle m_parent;
};
