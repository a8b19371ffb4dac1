// The function settings (template 431, "機能設定").
#include "Brelmonte/CDlgFuncSetting.h"

#include <cstdio>

#include "Brelmonte/CDlgFolderSelect.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "platform/MessageBox.h"
#include "ui/DataExchange.h"

namespace {

// Runs the function settings dialog on a private copy of the settings. OnInitDialog loads the
// controls, and UpdateControls then derives from the two check boxes and tempFolder_ which
// controls are enabled, OK among them. It has to run again after a change to any of these three.
// The chosen folder stays in tempFolder_ until OnOK, which reads the controls and writes the
// results to settings_. The number combos hold consecutive values, so an index plus the list's
// lowest value gives the setting.
void FillNumbers(plat::Window* combo, int32_t low, int32_t high, int32_t value) {
  if (!combo) return;
  for (int32_t v = low; v <= high; ++v) {
    char text[8];
    std::snprintf(text, sizeof text, "%3d", int(v));
    combo->SendMessage(plat::kCbAddString, 0, plat::LParam(text));
  }
  // A value outside the list gets -1, which shows no selection. ComboSel then returns -1 in OnOK
  // and the stored value survives unchanged: with 10..100, 10 is index 0, while 5 shows nothing
  // and stays 5.
  const int32_t sel = value < low || value > high ? -1 : value - low;
  combo->SendMessage(plat::kCbSetCurSel, plat::WParam(sel));
}

}  // namespace

