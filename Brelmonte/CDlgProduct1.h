// The exposure sub-panel: the fine exposure adjustment, the RAW noise level
// of the demosaic preset and the exposure-correction tool button. The panel
// moves the values between these sliders and its sets; the sub-panel only
// shows, enables and reports them.
#pragma once

#include "Brelmonte/CDlgProductBase.h"

class CDlgProduct1 : public CDlgProductBase {
public:
  enum : int32_t {
    kTemplateId = 147,
    kIdOtherImage = 1080,
    kIdExposureTool = 1079,
    kIdNoisePlace = 1220,
    kIdExposurePlace = 1222,
    kIdNoiseSlider = 424,
    kIdExposureSlider = 428,
  };
  static plat::DialogTemplate PanelTemplate();

  explicit CDlgProduct1(CDlgControlProduct* panel);
  ~CDlgProduct1() override;

  // Enabled only when asked and exactly one ready frame is selected.
  void SetExposureEnable(bool enable);
  void SetExposureAdjust(double value);
  double GetExposureAdjust();
  // The item's RAW noise level shown (item may be null); enabled when
  // asked, one ready frame is selected and the frame is no linear DNG
  // (function state 10001).
  void SetNoiseLevel(const QonGDPDA* item, bool enable);

  // --- the panel's view ------------------------------------------------------------------
  void SetBrightnessState(bool valid) override { SetExposureEnable(valid); }
  void SetExposureBase(double base) override { SetExposureAdjust(base); }
  double GetExposureBase() override { return GetExposureAdjust(); }
  void SetDemosaicItem(const QonGDPDA* item, bool active) override { SetNoiseLevel(item, active); }
  int32_t GetNoiseLevel() override;

  void UpdateFromPanel() override;
  plat::LResult OnSliderChanged(plat::WParam id, plat::LParam code) override;

  uint8_t m_noiseEnabled = 0;
  CBrelEditSliderCtrl m_expAdjust;
  CBrelEditSliderCtrl m_noiseLevel;

protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
};
