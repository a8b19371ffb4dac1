// The hot-pixel window.
#include "Brelmonte/CDlgHotPixel.h"

#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "ui/ControlMessages.h"

namespace brelwin {

// The index is the level number, the same one used for GetAt and for the set's method, so the
// order here must follow the set's levels. Level 0 is the entry that leaves the sliders disabled.
const char* const CDlgHotPixel::kLevelNames[QonGDPSetHotPixel::kCount] = {
    "なし", "最弱(L11)", "弱(L12)", "標準(L22)", "強(L23)", "最強(L33)"};

plat::DialogTemplate CDlgHotPixel::Template() {
  plat::DialogTemplateBuilder b("ホットピクセル除去", 122, 121,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kWsThickFrame);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.ExStyle(plat::kWsExToolWindow);
  b.ComboBox(kIdLevel, 4, 4, 114, 80);
  // The three empty labels only mark where the sliders go. OnInitDialog hides them and passes
  // their ids to MakeSlider.
  b.Label(kPlaceBlack, "", 2, 20, 118, 32, plat::kSsLeft);
  b.Label(kPlaceWhite, "", 2, 53, 118, 32, plat::kSsLeft);
  b.Label(kPlaceAllowance, "", 2, 86, 118, 32, plat::kSsLeft);
  return b.Build();
}

CDlgHotPixel::CDlgHotPixel(CDlgControlProduct* panel) : CDlgProductBase(kTemplateId, panel, Template()) {
  levelIndex = -1;
  // The panel may be null; the window then does without the panel's resources.
  if (panel) SetResourceManager(panel->GetControlResources());
  notifyOwner = [this] { NotifyPanel(); };
}

CDlgHotPixel::~CDlgHotPixel() {
  // Destroying the window here, while the object is still a CDlgHotPixel, lets the destroy message
  // reach this class's WindowProc, which stores the rectangle. In a base destructor the call would
  // no longer dispatch to it.
  DestroyWindow();
  hotPixelSet.SetLocked(nullptr);
}

bool CDlgHotPixel::OnInitDialog() {
  CDlgProductBase::OnInitDialog();
  for (int32_t id : {int32_t(kPlaceBlack), int32_t(kPlaceWhite), int32_t(kPlaceAllowance)})
    if (plat::Window* p = plat::Window::FromHandle(GetDlgItem(id))) p->ShowWindow(plat::kSwHide);
  const SliderSpec specs[3] = {
      {kSliderAllowance, "Allowance", "弱", "強", kPlaceAllowance, "%1.2f", "PROD3_NR", 0, 1, 0.1, 0.1, 0, 0},
      {kSliderWhite, "白レベル", "", "", kPlaceWhite, "%1.2f", "PROD1_EXPADJ", 0, 1, 0.1, 0.1, 1, 1},
      {kSliderBlack, "黒レベル", "", "", kPlaceBlack, "%1.2f", "PROD1_EXPADJ", 0, 1, 0.1, 0.1, 0, 0},
  };
  // Paired with specs by index, so both lists must keep the same order: allowance, white, black.
  CBrelEditSliderCtrl* sliders[3] = {&m_allowance, &m_white, &m_black};
  for (int32_t i = 0; i < 3; ++i) MakeSlider(*sliders[i], specs[i]);
  // The saved place: moved when its left and top are above 0, sized only
  // when it has a size (a rectangle without one keeps the template's);
  // without one, over the main window.
  bool placed = false;
  if (const QonGGlobal* g = GetQonGGlobal()) {
    const QonZRect r = g->environment.RectHotPixelDialog;
    placed = r.left > 0 && r.top > 0;
    if (placed) {
      // A saved rectangle of 300, 200, 300, 200 has no width, so the window moves to 300, 200 and
      // kSwpNoSize keeps its size.
      const bool sized = r.right > r.left && r.bottom > r.top;
      SetWindowPos(plat::WindowHandle{}, r.left, r.top, sized ? r.right - r.left : 0, sized ? r.bottom - r.top : 0,
                   plat::kSwpNoZOrder | plat::kSwpNoActivate | (sized ? 0u : uint32_t(plat::kSwpNoSize)));
    }
  }
  if (!placed) PlaceOverMainWindow();
  // Passing the held set back changes no pointer. It fills the controls from a set that was given
  // before the window existed.
  SetHotPixelSet(GetHotPixelSet());
  return true;
}

// Returns the level stored as the row's item data, not the row number, because FillLevels skips
// invalid levels and the two can differ. The result is -1 without a combo box or a selection.
int32_t CDlgHotPixel::SelectedLevel() {
  plat::Window* combo = plat::Window::FromHandle(GetDlgItem(kIdLevel));
  if (!combo) return -1;
  const plat::LResult sel = combo->SendMessage(plat::kCbGetCurSel);
  if (sel < 0) return -1;
  return int32_t(combo->SendMessage(plat::kCbGetItemData, plat::WParam(sel)));
}

void CDlgHotPixel::FillLevels() {
  plat::Window* combo = plat::Window::FromHandle(GetDlgItem(kIdLevel));
  const QonGDPSetHotPixel* set = GetHotPixelSet();
  if (!combo) return;
  combo->EnableWindow(set != nullptr);
  // Without a set (no frame) the list names no frame's level.
  combo->SendMessage(plat::kCbResetContent);
  if (!set) return;
  int32_t chosen = 0, entries = 0;
  for (int32_t i = 0; i < QonGDPSetHotPixel::kCount; ++i) {
    if (!set->GetAt(i)->valid) continue;
    combo->SendMessage(plat::kCbAddString, 0, reinterpret_cast<plat::LParam>(kLevelNames[i]));
    // The count of rows added so far serves as the new row's number, which relies on the list
    // keeping insertion order. With levels 0, 2 and 3 valid and method 3, the rows 0, 1, 2 carry
    // 0, 2, 3; chosen becomes 2 and SelectedLevel gives 3. If the method's level is not valid,
    // chosen stays 0, the first row.
    combo->SendMessage(plat::kCbSetItemData, plat::WParam(entries), plat::LParam(i));
    if (i == int32_t(set->method)) chosen = entries;
    ++entries;
  }
  combo->SendMessage(plat::kCbSetCurSel, plat::WParam(chosen));
  levelIndex = SelectedLevel();
}

void CDlgHotPixel::SetHotPixelSet(QonGDPSetHotPixel* set) {
  // The qualified name picks the class outside this namespace; an unqualified call would recurse
  // into this method.
  if (set != GetHotPixelSet()) ::CDlgHotPixel::SetHotPixelSet(set);
  // Before the window exists the set is only held.
  if (!IsAlive()) return;
  FillLevels();
  const QonGDPSetHotPixel* held = GetHotPixelSet();
  // Level 0 disables the sliders, yet its values are still loaded below and shown.
  fieldsEnabled = held && held->method != 0;
  if (held) {
    const QonGDPHotPixel* p = held->GetAt(int32_t(held->method));
    whiteTh = p->WhiteTh;
    blackTh = p->BlackTh;
    allowanceFact = p->AllowanceFact;
  }
  RefreshControls();
}

// A slider that is not alive leaves its field at the previous value.
void CDlgHotPixel::ReadControls() {
  if (!IsAlive()) return;
  levelIndex = SelectedLevel();
  if (m_white.IsAlive()) whiteTh = m_white.Edit().GetValue(true);
  if (m_black.IsAlive()) blackTh = m_black.Edit().GetValue(true);
  if (m_allowance.IsAlive()) allowanceFact = m_allowance.Edit().GetValue(true);
}

void CDlgHotPixel::RefreshControls() {
  if (!IsAlive()) return;
  const bool any = GetHotPixelSet() != nullptr;
  for (CBrelEditSliderCtrl* s : {&m_white, &m_black, &m_allowance}) {
    if (!s->IsAlive()) continue;
    s->EnableControl(any && fieldsEnabled);
    // Without a set the sliders are disabled and show no value, and the return below keeps stale
    // fields from being written over that.
    if (!any) s->ShowNoValue();
  }
  if (!any) return;
  if (m_white.IsAlive()) m_white.SetValue(whiteTh);
  if (m_black.IsAlive()) m_black.SetValue(blackTh);
  if (m_allowance.IsAlive()) m_allowance.SetValue(allowanceFact);
}

void CDlgHotPixel::OnLevelSelChange() {
  QonGDPSetHotPixel* set = GetHotPixelSet();
  const int32_t level = SelectedLevel();
  // The -1 that SelectedLevel gives for no selection stops here, before it could be used as a
  // method or an index.
  if (!set || level < 0 || level >= QonGDPSetHotPixel::kCount) return;
  // The new level's own values go to the sliders before the set is read
  // back, so that the old level's values are never written into it.
  set->method = static_cast<QonGDPSetHotPixel::MethodType>(level);
  levelIndex = level;
  const QonGDPHotPixel* p = set->GetAt(level);
  whiteTh = p->WhiteTh;
  blackTh = p->BlackTh;
  allowanceFact = p->AllowanceFact;
  fieldsEnabled = level != 0;
  RefreshControls();
  NotifyPanel();
}

bool CDlgHotPixel::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdLevel && code == plat::kCbnSelChange) {
    OnLevelSelChange();
    return true;
  }
  return CDlgProductBase::OnCommand(id, code, control);
}

plat::LResult CDlgHotPixel::OnSliderChanged(plat::WParam, plat::LParam) {
  // The parameters are fetched before the panel is notified. The result is 1 with a set held, 0
  // without one.
  GetHotPixelParam();
  NotifyPanel();
  return GetHotPixelSet() ? 1 : 0;
}

// Cancelling does not close the window directly: the panel's toggle handles it, and without a
// panel nothing happens.
void CDlgHotPixel::OnCancel() {
  if (m_panel) m_panel->ToggleHotPixel();
}

plat::LResult CDlgHotPixel::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  // The rectangle is read during the destroy message, while the window handle still exists. The
  // message then goes on to the base class as usual.
  if (message == plat::kWmDestroy) {
    if (const QonGGlobal* g = GetQonGGlobal()) {
      QonGEnvironment copy;
      // The whole environment is copied first so that the other settings survive when the copy
      // replaces the global one with only this rectangle changed.
      copy.Assign(g->environment);
      const plat::Rect r = GetWindowRect();
      copy.RectHotPixelDialog = QonZRect(r.left, r.top, r.right, r.bottom);
      SetGlobalEnvironment(copy);
    }
  }
  return CDlgProductBase::WindowProc(message, w, l);
}

}  // namespace brelwin
