// The highlight controller, "ハイライトコントローラ": three edit-sliders on
// the manual preset (1) of the hue-save group (luminance, hue and highest
// levels, each 0..256). Every slider change writes the preset, makes it
// the method and tells the panel; Escape asks the panel to close the
// window. The window's place is kept in slot 18 of the settings'
// dialog-rectangle list; without one it opens over the main window.
#pragma once

#include <cstdint>

#include "Brelmonte/CBrelEditSliderCtrl.h"
#include "Brelmonte/CDlgProductBase.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonG/QonGDPDist.h"

namespace brelwin {

class CDlgHilight : public CDlgProductBase {
public:
  static constexpr uint32_t kTemplateId = 168;
  static constexpr int32_t kRectSlot = 18;
  enum : int32_t { kPlace1 = 1260, kPlace2 = 1261, kPlace3 = 1262 };
  enum : uint32_t { kSlider1 = 1263, kSlider2 = 1264, kSlider3 = 1265 };
  static plat::DialogTemplate Template();

  explicit CDlgHilight(CDlgControlProduct* panel);
  ~CDlgHilight() override;

  // The held set becomes a duplicate of set (none for null); the sliders
  // are enabled while a set is held and show preset 1's levels when at
  // least two presets are valid.
  void SetCLSet(QonGDPSetCL* set) override;
  // The sliders into preset 1 (each level only within 0..256); a change
  // makes preset 1 the method. The held set, or null.
  QonGDPSetCL* GetCLSet() override;
  bool IsReady();

  QonZObjRef m_set;
  CBrelEditSliderCtrl m_slider1, m_slider2, m_slider3;

protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  plat::LResult OnSliderChanged(plat::WParam id, plat::LParam code) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  QonGDPSetCL* Held() const { return static_cast<QonGDPSetCL*>(m_set.object); }
  void ShowLevels();
};

}  // namespace brelwin
