// Key assignment.
#include "QonG/QonGKeyAssign.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using FK = QonGEnvironmentBase::FUNCTION_KEY;

// Names as the function-key settings show them. "Ctrk++" is the stored
// spelling of Ctrl++.
const QonGEnvironmentBase::KeyNameRow QonGEnvironmentBase::kKeyNames[kKeyCount] = {
    {0, "F1", -1},
    {1, "F2", -1},
    {2, "F3", -1},
    {3, "F4", -1},
    {4, "F5", -1},
    {5, "F6", -1},
    {6, "F7", -1},
    {7, "F8", -1},
    {8, "F9", -1},
    {9, "F10", -1},
    {10, "F11", -1},
    {11, "F12", -1},
    {12, "Ctrl+A", -1},
    {13, "Ctrl+B", -1},
    {14, "Ctrl+C", -1},
    {15, "Ctrl+D", -1},
    {16, "Ctrl+E", -1},
    {17, "Ctrl+F", -1},
    {18, "Ctrl+G", -1},
    {19, "Ctrl+H", -1},
    {20, "Ctrl+I", -1},
    {21, "Ctrl+J", -1},
    {22, "Ctrl+K", -1},
    {23, "Ctrl+L", -1},
    {24, "Ctrl+M", -1},
    {25, "Ctrl+N", -1},
    {26, "Ctrl+O", -1},
    {27, "Ctrl+P", -1},
    {28, "Ctrl+Q", -1},
    {29, "Ctrl+R", -1},
    {30, "Ctrl+S", -1},
    {31, "Ctrl+T", -1},
    {32, "Ctrl+U", -1},
    {33, "Ctrl+V", -1},
    {34, "Ctrl+W", -1},
    {35, "Ctrl+X", -1},
    {36, "Ctrl+Y", -1},
    {37, "Ctrl+Z", -1},
    {38, "Ctrl+0", -1},
    {39, "Ctrl+1", -1},
    {40, "Ctrl+2", -1},
    {41, "Ctrl+3", -1},
    {42, "Ctrl+4", -1},
    {43, "Ctrl+5", -1},
    {44, "Ctrl+6", -1},
    {45, "Ctrl+7", -1},
    {46, "Ctrl+8", -1},
    {47, "Ctrl+9", -1},
    {48, "PageUp", -1},
    {49, "PageDown", -1},
    {50, "End", -1},
    {51, "Home", -1},
    {52, "Shift+←", -1},
    {53, "Shift+↑", -1},
    {54, "Shift+→", -1},
    {55, "Shift+↓", -1},
    {56, "Ctrk++", -1},
    {57, "Ctrl+-", -1},
    {58, "Alt+Ctrl+0", -1},
    {59, "Ctrl+←", -1},
    {60, "Ctrl+↑", -1},
    {61, "Ctrl+→", -1},
    {62, "Ctrl+↓", -1},
    {63, "Delete", -1},
    {64, "Shift+Delete", -1},
};

// The key number is used directly as the row index, so the rows of kKeyNames must stay in number
// order: 12 gives "Ctrl+A". Numbers outside the table give an empty name, not null.
const char* QonGEnvironmentBase::GetKeyName(int32_t key) {
  if (key < 0 || key >= kKeyCount) return "";
  return kKeyNames[key].name;
}

namespace {
constexpr FK Key(int32_t n) { return static_cast<FK>(n); }
// Counts on the 26 letter keys being consecutive and on a capital letter: 'C' lands two after
// KEY_CTRL_A.
constexpr FK Ctrl(char letter) { return Key(QonGEnvironmentBase::KEY_CTRL_A + (letter - 'A')); }
// Function keys count from 1 but key numbers from 0, so F(5) is key 4.
constexpr FK F(int32_t n) { return Key(n - 1); }
}  // namespace

// The left column of the built-in table first, then the right one.
const QonGKeyAssign::BuiltInPair QonGKeyAssign::kBuiltIn[38] = {
    {F(1), 12},
    {F(5), 0},
    {F(6), 39},
    {F(7), 40},
    {F(8), 41},
    {F(11), 13},
    {F(12), 14},
    {Ctrl('A'), 44},
    {Ctrl('O'), 15},
    {Ctrl('F'), 16},
    {Ctrl('S'), 1},
    {Ctrl('Z'), 10},
    {Ctrl('Y'), 11},
    {Ctrl('M'), 37},
    {Ctrl('H'), 38},
    {KEY_SHIFT_UP, 17},
    {KEY_CTRL_PLUS, 17},
    {KEY_SHIFT_DOWN, 18},
    {KEY_CTRL_MINUS, 18},
    {KEY_SHIFT_LEFT, 24},
    {KEY_CTRL_0, 24},
    {KEY_SHIFT_RIGHT, 21},
    {KEY_ALT_CTRL_0, 21},
    {KEY_PAGE_UP, 33},
    {KEY_PAGE_DOWN, 34},
    {KEY_HOME, 35},
    {KEY_END, 36},
    {F(2), 7},
    {F(3), 8},
    {F(4), 9},
    {Ctrl('C'), 48},
    {Ctrl('V'), 47},
    {Ctrl('X'), 30},
    {Ctrl('R'), 45},
    {Ctrl('E'), 46},
    {Ctrl('W'), 60},
    {KEY_DELETE, 62},
    {KEY_SHIFT_DELETE, 61},
};

