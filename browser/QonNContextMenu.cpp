// The browser's own context menus and what their commands do.
#include "browser/QonNContextMenu.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QonBasicLibs/QonY/QonYFileTypes.h"
#include "QonBasicLibs/QonY/ui/QonYTextDraw.h"
#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNDropData.h"
#include "browser/QonNDropFilename.h"
#include "browser/QonNFileWnd3.h"
#include "browser/QonNGroupData.h"
#include "browser/QonNImageMgr.h"
#include "browser/QonNPathParts.h"
#include "browser/QonNShellOps.h"
#include "browser/QonNSystemIcons.h"
#include "imaging/elements/FolderImageInfo.h"
#include "platform/File.h"
#include "platform/FileOperations.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "platform/RegistryStore.h"
#include "platform/SpecialFolders.h"
#include "ui/Clipboard.h"
#include "ui/DeviceContext.h"
#include "ui/PopupMenu.h"
#include "ui/SystemColors.h"
#include "ui/WindowMessages.h"

namespace {

// Builds the browser's context menus, lets callers trim them, and turns a chosen command number
// back into file work. The number decides the route: from kSendToFirst up it is a Send To entry,
// below that it is looked up in the menu's verb list. Owner-drawn items keep name and icon in
// records owned by their QonNMenu; measure and draw messages reach those through a small child
// window, and items a menu has no record of go to its owner. The New menu is filled from the class
// registry, and the same keys later tell how to create the file.
constexpr const char* kMenuFace = "ＭＳ　Ｐゴシック";
constexpr int32_t kMenuFontHeight = 12;

// The system icon of a menu item: its path's, else a folder's or a file's.
int32_t MenuIconIndex(const QonNShellMenuItem& record) {
  // A negative index from the lookup falls through to the generic pictures below.
  if (!record.path.empty()) {
    const int32_t index = GetSystemIconIndex(record.path, false);
    if (index >= 0) return index;
  }
  return (record.attributes & QonNShellMenuItem::kItemFolder) ? kQonNIconFolder : kQonNIconFile;
}

// First command number of the Send To entries. The verb commands count up from 1 and must stay
// below it, or InvokeCommand would take them for Send To entries.
constexpr uint32_t kSendToFirst = 0x1000;

// Set by QonNSetMenuRegistry; null stands for the process's own registry. The store is not owned
// here and must outlive its use by the menus.
std::atomic<plat::RegistryStore*> g_registry{nullptr};

plat::RegistryStore& Registry() {
  plat::RegistryStore* s = g_registry.load();
  return s ? *s : plat::RegistryStore::Process();
}

std::string ClassKey(const std::string& sub) { return std::string(kQonYClassRoot) + "\\" + sub; }

bool ClassValue(const std::string& key, const std::string& name, std::string* out) {
  return Registry().GetValue(ClassKey(key), name, out);
}

// Allocated once and never freed, so it still exists while other static objects are destroyed at
// exit.
std::string& SendToOverride() {
  static std::string* s = new std::string;
  return *s;
}

// For comparing folders: links and ".." are resolved, so two spellings of one folder compare
// equal. When realpath fails, as for a missing path, only trailing slashes go: "/a/b//" becomes
// "/a/b", and "/" stays.
std::string Canonical(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer)) return buffer;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Follows links: a link to a folder counts as a folder, a dangling link does not.
bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at the entry itself, so a dangling link still counts and its name is treated as taken.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The held image information of a file window is let go before other code
// opens the same folder's file (it is locked while held).
void ReleaseWindowImageInfo(plat::WindowHandle window) {
  // The cast gives null for another kind of window, and then there is nothing to let go.
  if (auto* w = dynamic_cast<QonNFileWnd3*>(plat::Window::FromHandle(window))) w->CloseImageInfo();
}

int32_t Ask(const char* text, const char* caption, plat::MessageButtons buttons, int32_t defaultButton) {
  plat::MessageBoxRequest r;
  r.text = text;
  r.caption = caption;
  r.icon = plat::MessageIcon::Question;
  r.buttons = buttons;
  r.defaultButton = defaultButton;
  return plat::ShowMessageBox(r);
}

struct ItemSpec {
  const char* text;
  const char* verb;
};

}  // namespace

// ---- the message window -------------------------------------------------------------

bool QonNMsgWnd::CreateFor(plat::WindowHandle owner) {
  if (!owner || !plat::Window::FromHandle(owner)) return false;
  return Create(0, "", plat::kWsChild, plat::Rect{0, 0, 100, 100}, owner, kId);
}

// Answers 1 for the two owner-draw messages it passes on; without a menu they take the default
// path like the rest.
plat::LResult QonNMsgWnd::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmMeasureItem && menu && l) {
    menu->MeasureItem(reinterpret_cast<plat::MeasureItemRecord*>(l));
    return 1;
  }
  if (message == plat::kWmDrawItem && menu && l) {
    menu->DrawItem(*reinterpret_cast<const plat::DrawItemRecord*>(l));
    return 1;
  }
  return plat::Window::WindowProc(message, w, l);
}

// ---- QonNMenu --------------------------------------------------------------------------

QonNMenu::QonNMenu() : menu(plat::Menu::Create()) { messageWindow.menu = this; }

QonNMenu::~QonNMenu() {
  // Detached first, because DestroyWindow can still deliver messages to a menu that is being torn
  // down.
  messageWindow.menu = nullptr;
  if (messageWindow.IsAlive()) messageWindow.DestroyWindow();
}

// The menu item holds a bare pointer to the record while records_ owns it; the record's address
// does not change when it is moved in or when the list grows. If the menu refuses the item, the
// record is destroyed with the argument and the answer is false.
bool QonNMenu::AppendOwnerDrawn(uint32_t command, std::unique_ptr<QonNShellMenuItem> record, uint32_t flags) {
  if (!record || !menu->AppendMenu(plat::kMfOwnerDraw | flags, command, record->name)) return false;
  menu->SetMenuItemData(command, plat::kMfByCommand, uintptr_t(record.get()));
  records_.emplace_back(command, std::move(record));
  return true;
}

// Null tells MeasureItem and DrawItem that the item belongs to another menu.
QonNShellMenuItem* QonNMenu::RecordOf(uint32_t command) const {
  for (const auto& [c, r] : records_)
    if (c == command) return r.get();
  return nullptr;
}

