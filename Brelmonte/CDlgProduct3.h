// The sharpness and noise sub-panel: edge and detail emphasis, suppression
// of colour fringes at dark edges, noise level and canceller strength of the
// manual preset (2) of the sharpness set. The preset chosen in the panel's
// sharpness combo decides the set's method.
#pragma once

#include "Brelmonte/CDlgProductBase.h"

class QonGDPSharp;

class CDlgProduct3 : public CDlgProductBase {
public:
  enum : int32_t {
    kTemplateId = 206,
    kIdCanceller = 1306,
    kIdEdge = 417,
    kIdDetail = 418,
    kIdFringe = 419,
    kIdNoise = 420,
    kIdStrength = 421,
  };
  static constexpr int32_t kManual = 2;
  static plat::DialogTemplate PanelTemplate();

  explicit CDlgProduct3(CDlgControlProduct* panel);
  ~CDlgProduct3() override;

  void SetSharpSet(QonGDPSetSharp* set, bool force) override;
  // The set with preset 2 written from the sliders; null when not ready.
  QonGDPSetSharp* BuildSharp();
  QonGDPSetSharp* GetSharpSet() override { return BuildSharp(); }

  void UpdateFromPanel() override;
  plat::LResult OnSliderChanged(plat::WParam id, plat::LParam code) override;

  QonGDPSetSharp* HeldSet() const;
  CBrelEditSliderCtrl* Slider(int32_t id);

  QonZObjRef m_sharpSetRef;
  int32_t m_manual = 0;
  CBrelEditSliderCtrl m_edge;
  CBrelEditSliderCtrl m_detail;
  CBrelEditSliderCtrl m_fringe;
  CBrelEditSliderCtrl m_noise;
  CBrelEditSliderCtrl m_canceller;

protected:
  bool OnInitDialog() override;

private:
  bool IsReady() const;
  void ShowSharp(bool force);
  // The slider's value into the preset's field when it lies in the field's
  // range; false when it does not.
  bool TakeValue(int32_t id, QonGDPSharp& item);
};
