// The main dialog's context-menu table and its key hints.
#include "Brelmonte/CDlgMainMenu.h"

#include <algorithm>

#include "QonG/QonGKeyAssign.h"

namespace cdlgmain {

const MenuEntry* FindMenuEntry(int32_t id) {
  // The frame's function table of this menu, sorted by id.
  const MenuEntry* begin = BrelmonteFunction::kContextMenu;
  const MenuEntry* end = begin + BrelmonteFunction::kContextMenuCount;
  // The binary search relies on the table being sorted by id; an entry out of order could be
  // missed although it is present.
  const auto* it = std::lower_bound(begin, end, id, [](const MenuEntry& e, int32_t v) { return e.id < v; });
  return it != end && it->id == id ? it : nullptr;
}

int32_t MenuFunction(int32_t id) {
  const MenuEntry* e = FindMenuEntry(id);
  return e ? e->function : -1;
}

std::string MenuText(int32_t id, const QonGKeyAssign& keys) {
  const MenuEntry* e = FindMenuEntry(id);
  if (e == nullptr || e->text == nullptr) return std::string();
  std::string text = e->text;
  const size_t tab = text.find('\t');
  // A text without a tab, or with one as its first character, is returned as it stands.
  if (tab == std::string::npos || tab == 0) return text;
  text.resize(tab);
  // The hint stored in the table is dropped and rebuilt: "Open\tX" becomes "Open" and a tab with
  // the name of the function's key 0. Further keys of the function are not shown.
  if (e->function >= 0 && keys.GetKeyCount(e->function) > 0) {
    const char* name = QonGEnvironmentBase::GetKeyName(keys.GetKey(e->function, 0));
    if (name != nullptr && *name != '\0') {
      text += '\t';
      text += name;
    }
  }
  return text;
}

}  // namespace cdlgmain
