// The edit-slider composite: a caption, a spin edit that holds the value
// and a slider (with an optional strip image) with a label at each end, in
// a child dialog. Positions and values are converted with a fixed number of
// slider positions and a value step; every change goes to the owner as one
// message carrying the composite's id and a code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Brelmonte/CBrelEditCtrl.h"
#include "Brelmonte/CBrelSliderCtrl.h"
#include "ui/Dialog.h"
#include "ui/Font.h"
#include "ui/Static.h"

class TccbResMgr;

// From the spin edit to the composite: (code, spin edit window).
constexpr uint32_t CTLM_VALUENOTIFY = plat::kWmUser + 200;
// From the slider to the composite: the wheel (flags | delta << 16, x | y << 16).
constexpr uint32_t CTLM_SLIDERWHEEL = plat::kWmUser + 201;

// A static text with a text colour and a font of its own (painted by
// itself: button face, the text colour or grey text when disabled).
class CStColorText : public QonNResizeStatic {
public:
  CStColorText();
  void SetTextColor(plat::ColorRef c) { m_textColor = c; }
  plat::ColorRef m_textColor = 0;
  std::shared_ptr<plat::Font> m_font;
  bool OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) override;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Paint();
};

class CBrelEditSliderCtrl : public QonNResizeDialog {
public:
  // Codes to the parent (second parameter; the first is the id).
  enum : int32_t {
    kCodeRead = 0,
    kCodeCommit = 1,
    kCodeCancel = 2,
    kCodeStep = 3,
    kCodeSlider = 4,
    kCodeMenu = 5,
  };

  CBrelEditSliderCtrl();
  explicit CBrelEditSliderCtrl(plat::DialogTemplate t);
  ~CBrelEditSliderCtrl() override;

  virtual double PosToValue(int32_t pos);
  virtual int32_t ValueToPos(double value);
  virtual void UpdateSliderSteps();
  virtual plat::LResult OnValueChanged(int32_t code, plat::LParam ignored);
  virtual void SetValueFromPos(int32_t pos);
  // Makes the composite over the placeholder (when given) with the button
  // images, strip image (a common resource of the manager) and format.
  virtual bool Create(uint32_t id, plat::WindowHandle parent, TccbResMgr* resMgr, plat::Window* placeholder,
                      const char* format, const char* imageName);
  // The resizer's attachment; the slider stretches its strip from now on.
  bool Attach(uint16_t anchor, plat::Window* parent, bool applyDefaultFont) override;

  void SetRange(double a, double b);
  void SetStep(double step);
  void SetPageStep(double step);
  // Shows the value in the edit and by the thumb (shown again after
  // ShowNoValue).
  void SetValue(double value);
  // Shows no value: the edit empty and the slider without its thumb, until
  // a value is set.
  void ShowNoValue();
  bool EnableControl(bool enable);
  void SetLeftLabelText(const std::string& text);
  void SetRightLabelText(const std::string& text);
  void SetLeftLabelColor(const plat::ColorRef& colour);
  void SetRightLabelColor(const plat::ColorRef& colour);
  void NotifyParent(int32_t code);
  plat::WindowHandle GetCaptionStatic();
  CBrelEdit& Edit() { return m_editCtrl.m_edit; }

  bool PreTranslateMessage(plat::Message& m) override;

  TccbResMgr* m_resMgr = nullptr;
  CBrelEditCtrl m_editCtrl;
  CBrelSliderCtrl m_slider;
  double m_minValue = 0.0;
  double m_maxValue = 1.0;
  double m_step = 0.1;
  double m_pageStep = 0.1;
  int32_t m_sliderPositions = 32767;
  uint32_t m_notifyMessage = CTLM_VALUENOTIFY;
  bool m_enabled = true;
  CStColorText m_leftLabel;
  CStColorText m_rightLabel;
  // Set before creation: the children are attached to the resizer (the
  // spin edit and the right label move with the right edge, the slider
  // stretches, the left label stays).
  bool m_resizable = false;
  plat::WindowHandle m_captionStatic;

protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  virtual void OnHScroll(uint32_t code, int32_t pos);
  // A value notification of the spin edit (code, its window): a code other
  // than 0 gives the slider the focus; then OnValueChanged.
  plat::LResult OnEditCtrlNotify(int32_t code, plat::LParam window);
  // The slider's wheel steps the edit (a turn away from the user up);
  // enabling reaches the end labels and the caption.
  void OnSliderWheel(int16_t delta);
  void OnEnable(bool enabled);
  plat::DialogTemplate template_;
};
