// Values shared by the drawing layer: colour references, rectangles, points,
// sizes and the numeric codes callers pass (raster operations, background
// modes, text-format flags).
#pragma once

#include <cstdint>

namespace plat {

// A colour reference is 0x00BBGGRR: red in the low byte. Pixels of 24- and
// 32-bit bitmaps store blue first, so red and blue swap on the way in.
using ColorRef = uint32_t;
constexpr ColorRef Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }
constexpr uint32_t RedOf(ColorRef c) { return c & 0xFF; }
constexpr uint32_t GreenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr uint32_t BlueOf(ColorRef c) { return (c >> 16) & 0xFF; }
// Answer of a pixel read outside the bitmap or its clip region.
constexpr ColorRef kInvalidColor = 0xFFFFFFFF;

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
  bool operator==(const Size&) const = default;
};

// Right and bottom are exclusive.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};
Rect Intersect(const Rect& a, const Rect& b);  // empty rectangles come back as {0,0,0,0}
// A rectangle from 64-bit edges, each clamped to the 32-bit range.
Rect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom);

// Raster operations of pens and brushes.
enum : int32_t {
  kR2Not = 6,        // the pixel inverted (the pen's colour unused)
  kR2XorPen = 7,     // pen XOR pixel
  kR2CopyPen = 13,   // the pen's colour
  kR2MergePen = 15,  // pen OR pixel
};

// Raster operation of blits: destination = source.
constexpr uint32_t kSrcCopy = 0x00CC0020;

// Background modes.
enum : int32_t {
  kTransparent = 1,
  kOpaque = 2,
};

// Colour-management modes (SetICMMode): only remembered.
enum : int32_t {
  kIcmOff = 1,
  kIcmOn = 2,
  kIcmQuery = 3,
};

// ExtTextOut options.
enum : uint32_t {
  kEtoOpaque = 0x0002,
  kEtoClipped = 0x0004,
};

// DrawText format flags.
enum : uint32_t {
  kDtTop = 0x0000,
  kDtLeft = 0x0000,
  kDtCenter = 0x0001,
  kDtRight = 0x0002,
  kDtVCenter = 0x0004,
  kDtBottom = 0x0008,
  kDtWordBreak = 0x0010,
  kDtSingleLine = 0x0020,
  kDtExpandTabs = 0x0040,
  kDtNoClip = 0x0100,
  kDtExternalLeading = 0x0200,
  kDtCalcRect = 0x0400,
  kDtNoPrefix = 0x0800,
};

// Device capabilities answered by DeviceContext::GetDeviceCaps.
enum : int32_t {
  kCapHorzRes = 8,
  kCapVertRes = 10,
  kCapBitsPixel = 12,
  kCapPlanes = 14,
};

// GetDeviceCaps(kCapRasterCaps) and its bits.
enum : int32_t {
  kCapRasterCaps = 38,
};
enum : int32_t {
  kRcBitBlt = 0x0001,
  kRcDiBitmap = 0x0080,
  kRcPalette = 0x0100,
  kRcStretchBlt = 0x0800,
  kRcStretchDib = 0x2000,
};

// Map modes (SetMapMode): one logical unit is one pixel.
enum : int32_t {
  kMmText = 1,
};

// How DeviceContext::ExtSelectClipRegion combines a region with the clip.
enum : int32_t {
  kRgnAnd = 1,
  kRgnOr = 2,
  kRgnDiff = 4,
  kRgnCopy = 5,
};

}  // namespace plat
