// The hot-pixel window, "ホットピクセル除去": the removal level chosen among
// the valid presets of the hot-pixel group (the method) and the chosen
// preset's white level, black level and allowance on three edit-sliders.
// Every change reaches the panel; Escape asks the panel to close the
// window; the place is kept as "RectHotPixelDialog". The level and values
// logic is the landed record's (QonG/QonGDlgHotPixel.h).
#pragma once

#include <cstdint>

#include "Brelmonte/CBrelEditSliderCtrl.h"
#include "Brelmonte/CDlgProductBase.h"
#include "QonG/QonGDlgHotPixel.h"

namespace brelwin {

class CDlgHotPixel : public CDlgProductBase, public ::CDlgHotPixel {
public:
  static constexpr uint32_t kTemplateId = 171;
  enum : int32_t { kIdLevel = 1077, kPlaceBlack = 1286, kPlaceWhite = 1287, kPlaceAllowance = 1288 };
  enum : uint32_t { kSliderBlack = 1289, kSliderWhite = 1290, kSliderAllowance = 1291 };
  static const char* const kLevelNames[QonGDPSetHotPixel::kCount];
  static plat::DialogTemplate Template();

  explicit CDlgHotPixel(CDlgControlProduct* panel);
  ~CDlgHotPixel() override;

  // The held set becomes a duplicate (none for null); the level list is
  // filled with the valid presets and shows the method (the first entry
  // when the method names none), the sliders the chosen preset's values,
  // enabled unless the level is "なし".
  void SetHotPixelSet(QonGDPSetHotPixel* set) override;
  QonGDPSetHotPixel* GetHotPixelParam() override { return ::CDlgHotPixel::GetHotPixelParam(); }
  // A level chosen in the list: the method, the sliders show its preset,
  // the panel is told.
  void OnLevelSelChange();

  // The record from the controls and back.
  void ReadControls() override;
  void RefreshControls() override;

  CBrelEditSliderCtrl m_white, m_black, m_allowance;

protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  plat::LResult OnSliderChanged(plat::WParam id, plat::LParam code) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void FillLevels();
  // The preset index of the list's selection, or -1.
  int32_t SelectedLevel();
};

}  // namespace brelwin
