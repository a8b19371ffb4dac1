// The colour sub-panel.
#include "Brelmonte/CDlgProduct5.h"

#include <cstring>
#include <vector>

#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDevelopParam.h"
#include "ui/ControlMessages.h"

namespace {

// Edits the saturation on a duplicate of its set, and offers the colour space and colour mode
// through two combos. The combos keep no choice of their own: UpdateFromPanel derives rows and
// selection from the colour-matrix set in the panel's parameters. A user's choice goes the other
// way, as a changed copy of the parameters handed to the panel, and is applied at once only when
// the panel applies automatically. A saturation edit selects the manual preset in the panel and
// then notifies it.
constexpr uint32_t kToolButton = plat::kWsVisible | plat::kWsTabStop | plat::kBsCheckBox | plat::kBsPushLike;

// Returns the number stored with the selected row, or -1 without a selection. For the mode combo
// that is the preset number, which differs from the row because unsuitable presets are left out.
int32_t SelectedData(plat::Window& combo) {
  const auto row = combo.SendMessage(plat::kCbGetCurSel);
  return row < 0 ? -1 : int32_t(combo.SendMessage(plat::kCbGetItemData, plat::WParam(row)));
}

}  // namespace

plat::DialogTemplate CDlgProduct5::PanelTemplate() {
  plat::DialogTemplateBuilder b("", 168, 310, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.Label(kIdSatPlace, "", 4, 4, 160, 54);
  b.Label(plat::kNoControlId, "カラースペース", 4, 64, 60, 8);
  b.ComboBox(kIdColorSpace, 66, 62, 98, 100, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  b.Label(plat::kNoControlId, "カラーモード", 4, 82, 60, 8);
  b.ComboBox(kIdColorMode, 66, 80, 98, 160, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  b.GroupBox(plat::kNoControlId, "アシスト機能", 1, 98, 166, 28);
  b.Control("BUTTON", kIdSkinTool, "肌色指定ツール", 6, 108, 70, 14, kToolButton);
  b.Control("BUTTON", kIdButton1310, "", 80, 108, 14, 14, plat::kBsPushButton);  // not shown
  b.Control("BUTTON", kIdButton1311, "", 98, 108, 14, 14, plat::kBsPushButton);  // not shown
  return b.Build();
}

CDlgProduct5::CDlgProduct5(CDlgControlProduct* panel) : CDlgProductBase(kTemplateId, panel, PanelTemplate()) {}

// The child controls go first, then the dialog window they live in.
CDlgProduct5::~CDlgProduct5() {
  m_saturation.DestroyWindow();
  m_colorMode.DestroyWindow();
  m_colorSpace.DestroyWindow();
  DestroyWindow();
}

bool CDlgProduct5::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  MakeCombo(kIdColorSpace, m_colorSpace);
  MakeCombo(kIdColorMode, m_colorMode);
  MakeSlider(m_saturation,
             {kIdSaturation, "彩度", "弱", "強", kIdSatPlace, "%1.3f", "PROD5_SATULATION", 0, 3.0, 0.05, 0.3, 1.0, 1.0});
  // Has to follow the creation of both combos, since the update skips the lists while either is
  // missing.
  UpdateFromPanel();
  return true;
}

QonGDPSetSat* CDlgProduct5::HeldSet() const { return static_cast<QonGDPSetSat*>(m_satSetRef.object); }

bool CDlgProduct5::IsReady() const {
  QonGDPSetSat* set = HeldSet();
  return set && set->HasSeveralValidPresets();
}

// A borrowed pointer into the panel's reference; callers fetch it again for each event.
QonGDevelopParam* CDlgProduct5::Param() const {
  return m_panel ? static_cast<QonGDevelopParam*>(m_panel->m_developParamRef.object) : nullptr;
}

// Decides whether the saturation can be edited and what is shown. A null set, or one that is not
// ready, leaves m_manual at 0 and the slider locked.
void CDlgProduct5::SetSatSet(QonGDPSetSat* set, bool force) {
  m_satSetRef.SetLocked(set ? set->Dup() : nullptr);
  QonGDPSetSat* held = HeldSet();
  const bool ready = IsReady();
  m_manual = 0;
  const QonGDPSat* current = held ? held->GetAt(int32_t(held->GetMethod())) : nullptr;
  // When forced or already manual, editing depends on the manual preset being valid. For any other
  // method it depends on the current preset: a negative ManualSet keeps the slider locked.
  if (ready && (force || held->GetMethod() == kManual)) {
    const QonGDPSat* three = held->GetAt(kManual);
    m_manual = three && three->valid ? 1 : 0;
  } else if (ready) {
    m_manual = current && current->ManualSet >= 0.0 ? 1 : 0;
  }
  if (!m_saturation.IsAlive()) return;
  m_saturation.EnableControl(m_manual && IsSingleReady());
  if (ready && m_manual && current) {
    m_saturation.SetValue(current->ManualSet);
  } else {
    // With nothing to show, the slider rests in the middle of 0..3 and the edit is emptied
    // afterwards, so 1.5 is not presented as a real value.
    m_saturation.SetValue(1.5);
    m_saturation.Edit().SetText("");
  }
}

// Needs a ready set; both callers check that first, because the set is used here without a test.
void CDlgProduct5::WriteSaturation(double value) {
  QonGDPSetSat* set = HeldSet();
  if (m_manual) set->SetMethod(kManual);
  QonGDPSat copy(*set->GetAt(kManual));
  // A negative value or NaN keeps the stored saturation.
  if (value >= 0.0) copy.SetMatrix(&copy.M, value);
  set->SetAt(kManual, &copy);
}

// The caller receives the held set itself, with the slider's value already written into it.
QonGDPSetSat* CDlgProduct5::BuildSat() {
  if (!IsReady()) return nullptr;
  WriteSaturation(m_saturation.Edit().GetValue(true));
  return HeldSet();
}

plat::LResult CDlgProduct5::OnSliderChanged(plat::WParam, plat::LParam) {
  const double value = m_saturation.Edit().GetValue(true);
  QonGDPSetSat* set = HeldSet();
  // The value is stored before the panel is offered the set, so the manual preset it selects
  // already carries the edit. The panel is notified even when nothing could be written.
  if (IsReady()) WriteSaturation(value);
  if (m_panel && set) {
    QonGDPSetSat* panelSet = m_panel->GetDevelopParamSat();
    if (panelSet && panelSet->GetMethod() != kManual) {
      set->SetMethod(kManual);
      m_panel->SelectManualSat(set);
    }
  }
  NotifyPanel();
  return 0;
}

// Refreshes all controls from the panel's parameters. The lists are rebuilt only when their
// contents no longer match, and the two counters record each time a list is emptied.
void CDlgProduct5::UpdateFromPanel() {
  if (m_saturation.IsAlive()) m_saturation.EnableControl(m_manual && IsSingleReady());
  ShowFunctionButton(kIdSkinTool, 9);
  if (!m_colorSpace.IsAlive() || !m_colorMode.IsAlive()) return;
  QonGDevelopParam* param = Param();
  if (param == nullptr) {
    // Without parameters the mode list is emptied, while the space list keeps its rows and is only
    // disabled.
    if (m_colorMode.SendMessage(plat::kCbGetCount) > 0) {
      m_colorMode.SendMessage(plat::kCbResetContent);
      ++m_modeRefills;
    }
    m_colorSpace.EnableWindow(false);
    m_colorMode.EnableWindow(false);
    return;
  }
  // A reference to the panel's live data, which this method only reads.
  QonGDPSetCM& cm = param->cm;
  const bool ready = cm.HasSeveralValidPresets();
  const int32_t method = int32_t(cm.GetMethod());
  const QonGDPCM* currentPreset = cm.GetAt(method);
  const int32_t space = currentPreset ? currentPreset->colorSpace : -1;
  const bool single = IsSingleReady();

  // Colour spaces.
  if (cm.csTitleCount < 2) {
    if (m_colorSpace.SendMessage(plat::kCbGetCount) > 0) {
      m_colorSpace.SendMessage(plat::kCbResetContent);
      ++m_spaceRefills;
    }
    m_colorSpace.EnableWindow(false);
  } else {
    // At most two spaces are listed. Rows are added in title order, and OnColorSpaceChanged uses
    // the row as the index into csTitles.
    const int32_t count = cm.csTitleCount > 2 ? 2 : cm.csTitleCount;
    bool refill = m_colorSpace.SendMessage(plat::kCbGetCount) <= 0;
    // Exact titles: a title that begins another ("sRGB", "sRGB Linear")
    // must not pass for it.
    for (int32_t i = 0; i < count && !refill; ++i) {
      const char* t = cm.csTitles[i].text.GetString();
      // The start index -1 searches the whole list, and a null title is looked up as an empty
      // string, just as it is added below.
      refill = m_colorSpace.SendMessage(plat::kCbFindStringExact, plat::WParam(-1), plat::LParam(t ? t : "")) < 0;
    }
    if (refill) {
      m_colorSpace.SendMessage(plat::kCbResetContent);
      ++m_spaceRefills;
      for (int32_t i = 0; i < count; ++i) {
        const char* t = cm.csTitles[i].text.GetString();
        m_colorSpace.SendMessage(plat::kCbAddString, 0, plat::LParam(t ? t : ""));
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      if (cm.csTitles[i].colorSpace != space) continue;
      const char* t = cm.csTitles[i].text.GetString();
      const auto row = m_colorSpace.SendMessage(plat::kCbFindStringExact, plat::WParam(-1), plat::LParam(t ? t : ""));
      // The selection is touched only when it differs from the current row.
      if (row >= 0 && m_colorSpace.SendMessage(plat::kCbGetCurSel) != row)
        m_colorSpace.SendMessage(plat::kCbSetCurSel, plat::WParam(row));
      break;
    }
    m_colorSpace.EnableWindow(single);
  }

  // Colour modes of the current space: presets 3..27 and 31..44.
  if (!ready) return;
  // Collects the valid presets that share the current preset's colour space, so the mode list
  // changes with the space.
  std::vector<int32_t> wanted;
  for (int32_t i = 3; i <= 44; ++i) {
    if (i >= 28 && i <= 30) continue;
    const QonGDPCM* p = cm.GetAt(i);
    if (p && p->valid && p->colorSpace == space) wanted.push_back(i);
  }
  const int32_t n = int32_t(m_colorMode.SendMessage(plat::kCbGetCount));
  // Equal counts plus every wanted number found means the same set, because the wanted numbers are
  // distinct. Rows 3 and 5 against wanted 3 and 7 have equal counts, but 7 is missing and the list
  // is rebuilt.
  bool keep = n == int32_t(wanted.size());
  for (size_t k = 0; k < wanted.size() && keep; ++k) {
    bool found = false;
    for (int32_t i = 0; i < n && !found; ++i)
      found = m_colorMode.SendMessage(plat::kCbGetItemData, plat::WParam(i)) == wanted[k];
    keep = found;
  }
  if (!keep) {
    m_colorMode.SendMessage(plat::kCbResetContent);
    ++m_modeRefills;
    for (int32_t i : wanted) {
      const char* t = cm.GetAt(i)->title.GetString();
      const auto row = m_colorMode.SendMessage(plat::kCbAddString, 0, plat::LParam(t ? t : ""));
      // Ties the row to its preset number, which the comparison above, the selection below and
      // SelectedData all read.
      m_colorMode.SendMessage(plat::kCbSetItemData, plat::WParam(row), i);
    }
  }
  // Selects the row of the current method. A method that has no row, such as 2 or 28, leaves the
  // selection as it is.
  const int32_t rows = int32_t(m_colorMode.SendMessage(plat::kCbGetCount));
  for (int32_t i = 0; i < rows; ++i)
    if (m_colorMode.SendMessage(plat::kCbGetItemData, plat::WParam(i)) == method) {
      if (m_colorMode.SendMessage(plat::kCbGetCurSel) != i) m_colorMode.SendMessage(plat::kCbSetCurSel, plat::WParam(i));
      break;
    }
  m_colorMode.EnableWindow(rows > 0 && single);
}

// Works on copies, so a refused method leaves the panel's parameters untouched. The panel's
// GetDevelopParam is preferred, with the held parameters as fallback. Both need a panel, so
// m_panel cannot be null once shown is set.
void CDlgProduct5::ApplyColorMatrixMethod(int32_t method) {
  QonGDevelopParam* shown = m_panel ? m_panel->GetDevelopParam() : nullptr;
  if (shown == nullptr) shown = Param();
  if (shown == nullptr) return;
  QonGDevelopParam copy(*shown);
  QonGDPSetCM cm(copy.cm);
  if (cm.SetMethod(method) != 0) return;
  copy.cm = cm;
  m_panel->SetDevelopParam(&copy);
}

void CDlgProduct5::OnColorModeChanged() {
  QonGDevelopParam* param = Param();
  if (param == nullptr) return;
  const int32_t chosen = SelectedData(m_colorMode);
  // Picking the current mode again does nothing, so no needless parameter change reaches the
  // panel.
  if (chosen < 0 || chosen > 44 || chosen == int32_t(param->cm.GetMethod())) return;
  ApplyColorMatrixMethod(chosen);
  if (m_panel && m_panel->IsAutoApply()) m_panel->ApplyChanges();
}

void CDlgProduct5::OnColorSpaceChanged() {
  QonGDevelopParam* param = Param();
  if (param == nullptr) return;
  const auto row = m_colorSpace.SendMessage(plat::kCbGetCurSel);
  // The row indexes csTitles directly, so it is checked against the title count and the two-row
  // limit of the list.
  if (row < 0 || row >= param->cm.csTitleCount || row >= 2) return;
  const int32_t chosen = param->cm.csTitles[row].colorSpace;
  const int32_t method = int32_t(param->cm.GetMethod());
  const QonGDPCM* current = param->cm.GetAt(method);
  // Choosing the space already in use must not disturb the mode.
  if (current == nullptr || current->colorSpace == chosen) return;
  // The current method and the chosen space together give the new method. param is not used after
  // this call, since SetDevelopParam may replace the object behind it.
  ApplyColorMatrixMethod(QonGDPSetCM::GetMethodForColorSpace(method, chosen));
  // The mode list belongs to the old space until this refresh rebuilds it.
  UpdateFromPanel();
  if (m_panel && m_panel->IsAutoApply()) m_panel->ApplyChanges();
}

bool CDlgProduct5::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdColorMode && code == plat::kCbnSelChange) {
    OnColorModeChanged();
    return true;
  }
  if (id == kIdColorSpace && code == plat::kCbnSelChange) {
    OnColorSpaceChanged();
    return true;
  }
  if (id == kIdSkinTool && code == plat::kBnClicked) {
    // The same function number that UpdateFromPanel uses to show this button's state.
    if (m_panel) m_panel->CallFunction(9);
    return true;
  }
  return CDlgProductBase::OnCommand(id, code, control);
}
