// Pages 2 and 3 of the detailed develop dialog: exposure and white balance
// (CDlgControl2), sharpness and noise reduction (CDlgControl3). Each page
// keeps duplicates of its groups, shows them in its controls and writes
// the controls back when the owner collects the set. The exposure and
// sharpness rules are the page records' of the parameter edits (the
// classes of the same names in the global namespace).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Brelmonte/CDlgControl.h"
#include "Brelmonte/CDlgWBKelvinCC.h"
#include "Brelmonte/CStPicColor.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGPanelEdits.h"

namespace brelwin {

class CDlgControl2 : public CDlgControlPage, public ::CDlgControl2 {
public:
  enum : int32_t {
    kIdExposureCombo = 1051,
    kIdCoarse = 1042,
    kIdFine = 1043,
    kIdWBFirst = 1056,
    kIdWBCamera = 1057,
    kIdWBLight = 1058,
    kIdWBManual = 1059,
    kIdWBCameraPreset = 1154,
    kIdLightCombo = 1060,
    kIdCameraCombo = 1155,
    kIdBGain = 1064,
    kIdBAdjust = 1062,
    kIdRGain = 1063,
    kIdRAdjust = 1061,
    kIdBGainText = 1068,
    kIdBAdjustText = 1066,
    kIdRGainText = 1067,
    kIdRAdjustText = 1065,
    kIdTemperatureText = 1071,
    kIdTemperature = 1072,
    kIdCCText = 1073,
    kIdCC = 1074,
    kIdWhitePoint = 1079,
    kIdGreyPoint = 1080,
    kIdChartFrame = 1183,
    kIdPickedColour = 1160,
  };
  // The picker's notice: (0, picker window); the colour is read from the
  // picker. From any other sender wParam is the colour (0x00BBGGRR).
  static constexpr uint32_t kMsgColourPicked = 0x9000;
  // The picker's place in the page's client area and its id.
  static constexpr plat::Rect kPickerRect{20, 600, 122, 702};
  static constexpr int32_t kIdPicker = 0xFFFF;

  static plat::DialogTemplate Template134();
  explicit CDlgControl2(CDlgControl* owner) : CDlgControlPage(owner, 1) {}

  plat::DialogTemplate PageTemplate() const override { return Template134(); }
  void SetGroups(QonGDevelopParam* set) override;
  void GetGroups(QonGDevelopParam* set) override;

  void SetBrightnessToControls(const QonGDPSetBrightness* set) { SetBrightnessParam(set); }
  QonGDPSetBrightness* GetBrightnessFromControls();
  void SetWBToControls(const QonGDPSetWB* set);
  QonGDPSetWB* GetWBFromControls();
  QonGDPSetWB* GetWBSet() const { return static_cast<QonGDPSetWB*>(m_wbSet.object); }
  void OnWBChoice();

  void RefreshControls() override;

  int32_t m_wbChoice = -1;
  int32_t m_bGain = 0, m_bAdjust = 0, m_rGain = 0, m_rAdjust = 0;
  std::string m_bGainText, m_bAdjustText, m_rGainText, m_rAdjustText;
  int32_t m_lightIndex = -1, m_cameraIndex = -1;
  uint32_t m_temperature = 2000;
  int32_t m_temperaturePos = 2000, m_ccPos = 100;
  int32_t m_cc = 0;
  // The colour picker and the locus view, made when the page is created.
  CStPicColor* Picker() const { return m_picker.get(); }
  CDlgWBKelvinCC* Chart() const { return m_chart.get(); }

protected:
  void PageInit() override;
  void PageExchange(plat::DataExchange& dx) override;
  bool PageCommand(int32_t id, uint32_t code) override;
  void PageScroll(int32_t id, uint32_t code, int32_t pos) override;
  void PageDestroy() override { GetBrightnessFromControls(); }
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void ShowGains(double red, double blue);
  void ResetAdjustments();
  void OnGainText(int32_t id);
  bool Usable();
  std::string ComboEditText() const;

  void MakePickerAndChart();

  QonZObjRef m_wbSet;
  std::unique_ptr<CStPicColor> m_picker;
  std::unique_ptr<CDlgWBKelvinCC> m_chart;
};

class CDlgControl3 : public CDlgControlPage, public ::CDlgControl3 {
public:
  enum : int32_t {
    kIdChoiceFirst = 1071,
    kIdCamera = 1118,
    kIdPreset = 1119,
    kIdPresetCombo = 1120,
    kIdAuto = 1072,
    kIdManual = 1075,
  };
  // (edit, slider, maximum) in member order of the record's values: auto
  // strength, outline, detail, dark-edge colouring, noise level, canceller.
  struct Pair {
    int32_t edit, slider, max;
  };
  static const Pair kPairs[6];

  static plat::DialogTemplate Template135();
  explicit CDlgControl3(CDlgControl* owner) : CDlgControlPage(owner, 2) {}

  plat::DialogTemplate PageTemplate() const override { return Template135(); }
  void SetGroups(QonGDevelopParam* set) override;
  void GetGroups(QonGDevelopParam* set) override;

  void SetSharpToControls(const QonGDPSetSharp* set);
  QonGDPSetSharp* GetSharpFromControls();
  void OnSharpChoice();
  void ReadControls() override;

  int32_t m_comboIndex = -1;
  int32_t m_edits[6] = {0, 0, 0, 0, 0, 0};

protected:
  void PageExchange(plat::DataExchange& dx) override;
  bool PageCommand(int32_t id, uint32_t code) override;
  void PageScroll(int32_t id, uint32_t code, int32_t pos) override;

private:
  int32_t* SliderValue(int32_t pairIndex);
  bool Usable();
  bool m_skipRead = false;
};

}  // namespace brelwin
