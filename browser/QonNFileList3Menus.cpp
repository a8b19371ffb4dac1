// The file list's view commands and its background menu.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "browser/QonNContextMenu.h"
#include "browser/QonNFileList3.h"
#include "browser/QonNImageMgr.h"
#include "browser/QonNGroupData.h"
#include "platform/Cursor.h"
#include "platform/PopupMenu.h"
#include "platform/WindowMessages.h"

namespace {

const char* const kSortTexts[5] = {"名前順(&N)", "画素数順(&P)", "ｻｲｽﾞ順(&Z)", "種類順(&T)", "日付順(&D)"};

}  // namespace

int32_t QonNFileList3::AddViewMenuItems(plat::Menu& menu, uint32_t first) {
  const bool lined = viewMode_ == 4 || viewMode_ == 5;  // list and details
  plat::MenuPtr arrange = plat::Menu::Create();
  for (uint32_t k = 0; k < 5; ++k) arrange->AppendMenu(plat::kMfString, first + 1 + k, kSortTexts[k]);
  arrange->AppendSeparator();
  arrange->AppendMenu(plat::kMfString | (lined ? plat::kMfGrayed : 0u) | (autoArrange ? plat::kMfChecked : 0u),
                      first + 6, "ｱｲｺﾝの自動整列(&A)");
  menu.InsertMenu(0, plat::kMfByPosition | plat::kMfString | (lined ? plat::kMfGrayed : 0u), first + 0,
                  "等間隔に整列(&E)");
  menu.InsertMenu(1, plat::kMfByPosition | plat::kMfSeparator, 0, {});
  menu.InsertMenu(0, plat::kMfByPosition | plat::kMfPopup, 0, "ｱｲｺﾝの整列(&I)", arrange);
  menu.AppendSeparator();
  menu.AppendMenu(plat::kMfString, first + 7, "最新の情報に更新(&U)");
  return 8;
}

void QonNFileList3::ExecuteViewMenuItem(int32_t offset) {
  switch (offset) {
    case 0:
      if (!autoArrange) list_.Arrange(plat::kLvaDefault);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: SortBy(offset - 1, false); break;
    case 6:
      autoArrange = !autoArrange;
      ApplyViewMode(true);
      break;
    case 7:
      // Refresh: the image information loses the entries of files that are
      // gone, the group file is brought in line with the folder, and the
      // folder is listed again.
      if (!virtualFolder_ && !folder_.empty()) {
        CloseImageInfo();
        if (imageInfoEnabled) QonNImageMgr::PurgeImageInfo(folder_.c_str(), true);
        QonNGroupData::CleanUpFolder(folder_.c_str());
      }
      SetFolder(folder_, true);
      break;
    default: break;
  }
}

plat::MenuPtr QonNFileList3::BuildBackgroundMenu() {
  plat::MenuPtr menu = plat::Menu::Create();
  menu->AppendMenu(plat::kMfString, kPasteCommand, "貼り付け(&P)");
  if (!virtualFolder_) {
    // New: the folder, then the registry store's new-file entries.
    int32_t used = 0;
    newMenu_ = CreateNewObjectMenu(kFirstNewFileCommand - 1, &used, false, {});
    plat::MenuPtr create = newMenu_->menu;
    create->RemoveMenu(0, plat::kMfByPosition);
    if (used <= 1) create->RemoveMenu(0, plat::kMfByPosition);  // the separator of no entries
    create->InsertMenu(0, plat::kMfByPosition | plat::kMfString, kFirstOwnCommand, "フォルダ(&F)");
    menu->AppendSeparator();
    menu->AppendPopup(plat::kMfString, create, "新規作成(&W)");
  }
  AddViewMenuItems(*menu, kFirstOwnCommand + 1);
  return menu;
}

bool QonNFileList3::ExecuteBackgroundCommand(uint32_t command) {
  if (command == kPasteCommand) return InvokeVerb("paste");
  if (command >= kFirstOwnCommand + 1 && command <= kFirstOwnCommand + 8) {
    ExecuteViewMenuItem(int32_t(command - kFirstOwnCommand - 1));
    return true;
  }
  if (newMenu_ && command >= kFirstNewFileCommand && !virtualFolder_ && !folder_.empty()) {
    std::string made;
    if (!newMenu_->CreateNewObject(command, folder_, Handle(), &made)) return false;
    newItemName_ = made;
    Rescan(true);
    return FindItemByPath(made) >= 0;
  }
  if (command != kFirstOwnCommand || virtualFolder_ || folder_.empty()) return false;
  // A new folder under the first free name: "新しいフォルダ", then " (2)", ...
  std::string path;
  for (int32_t n = 1; n < 1000 && path.empty(); ++n) {
    const std::string name = n == 1 ? kNewFolderName : std::string(kNewFolderName) + " (" + std::to_string(n) + ")";
    const std::string candidate = folder_ + "/" + name;
    if (::mkdir(candidate.c_str(), 0777) == 0) path = candidate;
    else if (errno != EEXIST) return false;
  }
  if (path.empty()) return false;
  // The rescan finds the new folder and starts its label edit.
  newItemName_ = path;
  Rescan(true);
  return FindItemByPath(path) >= 0;
}

