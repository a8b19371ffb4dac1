// Opening handed-over and dropped names: the hand-over's filter, the drop's
// checks and menu, and the later processing that opens anew or appends.
#include "Brelmonte/CDlgMainOpen.h"

#include <sys/stat.h>

#include "Brelmonte/BrelmonteMain.h"
#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonG/QonGPanelEdits.h"
#include "platform/Menu.h"
#include "platform/PopupMenu.h"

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

int32_t CDlgMainOpen::AcceptHandedOverFiles(const std::vector<std::string>& names) {
  if (main_ == nullptr) return 0;
  std::vector<std::string> list;
  if (names.size() == 1 && IsFolder(names[0])) {
    list = names;
  } else {
    for (const std::string& n : names) {
      QonYPathSpecA p;
      if (IsFile(n) && p.SetText(n.c_str()) == 0 && main_->IsValidItem(p)) list.push_back(n);
    }
  }
  if (list.empty()) return 0;
  return Drop(kEffectCopy, list, 0, 0, 0) == 1 ? 1 : 0;
}

int32_t CDlgMainOpen::Drop(uint32_t allowedEffects, const std::vector<std::string>& names, uint32_t keyState,
                           int32_t x, int32_t y) {
  if ((allowedEffects & kEffectCopy) == 0 || pending_ || names.empty() || main_ == nullptr) return 0;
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
  if (!pending_) return 0;
  std::vector<std::string> names;
  names.swap(names_);
  const bool oneFolder = names.size() == 1 && IsFolder(names[0]);
  if (!addMode_) {
    main_->CloseFiles();
    if (oneFolder) {
      QonYPathSpecDirA folder;
      const int16_t r = folder.SetFolderText(names[0].c_str()) == 0 ? main_->SelectNewFolder(folder, false) : -1;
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
  } else {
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
