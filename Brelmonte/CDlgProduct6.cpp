// The action sub-panel.
#include "Brelmonte/CDlgProduct6.h"

#include <cmath>
#include <string>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/BrelmonteMain.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGPanelEdits.h"
#include "ui/ControlMessages.h"

namespace {

// Builds the page of develop actions and turns its clicks into calls on the panel, or on the owner
// for the reservation mark. The buttons hold no state of their own: UpdateFromPanel works out from
// the panel and the owner what is enabled and pressed, and it runs at init, from SetPrecision and
// after some of the clicks. None of the check buttons is automatic, so a click changes no mark
// until code here sends one. SetPrecision also stores m_enabled, which gates the actions on a
// single frame.
constexpr uint32_t kCheckButton = plat::kWsVisible | plat::kWsTabStop | plat::kBsCheckBox | plat::kBsPushLike;
constexpr uint32_t kCheckBox = plat::kWsVisible | plat::kWsTabStop | plat::kBsCheckBox;

}  // namespace

plat::DialogTemplate CDlgProduct6::PanelTemplate() {
  plat::DialogTemplateBuilder b("", 168, 310, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.PushButton(kIdApply, "プレビューに反映", 4, 4, 80, 14);
  b.Control("BUTTON", kIdAutoApply, "自動反映", 90, 6, 74, 10, kCheckBox);
  b.PushButton(kIdDevelop, "現像処理実行", 4, 22, 80, 14);
  b.Control("BUTTON", kIdReserve, "現像予約", 90, 24, 74, 10, kCheckBox);
  b.PushButton(kIdBatch, "現像バッチ登録", 4, 40, 80, 14);
  b.Label(kIdPrecisionPlace, "", 4, 58, 160, 54);
  b.PushButton(kIdSave, "パラメータ保存", 4, 116, 78, 14);
  b.PushButton(kIdLoad, "パラメータ読込", 86, 116, 78, 14);
  b.PushButton(kIdReset, "パラメータ初期化", 4, 134, 78, 14);
  b.Control("BUTTON", kIdButton1309, "", 86, 134, 14, 14, plat::kBsPushButton);  // not shown
  b.GroupBox(plat::kNoControlId, "一時登録", 1, 152, 166, 84);
  for (int32_t i = 0; i < kRegisters; ++i) {
    // The rows start at 164, 181, 198 and 215, so the last ends at 229, inside the group box that
    // ends at 236. A fifth register would end at 246 and need a taller box.
    const int32_t y = 164 + i * 17;
    b.PushButton(kIdFirstStore + i, ">", 6, y, 16, 14);
    b.Control("BUTTON", kIdFirstRoom + i, "ROOM " + std::to_string(i + 1), 26, y, 116, 14, kCheckButton);
    b.Control("BUTTON", kIdFirstCompare + i, ">", 146, y, 16, 14, kCheckButton);
  }
  return b.Build();
}

CDlgProduct6::CDlgProduct6(CDlgControlProduct* panel) : CDlgProductBase(kTemplateId, panel, PanelTemplate()) {}

CDlgProduct6::~CDlgProduct6() {
  // The windows go while the members still exist; the base destructor runs only after m_precision
  // has been destroyed.
  m_precision.DestroyWindow();
  DestroyWindow();
}

bool CDlgProduct6::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  for (int32_t i = 0; i < kRegisters; ++i) {
    m_roomButtons[i] = plat::Window::FromHandle(GetDlgItem(kIdFirstRoom + i));
    m_compareButtons[i] = plat::Window::FromHandle(GetDlgItem(kIdFirstCompare + i));
  }
  MakeSlider(m_precision,
             {kIdPrecision, "現像精度", "高速", "高画質", kIdPrecisionPlace, "%3.0f", "PROD6_PRECISION", 0, 99, 1, 9, 80, 80});
  // Each pass raises one control to the top of the z-order, so the list runs backwards: Apply,
  // raised last, ends up above the automatic box.
  for (int32_t id : {kIdAutoApply, kIdApply})
    if (plat::Window* w = plat::Window::FromHandle(GetDlgItem(id)))
      w->plat::Window::SetWindowPos(plat::kHwndTop, 0, 0, 0, 0, plat::kSwpNoMove | plat::kSwpNoSize);
  UpdateFromPanel();
  return true;
}

