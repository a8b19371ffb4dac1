// The white-balance sub-panel: colour temperature and deviation (converted
// to and from the two white-balance values through the colour-matrix set of
// the parameters on display), a red and a blue gain for fine adjustment,
// and the grey-balance and skin-colour tool buttons.
//
// A crossed limit turns a slider's end label red: both temperature labels
// when the values do not convert into 2000..90000 K, the deviation's low or
// high label when the deviation lies outside what converts at the
// temperature.
#pragma once

#include "Brelmonte/CBrelColorTempSlider.h"
#include "Brelmonte/CDlgProductBase.h"

class QonGDPSetCM;

class CDlgProduct2 : public CDlgProductBase {
public:
  enum : int32_t {
    kTemplateId = 205,
    kIdOtherImage = 1081,
    kIdButton1311 = 1311,
    kIdFine = 1310,
    kIdSkinTool = 1083,
    kIdGreyTool = 1080,
    kIdGainRPlace = 1218,
    kIdGainBPlace = 1219,
    kIdTempPlace = 1220,
    kIdDevPlace = 1221,
    kIdGainR = 422,
    kIdGainB = 423,
    kIdTemp = 425,
    kIdDev = 426,
  };
  static constexpr int32_t kManual = 2;
  static constexpr double kWBMax = 9.9;
  static constexpr double kTempMax = 90000.0090000009;
  static plat::DialogTemplate PanelTemplate();

  explicit CDlgProduct2(CDlgControlProduct* panel);
  ~CDlgProduct2() override;

  // A duplicate of the set (null: none) shown; force: edits go to preset 2.
  void SetWBSet(QonGDPSetWB* set, bool force) override;
  // The set written from the controls, or null when it is not ready.
  QonGDPSetWB* BuildWB();
  QonGDPSetWB* GetWBSet() override { return BuildWB(); }
  // The two gain sliders' values, unchecked: 0.
  int16_t GetGains(double* red, double* blue);
  int16_t GetAdjustGains(double* red, double* blue) override { return GetGains(red, blue); }
  // The temperature slider moved to kelvin: -1 when it does not convert.
  int16_t OnTemperatureChanged(double kelvin);
  void SwitchToManualAndNotify(bool force);

  void UpdateFromPanel() override;
  plat::LResult OnSliderChanged(plat::WParam id, plat::LParam code) override;

  QonGDPSetWB* HeldSet() const;

  int32_t m_manual = 0;
  double m_devMin = -50.0;
  double m_devMax = 50.0;
  uint8_t m_tempLowOk = 1;
  uint8_t m_tempHighOk = 1;
  double m_wbR = 1.0;
  double m_wbB = 1.0;
  QonZObjRef m_wbSetRef;
  CBrelEditSliderCtrl m_gainR;
  CBrelEditSliderCtrl m_gainB;
  CBrelColorTempSlider m_colorTemp;
  CBrelEditSliderCtrl m_colorDev;

protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;

private:
  bool IsReady() const;
  void ShowWB(bool force);
  // The colour-matrix set of the parameters the panel shows, or null.
  const QonGDPSetCM* ColorMatrix() const;
  // The deviation's labels black, then the crossed limit red.
  void MarkDeviation(double deviation);
  // Red temperature labels back to black.
  void ClearTemperatureLabels();
  int32_t DeviationMilli();
  // The temperature into the two values with the deviation shown (limits
  // and labels refreshed); -1 when it does not convert.
  int16_t ConvertTemperature(double kelvin);
  // The panel's set not on preset 2: this set's method becomes 2, it is
  // written from the controls and the panel selects its manual preset.
  void SelectManualInPanel();
};
