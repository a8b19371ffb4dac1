// The sharpness and noise sub-panel.
#include "Brelmonte/CDlgProduct3.h"

#include <cmath>

#include "QonG/QonGDPSetSharp.h"

namespace {

// Edits a duplicate of a sharpness set through five sliders driven by one table, whose rows tie a
// slider id to its upper limit and its preset field. Showing, setting defaults and reading back
// all loop over these rows, so a further slider needs a row here and a case in Slider. The sliders
// show the preset of the selected method, but edits are always written to preset 2. The panel's
// selection arrives through UpdateFromPanel; an edit goes the other way by selecting the manual
// preset in the panel and then notifying it.
struct Field {
  int32_t id;
  int32_t max;
  int32_t QonGDPSharp::*value;
};
// Edge, detail, fringe, noise level, canceller strength.
constexpr Field kFields[] = {
    {CDlgProduct3::kIdEdge, 1024, &QonGDPSharp::SharpFactor},
    {CDlgProduct3::kIdDetail, 1024, &QonGDPSharp::SharpDetail},
    {CDlgProduct3::kIdFringe, 256, &QonGDPSharp::AntiCromaFactor},
    {CDlgProduct3::kIdNoise, 50, &QonGDPSharp::NoiseLevel},
    {CDlgProduct3::kIdStrength, 256, &QonGDPSharp::NRFactor},
};

}  // namespace

plat::DialogTemplate CDlgProduct3::PanelTemplate() {
  plat::DialogTemplateBuilder b("", 168, 310, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  // The ids 1216 to 1220 are repeated in OnInitDialog as slider places and must stay in step with
  // it.
  b.Label(1216, "", 4, 4, 160, 54);
  b.Label(1217, "", 4, 62, 160, 54);
  b.Label(1218, "", 4, 120, 160, 54);
  b.GroupBox(kIdCanceller, "ノイズキャンセラ", 1, 178, 166, 130);
  b.Label(1219, "", 4, 190, 160, 54);
  b.Label(1220, "", 4, 248, 160, 54);
  return b.Build();
}

CDlgProduct3::CDlgProduct3(CDlgControlProduct* panel) : CDlgProductBase(kTemplateId, panel, PanelTemplate()) {}

CDlgProduct3::~CDlgProduct3() {
  for (CBrelEditSliderCtrl* s : {&m_edge, &m_detail, &m_fringe, &m_noise, &m_canceller}) s->DestroyWindow();
  DestroyWindow();
}

bool CDlgProduct3::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  MakeSlider(m_canceller, {kIdStrength, "キャンセラ強度", "弱", "強", 1220, "%4.0f", "PROD3_NR", 0, 256, 1, 25, 128, 128});
  MakeSlider(m_noise, {kIdNoise, "ノイズレベル", "少", "多", 1219, "%4.0f", "PROD3_NR", 0, 50, 1, 5, 8, 8});
  MakeSlider(m_fringe, {kIdFringe, "黒ぶち色づき抑制", "弱", "強", 1218, "%4.0f", "COMMON_SLIDER", 0, 256, 1, 25, 0, 0});
  MakeSlider(m_detail, {kIdDetail, "ディティール強調", "弱", "強", 1217, "%4.0f", "PROD3_EDGE", 0, 1024, 1, 102, 768, 768});
  MakeSlider(m_edge, {kIdEdge, "輪郭強調", "弱", "強", 1216, "%4.0f", "PROD3_EDGE", 0, 1024, 1, 102, 512, 512});
  return true;
}

QonGDPSetSharp* CDlgProduct3::HeldSet() const { return static_cast<QonGDPSetSharp*>(m_sharpSetRef.object); }

bool CDlgProduct3::IsReady() const {
  QonGDPSetSharp* set = HeldSet();
  return set && set->HasSeveralValidPresets();
}

// Every id in kFields has a case here, which is why the loops over the table use the result
// without a null check.
CBrelEditSliderCtrl* CDlgProduct3::Slider(int32_t id) {
  switch (id) {
    case kIdEdge: return &m_edge;
    case kIdDetail: return &m_detail;
    case kIdFringe: return &m_fringe;
    case kIdNoise: return &m_noise;
    case kIdStrength: return &m_canceller;
    default: return nullptr;
  }
}

