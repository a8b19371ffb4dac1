// Pages 4 to 6 of the detailed develop dialog: colour space and tone
// (CDlgControl4), saturation, highlight and the user tone curve
// (CDlgControl5), and the lens corrections shading, distortion and lateral
// chromatic aberration (CDlgControl6). Each keeps duplicates of its groups,
// shows them and writes its controls back when the owner collects the set.
//
// Matrices are shown crosswise: edit first + 3r + c holds the element at
// row 2 - c, column 2 - r. A typed matrix is stored only when it has an
// inverse.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Brelmonte/CDlgControl.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"
#include "QonG/QonGDPShad.h"
#include "QonG/QonGPanelEdits.h"
#include "ui/Static.h"

namespace brelwin {

// The element a crosswise edit (0..8) shows: index into QonZMatrix3::m.
constexpr int32_t CrosswiseElement(int32_t edit) { return 3 * (2 - edit % 3) + (2 - edit / 3); }

class CDlgControl4 : public CDlgControlPage, public ::CDlgControl4 {
public:
  enum : int32_t {
    kIdToneFirst = 1117,
    kIdToneCamera = 1137,
    kIdToneCameraPreset = 1138,
    kIdTonePreset = 1076,
    kIdToneManual = 1081,
    kIdToneCameraCombo = 1086,
    kIdTonePresetCombo = 1080,
    kIdBaseCurve = 1082,
    kIdContrast = 1083,
    kIdCentre = 1084,
    kIdGamma = 1085,
    kIdContrastText = 1089,
    kIdCentreText = 1090,
    kIdGammaText = 1091,
    kIdCMFirst = 1121,
    kIdCMCamera = 1122,
    kIdCMCameraPreset = 1123,
    kIdCMPreset = 1124,
    kIdCMMatrix = 1125,
    kIdCMCameraCombo = 1077,
    kIdCMPresetCombo = 1078,
    kIdFirstMatrixEdit = 1126,
    kIdMatrixGamma = 1135,
    kIdColourSpace = 1079,
  };
  static plat::DialogTemplate Template136();
  explicit CDlgControl4(CDlgControl* owner) : CDlgControlPage(owner, 3) {}

  plat::DialogTemplate PageTemplate() const override { return Template136(); }
  void SetGroups(QonGDevelopParam* set) override;
  void GetGroups(QonGDevelopParam* set) override;

  void SetCMToControls(const QonGDPSetCM* set);
  QonGDPSetCM* GetCMFromControls();
  QonGDPSetCM* GetCMSet() const { return static_cast<QonGDPSetCM*>(m_cmSet.object); }
  void SetToneToControls(const QonGDPSetTone* set);
  QonGDPSetTone* GetToneFromControls();
  void OnCMChoice();
  void OnToneChoice();
  void ReadControls() override;

  int32_t m_cmRadio = -1;
  int32_t m_cmCameraIndex = -1, m_cmPresetIndex = -1;
  double m_matrix[10] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2.2};  // nine elements crosswise, then the gamma
  int32_t m_colourSpaceIndex = -1;
  int32_t m_toneCameraIndex = -1, m_tonePresetIndex = -1;
  int32_t m_sliders[3] = {0, 0, 0};

protected:
  void PageInit() override;
  void PageExchange(plat::DataExchange& dx) override;
  bool PageCommand(int32_t id, uint32_t code) override;
  void PageScroll(int32_t id, uint32_t code, int32_t pos) override;

private:
  bool m_skipRead = false;
  QonZObjRef m_cmSet;
};

// The least tone-curve control the page needs: a point list with a kind
// (0 line, 1 spline), drawn over its static; a click adds a point and calls
// the change callback; Reset gives the straight line of kind 1.
class CStTone : public plat::Static {
public:
  void SetPoints(const std::vector<QonZVector2>& points);
  const std::vector<QonZVector2>& Points() const { return m_points; }
  void SetKind(int32_t kind, bool redraw);
  int32_t Kind() const { return m_kind; }
  void Reset();
  std::function<void()> onChange;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  std::vector<QonZVector2> m_points{{0.0, 0.0}, {1.0, 1.0}};
  int32_t m_kind = 1;
};

