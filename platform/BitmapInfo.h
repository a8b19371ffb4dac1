// In-memory form of a packed device-independent bitmap: the 40-byte
// information header, the colour-table entry and the compression codes.
// Fixed-width fields in the stored order, so a packed block can be read
// and written in place on any build.
#pragma once

#include <cstdint>

namespace plat {

enum : uint32_t {
  kBitmapRgb = 0,        // uncompressed
  kBitmapRle8 = 1,       // run-length encoded, 8 bits
  kBitmapRle4 = 2,       // run-length encoded, 4 bits
  kBitmapBitFields = 3,  // uncompressed with three channel masks
};

struct BitmapInfoHeader {
  uint32_t size;           // 40
  int32_t width;
  int32_t height;          // negative: rows top to bottom
  uint16_t planes;         // 1
  uint16_t bitCount;
  uint32_t compression;    // kBitmap*
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "the packed header is 40 bytes");

// Colour-table entry: blue, green, red, reserved.
struct RgbQuad {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};
static_assert(sizeof(RgbQuad) == 4, "a colour-table entry is 4 bytes");

struct BitmapInfo {
  BitmapInfoHeader header;
  RgbQuad colors[1];
};

}  // namespace plat
