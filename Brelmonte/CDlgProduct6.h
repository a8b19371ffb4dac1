// The action sub-panel: apply to the preview once or automatically, develop
// and save, the develop reservation, parameter file save, load and reset,
// four temporary registers ("ROOM 1" to "ROOM 4") with a store and a
// compare button each, and the develop precision of the demosaic preset.
#pragma once

#include "Brelmonte/CDlgProductBase.h"
#include "browser/QonNResizer.h"

class CDlgProduct6 : public CDlgProductBase {
public:
  enum : int32_t {
    kTemplateId = 209,
    kIdApply = 1177,
    kIdAutoApply = 1157,
    kIdPrecisionPlace = 1250,
    kIdDevelop = 1179,
    kIdReserve = 1181,
    kIdBatch = 1180,
    kIdSave = 1178,
    kIdLoad = 1182,
    kIdReset = 1183,
    kIdFirstRoom = 1187,
    kIdFirstStore = 1211,
    kIdFirstCompare = 1228,
    kIdButton1309 = 1309,
    kIdPrecision = 432,
  };
  static constexpr int32_t kRegisters = 4;
  static plat::DialogTemplate PanelTemplate();

  explicit CDlgProduct6(CDlgControlProduct* panel);
  ~CDlgProduct6() override;

  // The item's precision shown (divided by 10); enabled when asked, one
  // ready frame is selected and the frame is no linear DNG.
  void SetPrecision(const QonGDPDA* item, bool enable);
  int32_t GetPrecision() override;
  void SetDemosaicItem(const QonGDPDA* item, bool active) override { SetPrecision(item, active); }

  void UpdateFromPanel() override;
  plat::LResult OnSliderChanged(plat::WParam id, plat::LParam code) override;

  int32_t m_enabled = 0;
  plat::Window* m_roomButtons[kRegisters] = {};
  plat::Window* m_compareButtons[kRegisters] = {};
  CBrelEditSliderCtrl m_precision;

protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;

private:
  static bool IsChecked(plat::Window* b);
};
