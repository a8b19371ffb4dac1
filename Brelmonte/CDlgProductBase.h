// The sub-panels of the develop control panel: small child dialogs under
// the panel's page buttons, one shown at a time, each editing one group of
// the develop parameters (or holding the develop actions) through
// edit-slider composites.
//
// What every sub-panel shares: it is made from its own template over the
// panel, keeps its place, runs the function keys of the key assignment
// wherever it or one of its controls has the focus, never closes on Enter
// or Escape, and turns each composite's change message into
// OnSliderChanged. A sub-panel never asks the controller to change
// parameters: it writes its own duplicate of the group, asks the panel to
// select the group's manual preset when needed and tells the panel
// (OnControlChanged), which reads every group back.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "Brelmonte/CBrelEditSliderCtrl.h"
#include "Brelmonte/CDlgControlProductVer10Base.h"
#include "ui/DialogTemplate.h"

class TccbResMgr;

class CDlgProductBase : public QonNResizeDialog, public CDlgControlProductWindow {
public:
  // The change message of the composites (control id, code).
  static constexpr uint32_t kSliderChanged = CTLM_VALUENOTIFY;

  CDlgProductBase(uint32_t templateId, CDlgControlProduct* panel, plat::DialogTemplate t);
  ~CDlgProductBase() override;

  // --- the sub-panel contract ------------------------------------------------------------
  // Refreshes the controls from the panel's and the controller's state.
  virtual void UpdateFromPanel() {}
  // Makes the window from the template (id: low 16 bits, checked against
  // the sub-panel's own); sets m_created.
  virtual bool Create(uint32_t templateId, plat::Window* parent);
  virtual bool SetPlacement(plat::WindowHandle after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
  // A composite of the sub-panel changed (its id, the composite's code).
  virtual plat::LResult OnSliderChanged(plat::WParam /*id*/, plat::LParam /*code*/) { return 0; }

  // --- the panel's view ---------------------------------------------------------------
  plat::Window* GetPanelWindow() override { return IsAlive() ? this : nullptr; }
  bool CreateFromTemplateId(uint32_t templateId, plat::Window* parent) override { return Create(templateId, parent); }
  void UpdateFunctionState() override { UpdateFromPanel(); }

  // The picture source of the composites (may be null).
  void SetResourceManager(TccbResMgr* resMgr) { m_resMgr = resMgr; }
  uint32_t TemplateId() const { return m_templateId; }
  const plat::DialogTemplate& Template() const { return m_template; }

  CDlgControlProduct* m_panel;
  int32_t m_created = 0;

protected:
  // The controller behind the panel, or null.
  BrelmonteMain* Owner() const;
  // A window with no saved place opens centred over the window its panel
  // lies in (the main window) while that is shown.
  void PlaceOverMainWindow();
  // Exactly one frame selected and ready.
  bool IsSingleReady() const;
  // The controller's enabled state of a function (checked may be null);
  // false without a controller.
  virtual bool FunctionState(int32_t id, uint8_t* checked) const;
  // The panel's change notification.
  void NotifyPanel();
  // A composite over the template's placeholder: caption and end labels,
  // range, step, page, value and the value a double click restores.
  struct SliderSpec {
    uint32_t id;
    const char* caption;
    const char* low;
    const char* high;
    int32_t placeholder;
    const char* format;
    const char* image;
    double min, max, step, page, value, defaultValue;
  };
  bool MakeSlider(CBrelEditSliderCtrl& slider, const SliderSpec& spec);
  // The template's combo box of id made anew as the member (the dropped
  // list's height is the template's, taken at creation).
  bool MakeCombo(int32_t id, plat::Window& combo);
  // A button's enabled state and check from the controller's function.
  void ShowFunctionButton(int32_t buttonId, int32_t function);
  // A control's enabled state (no control: nothing).
  void EnableItem(int32_t id, bool enable);

  bool PreTranslateMessage(plat::Message& m) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  void OnOK() override {}
  void OnCancel() override {}

  TccbResMgr* m_resMgr = nullptr;

private:
  // The key-assignment index of a key-down run by the controller; true
  // when the key was one.
  bool RunKeyFunction(uint32_t message, plat::WParam w, plat::LParam l, plat::WindowHandle target);

  uint32_t m_templateId;
  plat::DialogTemplate m_template;
};

// Red and black for the end labels of the composites.
constexpr plat::ColorRef kLabelRed = plat::Rgb(255, 0, 0);
constexpr plat::ColorRef kLabelBlack = plat::Rgb(0, 0, 0);