void CDlgProduct6::SetPrecision(const QonGDPDA* item, bool enable) {
  // Stored before the window test, so a page created later still finds the right state when
  // OnInitDialog calls UpdateFromPanel.
  m_enabled = enable ? 1 : 0;
  if (!m_precision.IsAlive()) return;
  m_precision.EnableControl(enable && IsSingleReady() && !FunctionState(10001, nullptr));
  if (item) m_precision.SetValue(double(item->demosaicPrecision / 10));
  UpdateFromPanel();
}

int32_t CDlgProduct6::GetPrecision() {
  const double v = m_precision.Edit().GetValue(true);
  // Written as a negated range so that NaN also gives -1. The limit keeps the product below within
  // 32 bits: 2e8 * 10 is 2e9. A shown 80 is returned as 800, the scale SetPrecision divides by.
  if (!(v > -2e8 && v < 2e8)) return -1;
  return int32_t(v) * 10;
}

bool CDlgProduct6::IsChecked(plat::Window* b) { return b && b->SendMessage(plat::kBmGetCheck) == plat::kBstChecked; }

void CDlgProduct6::UpdateFromPanel() {
  if (!IsAlive()) return;
  const bool active = IsSingleReady() && m_enabled;
  const bool many = BrelmonteSelectedCount.load() > 1;
  for (int32_t id : {int32_t(kIdSave), int32_t(kIdDevelop), int32_t(kIdReserve)}) EnableItem(id, active);
  for (int32_t i = 0; i < kRegisters; ++i) EnableItem(kIdFirstStore + i, active);
  // Loading and resetting stay available with several frames selected, unlike saving, developing
  // and storing, which need one ready frame.
  EnableItem(kIdLoad, active || many);
  EnableItem(kIdReset, active || many);
  EnableItem(kIdBatch, false);
  if (!m_panel) return;
  const bool autoApply = m_panel->IsAutoApply();
  if (plat::Window* box = plat::Window::FromHandle(GetDlgItem(kIdAutoApply)))
    box->SendMessage(plat::kBmSetCheck, autoApply ? plat::kBstChecked : plat::kBstUnchecked);
  // With automatic apply on there is nothing left to press for, so the button needs it off and a
  // pending change.
  EnableItem(kIdApply, active && !autoApply && m_panel->IsDevelopParamChanged());
  QonGDevelopParam* shown = static_cast<QonGDevelopParam*>(m_panel->m_developParamRef.object);
  if (shown)
    if (plat::Window* box = plat::Window::FromHandle(GetDlgItem(kIdReserve)))
      box->SendMessage(plat::kBmSetCheck, (shown->userMark & 4) ? plat::kBstChecked : plat::kBstUnchecked);
  BrelmonteMain* owner = Owner();
  const int32_t compared = m_panel->GetReservePreviewIndex();
  for (int32_t i = 0; i < kRegisters; ++i) {
    plat::Window* room = m_roomButtons[i];
    plat::Window* compare = m_compareButtons[i];
    if (room == nullptr || compare == nullptr) continue;
    QonZStringEx2 title;
    // An inactive page treats the registers as empty, which greys out their room and compare
    // buttons in the branch below.
    QonGDevelopParam* held = active ? m_panel->GetReserveParam(i, &title) : nullptr;
    if (held == nullptr) {
      room->EnableWindow(false);
      room->SendMessage(plat::kBmSetCheck, plat::kBstUnchecked);
      compare->EnableWindow(false);
      continue;
    }
    room->EnableWindow(true);
    // Pressed means that the register equals the parameters on display, compared by value, so two
    // registers with the same content both appear pressed.
    room->SendMessage(plat::kBmSetCheck, shown && *held == *shown ? plat::kBstChecked : plat::kBstUnchecked);
    compare->EnableWindow(shown != nullptr && owner && owner->GetDisplayType() != 1);
    compare->SendMessage(plat::kBmSetCheck, compared == i ? plat::kBstChecked : plat::kBstUnchecked);
    // An empty title leaves the button's present text, at first "ROOM 1" and so on from the
    // template.
    if (title.GetString() && *title.GetString()) room->SetText(title.GetString());
  }
}

