// The colour sub-panel: the saturation of the saturation set's manual
// preset (3), and the colour space and colour mode, both choosing the
// preset of the colour-matrix set of the parameters on display and applied
// to them at once.
#pragma once

#include "Brelmonte/CDlgProductBase.h"
#include "browser/QonNResizer.h"

class QonGDPSetCM;

class CDlgProduct5 : public CDlgProductBase {
public:
  enum : int32_t {
    kTemplateId = 208,
    kIdSatPlace = 1214,
    kIdButton1310 = 1310,
    kIdButton1311 = 1311,
    kIdColorSpace = 1251,
    kIdColorMode = 1252,
    kIdSkinTool = 1083,
    kIdSaturation = 413,
  };
  static constexpr int32_t kManual = 3;
  static plat::DialogTemplate PanelTemplate();

  explicit CDlgProduct5(CDlgControlProduct* panel);
  ~CDlgProduct5() override;

  void SetSatSet(QonGDPSetSat* set, bool force) override;
  QonGDPSetSat* BuildSat();
  QonGDPSetSat* GetSatSet() override { return BuildSat(); }

  void UpdateFromPanel() override;
  plat::LResult OnSliderChanged(plat::WParam id, plat::LParam code) override;
  void OnColorModeChanged();
  void OnColorSpaceChanged();

  QonGDPSetSat* HeldSet() const;

  QonZObjRef m_satSetRef;
  uint8_t m_manual = 0;
  QonNResizeComboBox m_colorSpace;
  QonNResizeComboBox m_colorMode;
  CBrelEditSliderCtrl m_saturation;
  // How often each combo was emptied and filled again.
  int32_t m_spaceRefills = 0;
  int32_t m_modeRefills = 0;

protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;

private:
  bool IsReady() const;
  // The saturation into preset 3 (method 3 when manual).
  void WriteSaturation(double value);
  // The parameters the panel shows, or null.
  QonGDevelopParam* Param() const;
  // The panel's parameters with the colour-matrix method replaced, handed
  // back to the panel.
  void ApplyColorMatrixMethod(int32_t method);
};