plat::DialogTemplate CDlgFuncSetting::Template431() {
  using namespace plat;
  DialogTemplateBuilder b("機能設定", 281, 212, kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  const uint32_t tab = kWsTabStop;
  b.GroupBox(kNoControlId, "機能", 7, 4, 267, 88);
  b.Label(kNoControlId, "JPEG/TIFF/DNG 回転時の回転情報", 14, 13, 200, 10);
  b.RadioButton(kIdRotationFirst, "付帯情報ファイルに保存\n(原画ファイルを変更しません)", 18, 23, 120, 18,
                kWsGroup | tab | kBsMultiLine);
  b.RadioButton(kIdRotationFirst + 1, "タグ情報を変更\n(原画ファイルを変更します)", 142, 23, 120, 18, kBsMultiLine);
  b.Label(kNoControlId, "ワンクリック 露出補正の設定 (10～100%)", 14, 44, 170, 10, kSsLeft | kWsGroup);
  b.ComboBox(kIdOneClick, 190, 43, 40, 100, kCbsDropDownList | kWsVScroll | tab);
  b.Label(kNoControlId, "ハイライト警告の設定 (80～100%)", 14, 56, 170, 10);
  b.ComboBox(kIdHighlight, 190, 55, 40, 100, kCbsDropDownList | kWsVScroll | tab);
  b.Label(kNoControlId, "シャドー警告の設定 (0～20%)", 14, 68, 170, 10);
  b.ComboBox(kIdShadow, 190, 67, 40, 100, kCbsDropDownList | kWsVScroll | tab);
  b.CheckBox(kIdSaveParams, "現像パラメータ、回転情報などを保存", 14, 80, 200, 10, tab);
  b.GroupBox(kNoControlId, "操作", 7, 94, 267, 32, kWsGroup);
  b.CheckBox(kIdDoubleClick, "フォルダ選択ダイアログで、フォルダをダブルクリックで選択する", 14, 104, 255, 10, tab);
  b.CheckBox(kIdSpuit, "スポイト操作をワンショットで解除せずに連続して行う", 14, 115, 255, 10, tab);
  b.GroupBox(kIdGroup, "パフォーマンス", 7, 128, 267, 62, kWsGroup);
  b.CheckBox(kIdPreviewCache, "プレビュー用キャッシュを有効にする", 14, 138, 200, 10, tab);
  b.RadioButton(kIdCacheFirst, "前後のコマのみをキャッシュ", 24, 149, 110, 10, kWsGroup | tab);
  b.RadioButton(kIdCacheFirst + 1, "キャッシュを最大限使用する", 140, 149, 120, 10);
  b.CheckBox(kIdTempFolderCheck, "テンポラリ・フォルダを指定する", 14, 161, 200, 10, kWsGroup | tab);
  b.Edit(kIdFolderEdit, 14, 173, 210, 12, kEsAutoHScroll | kEsReadOnly | kWsBorder | tab);
  b.PushButton(kIdBrowse, "参照", 228, 172, 40, 14, tab);
  b.DefPushButton(kIdOk, "OK", 170, 194, 50, 14, kWsGroup | tab);
  b.PushButton(kIdCancel, "ｷｬﾝｾﾙ", 224, 194, 50, 14, tab);
  return b.Build();
}

CDlgFuncSetting::CDlgFuncSetting(const QonGEnvironment& settings, plat::WindowHandle parent) : parent_(parent) {
  settings_.Assign(settings);
}

// Only the two radio groups go through the data exchange; check boxes and combos are read with
// Checked and ComboSel.
void CDlgFuncSetting::DoDataExchange(plat::DataExchange& dx) {
  dx.Radio(kIdRotationFirst, rotation_);
  dx.Radio(kIdCacheFirst, cache_);
}

// A missing control counts as unchecked.
bool CDlgFuncSetting::Checked(int32_t id) const {
  plat::Window* w = Control(id);
  return w && w->SendMessage(plat::kBmGetCheck) == plat::kBstChecked;
}

// Gives -1 both for a missing control and for an empty selection, so callers need one test before
// using the index.
int32_t CDlgFuncSetting::ComboSel(int32_t id) const {
  plat::Window* w = Control(id);
  return w ? int32_t(w->SendMessage(plat::kCbGetCurSel)) : -1;
}

void CDlgFuncSetting::ShowFolder() {
  if (plat::Window* e = Control(kIdFolderEdit)) {
    // An invalid folder, or one without a text, is shown as an empty field.
    const char* t = tempFolder_.IsValid() ? tempFolder_.GetFolderText() : nullptr;
    e->SetText(t ? t : "");
  }
}

bool CDlgFuncSetting::OnInitDialog() {
  QonNResizeDialog::OnInitDialog();
  rotation_ = settings_.RotationType;
  auto check = [this](int32_t id, bool on) {
    if (plat::Window* w = Control(id)) w->SendMessage(plat::kBmSetCheck, on ? plat::kBstChecked : plat::kBstUnchecked);
  };
  check(kIdSaveParams, settings_.SaveDafulatMvd);
  check(kIdDoubleClick, settings_.DclckSlct);
  FillNumbers(Control(kIdOneClick), 10, 100, settings_.OneClickEV);
  FillNumbers(Control(kIdHighlight), 80, 100, settings_.HilightWarningLevel);
  FillNumbers(Control(kIdShadow), 0, 20, settings_.ShadowWarningLevel);
  // Levels from 10 up select the second button, lower ones the first. OnOK writes back just 10 or
  // 0, so a stored 5 becomes 0 once confirmed.
  cache_ = settings_.PreviewCacheLevel >= 10 ? 1 : 0;
  UpdateData(false);
  check(kIdPreviewCache, settings_.EnablePreviewCache);
  check(kIdSpuit, settings_.EnableContinuousSpuit);
  check(kIdTempFolderCheck, settings_.bEnTempFolder);
  // Has to be set before UpdateControls, which decides from it whether OK is enabled.
  tempFolder_ = settings_.TempFolder;
  ShowFolder();
  UpdateControls();
  return true;
}

// OK is disabled in one case: the temporary folder is switched on but tempFolder_ isn't valid.
// Switching the check off enables it again without a folder.
void CDlgFuncSetting::UpdateControls() {
  const bool cacheOn = Checked(kIdPreviewCache);
  const bool tempOn = Checked(kIdTempFolderCheck);
  for (int32_t id : {int32_t(kIdCacheFirst), int32_t(kIdCacheFirst + 1)})
    if (plat::Window* w = Control(id)) w->EnableWindow(cacheOn);
  for (int32_t id : {int32_t(kIdBrowse), int32_t(kIdFolderEdit)})
    if (plat::Window* w = Control(id)) w->EnableWindow(tempOn);
  if (plat::Window* ok = Control(plat::kIdOk)) ok->EnableWindow(!(tempOn && !tempFolder_.IsValid()));
}

int32_t CDlgFuncSetting::RunPicker(CDlgFolderSelect& picker) { return picker.DoModal(); }

void CDlgFuncSetting::OnBrowseTempFolder() {
  QonGGlobal* g = GetQonGGlobal();
  // The picker follows the published settings, not this dialog's copy, so a double-click option
  // ticked here but not yet confirmed doesn't affect it. Without a global object the copy serves
  // instead.
  const QonGEnvironment& global = g ? g->environment : settings_;
  CDlgFolderSelect picker(false, -1, global.DclckSlct, {});
  picker.SetCaption(kPickerCaption);
  const QonZRect kept = CDlgFolderSelect::KeptRect(global);
  // A kept rectangle counts only when both its left and top are above 0; otherwise the picker
  // isn't given a place.
  if (kept.left > 0 && kept.top > 0) picker.SetWindowRect(kept);
  // The item id list takes precedence; the path text is used when the folder has no such list.
  if (tempFolder_.IsValid() && tempFolder_.GetItemIDList() != nullptr)
    picker.SetInitialFolder(tempFolder_.GetItemIDList()->GetIDList());
  else if (tempFolder_.IsValid() && tempFolder_.GetFolderText())
    picker.SetPathText(tempFolder_.GetFolderText());
  // A cancelled picker leaves tempFolder_ as it was. After a choice UpdateControls must run, since
  // a valid folder may now enable OK.
  if (RunPicker(picker) == plat::kIdOk) {
    tempFolder_ = picker.GetSelectedFolder();
    ShowFolder();
    UpdateControls();
  }
  // The picker's place is kept whatever the result.
  CDlgFolderSelect::KeepRect(kept, picker.GetLastRect(), &settings_);
}

bool CDlgFuncSetting::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if ((id == kIdPreviewCache || id == kIdTempFolderCheck) && code == plat::kBnClicked) {
    OnCheckClicked();
    return true;
  }
  if (id == kIdBrowse && code == plat::kBnClicked) {
    OnBrowseTempFolder();
    return true;
  }
  return QonNResizeDialog::OnCommand(id, code, control);
}

