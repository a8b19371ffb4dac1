// The develop panels' parameter edits, as logic over records of control
// values: each record holds what its dialog's controls show (texts, button
// indexes, item data, slider positions, enable flags, combo entries) and
// the parameter sets the dialog edits. The window classes of the panels
// derive from these records, move values between their controls and the
// record in ReadControls and RefreshControls (their data exchange), and
// call the handlers below. Every write to a preset goes through the
// copy-on-write of the preset arrays, so sets that share presets with the
// panel never see its edits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPSetTmc.h"
#include "QonG/QonGDPSetTone.h"

// Shows the text in the application's message box with the exclamation
// icon; nothing for null. The shell routes message boxes through the
// platform's handler, which records them in tests and batch runs.
void ShowErrorMessageId(const char* text);
// The same with the stop icon and with the information icon.
void ShowStopMessage(const char* text);
void ShowInfoMessageId(const char* text);
// A Yes/No question (question icon, Yes the default button): true on Yes;
// false for null.
bool AskYesNoMessage(const char* text);

// The exposure fractions of the exposure texts, null-ended.
extern const char* const kExposureFractions[];

// The develop dialog, its first page: the green balance and the handlers
// around its controls.
class CDlgControlEdits {
public:
  virtual ~CDlgControlEdits() = default;

  // The dialog's data exchange: controls into the record, record into the
  // controls. The window class fills them in.
  virtual void ReadControls() {}
  virtual void RefreshControls() {}
  // Collects the dialog's complete parameter set from its pages; here the
  // green-balance step (the complete set takes the result as its group).
  virtual void CollectDevelopParam() { GetTmcParam(); }
  // The change hook: with Preview ticked, asks the main controller for its
  // function 0, which applies the panels' parameters to the current file.
  virtual void NotifyParamChanged();

  // Initialisation of the dialog window: open flag set, the Preview box
  // given the remembered state.
  void OnInitDialog();
  // The dialog's green-balance set after taking the controls: the method
  // from the method buttons and the manual factors into preset 3 (whatever
  // method is chosen), with one message for a factor outside 0..999. Null
  // without a set; the set unchanged when it has fewer than two valid
  // presets or the dialog is not open.
  QonGDPSetTmc* GetTmcParam();
  void OnTmcMethod();
  // Placeholders of the Load and Save buttons: Load adds the entry "ABC" to
  // the combo box, Save shows the combo box's text. Neither touches a set.
  void OnTmcLoad();
  void OnTmcSave();
  void OnPreview();
  void OnDestroy();

  // The set the dialog edits (a QonGDPSetTmc), or empty.
  void SetTmcSet(const QonGDPSetTmc* set);
  QonGDPSetTmc* GetTmcSet() const { return static_cast<QonGDPSetTmc*>(tmcSet.object); }

  // Controls.
  int32_t tmcMethodIndex = 0;  // 0 none, 1 default, 2 camera setting, 3 manual
  QonZStringEx2 grbText;       // the manual factors' edit fields (10 characters)
  QonZStringEx2 gbrText;
  int32_t previewState = 0;
  int32_t rememberedPreviewState = 0;
  uint8_t openFlag = 0;
  bool defaultLabelsEnabled = false;   // the two labels of the default factors
  bool manualControlsEnabled = false;  // both fields with labels, combo box, Load, Save
  std::vector<std::string> comboEntries;
  QonZStringEx2 comboText;
  // The main controller's user function (function id).
  std::function<void(int32_t)> runFunction;

  QonZObjRef tmcSet;
};

// The exposure and white-balance page: the exposure controls filled from a
// brightness set.
class CDlgControl2 {
public:
  virtual ~CDlgControl2() = default;
  virtual void RefreshControls() {}

  // Keeps a copy of the set (sharing its presets) or none, then enables and
  // fills the exposure controls from it when its preset 0 is valid.
  void SetBrightnessParam(const QonGDPSetBrightness* set);
  QonGDPSetBrightness* GetBrightnessSet() const { return static_cast<QonGDPSetBrightness*>(brightnessSet.object); }

  QonZStringEx2 exposureListText;
  int32_t exposureSlider = 0;  // tenths of an EV
  int32_t fineSlider = 0;
  bool exposureEnabled = false;  // the list and both sliders

  QonZObjRef brightnessSet;
};

// The sharpness page.
class CDlgControl3 {
public:
  virtual ~CDlgControl3() = default;
  virtual void ReadControls() {}

  // The method from the buttons, then for "AUTO" the automatic strength and
  // for "MANUAL" the five manual sliders, each only when inside its range.
  QonGDPSetSharp* GetSharpParam();
  void SetSharpSet(const QonGDPSetSharp* set);
  QonGDPSetSharp* GetSharpSet() const { return static_cast<QonGDPSetSharp*>(sharpSet.object); }

  // 0 none, 1 camera setting, 2 preset (the list's item data), 3 auto, 4 manual.
  int32_t methodIndex = 0;
  int32_t presetItemData = 4;
  int32_t autoStrength = 0;
  int32_t edgeEnhancement = 0;
  int32_t detailEnhancement = 0;
  int32_t noiseLevel = 0;
  int32_t noiseCanceller = 0;
  int32_t darkEdgeSuppression = 0;

  QonZObjRef sharpSet;
};

// The tone and colour page.
class CDlgControl4 {
public:
  virtual ~CDlgControl4() = default;
  virtual void ReadControls() {}

  // The method from the buttons, then for "SET" the three fields, each only
  // when inside its range, and the base curve.
  QonGDPSetTone* GetToneParam();
  void SetToneSet(const QonGDPSetTone* set);
  QonGDPSetTone* GetToneSet() const { return static_cast<QonGDPSetTone*>(toneSet.object); }

  // 0 none, 1 camera setting, 2 camera preset, 3 preset, 4 manual.
  int32_t methodIndex = 0;
  int32_t cameraPresetItemData = 3;
  int32_t presetItemData = 12;
  double contrast = 1.0;
  double contrastCenter = 0.461;
  double contrastGamma = 1.0;
  int32_t baseCurveIndex = 0;

  QonZObjRef toneSet;
};

// The develop control panel: its exposure-compensation slider follows the
// exposure sub-panel's fine adjustment.
class CDlgControlProductVer10 {
public:
  // The composite of edit field, slider, end labels and total label.
  struct ExposureSlider {
    double editValue = 0.0;  // the edit field's value
    double sliderValue = 0.0;
    double rangeMin = -2.0;
    double rangeMax = 2.0;
    std::string minText = "-2.00";
    std::string maxText = "+2.00";
    std::string totalText;
    // The edit field shows the value; the slider moves to it within the range.
    void SetValue(double v);
  };

  // Moves the slider's range and end labels to the sub-panel's adjustment
  // and writes the total of the edit field and the offset held before.
  void UpdateExposureRange();

  ExposureSlider exposureSlider;
  double exposureOffset = 0.0;
  bool hasExposureSubPanel = false;
  double subPanelExposureAdjust = 0.0;  // "PROD1_EXPADJ", -1.0..1.0
};