plat::MenuPtr QonNFileList3::BuildItemMenu() {
  plat::MenuPtr menu = plat::Menu::Create();
  menu->AppendMenu(plat::kMfString, kOpenCommand, "開く(&O)");
  menu->SetMenuDefaultItem(kOpenCommand, false);
  menu->AppendSeparator();
  menu->AppendMenu(plat::kMfString, kCutCommand, "切り取り(&T)");
  menu->AppendMenu(plat::kMfString, kCopyCommand, "コピー(&C)");
  menu->AppendSeparator();
  menu->AppendMenu(plat::kMfString, kDeleteCommand, "削除(&D)");
  menu->AppendMenu(plat::kMfString | (editableLabels && list_.GetSelectedCount() == 1 ? 0u : plat::kMfGrayed),
                   kRenameCommand, "名前の変更(&M)");
  return menu;
}

bool QonNFileList3::ExecuteItemCommand(uint32_t command) {
  switch (command) {
    case kOpenCommand: {
      const int32_t item = list_.GetNextItem(-1, plat::kLvniSelected);
      if (item < 0 || list_.GetSelectedCount() != 1) return false;
      OnDoubleClick(item);
      return true;
    }
    case kCutCommand: return InvokeVerb("cut");
    case kCopyCommand: return InvokeVerb("copy");
    case kDeleteCommand: return InvokeVerb("delete");
    case kRenameCommand: {
      const int32_t item = list_.GetNextItem(-1, plat::kLvniSelected);
      return item >= 0 && list_.GetSelectedCount() == 1 && list_.EditLabel(item) != nullptr;
    }
    default: return false;
  }
}

void QonNFileList3::OnRightClick(plat::Point point) {
  if (labelEditing_ || list_.GetEditControl()) return;
  plat::LvHitTestInfo hit;
  hit.point = point;
  const int32_t item = list_.HitTest(&hit);
  const bool onItem = item >= 0 && list_.GetItemState(item, plat::kLvisSelected);
  const plat::Point screen = list_.ClientToScreen(point);
  if (onItem && !virtualFolder_) {
    OnItemContextMenu(item, screen);
    return;
  }
  plat::MenuPtr menu = onItem ? BuildItemMenu() : BuildBackgroundMenu();
  SuspendWatch();
  const uint32_t command = uint32_t(plat::TrackPopupMenu(menu, plat::kTpmReturnCmd | plat::kTpmRightButton, screen.x,
                                                         screen.y, Handle()));
  ResumeWatch();
  if (command == 0) return;
  if (onItem)
    ExecuteItemCommand(command);
  else
    ExecuteBackgroundCommand(command);
}

void QonNFileList3::OnItemContextMenu(int32_t item, plat::Point screen) {
  std::vector<std::string> paths;
  CollectSelectedPaths(&paths, false);
  std::unique_ptr<QonNContextMenu> menu = CreateShellContextMenu(Handle(), folder_, paths);
  if (!menu) return;
  if (!(editableLabels && list_.GetSelectedCount() == 1)) {
    const int32_t rename = menu->FindVerb("rename");
    if (rename >= 0)
      menu->menu->EnableMenuItem(uint32_t(rename), plat::kMfByPosition | plat::kMfGrayed);
  }
  SuspendWatch();
  const uint32_t command = menu->TrackMenu(plat::kTpmRightButton, screen.x, screen.y, Handle());
  ResumeWatch();
  if (command == 0) return;
  const std::string verb = menu->GetVerb(command, false);
  if (verb == "rename") {
    if (editableLabels && list_.GetSelectedCount() == 1) list_.EditLabel(item);
    return;
  }
  if (verb == "open" && list_.GetSelectedCount() == 1) {
    OnDoubleClick(item);
    return;
  }
  SuspendWatch();
  const bool done = menu->InvokeCommand(command, Handle()) != 0;
  if (OnShellCommand(verb, done) || verb == "link" || command >= 0x1000) NoteFolderChange();
  ResumeWatch();
}
