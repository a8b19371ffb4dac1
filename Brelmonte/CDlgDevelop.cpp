// The batch-develop dialog (template 154, "一括現像処理").
#include "Brelmonte/CDlgDevelop.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "Brelmonte/CDlgFolderSelect.h"
#include "Brelmonte/CDlgFormatSetting.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGHistoryList.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/SpecialFolders.h"
#include "ui/ControlDrawing.h"
#include "ui/DataExchange.h"

// Runs the batch-develop dialog on a private settings copy and turns the save-format description
// into UTF-8 for it. OnInitDialog loads the controls from the copy, and OnOK writes them back
// after checking the target folder. Between the two, the radio choices live in collision_ and
// folderMode_, and the target in folder_. The folder box shows a shortened path, so folder_ is the
// real value until folderTyped_ says the user has typed a new one; TakeTypedFolder then has to
// accept that text before it replaces folder_.
std::string QonSaveFormatText(const QonGEnvironment& settings, bool longForm) {
  QonZStringEx2 text;
  settings.GetSaveFormatText(&text, longForm, 0);
  const char* bytes = text.GetString() ? text.GetString() : "";
  std::u16string wide;
  if (!plat::MultiByteToUtf16(932, bytes, std::strlen(bytes), wide)) return "";
  std::u32string points;
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    // Joins a surrogate pair into one code point: D83D DE00 gives 10000 + F400 + 200 = 1F600
    // (hex). A surrogate without its partner is passed on as it is.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00);
      ++i;
    }
    points.push_back(c);
  }
  return plat::EncodeUtf8(points);
}

bool QonFolderNameEdit::OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) {
  // The edit gets its own change notice here, before the base class handles it. A refused name is
  // replaced by the last good text and selection, and the base never sees it. Setting the text
  // raises another change notice, which restoring_ sends straight to the base class.
  if (message == plat::kWmCommand && ((uint32_t(w) >> 16) & 0xFFFF) == plat::kEnChange &&
      int32_t(uint32_t(w) & 0xFFFF) == (GetDlgCtrlID() & 0xFFFF) && !restoring_) {
    const std::string now = Text();
    if (now == "." || now == "..") {
      restoring_ = true;
      SendMessage(plat::kWmSetText, 0, plat::LParam(lastGoodText_.c_str()));
      SendMessage(plat::kEmSetSel, plat::WParam(lastSelStart_), plat::LParam(lastSelEnd_));
      restoring_ = false;
      *result = 0;
      return true;
    }
  }
  return QonNEdit::OnChildNotify(message, w, l, result);
}