class CDlgControl5 : public CDlgControlPage {
public:
  enum : int32_t {
    kIdSatFirst = 1137,
    kIdSatCamera = 1138,
    kIdSatPreset = 1140,
    kIdSatMatrix = 1141,
    kIdSatManual = 1142,
    kIdSatMono = 1144,
    kIdSatCombo = 1143,
    kIdFirstMatrixEdit = 1145,
    kIdFactor = 1158,
    kIdFactorSlider = 1159,
    kIdToneFirst = 1139,
    kIdToneManual = 1154,
    kIdBlack = 1069,
    kIdBlackSlider = 1070,
    kIdLuminance = 1160,
    kIdLuminanceSlider = 1161,
    kIdHue = 1162,
    kIdHueSlider = 1163,
    kIdReset = 1222,
    kIdCurve = 1217,
    kIdKind = 1358,
    kIdChannel = 1359,
  };
  static plat::DialogTemplate Template137();
  explicit CDlgControl5(CDlgControl* owner) : CDlgControlPage(owner, 4) {}

  plat::DialogTemplate PageTemplate() const override { return Template137(); }
  void SetGroups(QonGDevelopParam* set) override;
  void GetGroups(QonGDevelopParam* set) override;

  void SetSatToControls(const QonGDPSetSat* set);
  QonGDPSetSat* GetSatFromControls();
  void SetCLToControls(const QonGDPSetCL* set);
  QonGDPSetCL* GetCLFromControls();
  void SetUserToneToControls(const QonGDPSetUserTone* set);
  QonGDPSetUserTone* GetUserToneFromControls();
  QonGDPSetSat* GetSatSet() const { return static_cast<QonGDPSetSat*>(m_satSet.object); }
  QonGDPSetCL* GetCLSet() const { return static_cast<QonGDPSetCL*>(m_clSet.object); }
  QonGDPSetUserTone* GetUserToneSet() const { return static_cast<QonGDPSetUserTone*>(m_toneSet.object); }
  void OnSatChoice();
  void OnUserToneChoice();
  CStTone& Curve() { return m_curve; }

  int32_t m_satRadio = -1;
  int32_t m_satComboIndex = -1;
  double m_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double m_factor = 0.0;
  int32_t m_factorPos = 0;
  int32_t m_toneRadio = -1;
  uint32_t m_black = 0;
  int32_t m_blackPos = 0;
  uint32_t m_luminance = 0, m_hue = 0;
  int32_t m_luminancePos = 0, m_huePos = 0;
  int32_t m_kindIndex = 1;
  int32_t m_channelIndex = 0;
  int32_t m_curveKind = 1;

protected:
  void PageInit() override;
  void PageExchange(plat::DataExchange& dx) override;
  bool PageCommand(int32_t id, uint32_t code) override;
  void PageScroll(int32_t id, uint32_t code, int32_t pos) override;

private:
  bool SatUsable();
  bool CLUsable();
  bool ToneUsable();
  CStTone m_curve;
  QonZObjRef m_satSet, m_toneSet, m_clSet;
};

class CDlgControl6 : public CDlgControlPage {
public:
  enum : int32_t {
    kIdShadFirst = 1162,
    kIdShadCamera = 1163,
    kIdShadPreset = 1164,
    kIdShadManual = 1165,
    kIdShadCombo = 1168,
    kIdShadFactor = 1160,
    kIdShadFactorSlider = 1161,
    kIdShadCos4 = 1166,
    kIdShadCos4Slider = 1167,
    kIdDistFirst = 1169,
    kIdDistCamera = 1170,
    kIdDistPreset = 1173,
    kIdDistManual = 1175,
    kIdDistCombo = 1174,
    kIdDistFactor = 1171,
    kIdDistFactorSlider = 1172,
    kIdDistCoefficient = 1176,
    kIdDistCoefficientSlider = 1177,
    kIdRBFirst = 1182,
    kIdRBPreset = 1178,
    kIdRBCombo = 1179,
    kIdRRate = 1180,
    kIdRRateSlider = 1181,
    kIdBRate = 1183,
    kIdBRateSlider = 1184,
  };
  static plat::DialogTemplate Template145();
  explicit CDlgControl6(CDlgControl* owner) : CDlgControlPage(owner, 5) {}

