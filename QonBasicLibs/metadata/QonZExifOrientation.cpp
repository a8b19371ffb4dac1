// Exif orientation code tables and the functions on codes.
#include "QonBasicLibs/metadata/QonZExifOrientation.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIOSection.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// Order matters, because mirroring and turning do not commute: 2 followed by 5 is row 1, column 4,
// which holds 8, while 5 followed by 2 is row 4, column 1, which holds 6.
const uint32_t ExifOrientationCompose[8][8] = {
    {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 8, 7, 6, 5}, {3, 4, 1, 2, 7, 8, 5, 6}, {4, 3, 2, 1, 6, 5, 8, 7},
    {5, 6, 7, 8, 1, 2, 3, 4}, {6, 5, 8, 7, 4, 3, 2, 1}, {7, 8, 5, 6, 3, 4, 1, 2}, {8, 7, 6, 5, 2, 1, 4, 3},
};

// Searched by name when reading and by value when writing. The null name ends both searches, so it
// must stay last.
const QonZEnumName ExifOrientationNames[] = {
    {"TOPLEFT_TO_TOPRIGHT", 1},     {"TOPRIGHT_TO_TOPLEFT", 2},     {"BOTTOMRIGHT_TO_BOTTOMLEFT", 3},
    {"BOTTOMLEFT_TO_BOTTOMRIGHT", 4}, {"TOPLEFT_TO_BOTTOMLEFT", 5}, {"TOPRIGHT_TO_BOTTOMRIGHT", 6},
    {"BOTTOMRIGHT_TO_TOPRIGHT", 7}, {"BOTTOMLEFT_TO_TOPLEFT", 8},   {nullptr, -1},
};

namespace {

struct RotationMirror {
  int32_t rotation;
  bool mirror;
};
// Index is code - 1. The pair means a left-right mirror first, then the clockwise turn: code 7 is
// {90, true}, and 2 followed by 6 composes to 7, while 6 followed by 2 gives 5.
// RotationToExifOrientation spells out the inverse, so the two must change together.
constexpr RotationMirror kRotations[8] = {{0, false},  {0, true},  {180, false}, {180, true},
                                          {-90, true}, {90, false}, {90, true},   {-90, false}};

}  // namespace

int16_t ExifOrientationToRotation(int32_t code, int32_t* rotation, bool* mirror) {
  if (!IsValidExifOrientation(code)) return -1;
  if (rotation) *rotation = kRotations[code - 1].rotation;
  if (mirror) *mirror = kRotations[code - 1].mirror;
  return 0;
}

int32_t RotationToExifOrientation(int32_t angle, bool mirror) {
  switch (angle) {
    case 0: return mirror ? 2 : 1;
    case 90: return mirror ? 7 : 6;
    case 180: return mirror ? 4 : 3;
    // 270 and -90 are the same turn; ExifOrientationToRotation reports it as -90. Angles are not
    // reduced, so 360 or -180 falls to the default.
    case 270:
    case -90: return mirror ? 5 : 8;
    default: return -1;
  }
}

bool IsValidExifOrientation(int32_t code) { return code >= 1 && code <= 8; }

int32_t CheckExifOrientation(int32_t code, bool allowDefault) {
  if (IsValidExifOrientation(code)) return code;
  return allowDefault ? 1 : -1;
}

int32_t ComposeExifOrientation(int32_t first, int32_t second) {
  if (!IsValidExifOrientation(first) || !IsValidExifOrientation(second)) return -1;
  uint32_t v = ExifOrientationCompose[first - 1][second - 1];
  return v == 0 ? 1 : static_cast<int32_t>(v);
}

// The result takes a picture already in `from` to `to`: from 6 to 3, the 6 becomes 8, and 8
// followed by 3 is 6, one more quarter turn.
int32_t RelativeExifOrientation(int32_t from, int32_t to) {
  // Every code but the two quarter turns is its own inverse.
  if (from == 6)
    from = 8;
  else if (from == 8)
    from = 6;
  return ComposeExifOrientation(from, to);
}

