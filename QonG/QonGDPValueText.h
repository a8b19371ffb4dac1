// Value helpers shared by the raw-domain and lens groups: numbers and point
// lists read from a preset section, point lists written into one, and the
// group frame for groups whose preset sections are not the prefix followed
// by the method name.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/QonY/QonZIniFileIOSection.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPGroupText.h"

// Angles of the shading and rotation groups, radians.
constexpr double QON_DP_DEG5 = 0.08726646259971647;
constexpr double QON_DP_DEG20 = 0.3490658503988659;
constexpr double QON_DP_DEG47 = 0.8203047484373349;
constexpr double QON_DP_DEG125 = 2.181661564992912;

// Largest point count a point list of a preset may state.
constexpr int32_t QON_DP_MAX_LIST_POINTS = 65536;

// The key's first value as a finite number; false when the key is missing
// or its text does not start with one.
bool QonGDPReadNumber(QonZIniFileIOSection* section, const char* key, double* out);
// The key's first value as a 32-bit integer; false as above.
bool QonGDPReadInteger(QonZIniFileIOSection* section, const char* key, int32_t* out);

// A point list: the count key (n in 1..65536) and the list key holding
// exactly 2n numbers x0, y0, x1, y1, ... become the curve's points sorted by
// x. Anything else leaves the curve as it was; false then.
bool QonGDPReadPointList(QonZIniFileIOSection* section, const char* countKey, const char* listKey,
                         QonZSplineCurve* curve);
// The count key ("%d") and the list key ("%.15g" each, comma-separated);
// a curve without points writes neither. 0 or the section's error.
int16_t QonGDPWritePointList(QonZIniFileIOSection* section, const char* countKey, const char* listKey,
                             const QonZSplineCurve& curve);

// Empties three consecutive curves (no points, sorted).
void ClearCurveTriple(QonZSplineCurve* first);

// Reads a group whose presets live in the named sections (full names, in
// visiting order, ended by a null name): the method as the frame reads it,
// then every preset listed.
template <class Set>
int16_t QonGDPReadGroupSections(Set& set, QonZIniFileIO* ini, const QonGDPGroupInfo& group,
                                const QonZIniEnumName* methods, const QonZIniEnumName* sections) {
  static const int32_t kNoPresets[1] = {0};
  int16_t result = QonGDPReadGroup(set, ini, group, methods, kNoPresets, 0);
  for (const QonZIniEnumName* e = sections; e->name; ++e) {
    if (e->value < 0 || e->value >= Set::kCount) continue;
    set.presets.GetAtForWrite(e->value)->ReadIni(ini, e->name);
  }
  return result;
}

// Writes the method section (appended, or in place of one of that name),
// then every listed preset; the first error ends it.
template <class Set>
int16_t QonGDPWriteGroupSections(const Set& set, QonZIniFileIO* ini, const QonGDPGroupInfo& group,
                                 const QonZIniEnumName* methods, const QonZIniEnumName* sections) {
  if (!ini) return -1;
  QonZIniFileIOSection section;
  section.SetName(group.methodSection);
  int32_t m = set.method;
  if (QonGDPWriteEnumNameValues(&section, group.methodKey, &m, 1, methods, -1) != 0) return -1;
  int16_t r = ini->AddSection(&section, -1, true);
  if (r != 0) return r;
  for (const QonZIniEnumName* e = sections; e->name; ++e) {
    const auto* item = set.GetAt(e->value);
    if (!item) continue;
    r = item->WriteIni(ini, e->name);
    if (r != 0) return r;
  }
  return 0;
}