void CDlgFuncSetting::OnOK() {
  if (!UpdateData(true)) return;
  // OK stays refused while the temporary folder is on without a folder
  // (also when the button is reached some other way).
  const bool tempOn = Checked(kIdTempFolderCheck);
  // Returns before the first write to settings_, so a refused OK changes nothing.
  if (tempOn && !tempFolder_.IsValid()) return;
  // This list starts at 0, so the index is the value. The next two lists start at 10 and 80: index
  // 5 means 15 for the one-click level and 85 for the highlight level.
  if (int32_t s = ComboSel(kIdShadow); s >= 0) settings_.ShadowWarningLevel = s;
  // With no button chosen (-1) the stored rotation type stays.
  settings_.RotationType = rotation_ < 0 ? settings_.RotationType : rotation_;
  if (int32_t s = ComboSel(kIdOneClick); s >= 0) settings_.OneClickEV = s + 10;
  if (int32_t s = ComboSel(kIdHighlight); s >= 0) settings_.HilightWarningLevel = s + 80;
  settings_.SaveDafulatMvd = Checked(kIdSaveParams);
  settings_.DclckSlct = Checked(kIdDoubleClick);
  settings_.EnablePreviewCache = Checked(kIdPreviewCache);
  settings_.EnableContinuousSpuit = Checked(kIdSpuit);
  settings_.PreviewCacheLevel = cache_ > 0 ? 10 : 0;
  // Must come before the two assignments below, because it compares the new choice with the old
  // one still in settings_. A different folder brings up the message even while the option is off.
  if (tempOn != settings_.bEnTempFolder || settings_.TempFolder.IsDifferentFolder(tempFolder_))
    plat::ShowMessageBox(kRestartMessage, Text().c_str(), plat::MessageIcon::None, plat::kAnswerOk);
  settings_.bEnTempFolder = tempOn;
  settings_.TempFolder = tempFolder_;
  EndDialog(plat::kIdOk);
}
