// Exif orientation codes 1..8 (tag 274): the code's rotation and mirror,
// composition of two codes, the relative code between two orientations,
// the mapping of a rectangle into a turned frame, and codes stored by name
// in INI sections.
#pragma once

#include <cstdint>

struct QonZRect;
class QonZIniFileIOSection;

// One named value of an INI list; tables end with a null name.
struct QonZEnumName {
  const char* name;
  int32_t value;
};
extern const QonZEnumName ExifOrientationNames[];

// Row: first code - 1, column: second code - 1.
extern const uint32_t ExifOrientationCompose[8][8];

// Degrees clockwise and mirror flag of a code; 0, or -1 for a code outside
// 1..8 (outputs untouched). Either output may be null.
int16_t ExifOrientationToRotation(int32_t code, int32_t* rotation, bool* mirror);
// 0, 90, 180, 270 or -90 degrees with or without mirror; -1 otherwise.
int32_t RotationToExifOrientation(int32_t angle, bool mirror);
bool IsValidExifOrientation(int32_t code);
// The code when valid, else 1 with allowDefault, else -1.
int32_t CheckExifOrientation(int32_t code, bool allowDefault);
// The first code followed by the second; -1 when either is outside 1..8.
int32_t ComposeExifOrientation(int32_t first, int32_t second);
// The inverse of `from` followed by `to`; -1 when either is outside 1..8.
int32_t RelativeExifOrientation(int32_t from, int32_t to);
// Maps (left, top, right, bottom) lying in `frame` for a relative code;
// code 1 and unknown codes copy the input.
void MapRectForExifOrientation(QonZRect* out, const QonZRect& in, const QonZRect& frame, int32_t code);

// The code of the name stored under the key (letter case ignored), or the
// default when the key is missing or the name is unknown.
int32_t ReadOrientationNames(QonZIniFileIOSection* section, const char* key, int32_t defaultCode);
// Stores the code's name under the key; -1 without a section or for a code
// without a name.
int16_t WriteOrientationName(QonZIniFileIOSection* section, const char* key, int32_t code);
// Up to maxCount names of the table read from the key's text (names end at
// a blank, tab or comma; reading stops at the first unknown name or at a
// separator that follows a name's trailing blanks); the number read.
int32_t ReadEnumListValue(QonZIniFileIOSection* section, const char* key, int32_t* values, const QonZEnumName* table,
                          int32_t maxCount);
// The names of the values joined by commas; -1 for a count below 1 or a
// value without a name (nothing written).
int16_t WriteEnumListValue(QonZIniFileIOSection* section, const char* key, const int32_t* values, int32_t count,
                           const QonZEnumName* table, int32_t index);
