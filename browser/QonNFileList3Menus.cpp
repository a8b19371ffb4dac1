// The file list's view commands and its background menu.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "browser/QonNContextMenu.h"
#include "browser/QonNFileList3.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNImageMgr.h"
#include "browser/QonNPathParts.h"
#include "browser/QonNShellOps.h"
#include "browser/QonNGroupData.h"
#include "ui/Cursor.h"
#include "ui/PopupMenu.h"
#include "ui/WindowMessages.h"

namespace {

// Builds the right-click menus and turns the chosen command id back into an action on the list,
// the folder or the clipboard. OnRightClick picks the path: selected items of a real folder go to
// OnItemContextMenu, those of a virtual folder to BuildItemMenu and ExecuteItemCommand, and all
// else to BuildBackgroundMenu and ExecuteBackgroundCommand. Building and executing agree only
// through id ranges, so an entry added to a menu must stay in step with the matching switch or
// range test. Menus are tracked with the watch suspended, and the owner window's commands are
// sorted out before the list looks at its own.
const char* const kSortTexts[5] = {"名前順(&N)", "画素数順(&P)", "ｻｲｽﾞ順(&Z)", "種類順(&T)", "日付順(&D)"};

}  // namespace

int32_t QonNFileList3::AddViewMenuItems(plat::Menu& menu, uint32_t first) { return AddViewMenu(menu, first, nullptr); }

int32_t QonNFileList3::AddViewMenuItems(QonNContextMenu& menu, uint32_t first) {
  return AddViewMenu(*menu.menu, first, &menu);
}

