// Exif orientation codes 1..8 (tag 274): the code's rotation and mirror,
// composition of two codes, the relative code between two orientations and
// the mapping of a rectangle into a turned frame.
#pragma once

#include <cstdint>

struct QonZRect;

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
