// The tone sub-panel.
#include "Brelmonte/CDlgProduct4.h"

#include <cmath>

#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"

namespace {

// Edits two independent sets, each held as a duplicate: contrast, centre and gamma go to preset 2
// of the tone set, the black level to preset 1 of the user tone set. Each set has its own path for
// showing and for building the result. A tone edit also switches the panel to the manual preset,
// while a black-level edit only notifies it. Range checks use this inclusive test, which NaN
// fails, and a refused value leaves the stored one unchanged.
bool In(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

plat::DialogTemplate CDlgProduct4::PanelTemplate() {
  plat::DialogTemplateBuilder b("", 168, 310, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  // The label ids are the slider places named in OnInitDialog; changing one means changing the
  // other.
  b.Label(1215, "", 4, 4, 160, 54);
  b.Label(1216, "", 4, 62, 160, 54);
  b.Label(1217, "", 4, 120, 160, 54);
  b.Label(1219, "", 4, 178, 160, 54);
  return b.Build();
}

CDlgProduct4::CDlgProduct4(CDlgControlProduct* panel) : CDlgProductBase(kTemplateId, panel, PanelTemplate()) {}

// The child sliders are destroyed before the dialog that hosts them.
CDlgProduct4::~CDlgProduct4() {
  for (CBrelEditSliderCtrl* s : {&m_contrast, &m_contrastCentre, &m_gamma, &m_blackLevel}) s->DestroyWindow();
  DestroyWindow();
}

bool CDlgProduct4::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  MakeSlider(m_blackLevel, {kIdBlack, "黒レベル", "弱", "強", 1219, "%2.0f", "PROD4_BLACKLEVEL", 0, 100, 1, 10, 0, 0});
  MakeSlider(m_gamma, {kIdGamma, "ガンマ", "弱", "強", 1217, "%1.2f", "COMMON_SLIDER", 1.0, 1.7, 0.05, 0.07, 1.35, 1.35});
  MakeSlider(m_contrastCentre,
             {kIdCentre, "コントラスト中心", "弱", "強", 1216, "%1.2f", "COMMON_SLIDER", 0.3, 0.6, 0.01, 0.03, 0.46, 0.46});
  MakeSlider(m_contrast, {kIdContrast, "コントラスト", "弱", "強", 1215, "%1.2f", "COMMON_SLIDER", 0.5, 2.5, 0.05, 0.2, 1.5, 1.5});
  return true;
}

QonGDPSetTone* CDlgProduct4::HeldTone() const { return static_cast<QonGDPSetTone*>(m_toneSetRef.object); }
QonGDPSetUserTone* CDlgProduct4::HeldUserTone() const {
  return static_cast<QonGDPSetUserTone*>(m_userToneSetRef.object);
}

bool CDlgProduct4::IsToneReady() const {
  QonGDPSetTone* set = HeldTone();
  return set && set->HasSeveralValidPresets();
}

// The tone sliders work on this duplicate, so the caller's set stays as it was.
void CDlgProduct4::SetToneSet(QonGDPSetTone* set, bool force) {
  m_toneSetRef.SetLocked(set ? set->Dup() : nullptr);
  ShowTone(force);
}

void CDlgProduct4::ShowTone(bool force) {
  QonGDPSetTone* set = HeldTone();
  const bool ready = IsToneReady();
  m_manual = ready && (force || set->GetMethod() == kManual) ? 1 : 0;
  const int32_t selection = m_panel ? m_panel->GetToneMethodSelection() : 0;
  // Selections 1 and 3..11 lock the three sliders; 0, 2 and 12 upwards leave them adjustable.
  // Without a panel the selection counts as 0.
  const bool fixed = selection == 1 || (selection >= 3 && selection <= 11);
  const bool enable = ready && IsSingleReady() && !fixed;
  for (CBrelEditSliderCtrl* s : {&m_contrast, &m_contrastCentre, &m_gamma})
    if (s->IsAlive()) s->EnableControl(enable);
  // Comes after the enabling, so that a removed set leaves the sliders locked.
  if (set == nullptr) return;
  if (const QonGDPTone* p = set->GetAt(int32_t(set->GetMethod()))) {
    if (m_contrast.IsAlive()) m_contrast.SetValue(p->Contrast);
    if (m_contrastCentre.IsAlive()) m_contrastCentre.SetValue(p->ContrastCenter);
    if (m_gamma.IsAlive()) m_gamma.SetValue(p->ContrastGamma);
  }
}

// An id of 0 reads all three sliders, any other id only its own. The accepted ranges are wider
// than the sliders': contrast runs from 0.5 to 2.5 on the slider, but 0.2 to 5.0 is taken.
void CDlgProduct4::TakeTone(QonGDPTone& item, int32_t id) {
  double contrast = item.Contrast, centre = item.ContrastCenter, gamma = item.ContrastGamma;
  if (id == 0 || id == kIdContrast)
    if (const double v = m_contrast.Edit().GetValue(true); In(v, 0.2, 5.0)) contrast = v;
  if (id == 0 || id == kIdCentre)
    if (const double v = m_contrastCentre.Edit().GetValue(true); In(v, 0.0, 1.0)) centre = v;
  if (id == 0 || id == kIdGamma)
    if (const double v = m_gamma.Edit().GetValue(true); In(v, 0.2, 5.0)) gamma = v;
  // The item's own BaseCurve is passed back, so that part does not change with the sliders.
  item.SetValues(contrast, centre, gamma, item.BaseCurve);
}

// Preset 2 receives the slider values even when another method is selected; only m_manual makes it
// the selected one. The caller gets the held set itself.
QonGDPSetTone* CDlgProduct4::BuildTone() {
  if (!IsToneReady()) return nullptr;
  QonGDPSetTone* set = HeldTone();
  if (m_manual) set->SetMethod(kManual);
  QonGDPTone copy(*set->GetAt(kManual));
  TakeTone(copy, 0);
  set->SetAt(kManual, &copy);
  return set;
}

void CDlgProduct4::SetUserToneSet(QonGDPSetUserTone* set) {
  m_userToneSetRef.SetLocked(set ? set->Dup() : nullptr);
  QonGDPSetUserTone* held = HeldUserTone();
  const QonGDPUserTone* zero = held ? held->GetAt(0) : nullptr;
  const QonGDPUserTone* one = held ? held->GetAt(1) : nullptr;
  // Both presets must exist and be valid, since preset 0 is the state without a user tone and
  // preset 1 takes the edits. OnSliderChanged relies on this flag instead of checking the pointers
  // again.
  m_userToneUsable = zero && one && zero->valid && one->valid ? 1 : 0;
  if (!m_blackLevel.IsAlive()) return;
  if (m_userToneUsable) m_blackLevel.SetValue(double(one->BkLevel));
  // An unusable set locks the slider, which then keeps its last position.
  m_blackLevel.EnableControl(m_userToneUsable && IsSingleReady());
}

QonGDPSetUserTone* CDlgProduct4::BuildUserTone() {
  QonGDPSetUserTone* set = HeldUserTone();
  if (set == nullptr || !set->HasSeveralValidPresets()) return nullptr;
  const double black = m_blackLevel.Edit().GetValue(true);
  // No user tone is switched on by merely reading the panel.
  if (set->GetMethod() == 0 && std::fabs(black) <= 1e-10) return set;
  // Reached when a user tone is already selected or the slider is away from zero. With method 0, a
  // slider at 12 selects method 1 with level 12; with method 1, a slider at 0 is still written as
  // level 0.
  set->SetMethod(1);
  QonGDPUserTone copy(*set->GetAt(1));
  // The fraction is dropped, so 12.9 is stored as 12.
  if (black >= 0.0 && black <= 100.0) copy.SetBlackLevel(int32_t(black));
  set->SetAt(1, &copy);
  return set;
}

void CDlgProduct4::UpdateFromPanel() {
  const int32_t selection = m_panel ? m_panel->GetToneMethodSelection() : -1;
  m_manual = selection == kManual ? 1 : 0;
  // ShowTone picks the preset by the set's method, so the panel's selection has to be entered
  // first. Selections outside 0..20 leave the method alone.
  if (QonGDPSetTone* set = HeldTone(); set && selection >= 0 && selection <= 20) set->SetMethod(selection);
  ShowTone(false);
}

plat::LResult CDlgProduct4::OnSliderChanged(plat::WParam w, plat::LParam) {
  const int32_t id = int32_t(w);
  if (id == kIdBlack) {
    // The method is not touched in this branch; BuildUserTone selects preset 1 when the set is
    // fetched.
    if (!m_userToneUsable) return 0;
    QonGDPSetUserTone* set = HeldUserTone();
    QonGDPUserTone copy(*set->GetAt(1));
    const double v = m_blackLevel.Edit().GetValue(true);
    if (v >= 0.0 && v <= 100.0) copy.SetBlackLevel(int32_t(v));
    set->SetAt(1, &copy);
    NotifyPanel();
    return 0;
  }
  if (id != kIdContrast && id != kIdCentre && id != kIdGamma) return 0;
  if (!IsToneReady()) return 0;
  QonGDPSetTone* set = HeldTone();
  // Starts from the manual preset, so the two sliders that did not move contribute nothing.
  QonGDPTone copy(*set->GetAt(kManual));
  TakeTone(copy, id);
  set->SetAt(kManual, &copy);
  if (m_panel) {
    QonGDPSetTone* panelSet = m_panel->GetDevelopParamTone();
    // Skipped once the panel is on the manual preset; otherwise it takes over the set already
    // holding the new value, and the notification follows.
    if (panelSet && panelSet->GetMethod() != kManual) {
      set->SetMethod(kManual);
      m_panel->SelectManualTone(set);
    }
  }
  NotifyPanel();
  return 0;
}