// Ids run from first to first + 7, and ExecuteViewMenuItem takes the same numbers as offsets: 0
// spaces evenly, 1 to 5 sort, 6 toggles auto arrange, 7 refreshes. The result is the number of ids
// in use: 7 without refresh, 8 with it, 0 when nothing was added.
int32_t QonNFileList3::AddViewMenu(plat::Menu& menu, uint32_t first, const QonNContextMenu* context) {
  if (viewMenuOpen_) return 0;  // one view menu at a time
  const bool lined = viewMode_ == 4 || viewMode_ == 5;  // list and details
  plat::MenuPtr arrange = plat::Menu::Create();
  for (uint32_t k = 0; k < 5; ++k) arrange->AppendMenu(plat::kMfString, first + 1 + k, kSortTexts[k]);
  arrange->AppendSeparator();
  arrange->AppendMenu(plat::kMfString | (lined ? plat::kMfGrayed : 0u) | (autoArrange ? plat::kMfChecked : 0u),
                      first + 6, "ｱｲｺﾝの自動整列(&A)");
  menu.InsertMenu(0, plat::kMfByPosition | plat::kMfString | (lined ? plat::kMfGrayed : 0u), first + 0,
                  "等間隔に整列(&E)");
  menu.InsertMenu(1, plat::kMfByPosition | plat::kMfSeparator, 0, {});
  // The popup ends up first, then even spacing, a separator and the old entries. A "properties"
  // that stood at position 5 is now at 8, so the search below has to come after these inserts;
  // refresh then goes in at 9.
  menu.InsertMenu(0, plat::kMfByPosition | plat::kMfPopup, 0, "ｱｲｺﾝの整列(&I)", arrange);
  // Refresh goes right after "properties", and only into a menu that has it.
  const int32_t properties = context ? context->FindVerb("properties") : -1;
  if (properties < 0) return 7;
  menu.InsertMenu(uint32_t(properties + 1), plat::kMfByPosition | plat::kMfString, first + 7, "最新の情報に更新(&U)");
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
    // Offsets 1 to 5 map to sort keys 0 to 4. Without force, SortBy flips the direction when the
    // key is already the current one, so picking size twice reverses the order.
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

std::unique_ptr<QonNContextMenu> QonNFileList3::BuildBackgroundMenu() {
  // The menu of the listed folder's own item in its parent folder, without
  // the verbs that would act on the folder itself rather than in it.
  std::unique_ptr<QonNContextMenu> menu;
  if (!virtualFolder_ && IsFileSystemPath(folder_) && folder_ != "/")
    menu = CreateShellContextMenu(Handle(), QonNFolderOfPath(folder_), {folder_});
  if (!menu) {
    // No such item: the view commands alone.
    menu = std::make_unique<QonNContextMenu>();
  } else {
    static const std::vector<std::string> kNotHere = {"link", "delete", "open", "cut", "copy", "rename"};
    RemoveVerbs(menu.get(), &kNotHere, false);
    // New: the folder, then the registry store's new-file entries, right
    // before "properties".
    int32_t used = 0;
    // newMenu_ is a member because the choice is carried out after this method has returned:
    // ExecuteBackgroundCommand hands the id back to it for CreateNewObject.
    newMenu_ = CreateNewObjectMenu(kFirstNewFileCommand - 1, &used, false, {});
    plat::MenuPtr create = newMenu_->menu;
    // The first entry gives way to the list's own folder command, inserted under kFirstOwnCommand,
    // which ExecuteBackgroundCommand handles with mkdir.
    create->RemoveMenu(0, plat::kMfByPosition);
    if (used <= 1) create->RemoveMenu(0, plat::kMfByPosition);  // the separator of no entries
    create->InsertMenu(0, plat::kMfByPosition | plat::kMfString, kFirstOwnCommand, "フォルダ(&F)");
    const int32_t properties = menu->FindVerb("properties");
    // Without "properties" the popup goes to the end. With it at position 4, the popup takes 4,
    // the separator 5, and "properties" moves to 6.
    const uint32_t at = uint32_t(properties >= 0 ? properties : menu->menu->GetMenuItemCount());
    menu->menu->InsertMenu(at, plat::kMfByPosition | plat::kMfPopup, 0, "新規作成(&W)", create);
    menu->menu->InsertMenu(at + 1, plat::kMfByPosition | plat::kMfSeparator, 0, {});
  }
  AddViewMenuItems(*menu, kFirstOwnCommand + 1);
  AddOwnerCommands(*menu->menu);
  TidySeparators(menu.get());
  return menu;
}

// The hook gets the first id it may use; ids from kFirstOwnerCommand up are the ones
// SendOwnerCommand later claims for the owner. Without a hook no separator is added either.
void QonNFileList3::AddOwnerCommands(plat::Menu& menu) {
  if (!ownerMenuHook) return;
  menu.AppendSeparator();
  ownerMenuHook(menu, kFirstOwnerCommand);
}

// True means the id belongs to the owner, even if its window no longer exists and nothing was
// sent, so callers must not go on to treat it as a list command.
bool QonNFileList3::SendOwnerCommand(uint32_t command) {
  if (command < kFirstOwnerCommand) return false;
  if (plat::Window* w = plat::Window::FromHandle(ownerMenuWindow))
    w->SendMessage(QonNNotifyMessage(), 13, plat::LParam(command));
  return true;
}

void QonNFileList3::EndOwnerMenu() {
  if (!ownerMenuHook) return;
  if (plat::Window* w = plat::Window::FromHandle(ownerMenuWindow)) w->SendMessage(QonNNotifyMessage(), 14, 0);
}

// Ids below kFirstOwnCommand belong to the folder item's menu; the rest, and a call without a
// menu, go to the overload that needs only the id.
bool QonNFileList3::ExecuteBackgroundCommand(uint32_t command, QonNContextMenu* menu) {
  if (command == 0 || command >= kFirstOwnCommand || !menu) return ExecuteBackgroundCommand(command);
  // A command of the folder item's menu: paste goes through the list's own
  // verb (cut marks, the watch); the others are carried out by the menu.
  const std::string verb = menu->GetVerb(command, false);
  if (verb == "paste") return InvokeVerb("paste");
  SuspendWatch();
  const bool done = menu->InvokeCommand(command, Handle()) != 0;
  if (OnShellCommand(verb, done) || (done && command >= 0x1000)) NoteFolderChange();
  ResumeWatch();
  return done;
}

// The ranges are tested in turn: paste, the view commands, the new-file entries, then the one id
// left, a new folder. For both kinds of new object the result tells whether the item is in the
// list after the rescan, not just whether it was created.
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
  // A new folder under the first free name: "新しいﾌｫﾙﾀﾞ", then " (2)", ...
  std::string path;
  for (int32_t n = 1; n < 1000 && path.empty(); ++n) {
    const std::string name = n == 1 ? kNewFolderName : std::string(kNewFolderName) + " (" + std::to_string(n) + ")";
    const std::string candidate = folder_ + "/" + name;
    // mkdir tests and takes the name in one step, so nothing can claim it in between. A taken name
    // moves on to the next number, up to " (999)"; another error, such as a read-only folder, ends
    // the search at once.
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

// Ignored while a label is being edited. An item counts as hit only if it is selected; a click on
// an unselected one brings up the background menu.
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
  if (onItem) {
    // An item of a virtual folder: the list's own commands.
    plat::MenuPtr menu = BuildItemMenu();
    SuspendWatch();
    const uint32_t command = uint32_t(plat::TrackPopupMenu(menu, plat::kTpmReturnCmd | plat::kTpmRightButton, screen.x,
                                                           screen.y, Handle()));
    ResumeWatch();
    if (command != 0) ExecuteItemCommand(command);
    return;
  }
  CloseImageInfo();
  std::unique_ptr<QonNContextMenu> menu = BuildBackgroundMenu();
  SuspendWatch();
  // AddViewMenu looks at this flag and adds nothing while the menu is up. It has to be set after
  // BuildBackgroundMenu, or this menu would lack its own view commands.
  viewMenuOpen_ = true;
  const uint32_t command = menu->TrackMenu(plat::kTpmRightButton, screen.x, screen.y, Handle());
  viewMenuOpen_ = false;
  ResumeWatch();
  if (command != 0 && !SendOwnerCommand(command)) ExecuteBackgroundCommand(command, menu.get());
  // The owner hears of the end after the menu is gone, also when nothing was chosen.
  menu.reset();
  EndOwnerMenu();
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
  AddOwnerCommands(*menu->menu);
  TidySeparators(menu.get());
  SuspendWatch();
  const uint32_t command = menu->TrackMenu(plat::kTpmRightButton, screen.x, screen.y, Handle());
  ResumeWatch();
  if (SendOwnerCommand(command) || command == 0) {
    menu.reset();
    EndOwnerMenu();
    return;
  }
  // Several returns follow; the destructor sends the end notice on each of them, after the command
  // has run.
  struct EndOfMenu {
    QonNFileList3* list;
    ~EndOfMenu() { list->EndOwnerMenu(); }
  } endOfMenu{this};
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