  plat::DialogTemplate PageTemplate() const override { return Template145(); }
  void SetGroups(QonGDevelopParam* set) override;
  void GetGroups(QonGDevelopParam* set) override;

  void SetShadToControls(const QonGDPSetShad* set);
  QonGDPSetShad* GetShadFromControls();
  void SetDistToControls(const QonGDPSetDist* set);
  QonGDPSetDist* GetDistFromControls();
  // Lateral chromatic aberration. A duplicate of set is kept and shown:
  // method 0 picks "none", 4..11 the preset choice, any other method no
  // choice at all (read back, it stays as it was). The combo lists the
  // valid presets 4..11; the choice, combo, rates and sliders are enabled
  // only when at least two presets are valid, and the combo, rates and
  // sliders only with the preset choice as well. Null empties the page's
  // set and disables the group.
  void SetRBToControls(const QonGDPSetRB* set);
  // Both rate sliders 0..100 at floor(rate / 0.01 + 0.5) of the preset's
  // red and blue rates, kept with the rates on the page; nothing for a
  // preset the set does not have.
  void ShowRBRates(int32_t preset);
  // The page's set with the controls written in: the method is the chosen
  // preset (or 0 for "none"), and that preset takes each rate lying in
  // 0..1. Unchanged while fewer than two presets are valid; null without a
  // set.
  QonGDPSetRB* GetRBFromControls();
  // The B-rate slider's WM_HSCROLL: codes 0..3, 6 and 7 read the slider,
  // 5 (thumb track) takes pos, other codes change nothing; the rate is
  // position x 0.01, shown, and previewed when the preview is on.
  void OnBRateScroll(uint32_t code, int32_t pos);
  void OnShadChoice();
  // The distortion controls of the chosen radio (camera setting, preset,
  // manual) enabled where the set has them, the others disabled; previewed
  // when the preview is on.
  void OnDistChoice();
  QonGDPSetShad* GetShadSet() const { return static_cast<QonGDPSetShad*>(m_shadSet.object); }
  QonGDPSetDist* GetDistSet() const { return static_cast<QonGDPSetDist*>(m_distSet.object); }
  QonGDPSetRB* GetRBSet() const { return static_cast<QonGDPSetRB*>(m_rbSet.object); }

  int32_t m_shadRadio = -1, m_shadComboIndex = -1;
  double m_shadFactor = 0.0, m_shadCos4 = 0.0;
  int32_t m_shadFactorPos = 0, m_shadCos4Pos = 0;
  int32_t m_distRadio = -1, m_distComboIndex = -1;
  double m_distFactor = 0.0, m_distCoefficient = 0.0;
  int32_t m_distFactorPos = 0, m_distCoefficientPos = 0;
  int32_t m_rbRadio = -1, m_rbComboIndex = -1;
  double m_rRate = 0.0, m_bRate = 0.0;
  int32_t m_rRatePos = 0, m_bRatePos = 0;

protected:
  void PageInit() override;
  void PageExchange(plat::DataExchange& dx) override;
  bool PageCommand(int32_t id, uint32_t code) override;
  void PageScroll(int32_t id, uint32_t code, int32_t pos) override;

private:
  void OnRBChoice();
  // A slider of the page moved: its value, shown and previewed (see
  // OnBRateScroll); sliders of an unusable group do nothing.
  void OnSliderScroll(int32_t id, uint32_t code, int32_t pos);
  QonZObjRef m_shadSet, m_distSet, m_rbSet;
};

}  // namespace brelwin