// Slider edits change the duplicate, never the caller's set. Null disables the sliders but leaves
// their last values standing.
void CDlgProduct3::SetSharpSet(QonGDPSetSharp* set, bool force) {
  m_sharpSetRef.SetLocked(set ? set->Dup() : nullptr);
  ShowSharp(force);
}

void CDlgProduct3::ShowSharp(bool force) {
  QonGDPSetSharp* set = HeldSet();
  const bool ready = IsReady();
  m_manual = ready && (force || set->GetMethod() == kManual) ? 1 : 0;
  // Enabling comes before the null return below, so that removing the set also locks the sliders.
  const bool enable = ready && IsSingleReady();
  for (const Field& f : kFields)
    if (CBrelEditSliderCtrl* s = Slider(f.id); s->IsAlive()) s->EnableControl(enable);
  if (set == nullptr) return;
  if (const QonGDPSharp* p = set->GetAt(int32_t(set->GetMethod())))
    for (const Field& f : kFields)
      if (CBrelEditSliderCtrl* s = Slider(f.id); s->IsAlive()) s->SetValue(double(p->*f.value));
  // What a double click on an edit restores.
  int32_t source = 3;
  // Preset 3 supplies the defaults when it is valid, otherwise the first valid preset does. With
  // no valid preset the previous defaults remain.
  const QonGDPSharp* three = set->GetAt(3);
  if (!(three && three->valid) && set->FindFirstValidPreset(&source) != 0) source = -1;
  if (const QonGDPSharp* d = source >= 0 ? set->GetAt(source) : nullptr)
    for (const Field& f : kFields) Slider(f.id)->Edit().m_defaultValue = double(d->*f.value);
}

// The item is changed only on success, so a refused value leaves the stored one in place.
bool CDlgProduct3::TakeValue(int32_t id, QonGDPSharp& item) {
  for (const Field& f : kFields) {
    if (f.id != id) continue;
    const double v = Slider(id)->Edit().GetValue(true);
    // Tested as a double before the cast, so NaN and huge numbers never reach it. For a maximum of
    // 1024, -0.5 becomes 0 and 1024.9 becomes 1024, while 1025 is refused.
    if (!(v > -1.0 && v < double(f.max) + 1.0)) return false;  // truncated into 0..max
    item.*f.value = int32_t(v);
    return true;
  }
  return false;
}

// Writes all five sliders into preset 2 even when another method is selected; the method changes
// only if m_manual is set. The result is the held set itself, not a copy.
QonGDPSetSharp* CDlgProduct3::BuildSharp() {
  if (!IsReady()) return nullptr;
  QonGDPSetSharp* set = HeldSet();
  if (m_manual) set->SetMethod(kManual);
  QonGDPSharp copy(*set->GetAt(kManual));
  for (const Field& f : kFields) TakeValue(f.id, copy);
  set->SetAt(kManual, &copy);
  return set;
}

void CDlgProduct3::UpdateFromPanel() {
  const int32_t selection = m_panel ? m_panel->GetSharpMethodSelection() : -1;
  m_manual = selection == kManual ? 1 : 0;
  // The method has to be set before ShowSharp, which picks the preset to show by it. Without a
  // panel the selection is -1 and the method stays.
  if (QonGDPSetSharp* set = HeldSet(); set && selection >= 0 && selection <= 11) set->SetMethod(selection);
  ShowSharp(false);
}

plat::LResult CDlgProduct3::OnSliderChanged(plat::WParam w, plat::LParam) {
  const int32_t id = int32_t(w);
  // This range test relies on the five slider ids being consecutive, 417 to 421.
  if (id < kIdEdge || id > kIdStrength || !IsReady()) return 0;
  QonGDPSetSharp* set = HeldSet();
  // Only the moved slider's field is replaced; the other four keep what preset 2 already holds.
  QonGDPSharp copy(*set->GetAt(kManual));
  if (TakeValue(id, copy)) set->SetAt(kManual, &copy);
  if (m_panel) {
    QonGDPSetSharp* panelSet = m_panel->GetDevelopParamSharp();
    // The panel is switched only when it is not yet on the manual preset, and after the new value
    // is stored, because it receives this set.
    if (panelSet && panelSet->GetMethod() != kManual) {
      set->SetMethod(kManual);
      m_panel->SelectManualSharp(set);
    }
  }
  NotifyPanel();
  return 0;
}