plat::DialogTemplate CDlgDevelop::Template154() {
  using namespace plat;
  DialogTemplateBuilder b("一括現像処理", 268, 232, kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  const uint32_t tab = kWsTabStop;
  b.GroupBox(kNoControlId, "保存先フォルダ", 7, 4, 254, 82);
  // The radio ids of a group must stay consecutive, because the choice is exchanged as an offset
  // from the first one. The subfolder edit between the radios carries no kWsGroup, so the three
  // folder radios remain one group.
  b.RadioButton(kIdFolderModeFirst, "RAW画像と同一のフォルダ", 14, 15, 240, 10, kWsGroup | tab);
  b.RadioButton(kIdFolderModeFirst + 1, "RAW画像の存在するフォルダにサブフォルダを作成する", 14, 28, 240, 10);
  b.Edit(kIdSubfolder, 26, 40, 120, 12, kEsAutoHScroll | kWsBorder | tab);
  b.RadioButton(kIdFolderModeFirst + 2, "指定したフォルダに保存する", 14, 55, 240, 10);
  b.Edit(kIdFolder, 26, 67, 180, 12, kEsAutoHScroll | kWsBorder | kWsGroup | tab);
  b.PushButton(kIdBrowse, "参照", 210, 66, 44, 14, tab);
  b.GroupBox(kNoControlId, "同名ファイルが存在する場合", 7, 90, 254, 38, kWsGroup);
  b.RadioButton(kIdCollisionFirst, "自動拡張する", 14, 101, 110, 10, kWsGroup | tab);
  b.RadioButton(kIdCollisionFirst + 1, "確認のダイアログを表示する", 130, 101, 120, 10);
  b.RadioButton(kIdCollisionFirst + 2, "上書き保存する", 14, 114, 110, 10);
  b.RadioButton(kIdCollisionFirst + 3, "スキップする", 130, 114, 120, 10);
  b.CheckBox(kIdKeepMarks, "現像処理後に現像予約マークを消さない", 7, 133, 200, 10, kWsGroup | tab);
  b.CheckBox(kIdAutoExposure, "自動露出/AWB調整を行う", 7, 145, 200, 10, tab);
  b.Control("STATIC", kIdDescription, "", 7, 158, 186, 44, kWsVisible | kSsLeft | kSsSunken | kSsNoPrefix);
  b.PushButton(kIdFormat, "現像結果保存設定", 197, 158, 64, 14, tab);
  b.DefPushButton(kIdOk, "実行開始", 157, 211, 50, 14, tab);
  b.PushButton(kIdCancel, "キャンセル", 211, 211, 50, 14, tab);
  plat::DialogTemplate t = b.Build();
  // Built hidden; OnInitDialog decides from the settings whether it appears.
  for (plat::DialogControlTemplate& c : t.controls)
    if (c.id == kIdAutoExposure) c.style &= ~uint32_t(kWsVisible);
  return t;
}

CDlgDevelop::CDlgDevelop(const QonGEnvironment& settings, plat::WindowHandle parent) : parent_(parent) {
  settings_.Assign(settings);
}

// OnInitDialog finds the subfolder edit by a cast to QonFolderNameEdit; with a plain edit here the
// refused characters and the stored name would not be set.
std::unique_ptr<plat::Window> CDlgDevelop::CreateControl(const plat::DialogControlTemplate& c) {
  if (c.id == kIdSubfolder) return std::make_unique<QonFolderNameEdit>();
  if (c.id == kIdFolder) return std::make_unique<QonNResizeEdit>();
  return QonNResizeDialog::CreateControl(c);
}

// Serves both directions: UpdateData(true) reads the radios into the members, UpdateData(false)
// sets the radios from them. An index of -1 stands for no radio chosen.
void CDlgDevelop::DoDataExchange(plat::DataExchange& dx) {
  dx.Radio(kIdCollisionFirst, collision_);
  dx.Radio(kIdFolderModeFirst, folderMode_);
}

bool CDlgDevelop::Checked(int32_t id) const {
  plat::Window* w = Control(id);
  return w && w->SendMessage(plat::kBmGetCheck) == plat::kBstChecked;
}

void CDlgDevelop::ShowFolder() {
  plat::Window* edit = Control(kIdFolder);
  if (!edit) return;
  QonZStringEx2 text;
  // The path cut with an ellipsis to what the edit's width holds (an
  // average character of the dialog's font).
  const int32_t charWidth = std::max(1, BaseUnits().x);
  // A client width of 270 with characters 6 wide allows 45 characters; the limit never falls below
  // 3.
  folder_.GetText(text, std::max(3, edit->GetClientRect().Width() / charWidth));
  // Through the message, so that the edit's own text changes.
  settingFolderText_ = true;
  edit->SendMessage(plat::kWmSetText, 0, plat::LParam(text.GetString() ? text.GetString() : ""));
  settingFolderText_ = false;
  folderTyped_ = false;
}

void CDlgDevelop::OnFolderEdit(uint32_t code) {
  plat::Window* edit = Control(kIdFolder);
  if (!edit) return;
  // Text already typed is left alone when the focus returns, so a half-finished path is not
  // overwritten.
  if (code == plat::kEnSetFocus && !folderTyped_) {
    // To be typed over: the whole path, not the shortened one.
    const char* whole = folder_.IsValid() ? folder_.GetFolderText() : nullptr;
    std::string text = whole ? whole : "";
    // The closing slash is dropped for editing, but the root "/" stays whole; TakeTypedFolder adds
    // the slash again.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    settingFolderText_ = true;
    edit->SendMessage(plat::kWmSetText, 0, plat::LParam(text.c_str()));
    edit->SendMessage(plat::kEmSetSel, 0, plat::LParam(-1));
    settingFolderText_ = false;
  } else if (code == plat::kEnChange && !settingFolderText_) {
    folderTyped_ = true;
    // Typing a folder chooses it as the target.
    if (folderMode_ != 2 && UpdateData(true)) {
      folderMode_ = 2;
      UpdateData(false);
    }
  }
}

bool CDlgDevelop::TakeTypedFolder() {
  if (!folderTyped_) return true;
  plat::Window* edit = Control(kIdFolder);
  std::string text = edit ? edit->Text() : "";
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  const std::string asTyped = text;
  // "~/out" becomes the home folder followed by "/out". A form such as "~name" is not expanded and
  // fails the test for a leading slash.
  if (text == "~" || text.rfind("~/", 0) == 0) text = plat::HomeFolder() + text.substr(1);
  struct stat st;
  QonYPathSpecDirA typed;
  const bool folder = !text.empty() && text[0] == '/' && ::stat(text.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // The path is handed over with a closing slash, so "/data/out" becomes "/data/out/".
  if (folder && text.back() != '/') text += '/';
  if (!folder || typed.SetFolderText(text.c_str()) != 0 || !typed.IsValid()) {
    // Only a folder that exists, given from the root (or the home folder):
    // a typed one that does not is named, as the save dialog names it.
    if (asTyped.empty())
      plat::ShowMessageBox(kNoFolder, Text().c_str(), plat::MessageIcon::None, plat::kAnswerOk);
    else
      plat::ShowMessageBox((asTyped + kNotFoundSuffix).c_str(), Text().c_str(), plat::MessageIcon::Warning,
                           plat::kAnswerOk);
    if (edit) GotoControl(edit->Handle());
    return false;
  }
  // folder_ changes only after every check has passed, so a refused path leaves the earlier target
  // in place. folderTyped_ stays set, and the next OK checks the box again.
  folder_ = typed;
  return true;
}

void CDlgDevelop::ShowDescription() {
  if (plat::Window* d = Control(kIdDescription)) d->SetText(QonSaveFormatText(settings_, true));
}

bool CDlgDevelop::OnInitDialog() {
  QonNResizeDialog::OnInitDialog();
  if (auto* sub = dynamic_cast<QonFolderNameEdit*>(Control(kIdSubfolder))) {
    // The refused characters are set before the stored name goes in.
    sub->SetRefusedChars(kQonNFileNameRefusedChars);
    QonZStringEx2 text;
    settings_.ResultRelativeFolder.GetText(text);
    std::string s = text.GetString() ? text.GetString() : "";
    while (!s.empty() && s.back() == '/') s.pop_back();
    sub->SendMessage(plat::kWmSetText, 0, plat::LParam(s.c_str()));
  }
  folder_ = settings_.ResultAbsoluteFolder;
  ShowFolder();
  folderMode_ = settings_.ResultFolderType;
  collision_ = settings_.ResultAutoRename;
  UpdateData(false);
  auto check = [this](int32_t id, bool on) {
    if (plat::Window* w = Control(id)) w->SendMessage(plat::kBmSetCheck, on ? plat::kBstChecked : plat::kBstUnchecked);
  };
  // The box asks the opposite of the setting: checked means the marks are not erased. OnOK inverts
  // it again.
  check(kIdKeepMarks, !settings_.EraseReserveMark);
  check(kIdAutoExposure, settings_.AutoExpAWB);
  if (plat::Window* w = Control(kIdAutoExposure)) w->ShowWindow((settings_.uDebugFlag & 32) != 0 ? plat::kSwShow : plat::kSwHide);
  ShowDescription();
  return true;
}

int32_t CDlgDevelop::RunPicker(CDlgFolderSelect& picker) { return picker.DoModal(); }
int32_t CDlgDevelop::RunFormat(CDlgFormatSetting& format) { return format.DoModal(); }

void CDlgDevelop::OnBrowse() {
  QonGGlobal* g = GetQonGGlobal();
  const QonGEnvironment& global = g ? g->environment : settings_;
  CDlgFolderSelect picker(false, -1, settings_.DclckSlct, Handle());
  // The picker is titled by what it picks here: the output folder.
  picker.SetCaption(kPickerCaption);
  const QonZRect kept = CDlgFolderSelect::KeptRect(global);
  if (kept.left > 0 && kept.top > 0) picker.SetWindowRect(kept);
  // The start folder is taken from the first source that has one: the item list of folder_, its
  // path text, then entry 0 of the folder history.
  if (folder_.GetItemIDList() != nullptr) picker.SetInitialFolder(folder_.GetItemIDList()->GetIDList());
  else if (folder_.IsValid() && folder_.GetFolderText()) picker.SetPathText(folder_.GetFolderText());
  // Without a folder yet: the folder last opened.
  else if (g != nullptr)
    if (const QonYPathSpecDirA recent = ReadFolderHistoryEntry(&g->settings, 0); recent.IsValid() && recent.GetFolderText())
      picker.SetPathText(recent.GetFolderText());
  if (RunPicker(picker) == plat::kIdOk) {
    folder_ = picker.GetSelectedFolder();
    // Picks up the current collision choice before both groups are written back with the folder
    // mode forced to 2.
    UpdateData(true);
    folderMode_ = 2;
    UpdateData(false);
    ShowFolder();
  }
  // Runs after Cancel as well, so the picker's place goes into the private copy whichever way it
  // was closed.
  CDlgFolderSelect::KeepRect(kept, picker.GetLastRect(), &settings_);
}

void CDlgDevelop::OnFormatSettings() {
  CDlgFormatSetting format(settings_, Handle());
  if (RunFormat(format) != plat::kIdOk) return;
  // Replaces the whole private copy. Choices made in this dialog survive, since they are still in
  // the controls and members and reach settings_ in OnOK.
  settings_.Assign(*format.CopySettingsOut());
  ShowDescription();
}

bool CDlgDevelop::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdBrowse && code == plat::kBnClicked) {
    OnBrowse();
    return true;
  }
  if (id == kIdFormat && code == plat::kBnClicked) {
    OnFormatSettings();
    return true;
  }
  if (id == kIdFolder && (code == plat::kEnChange || code == plat::kEnSetFocus)) {
    OnFolderEdit(code);
    return true;
  }
  return QonNResizeDialog::OnCommand(id, code, control);
}