// Asks the menu and not records_, so plain items count too; items inside submenus are not looked
// at.
bool QonNMenu::HasCommand(uint32_t command) const {
  for (int32_t i = 0; i < menu->GetMenuItemCount(); ++i)
    if (menu->GetMenuItemID(i) == int32_t(command)) return true;
  return false;
}

// Takes item 0 until none is left and stops at a refusal, which would otherwise repeat for ever.
// The records go after the items that point at them.
bool QonNMenu::RemoveAllItems() {
  bool ok = true;
  while (menu->GetMenuItemCount() > 0 && ok) ok = menu->RemoveMenu(0, plat::kMfByPosition);
  records_.clear();
  return ok;
}

// Keeps the widest name plus 30 pixels, the strip DrawItem leaves at the left for the icon: a name
// of 70 pixels gives 100. Names must be measured before the menu is shown, since MeasureItem gives
// every row this one width.
void QonNMenu::MeasureName(plat::DeviceContext* dc, const std::string& name) {
  if (!dc) return;
  widestWidth = std::max(widestWidth, MeasureTextWidth(dc, name.c_str(), kMenuFontHeight, kMenuFace) + 30);
}

// An item without a record goes to the owner. A context menu passes it on only to a submenu that
// has the record, so the request cannot bounce back and forth; the test against this stops a menu
// that owns itself.
void QonNMenu::MeasureItem(plat::MeasureItemRecord* item) {
  if (!item) return;
  if (RecordOf(item->itemId)) {
    item->itemWidth = uint32_t(widestWidth);
    item->itemHeight = 20;
  } else if (owner && owner != this) {
    owner->MeasureItem(item);
  }
}

