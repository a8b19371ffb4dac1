// The main dialog's context-menu table: item id, text (a tab before the
// key hint) and function number (-1 none), and the item texts with the key
// hints of a key assignment.
#pragma once

#include <cstdint>
#include <string>

#include "Brelmonte/BrelmonteFunction.h"

class QonGKeyAssign;

namespace cdlgmain {

using MenuEntry = BrelmonteFunction::Entry;

// The entry of an id; null when no entry has it.
const MenuEntry* FindMenuEntry(int32_t id);
// The entry's function number; -1 without an entry.
int32_t MenuFunction(int32_t id);
// The entry's text; empty without an entry. With a tab after the first
// character the text is cut there, and the name of the first key of the
// entry's function in keys follows a new tab, when the entry has a function
// and keys assigns it one (no hint otherwise).
std::string MenuText(int32_t id, const QonGKeyAssign& keys);

}  // namespace cdlgmain