void CDlgDevelop::OnOK() {
  if (!UpdateData(true)) return;
  // A typed path is checked even when another folder mode is selected, because folder_ is stored
  // below in every mode.
  if ((folderMode_ == 2 || folderTyped_) && !TakeTypedFolder()) return;
  settings_.AutoExpAWB = Checked(kIdAutoExposure);
  // With no radio chosen the index is -1 and the stored value is kept.
  if (folderMode_ >= 0) settings_.ResultFolderType = folderMode_;
  if (collision_ >= 0) settings_.ResultAutoRename = collision_;
  settings_.EraseReserveMark = !Checked(kIdKeepMarks);
  const std::string sub = Control(kIdSubfolder) ? Control(kIdSubfolder)->Text() : "";
  // Only a name the subfolder rule accepts is kept (the edit refuses the
  // rest as it is typed; a name set some other way is refused here).
  const bool subAccepted = QonFolderNameAccepted(sub);
  settings_.ResultRelativeFolder.SetFolderText(subAccepted ? sub.c_str() : "");
  settings_.ResultAbsoluteFolder = folder_;
  // An unaccepted name stops the dialog only in mode 1, where the subfolder is the target. The
  // copy has already been written by now, but the dialog stays open and the next OK writes these
  // fields again.
  if (folderMode_ == 1 && !subAccepted) {
    plat::ShowMessageBox(kNoSubfolder, Text().c_str(), plat::MessageIcon::None, plat::kAnswerOk);
    if (plat::Window* e = Control(kIdSubfolder)) GotoControl(e->Handle());
    return;
  }
  // Catches mode 2 with nothing typed, where TakeTypedFolder returns true without looking at
  // folder_.
  if (folderMode_ == 2 && !folder_.IsValid()) {
    plat::ShowMessageBox(kNoFolder, Text().c_str(), plat::MessageIcon::None, plat::kAnswerOk);
    return;
  }
  EndDialog(plat::kIdOk);
}