void QonNMenu::DrawItem(const plat::DrawItemRecord& item) {
  QonNShellMenuItem* record = RecordOf(item.itemId);
  if (!record) {
    if (owner && owner != this) owner->DrawItem(item);
    return;
  }
  plat::DeviceContext* dc = item.dc;
  if (!dc) return;
  const bool disabled = (item.itemState & (plat::kOdsGrayed | plat::kOdsDisabled)) != 0;
  // Disabled wins over selected, so a greyed item under the pointer gets no highlight.
  const bool selected = (item.itemState & plat::kOdsSelected) != 0 && !disabled;
  plat::ColorRef text = plat::GetSysColor(plat::kColorMenuText);
  plat::ColorRef back = plat::GetSysColor(plat::kColorMenu);
  if (selected) {
    text = plat::GetSysColor(plat::kColorHighlightText);
    back = plat::GetSysColor(plat::kColorActiveCaption);
  }
  dc->FillSolidRect(item.itemRect, back);
  QonZRect r{item.itemRect.left + 30, item.itemRect.top, item.itemRect.right, item.itemRect.bottom};
  // Centres a text band of the font's 12 pixels in the row: a row from 0 to 20 has its middle at
  // 10, so the band runs from 4 to 16.
  if (r.bottom - r.top > 12) {
    const int32_t mid = (r.top + r.bottom) / 2;
    r.top = mid - 6;
    r.bottom = r.top + 12;
  }
  const uint32_t format = plat::kDtLeft | plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix;
  if (disabled) {
    // Embossed: a light copy one pixel right and down, the grey text over it.
    QonZRect shadow{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    DrawTextInFont(dc, &shadow, record->name.c_str(), plat::GetSysColor(plat::kColorHighlightText), kMenuFontHeight,
                   400, format, kMenuFace, back, -1);
    DrawTextInFont(dc, &r, record->name.c_str(), plat::GetSysColor(plat::kColorGrayText), kMenuFontHeight, 400,
                   format, kMenuFace, back, -1);
  } else {
    DrawTextInFont(dc, &r, record->name.c_str(), text, kMenuFontHeight, 400, format, kMenuFace, back, -1);
  }
  // The item's icon, looked up once: the system's picture of what the path
  // names (a link: its target), else of a folder or file. Without a theme's
  // picture a folder or file outline, grey when disabled.
  const int32_t x = item.itemRect.left + 5, y = (item.itemRect.top + item.itemRect.bottom) / 2 - 8;
  // The index is kept in the record, so later paints skip the lookup. The New menu fills in its
  // icons beforehand.
  if (record->iconIndex < 0) record->iconIndex = MenuIconIndex(*record);
  if (record->iconIndex >= 0 && IsThemedSystemIcon(record->iconIndex, kQonNSmallIconSide)) {
    DrawSystemIcon(*dc, record->iconIndex, x, y, kQonNSmallIconSide, disabled);
    return;
  }
  const plat::ColorRef mark = disabled ? plat::GetSysColor(plat::kColorGrayText) : text;
  const bool folder = (record->attributes & QonNShellMenuItem::kItemFolder) != 0;
  // Inside the 16 pixel icon square a folder is 14 wide and 10 high, a file 10 wide and 14 high.
  // The fills below draw the four edges one pixel thick, and a folder gets a tab of 6 by 2 on top.
  const plat::Rect outline = folder ? plat::Rect{x + 1, y + 4, x + 15, y + 14} : plat::Rect{x + 3, y + 1, x + 13, y + 15};
  dc->FillSolidRect(plat::Rect{outline.left, outline.top, outline.right, outline.top + 1}, mark);
  dc->FillSolidRect(plat::Rect{outline.left, outline.bottom - 1, outline.right, outline.bottom}, mark);
  dc->FillSolidRect(plat::Rect{outline.left, outline.top, outline.left + 1, outline.bottom}, mark);
  dc->FillSolidRect(plat::Rect{outline.right - 1, outline.top, outline.right, outline.bottom}, mark);
  if (folder) dc->FillSolidRect(plat::Rect{x + 1, y + 2, x + 7, y + 4}, mark);
}

// Goes from position to command to record, whose path is the drop target. The files are offered
// with the copy effect alone. A position outside the menu or an item without a record answers
// false.
bool QonNMenu::SendTo(int32_t position, const std::vector<std::string>& paths) {
  if (position < 0 || position >= menu->GetMenuItemCount()) return false;
  QonNShellMenuItem* record = RecordOf(uint32_t(menu->GetMenuItemID(position)));
  return record && DropItemsOnShellItem(paths, record->path, plat::kDropEffectCopy);
}

// ---- Send To ------------------------------------------------------------------------------

void QonNSetSendToFolder(const std::string& folder) { SendToOverride() = folder; }

// The folder set by QonNSetSendToFolder wins. An empty answer, when there is no data folder
// either, leaves the Send To menu without entries.
std::string QonNSendToFolder() {
  if (!SendToOverride().empty()) return SendToOverride();
  const std::string data = plat::SpecialFolderPath(plat::SpecialFolder::Data);
  return data.empty() ? std::string() : data + "/MorvelinVantor/SendTo";
}

// Refills a submenu the popup already has, found by its label with either accelerator; null when
// there is none. The returned QonNMenu owns the records behind the items, so it must live as long
// as the popup is in use.
std::unique_ptr<QonNMenu> BuildSendToMenu(plat::WindowHandle owner, const plat::MenuPtr& popup) {
  if (!popup) return nullptr;
  plat::MenuPtr sub;
  for (int32_t i = 0; i < popup->GetMenuItemCount() && !sub; ++i) {
    const std::string text = popup->GetMenuString(uint32_t(i), plat::kMfByPosition);
    if (text.find("送る(&N)") != std::string::npos || text.find("送る(&T)") != std::string::npos)
      sub = popup->GetSubMenu(i);
  }
  if (!sub) return nullptr;
  auto menu = std::make_unique<QonNMenu>();
  menu->menu = sub;
  // Emptied first, so a submenu that already has entries is not filled twice.
  menu->RemoveAllItems();
  menu->messageWindow.CreateFor(owner);
  plat::Window* ownerWindow = plat::Window::FromHandle(owner);
  std::unique_ptr<plat::DeviceContext> dc = ownerWindow ? ownerWindow->GetDC() : nullptr;
  std::vector<std::string> entries;
  const std::string folder = QonNSendToFolder();
  if (!folder.empty()) QonNImageMgr::ListFolderItems(&entries, folder.c_str());
  uint32_t command = kSendToFirst;
  for (const std::string& entry : entries) {
    const std::string name = QonNNameOfPath(entry);
    if (name.empty() || name[0] == '.') continue;
    auto record = std::make_unique<QonNShellMenuItem>();
    record->name = name;
    record->path = entry;
    struct stat st;
    // lstat sees the link itself while IsFolder follows it, so a link to a folder gets both flags
    // and falls back to the folder picture.
    if (::lstat(entry.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) record->attributes |= QonNShellMenuItem::kItemLink;
    if (IsFolder(entry)) record->attributes |= QonNShellMenuItem::kItemFolder;
    menu->MeasureName(dc.get(), name);
    if (!menu->AppendOwnerDrawn(command++, std::move(record))) break;
    // command is already the next number here. The entry just added may use kMaxCommandId itself;
    // the rest are left out.
    if (command > plat::kMaxCommandId) break;
  }
  if (dc) ownerWindow->ReleaseDC(std::move(dc));
  return menu;
}

// ---- the context menu ------------------------------------------------------------------------

std::unique_ptr<QonNContextMenu> CreateShellContextMenu(plat::WindowHandle owner, const std::string& folder,
                                                        const std::vector<std::string>& paths) {
  // The paths are checked once here; the verbs later work on the copy kept in paths_.
  if (paths.empty() || !QonNArePlainAbsolutePaths(paths)) return nullptr;
  auto menu = std::make_unique<QonNContextMenu>();
  menu->folder_ = folder;
  menu->paths_ = paths;
  const bool oneFolder = paths.size() == 1 && IsFolder(paths[0]);
  // Numbers follow the order of the add calls, from 1 because 0 means nothing was chosen. "link"
  // is therefore 4, or 5 when one folder is selected and "paste" takes 4.
  uint32_t command = 1;
  auto add = [&](const char* text, const char* verb) {
    menu->menu->AppendMenu(plat::kMfString, command, text);
    menu->verbs_.emplace_back(command, verb);
    ++command;
  };
  add("開く(&O)", "open");
  // Command 1 is "open". ExecuteShellVerb asks for this default item when given the verb
  // "default".
  menu->menu->SetMenuDefaultItem(1, false);
  menu->menu->AppendSeparator();
  // Empty for now: BuildSendToMenu finds the item by this label and fills it, so the label must
  // keep a form that function looks for.
  menu->menu->AppendPopup(plat::kMfString, plat::Menu::Create(), "送る(&N)");
  menu->menu->AppendSeparator();
  add("切り取り(&T)", "cut");
  add("コピー(&C)", "copy");
  if (oneFolder) add("貼り付け(&P)", "paste");
  menu->menu->AppendSeparator();
  add("ショートカットの作成(&S)", "link");
  add("削除(&D)", "delete");
  add("名前の変更(&M)", "rename");
  menu->menu->AppendSeparator();
  add("プロパティ(&R)", "properties");
  std::unique_ptr<QonNMenu> sendTo = BuildSendToMenu(owner, menu->menu);
  if (sendTo) {
    // sendTo_ is a bare pointer into submenus_, which owns the menu, so whoever erases the entry
    // must clear sendTo_ as well.
    sendTo->owner = menu.get();
    menu->sendTo_ = sendTo.get();
    menu->submenus_.insert(menu->submenus_.begin(), std::move(sendTo));
  }
  return menu;
}

QonNContextMenu::~QonNContextMenu() {
  sendTo_ = nullptr;
  submenus_.clear();
}

// Takes ownership; null is ignored. Command numbers must differ between submenus, because
// measuring and drawing go to the first one with a record for the number. InvokeCommand knows only
// verbs and Send To entries, so the caller runs an added submenu's commands itself.
void QonNContextMenu::AddSubmenu(std::unique_ptr<QonNMenu> submenu) {
  if (!submenu) return;
  submenu->owner = this;
  submenus_.push_back(std::move(submenu));
}

// The context menu's own items are plain strings, so only items of its submenus are looked for.
void QonNContextMenu::MeasureItem(plat::MeasureItemRecord* item) {
  if (!item) return;
  for (auto& m : submenus_)
    if (m->RecordOf(item->itemId)) return m->MeasureItem(item);
}

void QonNContextMenu::DrawItem(const plat::DrawItemRecord& item) {
  for (auto& m : submenus_)
    if (m->RecordOf(item.itemId)) return m->DrawItem(item);
}

// The popup needs an owner window that answers measure and draw messages, so the Send To message
// window is preferred, then the first submenu's, and the caller's window last. With kTpmReturnCmd
// the choice comes back as the result; 0 means nothing was chosen, which InvokeCommand accepts and
// ignores.
uint32_t QonNContextMenu::TrackMenu(uint32_t flags, int32_t x, int32_t y, plat::WindowHandle window) {
  plat::WindowHandle ownerWindow = window;
  if (sendTo_ && sendTo_->messageWindow.IsAlive())
    ownerWindow = sendTo_->messageWindow.Handle();
  else if (!submenus_.empty() && submenus_.front()->messageWindow.IsAlive())
    ownerWindow = submenus_.front()->messageWindow.Handle();
  const int32_t chosen = plat::TrackPopupMenu(menu, flags | plat::kTpmReturnCmd, x, y, ownerWindow);
  return chosen > 0 ? uint32_t(chosen) : 0u;
}

// Empty means the item has no verb: a position past the end, an item that opens a submenu, or a
// command not in verbs_. The trimming functions rely on this to tell such items apart.
std::string QonNContextMenu::GetVerb(uint32_t item, bool byPosition) const {
  int32_t command = int32_t(item);
  if (byPosition) {
    if (int32_t(item) >= menu->GetMenuItemCount()) return std::string();
    if (menu->GetSubMenu(int32_t(item))) return std::string();
    command = menu->GetMenuItemID(int32_t(item));
  }
  if (command <= 0) return std::string();
  for (const auto& [c, v] : verbs_)
    if (c == uint32_t(command)) return v;
  return std::string();
}

// Answers a position, not a command. It walks the menu as it stands, so a removed verb is not
// found although verbs_ keeps its entry. An empty verb would match the first item without one, so
// callers pass a real one.
int32_t QonNContextMenu::FindVerb(const std::string& verb) const {
  for (int32_t i = 0; i < menu->GetMenuItemCount(); ++i)
    if (GetVerb(uint32_t(i), true) == verb) return i;
  return -1;
}

// When the Send To item goes, the QonNMenu with its records goes too, and sendTo_ is cleared so
// that TrackMenu and InvokeCommand do not reach the destroyed object. This happens only for
// removal by position.
bool QonNContextMenu::RemoveItem(uint32_t item, bool byPosition) {
  if (byPosition && sendTo_ && int32_t(item) < menu->GetMenuItemCount() &&
      menu->GetSubMenu(int32_t(item)) == sendTo_->menu) {
    for (auto it = submenus_.begin(); it != submenus_.end(); ++it)
      if (it->get() == sendTo_) {
        submenus_.erase(it);
        break;
      }
    sendTo_ = nullptr;
  }
  return menu->RemoveMenu(item, byPosition ? plat::kMfByPosition : plat::kMfByCommand);
}

// Answers 1 when the work reported success, and 0 when it failed, was refused or the command is
// unknown. Verbs not handled here, such as "rename" or "open" on a folder, also give 0 with
// nothing done.
int32_t QonNContextMenu::InvokeCommand(uint32_t command, plat::WindowHandle window) {
  if (command == 0) return 0;
  if (command >= kSendToFirst) {
    if (!sendTo_) return 0;
    for (int32_t i = 0; i < sendTo_->menu->GetMenuItemCount(); ++i)
      if (sendTo_->menu->GetMenuItemID(i) == int32_t(command)) return sendTo_->SendTo(i, paths_) ? 1 : 0;
    return 0;
  }
  const std::string verb = GetVerb(command, false);
  if (verb == "delete" && !paths_.empty()) {
    QonZAsyncKeyState keys;
    // The high bit means the key is down. Shift is read when the command runs, and holding it
    // deletes for good instead of using the trash.
    const bool shift = (keys.GetKeyState(plat::kVkShift) & 0x8000) != 0;
    return QonNDeleteFiles(window, paths_, shift) ? 1 : 0;
  }
  if (verb == "link" && !paths_.empty()) return QonNLinkFiles(window, paths_, QonNFolderOfPath(paths_[0])) ? 1 : 0;
  if (verb == "paste") return paths_.size() == 1 && QonNPasteFiles(window, paths_[0]) ? 1 : 0;
  if (verb == "cut" || verb == "copy") return QonNPutFilesOnClipboard(paths_, verb == "cut", window) ? 1 : 0;
  if (verb == "properties" && paths_.size() == 1) {
    QonNShowProperties(paths_[0]);
    return 1;
  }
  if ((verb == "open" || verb == "default") && paths_.size() == 1 && !IsFolder(paths_[0])) {
    struct stat st;
    // stat follows a link, so a link to a program asks the question as the program itself does.
    // One execute bit of owner, group or others is enough.
    const bool executable = ::stat(paths_[0].c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                            (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
    if (executable && Ask("このファイルはプログラムです。開きますか？", "開く", plat::MessageButtons::YesNo, 2) !=
                          plat::kAnswerYes)
      return 0;
    return plat::OpenWithDesktop(paths_[0]) ? 1 : 0;
  }
  return 0;
}

// ---- trimming -------------------------------------------------------------------------------

void RemoveVerbs(QonNContextMenu* menu, const std::vector<std::string>* verbs, bool removeSendTo) {
  if (!menu) return;
  plat::MenuPtr m = menu->menu;
  // i stays put after a removal, since the next item slides into its place. That also merges
  // separators: with Send To removed from open, line, Send To, line, cut, the second line now
  // follows the first and goes as well. A line left at either end is TidySeparators' work.
  for (int32_t i = 0; i < m->GetMenuItemCount();) {
    const uint32_t state = m->GetMenuState(uint32_t(i), plat::kMfByPosition);
    const bool separator = (state & plat::kMfSeparator) != 0;
    const bool afterSeparator =
        i > 0 && (m->GetMenuState(uint32_t(i - 1), plat::kMfByPosition) & plat::kMfSeparator) != 0;
    bool remove = separator && afterSeparator;
    if (!remove && removeSendTo && menu->SendToMenu() && m->GetSubMenu(i) == menu->SendToMenu()->menu) remove = true;
    if (!remove && verbs) {
      const std::string verb = menu->GetVerb(uint32_t(i), true);
      remove = !verb.empty() && std::find(verbs->begin(), verbs->end(), verb) != verbs->end();
    }
    if (remove)
      menu->RemoveItem(uint32_t(i), true);
    else
      ++i;
  }
}

void KeepKnownVerbs(QonNContextMenu* menu) {
  if (!menu) return;
  int32_t count = 0;
  const char* const* known = QonNShellVerbs(&count);
  plat::MenuPtr m = menu->menu;
  // Items without a verb in the shared table go, "rename" and each submenu item included, because
  // GetVerb answers nothing for a submenu. A separator stays unless it follows another one.
  for (int32_t i = 0; i < m->GetMenuItemCount();) {
    const bool separator = (m->GetMenuState(uint32_t(i), plat::kMfByPosition) & plat::kMfSeparator) != 0;
    bool keep = false;
    if (separator) {
      keep = i == 0 || !(m->GetMenuState(uint32_t(i - 1), plat::kMfByPosition) & plat::kMfSeparator);
    } else {
      const std::string verb = menu->GetVerb(uint32_t(i), true);
      for (int32_t k = 0; k < count && !keep; ++k) keep = verb == known[k];
    }
    if (keep)
      ++i;
    else
      menu->RemoveItem(uint32_t(i), true);
  }
}

// Removes separators that separate nothing. For line, line, copy, line the first loop leaves copy,
// line and the second loop leaves copy. Call it after the other trimming, which can leave such
// lines behind.
void TidySeparators(QonNContextMenu* menu) {
  if (!menu) return;
  plat::MenuPtr m = menu->menu;
  auto isSeparator = [&](int32_t i) {
    return (m->GetMenuState(uint32_t(i), plat::kMfByPosition) & plat::kMfSeparator) != 0;
  };
  for (int32_t i = 0; i < m->GetMenuItemCount();) {
    if (isSeparator(i) && (i == 0 || isSeparator(i - 1)))
      menu->RemoveItem(uint32_t(i), true);
    else
      ++i;
  }
  while (m->GetMenuItemCount() > 0 && isSeparator(m->GetMenuItemCount() - 1))
    menu->RemoveItem(uint32_t(m->GetMenuItemCount() - 1), true);
}

// Builds the menu anew for each call. An empty verb shows it at x, y, "default" takes its default
// item, and another verb is looked up by name. When nothing is chosen or found the command stays 0
// and so does the result. "paste" is found only when the one path is a folder, as the item is
// missing otherwise.
int32_t ExecuteShellVerb(plat::WindowHandle owner, const std::string& folder, const std::vector<std::string>& paths,
                         int32_t x, int32_t y, const std::string& verb) {
  std::unique_ptr<QonNContextMenu> menu = CreateShellContextMenu(owner, folder, paths);
  if (!menu) return 0;
  uint32_t command = 0;
  if (verb.empty()) {
    command = menu->TrackMenu(plat::kTpmRightButton, x, y, owner);
  } else if (verb == "default") {
    const int32_t position = menu->menu->GetMenuDefaultItem(true);
    if (position >= 0) command = uint32_t(menu->menu->GetMenuItemID(position));
  } else {
    const int32_t position = menu->FindVerb(verb);
    if (position >= 0) command = uint32_t(menu->menu->GetMenuItemID(position));
  }
  return menu->InvokeCommand(command, owner);
}

// ---- the verbs' work --------------------------------------------------------------------------

bool QonNPutFilesOnClipboard(const std::vector<std::string>& paths, bool cut, plat::WindowHandle window) {
  if (paths.empty()) return false;
  std::unique_ptr<plat::DataObject> data(CreateHDropSource(paths, false));
  // Each layer is handed the object built so far. release() empties data first, so the reset does
  // not delete the object the new layer was given; a null result skips the rest.
  if (data) data.reset(CreateHDropSource(paths, true, data.release()));
  if (data) {
    // The desktop's own form beside ours: cut or copy.
    const uint32_t effect = cut ? plat::kDropEffectMove : plat::kDropEffectCopy;
    // The format carries a 32-bit number, written low byte first.
    plat::Bytes preferred{uint8_t(effect), 0, 0, 0};
    data->SetData(plat::RegisterClipboardFormat(plat::kPreferredDropEffectName), preferred);
    data.reset(CreateDropEffectSource(effect, 7u, data.release()));
  }
  return data && plat::SetClipboardObject(*data, window);
}

namespace {

// A copy of an item from another folder whose name the folder holds
// already: the first free " (n)" name, never over anything; a copy that
// fails half-way is removed. The file's image information goes with it.
bool CopyUnderFreeName(const std::string& item, const std::string& folder) {
  const std::string name = QonNNameOfPath(item);
  // The extension is split off so the number lands before it: "photo.jpg" becomes "photo (n).jpg".
  // A folder's name, or one whose only dot comes first like ".profile", stays whole.
  const size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot > 0 && !IsFolder(item);
  const std::string base = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string();
  const std::string target = QonNImageMgr::MakeUniqueFileName(folder + "/" + base, extension);
  if (target.empty()) return false;
  std::error_code ec;
  namespace fs = std::filesystem;
  // Looks at the link itself, so a link is copied as a link and not as the file it names.
  const fs::file_status status = fs::symlink_status(item, ec);
  if (ec) return false;
  if (fs::is_symlink(status))
    fs::copy_symlink(item, target, ec);
  else if (fs::is_directory(status))
    fs::copy(item, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  else
    fs::copy_file(item, target, fs::copy_options::none, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(target, ignored);
    return false;
  }
  if (!fs::is_directory(status) && QonNImageMgr::HasImageInfo(QonNFolderOfPath(item).c_str(), false))
    QonNImageMgr::TransferEntry(nullptr, nullptr, item.c_str(), nullptr, false, target.c_str(), false);
  return true;
}

}  // namespace

bool QonNPasteFiles(plat::WindowHandle window, const std::string& folderIn) {
  if (folderIn.empty() || !IsFolder(folderIn)) return false;
  std::vector<std::string> paths;
  uint32_t effects = 0;
  std::unique_ptr<plat::DataObject> data = plat::GetClipboardObject();
  if (!data || !GetDropFileList(data.get(), &paths, &effects) || paths.empty()) return false;
  if (!QonNArePlainAbsolutePaths(paths)) return false;
  uint32_t effect = 0, allowed = 0;
  // The effect stored with the data comes first, the preferred one is the fallback. Only the move
  // bit without the copy bit moves; both bits together, or 0xFFFF, copy.
  if (!GetDropEffectData(data.get(), &effect, &allowed)) effect = GetPreferredDropEffect(data.get());
  // Without a preferred effect the files are copied.
  const bool move = effect != 0xFFFF && (effect & plat::kDropEffectMove) && !(effect & plat::kDropEffectCopy);
  // Both sides of the comparisons below go through Canonical, so a folder reached through a link
  // still counts as the items' own.
  const std::string folder = Canonical(folderIn);
  ReleaseWindowImageInfo(window);
  bool done = false;
  if (move) {
    // Files already in the folder stay as they are.
    std::vector<std::string> others;
    for (const std::string& p : paths)
      if (Canonical(QonNFolderOfPath(p)) != folder) others.push_back(p);
    // Having nothing left to move counts as done.
    done = others.empty() || DropFilesOnFolder(window, others, folder, plat::kDropEffectMove) != 0;
    // A cut serves one paste: the clipboard is emptied after the move, whatever its result.
    if (plat::OpenClipboard(window)) {
      plat::EmptyClipboard();
      plat::CloseClipboard();
    }
  } else {
    // Copies of names the folder holds already take " (n)" names, as a
    // copy onto the items' own folder does.
    std::vector<std::string> plain;
    bool renamed = false;
    for (const std::string& p : paths) {
      // Only an item from elsewhere whose name is taken is copied here. Pasting /a/x.jpg and
      // /a/y.jpg into /b, which holds x.jpg, copies x.jpg under a free name and leaves y.jpg to
      // the ordinary drop. One renamed copy is enough for the result to be true.
      if (Canonical(QonNFolderOfPath(p)) != folder && Exists(folder + "/" + QonNNameOfPath(p))) {
        if (CopyUnderFreeName(p, folder)) renamed = true;
      } else {
        plain.push_back(p);
      }
    }
    done = (!plain.empty() && DropFilesOnFolder(window, plain, folder, plat::kDropEffectCopy) != 0) || renamed;
  }
  return done;
}

// Deletes for good after a question, or moves to the trash and asks only if that fails. The side
// data is tidied afterwards, and the result speaks of the files alone. A refused first question
// returns before anything is touched.
bool QonNDeleteFiles(plat::WindowHandle window, const std::vector<std::string>& paths, bool forGood) {
  if (paths.empty() || !QonNArePlainAbsolutePaths(paths)) return false;
  ReleaseWindowImageInfo(window);
  static constexpr const char* kCaption = "削除の確認";
  bool ok = false;
  if (forGood) {
    if (Ask("選択した項目を完全に削除しますか？", kCaption, plat::MessageButtons::OkCancel, 2) != plat::kAnswerOk)
      return false;
    ok = plat::DeletePaths(paths, false) == plat::FileOpResult::Ok;
  } else {
    ok = plat::DeletePaths(paths, true) == plat::FileOpResult::Ok;
    if (!ok) {
      // The trash may have taken some of the files already, so the question and the second
      // deletion cover only those still there.
      std::vector<std::string> left;
      for (const std::string& p : paths)
        if (Exists(p)) left.push_back(p);
      if (!left.empty() && Ask("ごみ箱に移動できませんでした。完全に削除しますか？", kCaption,
                               plat::MessageButtons::OkCancel, 2) == plat::kAnswerOk)
        ok = plat::DeletePaths(left, false) == plat::FileOpResult::Ok;
    }
  }
  // The side data of the files that are gone go too, folder by folder.
  std::vector<std::string> gone;
  // Judged by what is on disk and not by ok: after a partial failure the files that went are still
  // tidied up, and those that stayed keep their data.
  for (const std::string& p : paths)
    if (!Exists(p)) gone.push_back(p);
  std::vector<std::string> sorted = gone;
  // Brings the files of one folder together, so its image information is opened once: /a/1, /b/2,
  // /a/3 form the groups /a/1 with /a/3, then /b/2.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return QonNFolderOfPath(a) < QonNFolderOfPath(b); });
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    std::vector<std::string> group;
    while (j < sorted.size() && QonNFolderOfPath(sorted[j]) == QonNFolderOfPath(sorted[i])) group.push_back(sorted[j++]);
    const std::string folder = QonNFolderOfPath(sorted[i]);
    if (QonNImageMgr::HasImageInfo(folder.c_str(), false)) {
      // Every entry of a deleted file goes, whatever its kind.
      QonXImageManagerIO* h =
          OpenFolderImageInfoForWrite(QonNImageMgr::GetImageInfoFolderPath(folder.c_str(), true).c_str());
      // Without a handle the entries stay as they are, and the result of the deletion does not
      // change.
      if (h) {
        bool removed = false;
        for (const std::string& p : group)
          if (RemoveFileFromFolderImageInfo(p.c_str(), h) == 0) removed = true;
        CloseFolderImageInfo(h, removed, false);
      }
    }
    i = j;
  }
  if (!gone.empty()) QonNGroupData::RemoveFilesOfPaths(gone);
  return ok;
}

// Without a folder the links go beside the first item, for all the paths.
bool QonNLinkFiles(plat::WindowHandle window, const std::vector<std::string>& paths, const std::string& folder) {
  if (paths.empty()) return false;
  const std::string target = folder.empty() ? QonNFolderOfPath(paths[0]) : folder;
  return DropFilesOnFolder(window, paths, target, plat::kDropEffectLink) != 0;
}

// Describes a link itself, with its own size and time, not its target. A file type without a
// registered name shows its extension in upper case: "a.xyz" gives "XYZ ファイル". An empty answer,
// when the path cannot be examined, makes QonNShowProperties show nothing.
std::string QonNPropertiesText(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::string();
  std::string type;
  if (S_ISDIR(st.st_mode)) {
    type = "ファイル フォルダ";
  } else if (S_ISLNK(st.st_mode)) {
    type = "ショートカット";
  } else {
    const std::string name = QonNNameOfPath(path);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
      type = GetFileTypeName(name.substr(dot).c_str()).GetString();
      if (type.empty()) {
        std::string ext = name.substr(dot + 1);
        for (char& c : ext)
          if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        type = ext + " ファイル";
      }
    } else {
      type = "ファイル";
    }
  }
  char when[64] = "";
  struct tm t;
  const time_t mtime = st.st_mtime;
  if (localtime_r(&mtime, &t)) std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &t);
  std::ostringstream out;
  out << "名前: " << QonNNameOfPath(path) << "\n種類: " << type << "\nサイズ: " << uint64_t(st.st_size) << " バイト\n更新日時: "
      << when;
  return out.str();
}

void QonNShowProperties(const std::string& path) {
  const std::string text = QonNPropertiesText(path);
  if (text.empty()) return;
  plat::MessageBoxRequest r;
  r.text = text.c_str();
  r.caption = "プロパティ";
  r.icon = plat::MessageIcon::Information;
  plat::ShowMessageBox(r);
}

// ---- New ----------------------------------------------------------------------------------------

void QonNSetMenuRegistry(plat::RegistryStore* store) { g_registry = store; }

// Tries the plain name before a numbered one. The name is free only at this moment, so callers
// must create without overwriting and try again when it was taken meanwhile.
std::string MakeUniqueFileName(const std::string& base, const std::string& extension) {
  if (!Exists(base + extension)) return base + extension;
  return QonNImageMgr::MakeUniqueFileName(base, extension);
}

// The environment variable wins if it is an absolute path, then the entry in user-dirs.dirs, then
// "Templates" in the home folder. A configuration file that cannot be opened gives empty text. The
// folder is not checked to exist.
std::string QonNTemplatesFolder() {
  const std::string home = plat::HomeFolder();
  if (const char* env = std::getenv("XDG_TEMPLATES_DIR"); env && env[0] == '/') return env;
  const std::string config = plat::SpecialFolderPath(plat::SpecialFolder::Config);
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string value = plat::UserDirsValue(text.str(), "XDG_TEMPLATES_DIR", home);
    if (!value.empty()) return value;
  }
  return home.empty() ? std::string() : home + "/Templates";
}

// These are the values CreateNewObject can act on. A key with none of them is not offered, so the
// menu gets no item that could create nothing.
bool HasShellNewValue(const std::string& keyPath) {
  std::string value;
  for (const char* name : {"NullFile", "FileName", "Data"})
    if (ClassValue(keyPath, name, &value)) return true;
  return false;
}

// For ".txt" of class "txtfile" the key ".txt\txtfile\ShellNew" is tried first, then
// ".txt\ShellNew". If the first exists its answer is final, even when it holds no usable value. A
// class name with a backslash is passed over, as it would lead into another key.
bool FindShellNewKey(const std::string& extension, std::string* keyPath) {
  std::string cls;
  if (ClassValue(extension, "", &cls) && !cls.empty() && cls.find('\\') == std::string::npos) {
    const std::string key = extension + "\\" + cls + "\\ShellNew";
    if (Registry().KeyExists(ClassKey(key))) {
      if (!HasShellNewValue(key)) return false;
      if (keyPath) *keyPath = key;
      return true;
    }
  }
  const std::string key = extension + "\\ShellNew";
  if (Registry().KeyExists(ClassKey(key)) && HasShellNewValue(key)) {
    if (keyPath) *keyPath = key;
    return true;
  }
  return false;
}

// Numbers run without gaps from first, the folder item, and count leaves out the separator: a
// folder and two file types give 3. commands_ and keys_ grow in step, which is how CreateNewObject
// gets from a number back to its registry key.
std::unique_ptr<QonNNewObjectMenu> CreateNewObjectMenu(uint32_t first, int32_t* count, bool folderOnly,
                                                       plat::WindowHandle owner) {
  auto menu = std::make_unique<QonNNewObjectMenu>();
  menu->first_ = first;
  plat::Window* ownerWindow = plat::Window::FromHandle(owner);
  // Owner drawing needs the message window to answer for it. Without one the items are plain
  // strings, but the records are still kept, because CreateNewObject takes the names from them.
  const bool drawn = ownerWindow && menu->messageWindow.CreateFor(owner);
  std::unique_ptr<plat::DeviceContext> dc = drawn ? ownerWindow->GetDC() : nullptr;
  auto add = [&](uint32_t command, const std::string& text, uint32_t attributes, int32_t position, int32_t icon) {
    auto record = std::make_unique<QonNShellMenuItem>();
    record->name = text;
    record->attributes = attributes;
    record->iconIndex = icon;
    if (drawn) {
      menu->MeasureName(dc.get(), text);
      menu->AppendOwnerDrawn(command, std::move(record));
      if (position >= 0) {
        // Moved to its place: removed and inserted again.
        const uintptr_t data = menu->menu->GetMenuItemData(command, plat::kMfByCommand);
        // The item data was read before this removal and is set again below, since the inserted
        // item is a new one.
        menu->menu->RemoveMenu(command, plat::kMfByCommand);
        menu->menu->InsertMenu(uint32_t(position), plat::kMfByPosition | plat::kMfOwnerDraw, command, text);
        menu->menu->SetMenuItemData(command, plat::kMfByCommand, data);
      }
    } else {
      menu->menu->InsertMenu(position >= 0 ? uint32_t(position) : uint32_t(-1), plat::kMfByPosition | plat::kMfString,
                             command, text);
      menu->records_.emplace_back(command, std::move(record));
    }
  };
  std::string folderName;
  // CreateNewObject cuts the "(&F)" off again, so it does not reach the new folder's name.
  std::string label = ClassValue("Folder", "", &folderName) && !folderName.empty() ? folderName + "(&F)"
                                                                                   : std::string("ﾌｫﾙﾀﾞ(&F)");
  add(first, label, QonNShellMenuItem::kItemFolder, -1, kQonNIconFolder);
  uint32_t next = first + 1;
  if (!folderOnly) {
    menu->menu->AppendSeparator();
    for (const std::string& name : Registry().SubKeyNames(kQonYClassRoot)) {
      // Only subkeys with a dot and something after it are extensions. Once the command numbers
      // run out, the remaining ones are skipped too.
      if (name.size() < 2 || name[0] != '.' || next > plat::kMaxCommandId) continue;
      if (strcasecmp(name.c_str(), ".bfc") == 0) continue;
      std::string key;
      if (!FindShellNewKey(name, &key)) continue;
      const bool shortcut = strcasecmp(name.c_str(), ".lnk") == 0;
      std::string cls, text;
      if (shortcut)
        text = "ｼｮｰﾄｶｯﾄ(&S)";
      else if (ClassValue(name, "", &cls) && !cls.empty() && cls.find('\\') == std::string::npos)
        ClassValue(cls, "", &text);
      // A type without a display name is left out before it uses up a number.
      if (text.empty()) continue;
      // The icon of the extension's files (a shortcut's: a link's).
      std::shared_ptr<QonNSystemIcons> icons = QonNSystemIcons::Process();
      const int32_t icon = shortcut ? icons->IconIndexOfNames({"inode-symlink"}, kQonNIconFile)
                                    : icons->IconIndexOfMimeType(icons->MimeTypeOfName("new" + name));
      // Position 1 puts the shortcut right after the folder, above the separator; the others go to
      // the end.
      add(next, text, 0, shortcut ? 1 : -1, icon);
      menu->commands_.push_back(next);
      menu->keys_.push_back(key);
      ++next;
    }
  }
  if (dc) ownerWindow->ReleaseDC(std::move(dc));
  if (count) *count = int32_t(next - first);
  return menu;
}

// The folder's command is not in commands_, so CreateNewObject must test for it before asking
// here.
std::string QonNNewObjectMenu::GetKeyOfCommand(uint32_t command) const {
  for (size_t i = 0; i < commands_.size(); ++i)
    if (commands_[i] == command) return keys_[i];
  return std::string();
}

namespace {

// The bytes into a new file at a free name from base + extension: written
// beside, then renamed into place without replacing; a name taken meanwhile
// moves on to the next. The path, or "" with nothing left behind.
std::string WriteNewFile(const std::string& base, const std::string& extension, const std::string* bytes,
                         const std::string* sourceFile) {
  // The limit ends the search in a folder where names keep being taken. Errors other than EEXIST
  // end it at once.
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    const std::string target = MakeUniqueFileName(base, extension);
    if (target.empty()) return std::string();
    std::string temp;
    plat::File out;
    if (!plat::CreateTempFileBeside(target.c_str(), &temp, &out)) return std::string();
    bool ok = true;
    int64_t at = 0;
    // Empty bytes without a source file write nothing, which gives the empty file "NullFile" asks
    // for.
    if (bytes && !bytes->empty()) {
      ok = out.WriteAt(0, bytes->data(), int64_t(bytes->size())) == int64_t(bytes->size());
    } else if (sourceFile) {
      const int in = ::open(sourceFile->c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st;
      // fstat examines the opened file, so the check holds for the very file that is read, even if
      // the path changes meanwhile.
      ok = in >= 0 && ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
      std::vector<char> buffer(1 << 16);
      while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        // An interrupted read is repeated; 0 is the end of the file, and a short write counts as
        // failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out.WriteAt(at, buffer.data(), n) == n;
        at += n;
      }
      if (in >= 0) ::close(in);
    }
    // Synced before the rename, so the final name does not appear before its content is stored.
    // CloseChecked stands left of the "&&" so that the file is closed after a failure too, and an
    // error at closing still counts.
    ok = ok && out.Sync();
    ok = out.CloseChecked() && ok;
    if (!ok) {
      ::unlink(temp.c_str());
      return std::string();
    }
    if (plat::RenameFileNoReplace(temp.c_str(), target.c_str())) {
      plat::SyncFolderOf(target.c_str());
      return target;
    }
    // Saved before unlink, which may change errno.
    const int err = errno;
    ::unlink(temp.c_str());
    if (err != EEXIST) return std::string();
  }
  return std::string();
}

}  // namespace

