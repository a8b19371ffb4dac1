// The INI frame shared by the develop-parameter groups: one method section
// naming the selected method, then one section per preset named by the
// group prefix and the method's short name. Enumerated values (methods,
// modes, curve kinds) are stored by name through one name table per
// enumeration, used for reading and writing alike.
//
// Item classes provide ReadIni(ini, subSection) and WriteIni(ini,
// subSection); an item that is not valid writes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/QonY/QonZIniFileIOSection.h"
#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPTypeDefine.h"

// Names of the key's value mapped through table (names compared ignoring
// case), at most maxCount of them, into out in order; the count mapped.
int32_t QonGDPReadEnumNameValues(QonZIniFileIOSection* section, const char* key, int32_t* out,
                                 const QonZIniEnumName* table, int32_t maxCount);
// The names of values[0..n-1] joined by ",", set as the key's value (in
// place when the key exists, else inserted at index, -1 at the end). -1 and
// nothing written for n < 1 or a value the table lacks.
int16_t QonGDPWriteEnumNameValues(QonZIniFileIOSection* section, const char* key, const int32_t* values, int32_t n,
                                  const QonZIniEnumName* table, int32_t index);

template <class E>
int32_t ReadEnumNames(QonZIniFileIOSection* section, const char* key, E* out, const QonZIniEnumName* table,
                      int32_t maxCount) {
  if (maxCount < 1 || !out) return 0;
  int32_t values[64];
  if (maxCount > 64) maxCount = 64;
  int32_t n = QonGDPReadEnumNameValues(section, key, values, table, maxCount);
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<E>(values[i]);
  return n;
}

template <class E>
int16_t WriteEnumNames(QonZIniFileIOSection* section, const char* key, const E* values, int32_t n,
                       const QonZIniEnumName* table, int32_t index) {
  if (n < 1 || n > 64 || !values) return -1;
  int32_t v[64];
  for (int32_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>(values[i]);
  return QonGDPWriteEnumNameValues(section, key, v, n, table, index);
}

// The preset sub-section of a method: the group prefix and the short name.
std::string QonGDPPresetSectionName(const QonGDPGroupInfo& group, const char* shortName);

// Reads a group: the method from its section (M with -25002 when the section
// or a known name is missing, M with -25001 for a value outside the group),
// then every preset of the name table (in order's sequence of table indexes
// when given, count entries) from its section. The group's own default for
// preset M is the caller's next step.
template <class Set>
int16_t QonGDPReadGroup(Set& set, QonZIniFileIO* ini, const QonGDPGroupInfo& group, const QonZIniEnumName* methods,
                        const int32_t* order = nullptr, int32_t orderCount = 0) {
  int16_t result = 0;
  int32_t at = -1;
  QonZIniFileIOSection* section = ini ? ini->FindSection(group.methodSection, &at, false, true) : nullptr;
  int32_t m = 0;
  if (!section || QonGDPReadEnumNameValues(section, group.methodKey, &m, methods, 1) < 1) {
    result = QON_DP_ERR_MANDATORY;
    m = Set::kDefaultMethod;
  } else if (m < 0 || m >= Set::kCount) {
    result = QON_DP_ERR_INDEX;
    m = Set::kDefaultMethod;
  }
  set.method = static_cast<typename Set::MethodType>(m);
  int32_t entries = 0;
  while (methods[entries].name) ++entries;
  int32_t steps = order ? orderCount : entries;
  for (int32_t k = 0; k < steps; ++k) {
    const QonZIniEnumName& e = methods[order ? order[k] : k];
    if (e.value < 0 || e.value >= Set::kCount) continue;
    std::string name = QonGDPPresetSectionName(group, e.name);
    set.presets.Detach();
    set.presets.GetAtForWrite(e.value)->ReadIni(ini, name.c_str());
  }
  return result;
}

// Writes a group: its method section (added at the end or in place of one of
// the same name), then every preset in table order; the first error ends it.
template <class Set>
int16_t QonGDPWriteGroup(const Set& set, QonZIniFileIO* ini, const QonGDPGroupInfo& group,
                         const QonZIniEnumName* methods) {
  if (!ini) return -1;
  QonZIniFileIOSection section;
  section.SetName(group.methodSection);
  int32_t m = set.method;
  if (QonGDPWriteEnumNameValues(&section, group.methodKey, &m, 1, methods, -1) != 0) return -1;
  int16_t r = ini->AddSection(&section, -1, true);
  if (r != 0) return r;
  for (int32_t k = 0; methods[k].name; ++k) {
    const auto* item = set.GetAt(methods[k].value);
    if (!item) continue;
    std::string name = QonGDPPresetSectionName(group, methods[k].name);
    r = item->WriteIni(ini, name.c_str());
    if (r != 0) return r;
  }
  return 0;
}
