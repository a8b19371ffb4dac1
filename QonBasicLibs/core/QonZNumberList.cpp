// Comma-separated number list parsers.
#include "QonBasicLibs/core/QonZNumberList.h"

#include <cstdlib>
#include <cstring>

namespace {

int32_t ReadInt(const char* s) {
  long v = std::strtol(s, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// false when the element does not start with a hexadecimal number.
bool ReadHex(const char* s, uint32_t* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 16);
  if (end == s) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Calls read(element, index) for each element until it answers false, there
// is no further comma or n values are stored; returns the values stored.
template <class Read>
int32_t ForEachElement(const char* text, int32_t n, Read read) {
  if (n < 1) return 0;
  const char* s = text ? text : "";
  int32_t stored = 0;
  for (;;) {
    if (!read(s, stored)) return stored;
    if (++stored >= n) return stored;
    s = std::strchr(s, ',');
    if (!s) return stored;
    ++s;
  }
}

}  // namespace

int32_t QonZParseIntList(const char* text, int32_t* values, int32_t n) {
  return ForEachElement(text, n, [&](const char* s, int32_t i) {
    values[i] = ReadInt(s);
    return true;
  });
}

int32_t QonZParseHexList(const char* text, uint32_t* values, int32_t n) {
  return ForEachElement(text, n, [&](const char* s, int32_t i) { return ReadHex(s, &values[i]); });
}

int32_t QonZParseDoubleList(const char* text, double* values, int32_t n) {
  return ForEachElement(text, n, [&](const char* s, int32_t i) {
    values[i] = std::strtod(s, nullptr);
    return true;
  });
}

int32_t QonZParseIntListToList(const char* text, QonZListTemplate<int32_t>& list) {
  return ForEachElement(text, INT32_MAX, [&](const char* s, int32_t) { return list.AddTail(ReadInt(s)) != nullptr; });
}
