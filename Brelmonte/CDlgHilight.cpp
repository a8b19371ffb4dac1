// The highlight controller.
#include "Brelmonte/CDlgHilight.h"

#include <cmath>

#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"

namespace brelwin {

// Edits three levels of preset 1 in a duplicate of the set it is given. SetCLSet stores the
// duplicate and ShowLevels puts its levels on the sliders. A slider change goes through
// OnSliderChanged, where GetCLSet writes the levels back before the panel is notified. Levels are
// shown and written only while IsReady holds. The window's place is read from the global settings
// at creation and published again when the window is destroyed.
plat::DialogTemplate CDlgHilight::Template() {
  plat::DialogTemplateBuilder b("ハイライトコントローラ", 121, 108, plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.ExStyle(plat::kWsExToolWindow);
  b.Label(kPlace1, "", 2, 2, 117, 34, plat::kSsLeft);
  b.Label(kPlace2, "", 2, 37, 117, 34, plat::kSsLeft);
  b.Label(kPlace3, "", 2, 72, 117, 34, plat::kSsLeft);
  return b.Build();
}

CDlgHilight::CDlgHilight(CDlgControlProduct* panel) : CDlgProductBase(kTemplateId, panel, Template()) {
  if (panel) SetResourceManager(panel->GetControlResources());
}

CDlgHilight::~CDlgHilight() {
  // Destroying the window here, while the object is still a CDlgHilight, lets its own WindowProc
  // handle kWmDestroy and save the place. In the base destructor the override would no longer be
  // reached.
  DestroyWindow();
  m_set.SetLocked(nullptr);
}

bool CDlgHilight::OnInitDialog() {
  CDlgProductBase::OnInitDialog();
  for (int32_t id : {int32_t(kPlace1), int32_t(kPlace2), int32_t(kPlace3)})
    if (plat::Window* p = plat::Window::FromHandle(GetDlgItem(id))) p->ShowWindow(plat::kSwHide);
  const SliderSpec specs[3] = {
      {kSlider3, "明部補償", "弱", "強", kPlace3, "%2.0f", "HILIGHT_HIGHEST_FACT", 0, 256, 1, 25, 128, 128},
      {kSlider2, "", "彩度重視", "色相重視", kPlace2, "%2.0f", "PROD2_COLOR_TEMP", 0, 256, 1, 25, 128, 128},
      {kSlider1, "", "色彩重視", "輝度重視", kPlace1, "%2.0f", "PROD2_COLOR_TEMP", 0, 256, 1, 25, 64, 64},
  };
  // Must be in the same order as specs, since the loop pairs the two by index: 3, 2, 1.
  CBrelEditSliderCtrl* sliders[3] = {&m_slider3, &m_slider2, &m_slider1};
  // Each field keeps to its slider's range: a value typed or stepped past
  // an end is taken as that end.
  for (int32_t i = 0; i < 3; ++i) MakeSlider(*sliders[i], specs[i]);
  bool placed = false;
  if (const QonGGlobal* g = GetQonGGlobal()) {
    const QonGEnvironment& env = g->environment;
    if (env.DialogRect.GetCount() > kRectSlot) {
      const QonZRect r = *env.DialogRect.At(kRectSlot);
      // A place counts only with left and top above 0, so the (-1, -1, 0, 0) filler written by
      // WindowProc reads as no place.
      placed = r.left > 0 && r.top > 0;
      if (placed)
        SetWindowPos(plat::WindowHandle{}, r.left, r.top, 0, 0,
                     plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoRedraw | plat::kSwpNoActivate);
    }
  }
  if (!placed) PlaceOverMainWindow();
  ShowLevels();
  return true;
}

bool CDlgHilight::IsReady() {
  QonGDPSetCL* set = Held();
  return set && set->HasSeveralValidPresets();
}

void CDlgHilight::ShowLevels() {
  if (!IsAlive()) return;
  // The sliders take input whenever a set is held; a set with fewer than
  // two valid presets keeps what they showed and takes no edit (GetCLSet
  // leaves it as it is). Without a set (no frame) they show no value.
  const bool held = Held() != nullptr;
  for (CBrelEditSliderCtrl* s : {&m_slider1, &m_slider2, &m_slider3})
    if (s->IsAlive()) {
      s->EnableControl(held);
      if (!held) s->ShowNoValue();
    }
  if (!IsReady()) return;
  const QonGDPCL* p = Held()->GetAt(1);
  if (m_slider1.IsAlive()) m_slider1.SetValue(p->LuminanceFact);
  if (m_slider2.IsAlive()) m_slider2.SetValue(p->HueFact);
  if (m_slider3.IsAlive()) m_slider3.SetValue(p->HighestFact);
}

// Edits go to the duplicate, so the caller's set isn't changed by the sliders; the result has to
// be fetched with GetCLSet.
void CDlgHilight::SetCLSet(QonGDPSetCL* set) {
  m_set.SetLocked(set ? set->Dup() : nullptr);
  ShowLevels();
}

// More than a getter: it first takes the sliders' current values into the held set. The set
// returned stays owned by m_set.
QonGDPSetCL* CDlgHilight::GetCLSet() {
  QonGDPSetCL* set = Held();
  if (!set || !IsReady()) return set;
  // The levels are changed on a copy, so it can be compared with the stored preset afterwards.
  QonGDPCL copy(*set->GetAt(1));
  int32_t levels[3] = {copy.LuminanceFact, copy.HueFact, copy.HighestFact};
  CBrelEditSliderCtrl* sliders[3] = {&m_slider1, &m_slider2, &m_slider3};
  for (int32_t i = 0; i < 3; ++i) {
    if (!sliders[i]->IsAlive()) continue;
    // Fractions are cut off, 127.9 becoming 127. A value outside 0..256 is ignored and the
    // preset's own level stays.
    const double v = std::trunc(sliders[i]->Edit().GetValue(true));
    if (v >= 0 && v <= 256) levels[i] = int32_t(v);
  }
  copy.SetLevels(levels[0], levels[1], levels[2]);
  const QonGDPCL* p = set->GetAt(1);
  // Without a difference the set isn't touched. Otherwise merely asking for the set would switch
  // its method to preset 1.
  if (copy.valid != p->valid || copy.LuminanceFact != p->LuminanceFact || copy.HueFact != p->HueFact ||
      copy.HighestFact != p->HighestFact) {
    set->SetMethod(1);
    set->SetAt(1, &copy);
  }
  return set;
}

plat::LResult CDlgHilight::OnSliderChanged(plat::WParam, plat::LParam) {
  // The set must hold the new levels before the panel hears of the change.
  GetCLSet();
  NotifyPanel();
  return Held() ? 1 : 0;
}

// The window isn't closed here; the panel is asked to toggle it. Without a panel, cancelling does
// nothing.
void CDlgHilight::OnCancel() {
  if (m_panel) m_panel->ToggleHighlightWindow();
}

plat::LResult CDlgHilight::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  // Done before the base class sees the message, while the window still exists and its rectangle
  // can be read.
  if (message == plat::kWmDestroy) {
    if (const QonGGlobal* g = GetQonGGlobal()) {
      QonGEnvironment copy;
      copy.Assign(g->environment);
      // Slot 18 must exist in both lists before it is written. Short lists are replaced by longer
      // ones of at least 19 entries, which keep the old entries and fill the rest with rectangles
      // that read as no place.
      if (copy.DialogRect.GetCount() <= kRectSlot || copy.DialogTag.GetCount() <= kRectSlot) {
        const int32_t n = QonGEnvironment::kDialogCount > kRectSlot ? QonGEnvironment::kDialogCount : kRectSlot + 1;
        QonZBuffer<QonZRect> rects(n, true);
        QonZBuffer<int32_t> tags(n, true);
        for (int32_t i = 0; i < n; ++i) {
          *rects.At(i) = i < copy.DialogRect.GetCount() ? *copy.DialogRect.At(i) : QonZRect(-1, -1, 0, 0);
          *tags.At(i) = i < copy.DialogTag.GetCount() ? *copy.DialogTag.At(i) : 0;
        }
        copy.DialogRect = rects;
        copy.DialogTag = tags;
      }
      const plat::Rect r = GetWindowRect();
      *copy.DialogRect.At(kRectSlot) = QonZRect(r.left, r.top, r.right, r.bottom);
      *copy.DialogTag.At(kRectSlot) = 0;
      // The settings are published as a whole, so the edit is made on a full copy and the other
      // fields pass through unchanged.
      SetGlobalEnvironment(copy);
    }
  }
  return CDlgProductBase::WindowProc(message, w, l);
}

}  // namespace brelwin
