// The layout of a device-independent bitmap's pixels, checked once: size,
// row order, row padding, channel masks and colour table. Sizes are worked
// out in 64 bits and refused when they overflow, so every pixel address the
// layout gives lies inside the pixel block it describes.
//
// Inside the drawing layer a colour travels as an "xrgb" value, the 32-bit
// pixel of a 32-bit bitmap: blue in the low byte, then green, red, unused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/BitmapInfo.h"
#include "ui/DrawingTypes.h"

namespace plat {

// Largest pixel block a bitmap may have: 2^31 bytes.
constexpr int64_t kMaxBitmapBytes = int64_t{1} << 31;

// Bytes of one row padded to 4 bytes, or -1 when width or depth is out of
// range or the row would not fit in the block limit.
int64_t BitmapRowBytes(int64_t width, int32_t bitCount);
// Bytes of all rows (|height| of them; INT32_MIN is refused), or -1.
int64_t BitmapImageBytes(int64_t width, int64_t height, int32_t bitCount);

constexpr uint32_t ColorRefToXrgb(ColorRef c) { return BlueOf(c) | GreenOf(c) << 8 | RedOf(c) << 16; }
constexpr ColorRef XrgbToColorRef(uint32_t v) { return Rgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

struct PixelLayout {
  int32_t width = 0;
  int32_t height = 0;  // positive
  int32_t bitCount = 0;
  bool topDown = false;
  int64_t rowBytes = 0;
  int64_t imageBytes = 0;
  // Red, green, blue masks of 16- and 32-bit pixels.
  uint32_t masks[3] = {0, 0, 0};
  int32_t shifts[3] = {0, 0, 0};
  int32_t widths[3] = {0, 0, 0};
  bool bitFields = false;
  // Colour table of 1-, 4- and 8-bit pixels as xrgb values.
  std::vector<uint32_t> table;

  // Checks a header with the masks and colour table that follow it in the
  // infoBytes bytes at info. False for unknown depths or compressions, a
  // zero width or height, INT32_MIN, sizes over the limit, masks that are
  // empty, overlapping or not contiguous, and a table or masks beyond
  // infoBytes.
  bool FromInfo(const BitmapInfo* info, size_t infoBytes);
  // An uncompressed layout (555 at 16 bits, zero colour table).
  bool FromSize(int32_t width, int32_t height, int32_t bitCount);
  // 16 or 32 bits with the given red, green, blue masks.
  bool SetMasks(uint32_t red, uint32_t green, uint32_t blue);

  // Row y counted from the top of the image.
  int64_t RowOffset(int32_t y) const { return (topDown ? y : height - 1 - y) * rowBytes; }
  // The pixel at x of a row as xrgb, and the stored value of an xrgb colour
  // (nearest table entry for indexed pixels).
  uint32_t Read(const uint8_t* row, int32_t x) const;
  void Write(uint8_t* row, int32_t x, uint32_t xrgb) const;
  uint32_t ReadStored(const uint8_t* row, int32_t x) const;
  void WriteStored(uint8_t* row, int32_t x, uint32_t stored) const;
  uint32_t Encode(uint32_t xrgb) const;
  uint32_t Decode(uint32_t stored) const;
  // n pixels from x of a row as xrgb values into out.
  void ReadRow(const uint8_t* row, int32_t x, int32_t n, uint32_t* out) const;
  void WriteRow(uint8_t* row, int32_t x, int32_t n, const uint32_t* in) const;
  // Same pixel format (depth, masks, table) as another layout.
  bool SameFormat(const PixelLayout& other) const;
};

}  // namespace plat