void MapRectForExifOrientation(QonZRect* out, const QonZRect& in, const QonZRect& frame, int32_t code) {
  if (out == nullptr) return;
  // All edges are copied before the output is set, so `out` may be the same object as `in`.
  const int32_t l = in.left, t = in.top, r = in.right, b = in.bottom;
  const int32_t x0 = frame.left, y0 = frame.top, x1 = frame.right, y1 = frame.bottom;
  switch (code) {
    case 2: out->Set(x1 - (r - x0), t, x1 - (l - x0), b); break;
    case 3: out->Set(x1 - (r - x0), y1 - (b - y0), x1 - (l - x0), y1 - (t - y0)); break;
    case 4: out->Set(l, y1 - (b - y0), r, y1 - (t - y0)); break;
    case 5: out->Set(x0 + (t - y0), y0 + (l - x0), x0 + (b - y0), y0 + (r - x0)); break;
    // Left and right come from bottom and top, so the result stays ordered. In a frame (0, 0, 200,
    // 100), the rectangle (10, 20, 30, 50) becomes (50, 10, 80, 30): 20 by 30 turns into 30 by 20.
    case 6: out->Set(y1 - (b - y0), y0 + (l - x0), y1 - (t - y0), y0 + (r - x0)); break;
    case 7: out->Set(y1 - (b - y0), x1 - (r - x0), y1 - (t - y0), x1 - (l - x0)); break;
    case 8: out->Set(x0 + (t - y0), x1 - (r - x0), x0 + (b - y0), x1 - (l - x0)); break;
    default: *out = in; break;
  }
}

int32_t ReadEnumListValue(QonZIniFileIOSection* section, const char* key, int32_t* values, const QonZEnumName* table,
                          int32_t maxCount) {
  if (section == nullptr || key == nullptr || values == nullptr || table == nullptr) return 0;
  QonZStringEx2 text;
  int32_t index = -1;
  if (section->FindValue(key, &text, &index) != 0 || text.GetString() == nullptr) return 0;
  const char* rest = text.GetString();
  int32_t n = 0;
  while (n < maxCount) {
    size_t at = std::strcspn(rest, " \t,");
    if (at == 0) break;
    std::string name(rest, at);
    const QonZEnumName* e = table;
    while (e->name && strcasecmp(e->name, name.c_str()) != 0) ++e;
    // Values stored before the unknown name stay in the array, and n counts them.
    if (e->name == nullptr) break;
    values[n++] = e->value;
    if (rest[at] == '\0') break;
    rest += at;
    rest += std::strspn(rest, " \t");
  }
  return n;
}

int16_t WriteEnumListValue(QonZIniFileIOSection* section, const char* key, const int32_t* values, int32_t count,
                           const QonZEnumName* table, int32_t index) {
  if (section == nullptr || key == nullptr || values == nullptr || table == nullptr || count < 1) return -1;
  std::string text;
  for (int32_t k = 0; k < count; ++k) {
    const QonZEnumName* e = table;
    while (e->name && e->value != values[k]) ++e;
    if (e->name == nullptr) return -1;
    if (k) text += ',';
    text += e->name;
  }
  // The text is stored once complete, so a nameless value anywhere in the list leaves the section
  // as it was.
  return section->SetValue(key, text.c_str(), index, true);
}

int32_t ReadOrientationNames(QonZIniFileIOSection* section, const char* key, int32_t defaultCode) {
  int32_t code = 0;
  // The limit of 1 matches the single integer behind &code; a larger one would write past it.
  return ReadEnumListValue(section, key, &code, ExifOrientationNames, 1) == 1 ? code : defaultCode;
}

int16_t WriteOrientationName(QonZIniFileIOSection* section, const char* key, int32_t code) {
  return WriteEnumListValue(section, key, &code, 1, ExifOrientationNames, -1);
}