// Order matters: the same keys in another order compare as different.
bool QonGKeyAssign::QonGKeyAssignItem::IsEqual(const QonGKeyAssignItem& other) const {
  if (GetCount() != other.GetCount()) return false;
  // Walked as plain nodes: the sentinel that ends a list is no Element.
  const QonZListElement* a = GetHead();
  const QonZListElement* b = other.GetHead();
  // Only a is tested for the end; the equal counts checked above let b keep pace with it.
  for (; a && a != End(); a = a->next, b = b->next)
    if (static_cast<const Element*>(a)->value != static_cast<const Element*>(b)->value) return false;
  return true;
}

void QonGKeyAssign::QonGKeyAssignItem::CopyKeys(const QonGKeyAssignItem& other) {
  // Without this, DeleteAll would empty the very list about to be copied.
  if (&other == this) return;
  DeleteAll();
  for (const QonZListElement* e = other.GetHead(); e && e != other.End(); e = e->next)
    AddTail(static_cast<const Element*>(e)->value);
}

QonGKeyAssign::QonGKeyAssign() { items_.Alloc(kFunctionCount, true); }

// The default copy is deleted only if this object owns it.
QonGKeyAssign::~QonGKeyAssign() {
  if (ownsDefaultCopy_) delete defaultCopy_;
}

// Takes over the key lists and the pair count; the default copy of either object is neither copied
// nor changed.
QonGKeyAssign* QonGKeyAssign::Assign(const QonGKeyAssign& other) {
  if (&other != this) {
    items_.Alloc(other.items_.GetCount(), true);
    for (int32_t i = 0; i < items_.GetCount(); ++i) items_.At(i)->CopyKeys(*other.items_.At(i));
  }
  // CopyKeys bypasses AddKey, so the count has to be carried over separately.
  pairCount_ = other.pairCount_;
  return this;
}

bool QonGKeyAssign::IsEqual(const QonGKeyAssign& other) const {
  if (pairCount_ != other.pairCount_ || items_.GetCount() != other.items_.GetCount()) return false;
  for (int32_t i = 0; i < items_.GetCount(); ++i)
    if (items_.At(i)->IsNotEqual(*other.items_.At(i))) return false;
  return true;
}

// -1 marks an unknown function, as distinct from 0 for one without keys.
int32_t QonGKeyAssign::GetKeyCount(int32_t function) const {
  if (function < 0 || function >= items_.GetCount()) return -1;
  return items_.At(function)->GetCount();
}

int32_t QonGKeyAssign::GetKey(int32_t function, int32_t index) const {
  if (function < 0 || function >= items_.GetCount()) return -1;
  QonGKeyAssignItem* item = items_.At(function);
  if (index < 0 || index >= item->GetCount()) return -1;
  return item->GetAt(index)->value;
}

// An unknown function is ignored silently. The key number itself is not checked, and the count
// rises only if the list took the key.
void QonGKeyAssign::AddKey(int32_t function, FUNCTION_KEY key) {
  if (function < 0 || function >= items_.GetCount()) return;
  if (items_.At(function)->AddTail(key)) ++pairCount_;
}

// Adds to what is already there, so a plain built-in set needs Clear first. Several keys may serve
// one function: 17 gets both Shift+Up and Ctrl++.
void QonGKeyAssign::AddBuiltInKeys() {
  for (const BuiltInPair& p : kBuiltIn) AddKey(p.function, p.key);
}

void QonGKeyAssign::SetDefaultCopy(const QonGKeyAssign& other) {
  // Built before the old copy goes, so that other may be that copy.
  QonGKeyAssign* copy = new (std::nothrow) QonGKeyAssign();
  if (copy) copy->Assign(other);
  if (ownsDefaultCopy_) delete defaultCopy_;
  // If no object could be made, this leaves no default copy at all; the former one is already
  // gone.
  defaultCopy_ = copy;
  ownsDefaultCopy_ = copy ? 1 : 0;
}

void QonGKeyAssign::Clear() {
  for (int32_t i = 0; i < items_.GetCount(); ++i) items_.At(i)->DeleteAll();
  pairCount_ = 0;
}

// Reads "function,key" pairs, the form WriteText produces: "0,4,39,5" gives function 0 the key F5
// and function 39 the key F6. The old assignment is cleared first, so a failed read leaves an
// empty set.
int16_t QonGKeyAssign::ReadText(const char* text) {
  Clear();
  std::vector<int32_t> fields;
  const char* p = text ? text : "";
  for (;;) {
    // Decimal like atoi: 0 where there are no digits, saturated to 32 bits.
    long long v = std::strtoll(p, nullptr, 10);
    // A number beyond 32 bits thus stays out of range instead of wrapping round to a valid
    // function.
    fields.push_back(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
    const char* comma = std::strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
  // Checked before anything is added. Null or empty text yields the single field 0 and so ends
  // here, as does a complete list with a trailing comma.
  if (fields.size() % 2 != 0) return -1;
  for (size_t i = 0; i < fields.size(); i += 2) AddKey(fields[i], static_cast<FUNCTION_KEY>(fields[i + 1]));
  return 0;
}

// Writes by rising function number and, within one, in list order, so ReadText rebuilds each list
// in the same order.
int16_t QonGKeyAssign::WriteText(QonZStringEx2* out) const {
  std::string text;
  for (int32_t f = 0; f < items_.GetCount(); ++f) {
    const QonGKeyAssignItem* item = items_.At(f);
    for (const QonZListElement* e = item->GetHead(); e && e != item->End(); e = e->next) {
      if (!text.empty()) text += ',';
      auto key = static_cast<const QonGKeyAssignItem::Element*>(e)->value;
      text += std::to_string(f) + "," + std::to_string(static_cast<int32_t>(key));
    }
  }
  if (out) *out = text.c_str();
  return 0;
}