// The name is a prefix plus the item's label without its accelerator: "ﾌｫﾙﾀﾞ(&F)" makes the folder
// "新しいﾌｫﾙﾀﾞ". The label comes from the record if there is one, else from the menu. outPath is set
// only on success.
bool QonNNewObjectMenu::CreateNewObject(uint32_t command, const std::string& folderIn, plat::WindowHandle,
                                        std::string* outPath) {
  if (folderIn.empty() || folderIn[0] != '/' || !IsFolder(folderIn)) return false;
  std::string folder = folderIn;
  if (folder.back() != '/') folder += '/';
  QonNShellMenuItem* record = RecordOf(command);
  std::string text = record ? record->name : menu->GetMenuString(command, plat::kMfByCommand);
  if (text.empty()) return false;
  // An accelerator "(&X)" at the end goes.
  if (text.size() > 4 && text.back() == ')' && text[text.size() - 4] == '(') text.resize(text.size() - 4);
  // The label can come from the registry, and a slash in it would turn the name into a path to
  // another folder.
  if (text.find('/') != std::string::npos) return false;
  std::string made;
  if (command == first_) {
    for (int32_t attempt = 0; attempt < 100 && made.empty(); ++attempt) {
      const std::string candidate = MakeUniqueFileName(folder + "新しい" + text, "");
      if (candidate.empty()) return false;
      // mkdir never takes over an existing entry; if the name was taken since it was chosen, the
      // next round picks another.
      if (::mkdir(candidate.c_str(), 0777) == 0)
        made = candidate;
      else if (errno != EEXIST)
        return false;
    }
  } else {
    const std::string key = GetKeyOfCommand(command);
    if (key.empty()) return false;
    // The key ".txt\txtfile\ShellNew" gives the extension ".txt".
    const std::string extension = key.substr(0, key.find('\\'));
    const std::string base = folder + "新規" + text;
    std::string value;
    // The first value present decides, in the order used here. A "FileName" that cannot be used
    // ends the call without trying "Data", and the content of "NullFile" plays no part.
    if (ClassValue(key, "NullFile", &value)) {
      const std::string none;
      made = WriteNewFile(base, extension, &none, nullptr);
    } else if (ClassValue(key, "FileName", &value)) {
      // A plain name inside the templates folder only.
      if (value.empty() || value.find('/') != std::string::npos || value == "." || value == "..") return false;
      const std::string templates = QonNTemplatesFolder();
      if (templates.empty()) return false;
      const std::string source = templates + "/" + value;
      if (!Exists(source)) return false;
      made = WriteNewFile(base, extension, nullptr, &source);
    } else if (ClassValue(key, "Data", &value)) {
      made = WriteNewFile(base, extension, &value, nullptr);
    }
    // "Command" is never run.
  }
  if (made.empty()) return false;
  if (outPath) *outPath = made;
  return true;
}

// ---- the string array ------------------------------------------------------------------------

std::string QonNShellStringArray::GetText(int32_t index) const {
  return index >= 0 && index < Size() ? entries_[size_t(index)].text : std::string();
}

// compare must be a consistent order that is negative when a comes first, as std::sort requires;
// entries that compare equal may change places. Descending reverses the finished result, so
// compare itself is never turned round. The answer is 1 even without compare, when the order stays
// as it is.
int32_t QonNShellStringArray::Sort(Compare compare, intptr_t context, bool descending) {
  if (!compare) return 1;
  std::sort(entries_.begin(), entries_.end(),
            [&](const Entry& a, const Entry& b) { return compare(a, b, context) < 0; });
  if (descending) std::reverse(entries_.begin(), entries_.end());
  return 1;
}

// Compares bytes, so letter case counts and "Z" comes before "a". A null entry compares equal to
// anything.
int32_t CompareShellStrings(const QonNShellStringArray::Entry* a, const QonNShellStringArray::Entry* b, intptr_t) {
  if (!a || !b) return 0;
  const int c = a->text.compare(b->text);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
