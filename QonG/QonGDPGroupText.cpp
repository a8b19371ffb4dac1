// Enumeration names in INI values.
#include "QonG/QonGDPGroupText.h"

#include <strings.h>

#include <cstring>

#include "QonBasicLibs/core/QonZStringEx2.h"

namespace {
// Turns lists of enumeration names in INI values into numbers and back, and forms preset section
// names. Reading cuts the value at blanks and commas and looks each name up; writing searches the
// same table by number. Tables end at an entry with a null name, which both searches rely on to
// stop.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool EndsName(char c) { return c == '\0' || IsBlank(c) || c == ','; }

// The entry of the table whose name is the first length bytes of text,
// compared without case; null when none is.
const QonZIniEnumName* LookupEnumValue(const QonZIniEnumName* table, const char* text, size_t length) {
  for (const QonZIniEnumName* e = table; e->name; ++e)
    if (std::strlen(e->name) == length && strncasecmp(e->name, text, length) == 0) return e;
  return nullptr;
}
}  // namespace

int32_t QonGDPReadEnumNameValues(QonZIniFileIOSection* section, const char* key, int32_t* out,
                                 const QonZIniEnumName* table, int32_t maxCount) {
  if (!section || !key || !out || !table || maxCount < 1) return 0;
  QonZStringEx2 value;
  if (section->FindValue(key, &value, nullptr) != 0) return 0;
  const char* p = value.GetString();
  int32_t count = 0;
  // The comma is optional, so "A B" and "A, B" both give two names.
  while (count < maxCount) {
    const char* start = p;
    while (!EndsName(*p)) ++p;
    size_t length = static_cast<size_t>(p - start);
    // An empty name ends the list: "A,,B" yields only A.
    if (length == 0) break;
    const QonZIniEnumName* hit = LookupEnumValue(table, start, length);
    // An unknown name also ends it, but the values before it stay in out and are counted.
    if (!hit) break;
    out[count++] = hit->value;
    while (IsBlank(*p)) ++p;
    if (*p == ',') ++p;
    while (IsBlank(*p)) ++p;
    if (*p == '\0') break;
  }
  return count;
}

int16_t QonGDPWriteEnumNameValues(QonZIniFileIOSection* section, const char* key, const int32_t* values, int32_t n,
                                  const QonZIniEnumName* table, int32_t index) {
  if (!section || !key || !values || !table || n < 1) return -1;
  std::string text;
  for (int32_t i = 0; i < n; ++i) {
    const QonZIniEnumName* e = table;
    while (e->name && e->value != values[i]) ++e;
    // The whole text is built before SetValue, so a value without a name leaves the section
    // untouched.
    if (!e->name) return -1;
    if (i) text += ',';
    text += e->name;
  }
  return section->SetValue(key, text.c_str(), index, true);
}

std::string QonGDPPresetSectionName(const QonGDPGroupInfo& group, const char* shortName) {
  return std::string(group.prefix) + (shortName ? shortName : "");
}
