// Menus: the item list, lookups by position and by command id, states,
// and the menu id table.
#include "ui/Menu.h"

#include "ui/ControlDrawing.h"

#include <algorithm>
#include <unordered_set>

#include "ui/Font.h"

namespace plat {
namespace {

// MakeItem stores only bits from these two masks, which keeps lookup flags out of the items.
constexpr uint32_t kStateBits = kMfGrayed | kMfDisabled | kMfChecked | kMfHilite | kMfRadioCheck | kMfDefault;
constexpr uint32_t kKindBits = kMfSeparator | kMfPopup | kMfOwnerDraw | kMfMenuBarBreak | kMfMenuBreak;

}  // namespace

MenuPtr Menu::Create() { return MenuPtr(new Menu()); }

// Compares by identity and counts the menu itself as contained. The recursion ends because the
// insert paths refuse cycles.
bool Menu::Contains(const Menu* m) const {
  if (m == this) return true;
  for (const MenuItem& it : items_)
    if (it.submenu && it.submenu->Contains(m)) return true;
  return false;
}

// Builds and validates an item without touching the menu; on failure *out is left as it was, so
// callers can check first and change the list afterwards.
bool Menu::MakeItem(uint32_t flags, uint32_t id, std::string_view text, MenuPtr submenu, MenuItem* out) const {
  MenuItem item;
  item.flags = flags & (kStateBits | kKindBits);
  item.text = std::string(text);
  if (flags & kMfSeparator) {
    // A separator keeps only its break flags; the state bits, text, id and submenu passed in are
    // dropped.
    item.flags = kMfSeparator | (flags & (kMfMenuBarBreak | kMfMenuBreak));
    item.text.clear();
  } else if (flags & kMfPopup) {
    // A submenu holding this menu would make the tree a cycle.
    if (!submenu || submenu->Contains(this)) return false;
    item.submenu = std::move(submenu);
    // An id out of range is replaced by 0 for a popup, whereas a command item with such an id is
    // refused.
    item.id = id <= kMaxCommandId ? id : 0;
  } else {
    if (id == 0 || id > kMaxCommandId) return false;
    item.id = id;
  }
  *out = std::move(item);
  return true;
}

// By position, only this menu is looked at. By command, the search goes depth first through the
// submenus and the first match wins. The outputs are written only on success.
const MenuItem* Menu::Find(uint32_t item, uint32_t flags, const Menu** holder, int32_t* position) const {
  if (flags & kMfByPosition) {
    if (item >= items_.size()) return nullptr;
    if (holder) *holder = this;
    if (position) *position = int32_t(item);
    return &items_[item];
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    const MenuItem& it = items_[i];
    // A popup's own id never matches here, although its submenu is searched.
    if (!it.IsSeparator() && !it.IsPopup() && it.id == item) {
      if (holder) *holder = this;
      if (position) *position = int32_t(i);
      return &it;
    }
    // The descent happens at the popup's place in the list, so a match inside an earlier submenu
    // wins over a later item of this menu.
    if (it.submenu)
      if (const MenuItem* found = it.submenu->Find(item, flags, holder, position)) return found;
  }
  return nullptr;
}

MenuItem* Menu::Find(uint32_t item, uint32_t flags, Menu** holder, int32_t* position) {
  const Menu* h = nullptr;
  const MenuItem* found = static_cast<const Menu*>(this)->Find(item, flags, &h, position);
  // On failure h is still null, so this overload sets *holder to null, unlike the const one.
  if (holder) *holder = const_cast<Menu*>(h);
  return const_cast<MenuItem*>(found);
}

// The position is an index with kMfByPosition, otherwise the id of a command that the new item is
// placed before, possibly in a nested submenu.
bool Menu::InsertMenu(uint32_t position, uint32_t flags, uint32_t id, std::string_view text, MenuPtr submenu) {
  MenuItem item;
  if (!MakeItem(flags, id, text, std::move(submenu), &item)) return false;
  if (flags & kMfByPosition) {
    // Any index past the end appends, which is what AppendMenu and AppendPopup rely on with
    // 0xFFFFFFFF.
    size_t at = position >= items_.size() ? items_.size() : position;
    items_.insert(items_.begin() + std::ptrdiff_t(at), std::move(item));
    return true;
  }
  Menu* holder = nullptr;
  int32_t at = 0;
  if (!Find(position, kMfByCommand, &holder, &at)) return false;
  // MakeItem checked for a cycle against this menu only, but the command may sit in a submenu. If
  // A holds B and the command is in B, inserting B passes the first check, yet would put B inside
  // itself.
  if (item.submenu && item.submenu->Contains(holder)) return false;
  holder->items_.insert(holder->items_.begin() + at, std::move(item));
  return true;
}

bool Menu::AppendMenu(uint32_t flags, uint32_t id, std::string_view text) {
  if (flags & kMfPopup) return false;  // popups go through AppendPopup
  return InsertMenu(0xFFFFFFFFu, flags | kMfByPosition, id, text);
}

bool Menu::AppendPopup(uint32_t flags, MenuPtr submenu, std::string_view text) {
  // A null submenu, or one that contains this menu, makes MakeItem fail, and with it this call.
  return InsertMenu(0xFFFFFFFFu, flags | kMfByPosition | kMfPopup, 0, text, std::move(submenu));
}

// Replaces the whole item except its data: state bits not given in flags are lost, and so is the
// old submenu.
bool Menu::ModifyMenu(uint32_t position, uint32_t flags, uint32_t id, std::string_view text, MenuPtr submenu) {
  Menu* holder = nullptr;
  int32_t at = 0;
  if (!Find(position, flags & kMfByPosition, &holder, &at)) return false;
  MenuItem item;
  // Called on the holder, so the cycle check applies to the menu that receives the item. The text
  // is copied before the old item is overwritten.
  if (!holder->MakeItem(flags, id, text, std::move(submenu), &item)) return false;
  item.data = holder->items_[size_t(at)].data;
  holder->items_[size_t(at)] = std::move(item);
  return true;
}

// Searching by command can remove an item from a nested submenu; with repeated ids only the first
// one found goes.
bool Menu::RemoveMenu(uint32_t position, uint32_t flags) {
  Menu* holder = nullptr;
  int32_t at = 0;
  if (!Find(position, flags & kMfByPosition, &holder, &at)) return false;
  holder->items_.erase(holder->items_.begin() + at);
  return true;
}

int32_t Menu::GetMenuItemID(int32_t position) const {
  if (position < 0 || size_t(position) >= items_.size()) return -1;
  const MenuItem& it = items_[size_t(position)];
  // A popup reports -1 even when it stores an id, the same value as for a position out of range.
  return it.IsPopup() ? -1 : int32_t(it.id);
}

MenuPtr Menu::GetSubMenu(int32_t position) const {
  if (position < 0 || size_t(position) >= items_.size()) return nullptr;
  return items_[size_t(position)].submenu;
}

// Returns the full text, including any part after a tab. A separator and a missing item both give
// an empty string.
std::string Menu::GetMenuString(uint32_t item, uint32_t flags) const {
  const MenuItem* it = Find(item, flags & kMfByPosition);
  return it ? it->text : std::string();
}

uint32_t Menu::GetMenuState(uint32_t item, uint32_t flags) const {
  const MenuItem* it = Find(item, flags & kMfByPosition);
  if (!it) return 0xFFFFFFFFu;
  uint32_t s = it->flags;
  // The item count of a submenu goes into bits 8 to 15, so three items add 0x300; the cap at 255
  // keeps it within those eight bits.
  if (it->submenu) s |= uint32_t(std::min(it->submenu->GetMenuItemCount(), 255)) << 8;
  return s;
}

// Returns the previous check bit, or 0xFFFFFFFF if the item is not found. Leaving kMfChecked out
// of flags unchecks the item.
uint32_t Menu::CheckMenuItem(uint32_t item, uint32_t flags) {
  MenuItem* it = Find(item, flags & kMfByPosition);
  if (!it) return 0xFFFFFFFFu;
  uint32_t old = it->flags & kMfChecked;
  it->flags = (it->flags & ~kMfChecked) | (flags & kMfChecked);
  return old;
}

uint32_t Menu::EnableMenuItem(uint32_t item, uint32_t flags) {
  MenuItem* it = Find(item, flags & kMfByPosition);
  if (!it) return 0xFFFFFFFFu;
  uint32_t old = it->flags & (kMfGrayed | kMfDisabled);
  // Both bits are replaced together, so passing neither enables the item.
  it->flags = (it->flags & ~(kMfGrayed | kMfDisabled)) | (flags & (kMfGrayed | kMfDisabled));
  return old;
}

bool Menu::CheckMenuRadioItem(uint32_t first, uint32_t last, uint32_t check, uint32_t flags) {
  Menu* holder = nullptr;
  int32_t a = 0, b = 0, c = 0;
  Menu* h2 = nullptr;
  Menu* h3 = nullptr;
  // All three items must be found in the same menu, since the loop below walks indices of one
  // list.
  if (!Find(first, flags & kMfByPosition, &holder, &a) || !Find(last, flags & kMfByPosition, &h2, &b) ||
      !Find(check, flags & kMfByPosition, &h3, &c) || holder != h2 || holder != h3)
    return false;
  // The ends may be given in either order. The range test that follows runs before any item is
  // changed, so a failed call leaves the old marks.
  if (a > b) std::swap(a, b);
  if (c < a || c > b) return false;
  for (int32_t i = a; i <= b; ++i) {
    MenuItem& it = holder->items_[size_t(i)];
    if (it.IsSeparator()) continue;
    // Clearing every item of the range first keeps one mark per group: for positions 2 to 4 with 3
    // chosen, 2 and 4 lose theirs.
    it.flags &= ~(kMfChecked | kMfRadioCheck);
    if (i == c) it.flags |= kMfChecked | kMfRadioCheck;
  }
  return true;
}

bool Menu::SetMenuDefaultItem(uint32_t item, bool byPosition) {
  // This value clears the default and succeeds even if none was set.
  if (item == 0xFFFFFFFFu) {
    for (MenuItem& it : items_) it.flags &= ~kMfDefault;
    return true;
  }
  // The default is this menu's own item, not one of a submenu.
  int32_t at = -1;
  if (byPosition) {
    if (item < items_.size()) at = int32_t(item);
  } else {
    for (size_t i = 0; i < items_.size() && at < 0; ++i)
      if (!items_[i].IsSeparator() && items_[i].id == item) at = int32_t(i);
  }
  // The target is checked before the old default is cleared, so a failed call keeps it.
  if (at < 0 || items_[size_t(at)].IsSeparator()) return false;
  for (MenuItem& it : items_) it.flags &= ~kMfDefault;
  items_[size_t(at)].flags |= kMfDefault;
  return true;
}

int32_t Menu::GetMenuDefaultItem(bool byPosition) const {
  // MakeItem also accepts kMfDefault, so several items may carry it; the first in the list is
  // reported.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].flags & kMfDefault) return byPosition ? int32_t(i) : int32_t(items_[i].id);
  return -1;
}

bool Menu::SetMenuItemData(uint32_t item, uint32_t flags, uintptr_t data) {
  MenuItem* it = Find(item, flags & kMfByPosition);
  if (!it) return false;
  it->data = data;
  return true;
}

uintptr_t Menu::GetMenuItemData(uint32_t item, uint32_t flags) const {
  const MenuItem* it = Find(item, flags & kMfByPosition);
  // A result of 0 can mean either a missing item or stored data of 0.
  return it ? it->data : 0;
}

// The label is cut off first, so text after the tab cannot supply the mnemonic.
uint32_t MenuMnemonicOf(std::string_view text) { return uint32_t(MnemonicOf(MenuLabelOf(text))); }

// Cuts at the first tab: "Open\tCtrl+O" gives "Open". The result is a view into the caller's text
// and must not outlive it.
std::string_view MenuLabelOf(std::string_view text) {
  size_t tab = text.find('\t');
  return tab == std::string_view::npos ? text : text.substr(0, tab);
}

std::string_view MenuAcceleratorTextOf(std::string_view text) {
  size_t tab = text.find('\t');
  // Later tabs stay in the result; without a tab it is empty.
  return tab == std::string_view::npos ? std::string_view() : text.substr(tab + 1);
}

// Sorts out the entries once: ids out of range are recorded and dropped, while repeated ids are
// recorded but kept.
MenuIdTable::MenuIdTable(std::vector<MenuTableEntry> entries) {
  std::unordered_set<uint32_t> seen, reported;
  for (MenuTableEntry& e : entries) {
    if (e.id == 0 || e.id > kMaxCommandId) {
      refused_.push_back(e.id);
      continue;
    }
    // The second set makes each repeated id appear once: ids 5, 5, 5 add a single 5 to duplicates_
    // and three entries to entries_.
    if (!seen.insert(e.id).second && reported.insert(e.id).second) duplicates_.push_back(e.id);
    entries_.push_back(std::move(e));
  }
}

// With repeated ids the first entry in table order wins.
const MenuTableEntry* MenuIdTable::Find(uint32_t id) const {
  for (const MenuTableEntry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

bool MenuIdTable::AppendItem(Menu& menu, uint32_t id, uint32_t flags) const {
  const MenuTableEntry* e = Find(id);
  if (!e) return false;
  // Stripping the kind bits makes the entry a plain command: a separator would lose its id and
  // text, and AppendMenu refuses popups.
  return menu.AppendMenu(flags & ~(kMfPopup | kMfSeparator | kMfByPosition), e->id, e->text);
}

}  // namespace plat
