// The browser's context menus of files and folders, built and carried out
// by the program itself: open, cut, copy, paste, link, delete, rename and
// properties, a Send To submenu listing the program's SendTo folder, and a
// New submenu with the folder item and the registry store's ShellNew
// entries. The verbs of the menu's items are the ten shell verbs of
// QonNShellVerbs (and "rename"); the trimming operations (KeepKnownVerbs,
// RemoveVerbs, TidySeparators) work on them.
//
// Command numbers: 1 .. 4095 the context menu's own items, 0x1000 upward
// the Send To items, the New items from the number the owner gives.
//
// What the commands do (all with explicit paths; nothing is ever replaced
// and no text of a file or the registry is ever run as a command):
// - "delete" moves the items to the trash; Shift held, or a trash that
//   fails, deletes for good only after a confirmation (OK/Cancel, default
//   Cancel). The image-information and group entries of the deleted files
//   go with them.
// - "link" makes symbolic links "<name>へのｼｮｰﾄｶｯﾄ.lnk" beside the items.
// - "paste" into one folder item: a cut (a preferred effect of move) moves
//   the files that are not in the folder yet and empties the clipboard;
//   anything else, also a clipboard without a preferred effect, copies (a
//   copy into the files' own folder takes " (2)" names).
// - Send To onto a folder copies; onto an executable starts it with the
//   paths as its arguments.
// - New makes a folder or a file exclusively under a free name
//   (MakeUniqueFileName): "NullFile" an empty file, "FileName" a copy of a
//   template from the user's templates folder, "Data" the value's bytes;
//   a file is written beside and renamed into place, so a failure leaves
//   nothing. A "Command" entry is never offered and never run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Menu.h"
#include "ui/OwnerDraw.h"
#include "ui/Window.h"

namespace plat {
class DeviceContext;
class RegistryStore;
}  // namespace plat

class QonNContextMenu;
class QonNMenu;

// The record of one owner-drawn item.
struct QonNShellMenuItem {
  std::string name;
  std::string path;
  int32_t iconIndex = -1;
  uint32_t attributes = 0;  // kItemFolder, kItemLink
  bool iconFromFile = false;
  static constexpr uint32_t kItemFolder = 0x20000000u;
  static constexpr uint32_t kItemLink = 0x00010000u;
};

// The invisible child (id 0x1234) that routes a menu's owner-draw
// messages to it.
class QonNMsgWnd : public plat::Window {
public:
  static constexpr int32_t kId = 0x1234;
  QonNMenu* menu = nullptr;
  bool CreateFor(plat::WindowHandle owner);

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
};

// A menu whose own items the program draws.
class QonNMenu {
public:
  QonNMenu();
  virtual ~QonNMenu();
  QonNMenu(const QonNMenu&) = delete;
  QonNMenu& operator=(const QonNMenu&) = delete;

  plat::MenuPtr menu;
  int32_t widestWidth = 100;
  QonNMsgWnd messageWindow;
  QonNContextMenu* owner = nullptr;

  // Appends an owner-drawn item with its record (kept by this menu).
  bool AppendOwnerDrawn(uint32_t command, std::unique_ptr<QonNShellMenuItem> record, uint32_t flags = 0);
  QonNShellMenuItem* RecordOf(uint32_t command) const;
  virtual void DrawItem(const plat::DrawItemRecord& item);
  virtual void MeasureItem(plat::MeasureItemRecord* item);
  bool HasCommand(uint32_t command) const;
  // Removes every item; true (also for an empty menu).
  bool RemoveAllItems();
  // Drops the paths on the Send To item at the position: true when done.
  bool SendTo(int32_t position, const std::vector<std::string>& paths);
  // Measures a name as the items are measured: the widest width so far.
  void MeasureName(plat::DeviceContext* dc, const std::string& name);

protected:
  std::vector<std::pair<uint32_t, std::unique_ptr<QonNShellMenuItem>>> records_;
};

class QonNContextMenu : public QonNMenu {
public:
  ~QonNContextMenu() override;
  void DrawItem(const plat::DrawItemRecord& item) override;
  void MeasureItem(plat::MeasureItemRecord* item) override;

  // The chosen command (0 for none).
  uint32_t TrackMenu(uint32_t flags, int32_t x, int32_t y, plat::WindowHandle window);
  // Nonzero when carried out here (Send To, and the verbs of the list at the
  // top); 0 for none, for "rename" and for a folder's "open" (the owner's).
  int32_t InvokeCommand(uint32_t command, plat::WindowHandle window);
  // The verb of an item (by position with byPosition, else by command);
  // "" for none (separators, submenus).
  std::string GetVerb(uint32_t item, bool byPosition) const;
  int32_t FindVerb(const std::string& verb) const;
  // Removing the Send To submenu lets its menu go.
  bool RemoveItem(uint32_t item, bool byPosition);
  QonNMenu* SendToMenu() const { return sendTo_; }
  // A submenu the menu keeps (the New menu).
  void AddSubmenu(std::unique_ptr<QonNMenu> submenu);
  const std::vector<std::string>& Paths() const { return paths_; }

private:
  friend std::unique_ptr<QonNContextMenu> CreateShellContextMenu(plat::WindowHandle, const std::string&,
                                                                 const std::vector<std::string>&);
  std::string folder_;
  std::vector<std::string> paths_;
  std::vector<std::pair<uint32_t, std::string>> verbs_;
  QonNMenu* sendTo_ = nullptr;
  std::vector<std::unique_ptr<QonNMenu>> submenus_;
};

