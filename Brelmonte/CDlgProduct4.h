// The tone sub-panel: contrast, contrast centre and gamma of the tone set's
// manual preset (2), and the black level of the user tone set's manual
// preset (1).
#pragma once

#include "Brelmonte/CDlgProductBase.h"

class QonGDPTone;

class CDlgProduct4 : public CDlgProductBase {
public:
  enum : int32_t {
    kTemplateId = 207,
    kIdContrast = 414,
    kIdCentre = 415,
    kIdGamma = 416,
    kIdBlack = 162,
  };
  static constexpr int32_t kManual = 2;
  static plat::DialogTemplate PanelTemplate();

  explicit CDlgProduct4(CDlgControlProduct* panel);
  ~CDlgProduct4() override;

  void SetToneSet(QonGDPSetTone* set, bool force) override;
  QonGDPSetTone* BuildTone();
  QonGDPSetTone* GetToneSet() override { return BuildTone(); }
  void SetUserToneSet(QonGDPSetUserTone* set) override;
  QonGDPSetUserTone* BuildUserTone();
  QonGDPSetUserTone* GetUserToneSet() override { return BuildUserTone(); }

  void UpdateFromPanel() override;
  plat::LResult OnSliderChanged(plat::WParam id, plat::LParam code) override;

  QonGDPSetTone* HeldTone() const;
  QonGDPSetUserTone* HeldUserTone() const;

  QonZObjRef m_toneSetRef;
  int32_t m_manual = 0;
  QonZObjRef m_userToneSetRef;
  int32_t m_userToneUsable = 0;
  CBrelEditSliderCtrl m_contrast;
  CBrelEditSliderCtrl m_contrastCentre;
  CBrelEditSliderCtrl m_gamma;
  CBrelEditSliderCtrl m_blackLevel;

protected:
  bool OnInitDialog() override;

private:
  bool IsToneReady() const;
  void ShowTone(bool force);
  // The three values into the item where each lies in its range (all three,
  // or the one of id).
  void TakeTone(QonGDPTone& item, int32_t id);
};