plat::LResult CDlgProduct6::OnSliderChanged(plat::WParam, plat::LParam) {
  NotifyPanel();
  return 0;
}

bool CDlgProduct6::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  // Past this line the notification is a click and m_panel is not null, so the cases use it
  // unchecked.
  if (code != plat::kBnClicked || m_panel == nullptr) return CDlgProductBase::OnCommand(id, code, control);
  plat::Window* button = plat::Window::FromHandle(control);
  switch (id) {
    case kIdAutoApply: {
      // The box is no automatic one: the click turns it over here.
      const bool checked = !IsChecked(button);
      m_panel->SetAutoApply(checked ? 1 : 0, true);
      // Changes made while automatic apply was off are applied as it is switched on.
      // UpdateFromPanel then sets the box from the panel's state, not from the click.
      if (checked && m_panel->IsDevelopParamChanged()) m_panel->ApplyChanges();
      UpdateFromPanel();
      return true;
    }
    case kIdApply:
      m_panel->ApplyChanges();
      UpdateFromPanel();
      return true;
    case kIdDevelop: m_panel->ExecuteDevelop(0); return true;
    case kIdReserve: {
      BrelmonteMain* owner = Owner();
      // Without a current frame there is nothing to mark; the click counts as handled and the box
      // keeps its state.
      if (owner == nullptr || owner->GetCurrentIndex() < 0) return true;
      const bool checked = !IsChecked(button);
      const int32_t index = owner->GetCurrentIndex();
      const int32_t mark = owner->GetMark(index);
      // Only bit 4 changes and the other marks survive: 1 becomes 5 when checked, and 5 becomes 1
      // when unchecked. UpdateFromPanel reads the same bit.
      owner->SetMark(index, checked ? (mark | 4) : (mark & ~4));
      if (button) button->SendMessage(plat::kBmSetCheck, checked ? plat::kBstChecked : plat::kBstUnchecked);
      return true;
    }
    case kIdSave: m_panel->SaveParamFile(); return true;
    case kIdLoad: m_panel->LoadParamFromFile(); return true;
    case kIdReset:
      if (m_panel->ResetParameter() != 0) ShowErrorMessageId("現像Parameterのリセットに失敗しました");
      return true;
    default: break;
  }
  // The register is the distance from the first id, so store button 1213 means register 2. The
  // three id ranges must stay apart if kRegisters grows.
  if (id >= kIdFirstStore && id < kIdFirstStore + kRegisters) {
    m_panel->StoreReserveParam(id - kIdFirstStore);
    return true;
  }
  if (id >= kIdFirstRoom && id < kIdFirstRoom + kRegisters) {
    m_panel->LoadReserveParam(id - kIdFirstRoom);
    return true;
  }
  if (id >= kIdFirstCompare && id < kIdFirstCompare + kRegisters) {
    const bool checked = !IsChecked(button);
    if (checked) m_panel->StartReservePreview(id - kIdFirstCompare);
    else m_panel->EndReservePreview();
    // Redraws all four compare buttons from the panel's one preview index, so a button pressed
    // earlier is released when another takes over.
    UpdateFromPanel();
    return true;
  }
  return CDlgProductBase::OnCommand(id, code, control);
}