// The context menu of the items (full paths) of one folder; null for none.
std::unique_ptr<QonNContextMenu> CreateShellContextMenu(plat::WindowHandle owner, const std::string& folder,
                                                        const std::vector<std::string>& paths);
// Fills the popup's Send To submenu (caption "送る(&N)" or "送る(&T)") from
// the SendTo folder; null without one.
std::unique_ptr<QonNMenu> BuildSendToMenu(plat::WindowHandle owner, const plat::MenuPtr& popup);
// The program's SendTo folder ("<data>/MorvelinVantor/SendTo" unless set;
// "" restores that).
void QonNSetSendToFolder(const std::string& folder);
std::string QonNSendToFolder();

// Removes doubled separators, the Send To submenu when asked and the items
// whose verb is one of verbs (none: no verb is removed).
void RemoveVerbs(QonNContextMenu* menu, const std::vector<std::string>* verbs, bool removeSendTo);
// Keeps the first of consecutive separators and the items of the ten shell
// verbs; removes everything else.
void KeepKnownVerbs(QonNContextMenu* menu);
// No separator at the top, after another, or at the end.
void TidySeparators(QonNContextMenu* menu);
// Builds the menu and carries out the verb ("" tracks the menu at the
// screen point, "default" the default item): InvokeCommand's answer.
int32_t ExecuteShellVerb(plat::WindowHandle owner, const std::string& folder, const std::vector<std::string>& paths,
                         int32_t x, int32_t y, const std::string& verb);

// ---- what the verbs do, for the list as well -------------------------------------
// Cut (move) or copy of the files onto the clipboard, owned by the window.
bool QonNPutFilesOnClipboard(const std::vector<std::string>& paths, bool cut, plat::WindowHandle window);
// The clipboard's files into the folder as described at the top; true when
// something was transferred or a cut had nothing left to move.
bool QonNPasteFiles(plat::WindowHandle window, const std::string& folder);
// Deletes as described at the top; forGood: Shift was held.
bool QonNDeleteFiles(plat::WindowHandle window, const std::vector<std::string>& paths, bool forGood);
// Symbolic links to the items in the folder (the first item's when empty).
bool QonNLinkFiles(plat::WindowHandle window, const std::vector<std::string>& paths, const std::string& folder);
// Name, type, size and time of the item in a message box.
void QonNShowProperties(const std::string& path);
// The texts that message box shows.
std::string QonNPropertiesText(const std::string& path);

// ---- New -----------------------------------------------------------------------------
class QonNNewObjectMenu : public QonNMenu {
public:
  std::string GetKeyOfCommand(uint32_t command) const;
  // Makes the object in the folder: true and its path in outPath when made.
  bool CreateNewObject(uint32_t command, const std::string& folder, plat::WindowHandle owner, std::string* outPath);
  uint32_t FirstCommand() const { return first_; }
  int32_t Count() const { return int32_t(commands_.size()) + 1; }

private:
  friend std::unique_ptr<QonNNewObjectMenu> CreateNewObjectMenu(uint32_t, int32_t*, bool, plat::WindowHandle);
  uint32_t first_ = 0;
  std::vector<uint32_t> commands_;
  std::vector<std::string> keys_;
};

// The New submenu from first: the folder item, then (unless folderOnly) a
// separator and the ShellNew entries of the registry store's class root;
// the count of numbers used in count.
std::unique_ptr<QonNNewObjectMenu> CreateNewObjectMenu(uint32_t first, int32_t* count, bool folderOnly,
                                                       plat::WindowHandle owner);
// The key path (below the class root) of the extension's ShellNew entry.
bool FindShellNewKey(const std::string& extension, std::string* keyPath);
// Whether the key holds "NullFile", "FileName" or "Data" ("Command" never
// counts).
bool HasShellNewValue(const std::string& keyPath);
// base + extension when nothing of that name exists, else the first free
// "base (n)extension" from 2.
std::string MakeUniqueFileName(const std::string& base, const std::string& extension);
// The user's templates folder (XDG_TEMPLATES_DIR, else ~/Templates).
std::string QonNTemplatesFolder();
// The store the menus read (the process's store unless set; null restores).
void QonNSetMenuRegistry(plat::RegistryStore* store);

// A sortable array of {text, value}.
class QonNShellStringArray {
public:
  struct Entry {
    std::string text;
    int32_t value = 0;
  };
  using Compare = std::function<int32_t(const Entry& a, const Entry& b, intptr_t context)>;
  void Add(std::string text, int32_t value) { entries_.push_back({std::move(text), value}); }
  int32_t Size() const { return int32_t(entries_.size()); }
  const Entry& At(int32_t i) const { return entries_[size_t(i)]; }
  std::string GetText(int32_t index) const;
  int32_t Sort(Compare compare, intptr_t context, bool descending);

private:
  std::vector<Entry> entries_;
};
int32_t CompareShellStrings(const QonNShellStringArray::Entry* a, const QonNShellStringArray::Entry* b, intptr_t);
