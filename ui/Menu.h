// Menus of the window layer: an item list with command ids, texts,
// states and submenus, used by the menu bar of a frame (FrameWindow) and
// by popups (TrackPopupMenu).
//
// Items are addressed by position (kMfByPosition) or by command id
// (kMfByCommand, the default), which also searches the submenus, depth
// first, and takes the first match. A command id is the low word of the
// WM_COMMAND a choice sends, so ids run from 1 to 0xFFFF: calls that
// would create or change an item to another id are refused. Texts are
// UTF-8; "&" marks the mnemonic ("&&" is "&"), a tab separates the
// accelerator text drawn right-aligned. Flags are the kMf* values; the
// state bits (grayed, disabled, checked, radio check, default, hilite)
// and the kind bits (separator, popup, owner-drawn, breaks) are kept as
// given.
//
// Menus are shared objects (std::shared_ptr): a submenu lives as long as
// an item or a caller holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/WindowMessages.h"

namespace plat {

class Menu;
using MenuPtr = std::shared_ptr<Menu>;

constexpr uint32_t kMaxCommandId = 0xFFFF;

struct MenuItem {
  uint32_t flags = 0;  // kMf* kind and state bits (never kMfByPosition)
  uint32_t id = 0;     // 0 for separators; a popup item's id is its own
  std::string text;
  uintptr_t data = 0;  // item data (owner-drawn items get it back)
  MenuPtr submenu;     // set for kMfPopup

  bool IsSeparator() const { return (flags & kMfSeparator) != 0; }
  bool IsPopup() const { return submenu != nullptr; }
  bool IsEnabled() const { return (flags & (kMfGrayed | kMfDisabled)) == 0; }
  bool IsOwnerDrawn() const { return (flags & kMfOwnerDraw) != 0; }
};

class Menu : public std::enable_shared_from_this<Menu> {
public:
  static MenuPtr Create();

  // Insert before the item at position (kMfByPosition; -1 or past the end
  // appends) or before the item with the command id. A kMfPopup item takes
  // submenu (which must be given and must not contain this menu); other
  // items take id. False when refused: an id of 0 or above kMaxCommandId
  // for a command item, a missing or cyclic submenu, an item not found.
  bool InsertMenu(uint32_t position, uint32_t flags, uint32_t id, std::string_view text, MenuPtr submenu = nullptr);
  bool AppendMenu(uint32_t flags, uint32_t id, std::string_view text);
  bool AppendPopup(uint32_t flags, MenuPtr submenu, std::string_view text);
  bool AppendSeparator() { return AppendMenu(kMfSeparator, 0, {}); }
  // Replaces an item's flags, id and text (and submenu for kMfPopup).
  bool ModifyMenu(uint32_t position, uint32_t flags, uint32_t id, std::string_view text, MenuPtr submenu = nullptr);
  // Takes the item out (its submenu stays alive while held elsewhere).
  // DeleteMenu is the same here: submenus are shared.
  bool RemoveMenu(uint32_t position, uint32_t flags);
  bool DeleteMenu(uint32_t position, uint32_t flags) { return RemoveMenu(position, flags); }

  int32_t GetMenuItemCount() const { return int32_t(items_.size()); }
  // The command id at a position; -1 for a popup item or a bad position
  // (0 for a separator).
  int32_t GetMenuItemID(int32_t position) const;
  MenuPtr GetSubMenu(int32_t position) const;
  // The item's text; "" when not found.
  std::string GetMenuString(uint32_t item, uint32_t flags) const;
  // The kMf* state and kind bits; for a popup item the submenu's item
  // count in bits 8-15 as well. 0xFFFFFFFF when not found.
  uint32_t GetMenuState(uint32_t item, uint32_t flags) const;
  // Answer the previous check or enable state (kMfChecked / kMfGrayed |
  // kMfDisabled bits), 0xFFFFFFFF when not found.
  uint32_t CheckMenuItem(uint32_t item, uint32_t flags);
  uint32_t EnableMenuItem(uint32_t item, uint32_t flags);
  // Checks the item with a dot and unchecks the other items from first to
  // last (all by command or all by position).
  bool CheckMenuRadioItem(uint32_t first, uint32_t last, uint32_t check, uint32_t flags);
  // The one default item (drawn bold); -1 (0xFFFFFFFF) clears it.
  bool SetMenuDefaultItem(uint32_t item, bool byPosition);
  // The default item's id (or position when byPosition), -1 for none.
  int32_t GetMenuDefaultItem(bool byPosition) const;
  bool SetMenuItemData(uint32_t item, uint32_t flags, uintptr_t data);
  uintptr_t GetMenuItemData(uint32_t item, uint32_t flags) const;

  // The items as they stand.
  const std::vector<MenuItem>& Items() const { return items_; }
  // The item at a position or with an id (searching submenus), null when
  // none; also answers the menu holding it and its position there.
  const MenuItem* Find(uint32_t item, uint32_t flags, const Menu** holder = nullptr, int32_t* position = nullptr) const;
  MenuItem* Find(uint32_t item, uint32_t flags, Menu** holder = nullptr, int32_t* position = nullptr);
  // Whether m is this menu or one of its submenus at any depth.
  bool Contains(const Menu* m) const;

private:
  Menu() = default;
  bool MakeItem(uint32_t flags, uint32_t id, std::string_view text, MenuPtr submenu, MenuItem* out) const;

  std::vector<MenuItem> items_;
};

// The character after a single "&" in a menu text's label (before its tab),
// lower-cased when ASCII (0 when there is none). "&&" is a literal "&".
uint32_t MenuMnemonicOf(std::string_view text);
// The text before the tab and the accelerator text after it.
std::string_view MenuLabelOf(std::string_view text);
std::string_view MenuAcceleratorTextOf(std::string_view text);

// A table of menu entries by command id, as a program keeps its menu
// texts (a command may stand in two menus, so an id may be listed twice).
// Lookups answer the first entry of an id; each id listed more than once
// is reported once, in Duplicates (first-seen order). Entries whose id is
// 0 or above kMaxCommandId are kept out of the table and listed in
// Refused; AppendItem never creates an item for such an id.
struct MenuTableEntry {
  uint32_t id = 0;
  std::string text;
  int32_t value = -1;  // what the program attaches (a function number)
};

class MenuIdTable {
public:
  explicit MenuIdTable(std::vector<MenuTableEntry> entries);
  const MenuTableEntry* Find(uint32_t id) const;
  const std::vector<MenuTableEntry>& Entries() const { return entries_; }
  const std::vector<uint32_t>& Duplicates() const { return duplicates_; }
  const std::vector<uint32_t>& Refused() const { return refused_; }
  // Appends a command item with the entry's text to menu; false for an
  // id the table does not hold or an out-of-range id.
  bool AppendItem(Menu& menu, uint32_t id, uint32_t flags = kMfString) const;

private:
  std::vector<MenuTableEntry> entries_;
  std::vector<uint32_t> duplicates_;
  std::vector<uint32_t> refused_;
};

}  // namespace plat
