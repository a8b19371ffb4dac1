// The display settings dialog.
#include "Brelmonte/CDlgDispSetting.h"

#include "Brelmonte/CDlgMainMonitorProfile.h"
#include "ui/ControlMessages.h"
#include "ui/Cursor.h"
#include "ui/DataExchange.h"

// Lets the user switch colour management and the panel side on a private settings copy.
// OnInitDialog loads the copy into check_ and side_ and shows them; each later click runs the
// exchange the other way and stores the result at once. initialised_ separates the two phases.
plat::DialogTemplate CDlgDispSetting::Template410() {
  plat::DialogTemplateBuilder b("表示設定", 250, 120,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kDsModalFrame |
                                    plat::kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.GroupBox(plat::kNoControlId, "カラーマネージメント", 7, 7, 236, 46);
  b.CheckBox(kIdColorManagement, "カラーマネージメントを有効にする", 14, 19, 200, 10, plat::kWsTabStop);
  // The label as wide as its text needs, the profile's name after it.
  b.Label(plat::kNoControlId, "モニタプロファイル:", 14, 35, 66, 10);
  b.Label(kIdProfile, kNoProfileText, 82, 35, 156, 10);
  b.GroupBox(plat::kNoControlId, "レイアウト", 7, 57, 236, 38);
  b.RadioButton(kIdPanelLeft, "パラメータ・コントロールをウィンドウの左に配置", 14, 68, 220, 10,
                plat::kWsGroup | plat::kWsTabStop);
  b.RadioButton(kIdPanelRight, "パラメータ・コントロールをウィンドウの右に配置", 14, 80, 220, 10);
  b.DefPushButton(plat::kIdOk, "OK", 139, 100, 50, 14, plat::kWsTabStop | plat::kWsGroup);
  b.PushButton(plat::kIdCancel, "ｷｬﾝｾﾙ", 193, 100, 50, 14, plat::kWsTabStop);
  return b.Build();
}

CDlgDispSetting::CDlgDispSetting(const QonGEnvironment& settings, plat::WindowHandle parent)
    : settings_(settings), parent_(parent) {}

void CDlgDispSetting::DoDataExchange(plat::DataExchange& dx) {
  dx.Check(kIdColorManagement, check_);
  // side_ is the offset from kIdPanelLeft: 0 for left, 1 for right, so the two ids must stay
  // consecutive.
  dx.Radio(kIdPanelLeft, side_);
}

bool CDlgDispSetting::OnInitDialog() {
  // The wait cursor covers the profile lookup and is put back to the earlier shape at the end.
  const plat::CursorShape before = plat::SetCursor(plat::CursorShape::Wait);
  const bool r = QonNResizeDialog::OnInitDialog();
  const std::string path = CDlgMainMonitorProfile::GetProfilePath();
  if (!path.empty()) {
    const std::string description = CDlgMainMonitorProfile::DescriptionOf(path);
    if (plat::Window* s = Control(kIdProfile)) s->SetText(description.empty() ? path : description);
  }
  check_ = settings_.EnableColorManagement ? 1 : 0;
  // Any value other than 0 shows as right; a click then stores exactly 0 or 1.
  side_ = settings_.DisplayType != 0 ? 1 : 0;
  UpdateData(false);
  plat::SetCursor(before);
  // Set last, so click notices raised while the controls are being filled cannot write half-loaded
  // values into the copy.
  initialised_ = 1;
  return r;
}

bool CDlgDispSetting::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (code == plat::kBnClicked && initialised_ != 0) {
    if (id == kIdColorManagement) {
      UpdateData(true);
      settings_.EnableColorManagement = check_ == 1;
      return true;
    }
    if (id == kIdPanelLeft || id == kIdPanelRight) {
      UpdateData(true);
      settings_.DisplayType = side_ == 1 ? 1 : 0;
      return true;
    }
  }
  return QonNResizeDialog::OnCommand(id, code, control);
}
