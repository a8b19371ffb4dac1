// Opening handed-over and dropped names: the hand-over's filter, the drop's
// checks and menu, and the later processing that opens anew or appends.
#include "Brelmonte/CDlgMainOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Brelmonte/BrelmonteMain.h"
#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonG/QonGPanelEdits.h"
#include "ui/Menu.h"
#include "ui/PopupMenu.h"

namespace {

bool IsFolder(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void PathsOf(const std::vector<std::string>& names, QonYPathList& list) {
  for (const std::string& n : names) {
    QonYPathSpecA p;
    if (p.SetText(n.c_str()) == 0) list.AddTail(p);
  }
}

}  // namespace

std::vector<std::string> CDlgMainOpen::Openable(const std::vector<std::string>& names) {
  std::vector<std::string> list, missing, unreadable, other;
  const bool oneName = names.size() == 1;
  for (const std::string& n : names) {
    struct stat st {};
    if (n.empty() || ::stat(n.c_str(), &st) != 0) {
      (errno == ENOENT || errno == ENOTDIR || n.empty() ? missing : unreadable).push_back(n);
      continue;
    }
    const bool folder = S_ISDIR(st.st_mode);
    QonYPathSpecA p;
    const bool supported = S_ISREG(st.st_mode) && p.SetText(n.c_str()) == 0 && main_->IsValidItem(p);
    // A folder only alone; a folder is listed and entered, a file read.
    if ((folder && !oneName) || (!folder && !supported)) other.push_back(n);
    else if (::access(n.c_str(), folder ? R_OK | X_OK : R_OK) != 0) unreadable.push_back(n);
    else list.push_back(n);
  }
  std::string text;
  const auto say = [&](const char* head, const std::vector<std::string>& group) {
    if (group.empty()) return;
    if (!text.empty()) text += "\n\n";
    text += head;
    for (size_t i = 0; i < group.size() && i < kNamesShown; ++i) text += "\n" + group[i];
    if (group.size() > kNamesShown) text += "\nほか" + std::to_string(group.size() - kNamesShown) + "件";
  };
  say(kMissingText, missing);
  say(kUnreadableText, unreadable);
  say(kNotAnImageText, other);
  if (!text.empty()) ShowMessage(text.c_str());
  return list;
}

int32_t CDlgMainOpen::AcceptHandedOverFiles(const std::vector<std::string>& names) {
  if (main_ == nullptr || pending_) return 0;
  const std::vector<std::string> list = Openable(names);
  if (list.empty()) return 0;
  return Drop(kEffectCopy, list, 0, 0, 0) == 1 ? 1 : 0;
}

int32_t CDlgMainOpen::Drop(uint32_t allowedEffects, const std::vector<std::string>& names, uint32_t keyState,
                           int32_t x, int32_t y) {
  // Refused too while a long run works on the frame list (a batch pumps
  // messages; its frames must stay).
  if ((allowedEffects & kEffectCopy) == 0 || pending_ || names.empty() || main_ == nullptr ||
      main_->IsFileListHeld())
    return 0;
  int32_t mode = 1;  // open anew
  if (main_->GetFileCount() > 0 && (keyState & kKeyRightButton) != 0) {
    mode = TrackDropMenu(x, y) - 1;
    if (mode < 1) return 0;
  }
  addMode_ = mode == 2;
  pending_ = true;
  names_ = names;
  if (schedule_) schedule_();
  else ProcessPending();
  return 1;
}

int32_t CDlgMainOpen::ProcessPending() {
  // Names taken just before a long run began wait for its end (the end of
  // the hold schedules them again).
  if (!pending_ || main_->IsFileListHeld()) return 0;
  // The opening is a long run of its own: a hand-over that comes while its
  // message boxes are up waits for it.
  BrelmonteMain::FileListHold hold(main_);
  std::vector<std::string> dropped;
  dropped.swap(names_);
  // What cannot be opened is said before anything closes; with nothing
  // left the open files stay.
  const std::vector<std::string> names = Openable(dropped);
  const bool oneFolder = names.size() == 1 && IsFolder(names[0]);
  if (!names.empty() && !addMode_) {
    main_->CloseFiles();
    if (oneFolder) {
      QonYPathSpecDirA folder;
      const int16_t r = folder.SetFolderText(names[0].c_str()) == 0 ? main_->SelectNewFolder(folder, 0) : -1;
      if (r == 1) ShowMessage(kNoTargetFilesText);
      else if (r != 0) ShowMessage(kUnknownErrorText);
    } else if (names.size() == 1) {
      QonYPathSpecA path;
      if (path.SetText(names[0].c_str()) == 0) main_->SelectNewFile(path, nullptr);
    } else {
      QonYPathList paths;
      PathsOf(names, paths);
      main_->AddFileDataInternal(paths);
      main_->InitNewMultiFiles(QonYPathSpecDirA());
      main_->UpdateZoomText();
    }
  } else if (!names.empty()) {
    QonYPathList paths;
    bool ok = true;
    if (oneFolder) {
      QonYPathSpecDirA folder;
      std::vector<QonYPathSpecFileKind> kinds;
      if (std::unique_ptr<BrelmonteFileKindList> list = main_->CreateFileKindList())
        for (const BrelmonteFileKind& k : *list)
          for (int32_t i = 0; i < k.GetCount(); ++i) kinds.push_back(k.GetAt(i));
      ok = folder.SetFolderText(names[0].c_str()) == 0 &&
           CollectFilesByKind(paths, folder, kinds.data(), int(kinds.size()), 0) >= 0;
    } else {
      PathsOf(names, paths);
    }
    if (ok) {
      main_->AppendNewFiles(paths);
      main_->UpdateZoomText();
    }
  }
  main_->UpdateDialogControls();
  pending_ = false;
  addMode_ = false;
  return 0;
}

int32_t CDlgMainOpen::TrackDropMenu(int32_t x, int32_t y) {
  plat::MenuPtr menu = plat::Menu::Create();
  menu->AppendMenu(plat::kMfString, kMenuOpenAnew, "ドロップするファイルを新規に開く");
  menu->AppendMenu(plat::kMfString, kMenuAdd, "ドロップするファイルを追加する");
  menu->AppendSeparator();
  menu->AppendMenu(plat::kMfString, kMenuCancel, "キャンセル");
  return plat::TrackPopupMenu(menu, plat::kTpmRightButton | plat::kTpmReturnCmd, x, y, owner_);
}

void CDlgMainOpen::ShowMessage(const char* text) { ShowStopMessage(text); }

// ---- the main dialog: opening, confirmed functions, partial paste, renames ------------------

#include <new>

#include "Brelmonte/CDlgMain.h"
#include "Brelmonte/CDlgMark.h"
#include "Brelmonte/CDlgRename.h"
#include "Brelmonte/CProgressDlg.h"
#include "Brelmonte/CMainFrame.h"
#include "platform/MessageBox.h"

namespace {

constexpr const char* kFileReadFailedText = "Fileの読込に失敗しました";
constexpr const char* kClearHistoryQuestion = "ファイル/フォルダのアクセス履歴を削除します。よろしいですか？";
constexpr const char* kBatchErrorText = "一括リネーム中にエラーが発生しました。";
constexpr const char* kBatchStuckText =
    "一括リネームは途中で中止されました。一部のファイルのみがリネームされている場合があります。\n"
    "また一部のファイル名が一時的に与えられたテンポラリ名から元にもどすことができない状態で終了しました。";
constexpr const char* kBatchStoppedText =
    "一括リネームは途中で中止されました。一部のファイルのみがリネームされている場合があります。";
constexpr const char* kSingleFailedText =
    "リネーム中にエラーが発生しました。ファイル名の不整合が発生した可能性があります。";

void ShowPlainBox(const char* text) { plat::ShowMessageBox(text, "", plat::MessageIcon::None); }

void UpdateFrameMenus() {
  if (CMainFrame* frame = CMainFrame::Current()) frame->UpdateRecentMenus();
}

}  // namespace

int16_t CDlgMain::SelectNewFile(const QonYPathSpecA& path, const QonGDevelopParam* params) {
  const int16_t code = BrelmonteMain::SelectNewFile(path, params);
  if (code == 0) {
    UpdateFrameMenus();
  } else {
    // The box names the file that could not be read.
    const char* name = path.GetFullPathText();
    ShowPlainBox((std::string(kFileReadFailedText) + (name && *name ? std::string("\n") + name : "")).c_str());
  }
  return code;
}

int16_t CDlgMain::SelectNewFolder(const QonYPathSpecDirA& folder, int32_t depth) {
  const int16_t code = BrelmonteMain::SelectNewFolder(folder, depth);
  if (code == 0) UpdateFrameMenus();
  return code;
}

int16_t CDlgMain::Function(int32_t id, int32_t a, int32_t b, int32_t c) {
  if (id == kClearAccessHistory && GetFunctionState(id, nullptr)) {
    plat::MessageBoxRequest r;
    r.text = kClearHistoryQuestion;
    r.icon = plat::MessageIcon::Question;
    r.buttons = plat::MessageButtons::OkCancel;
    if (plat::ShowMessageBox(r) != plat::kAnswerOk) return -1;
  }
  return BrelmonteMain::Function(id, a, b, c);
}

int32_t CDlgMain::RunParamCopy(CDlgParamCopy& d) { return d.DoModal(); }
int32_t CDlgMain::RunBatchRename(CDlgRename& d) { return d.DoModal(); }
int32_t CDlgMain::RunSingleRename(CDlgRename1& d) { return d.DoModal(); }

int16_t CDlgMain::ShowParamCopyDialog(QonGDevelopParam*, uint32_t* groups) {
  CDlgParamCopy d(Handle());
  if (RunParamCopy(d) != plat::kIdOk) return 1;
  if (groups) *groups = CDlgParamCopy::GroupsOf(CDlgParamCopy::Selection());
  return 0;
}

QonZProgress* CDlgMain::CreateAllThumbnailFiles(int32_t kind) {
  if (kind != 0) return nullptr;
  return CreateProgressWindow("全処理対象画像のサムネイルファイル(mvi)の作成");
}

QonZProgress* CDlgMain::CreateProgressWindow(const char* caption) {
  auto* dialog = new (std::nothrow) CBrelSProgressDlg();
  if (dialog == nullptr) return nullptr;
  dialog->SetCaption(caption != nullptr ? caption : "");
  plat::Window* top = IsAlive() ? GetTopLevel() : nullptr;
  if (!dialog->Create(top != nullptr ? top->Handle() : plat::WindowHandle{})) {
    delete dialog;
    return nullptr;
  }
  dialog->SetRange(0, 100);
  return dialog;
}

int32_t CDlgMain::RenameItem(int32_t listIndex, int32_t x, int32_t y) {
  BrelmonteFileData* record = GetListData(listIndex, GetDisplayType());
  if (record == nullptr) return -1;
  const int32_t index = record->fileIndex;
  QonYPathSpecA path;
  record->GetFirstPath(&path);
  const plat::Point at = ClientToScreen(plat::Point{x, y});
  // The record stays while the dialog is up.
  FileListHold hold(this);
  CDlgRename1 d(at.x, at.y, Handle());
  d.SetPath(path);
  // No worker takes a record while its files are renamed.
  const uint8_t suspended = layerCreationSuspended_;
  layerCreationSuspended_ = 1;
  RequestCancelThread(true);
  UnlockFile(index);
  for (int32_t c = 0; c < 3; ++c) record->ReleaseImageCache(c);
  record->ClearImages();
  const bool ok = RunSingleRename(d) == plat::kIdOk && !d.GetName().empty();
  if (ok) {
    // The files first; the record follows only what was renamed.
    if (RenameFilesWithBaseName(path, d.GetName().c_str()) == 0)
      RenameItemInternal(index, QonZStringEx2(d.GetName().c_str()));
    else
      ShowPlainBox(kSingleFailedText);
  }
  layerCreationSuspended_ = suspended;
  if (ok) {
    UpdateShootingInfo();
    UpdateDialogControls();
  }
  RequestCreateLayer(false);
  return 0;
}

int16_t CDlgMain::RenameSelectedItems() {
  FileListHold hold(this);
  const uint8_t suspended = layerCreationSuspended_;
  layerCreationSuspended_ = 1;
  RequestCancelThread(true);
  BrelmonteRenameItemList items;
  int16_t code = CollectRenameItems(&items);
  int32_t changed = 0;
  if (code == 0 && items.GetCount() > 0) {
    CDlgRename d(&items, CDlgRename::LastOptions(), CDlgRename::LastAreaA(), Handle());
    if (RunBatchRename(d) == plat::kIdOk) {
      d.GetOptions(&CDlgRename::LastOptions(), &CDlgRename::LastAreaA());
      code = d.Execute();
      int32_t stuck = 0, errors = 0;
      for (int32_t i = 0; i < items.GetCount(); ++i) {
        BrelmonteRenameItem* item = items.GetValueAt(i);
        if (item->state == BrelmonteRenameItem::kAtTemporaryName) ++stuck;
        if (item->state == BrelmonteRenameItem::kFailed) ++errors;
        if (item->state == BrelmonteRenameItem::kAtTemporaryName || item->state == BrelmonteRenameItem::kAtNewName) {
          RenameItemInternal(item->fileIndex, item->newName);
          ++changed;
        }
      }
      if (errors > 0) ShowPlainBox(kBatchErrorText);
      else if (stuck > 0) ShowPlainBox(kBatchStuckText);
      else if (code == 1) ShowPlainBox(kBatchStoppedText);
      // A run refused or moved back whole is an error too, never silence.
      else if (code != 0) ShowPlainBox(kBatchErrorText);
    } else {
      code = 0;
    }
  }
  layerCreationSuspended_ = suspended;
  if (changed > 0) {
    // The status bar and the file information box name the new names.
    UpdateShootingInfo();
    UpdateDialogControls();
  }
  RequestCreateLayer(false);
  return code;
}

void CDlgMain::ShowTestInfo() {
  static const char* const kStates[] = {"THM_NONE",  "THM_REQUESTED", "THM_WORKING",
                                        "THM_READY", "THM_ERROR",     "THM_CANCELED"};
  BrelmonteFileData* record = GetSingleSelectedFileData();
  if (record == nullptr) {
    ShowPlainBox("選択コマがない、または複数あります。");
    return;
  }
  const int32_t state = record->GetRenderState();
  QonYPathSpecA path;
  record->GetFirstPath(&path);
  char text[160];
  std::snprintf(text, sizeof text, "Serial:%d, Status:%s, Type:%d", int(record->GetSerial()),
                state >= 0 && state <= 5 ? kStates[state] : "?", int(path.GetKindCode()));
  ShowPlainBox(text);
}

// ---- the main dialog's open-file dialog --------------------------------------------------------

#include "Brelmonte/CDlgMainDevelopSave.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGHistoryList.h"

int16_t CDlgMainDevelopSave::ShowOpenFileDialog(std::vector<QonYPathSpecA>* out, const BrelmonteFileKindList& kinds) {
  if (out == nullptr) return 1;
  out->clear();
  ParamFileChoice choice;
  choice.kinds = &kinds;
  // The newest file of the history gives the folder and the name.
  if (QonGGlobal* g = GetQonGGlobal()) {
    const QonYPathSpecA newest = ReadFileHistoryEntry(&g->settings, 0);
    const std::string text = newest.IsValid() && newest.GetFullPathText() ? newest.GetFullPathText() : "";
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos) {
      choice.folder = text.substr(0, slash + 1);
      choice.name = text.substr(slash + 1);
    }
  }
  const std::string chosen = RunFileDialog(&choice, false);
  if (chosen.empty()) return 1;
  QonYPathSpecA path;
  if (path.SetText(chosen.c_str()) != 0 || !IsValidItem(path)) {
    ShowPlainBox(kNotAnImageText);
    return 1;
  }
  // A file gone meanwhile is not opened, silently.
  if (!IsFile(chosen)) return 1;
  out->push_back(path);
  return 0;
}
