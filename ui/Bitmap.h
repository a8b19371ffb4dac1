// Memory bitmaps of the drawing layer. A section is a device-independent
// bitmap whose pixels are plain memory the caller may read and write; the
// block is allocated once and never moves while the bitmap lives, so its
// address can be handed to a packed-bitmap wrapper. Compatible bitmaps are
// sections of 32 bits, rows top-down.
//
// Rows are padded to 4 bytes; a positive height stores the bottom row first,
// a negative one the top row first; colour bytes are blue, green, red (and an
// unused byte at 32 bits). 16-bit pixels are 5-5-5 unless masks say 5-6-5.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/BitmapInfo.h"
#include "ui/DrawingTypes.h"
#include "ui/PixelLayout.h"

namespace plat {

// What a query of a bitmap object answers.
struct BitmapDescription {
  int32_t width = 0;
  int32_t height = 0;  // always positive
  int32_t widthBytes = 0;
  uint16_t planes = 1;
  uint16_t bitsPixel = 0;
  uint8_t* bits = nullptr;
};

class Bitmap {
public:
  // A section laid out as the header (with the masks or colour table that
  // follow it inside infoBytes) says, pixels zeroed; null when the header is
  // refused (see PixelLayout::FromInfo) or memory runs out.
  static std::shared_ptr<Bitmap> CreateSection(const BitmapInfo* info, size_t infoBytes);
  // An uncompressed section (555 at 16 bits; indexed depths get a grey
  // ramp from black to white as colour table).
  static std::shared_ptr<Bitmap> CreateSection(int32_t width, int32_t height, int32_t bitCount);
  // 16 or 32 bits with red, green and blue masks.
  static std::shared_ptr<Bitmap> CreateSection(int32_t width, int32_t height, int32_t bitCount, uint32_t red,
                                               uint32_t green, uint32_t blue);
  // 32 bits, top-down.
  static std::shared_ptr<Bitmap> CreateCompatible(int32_t width, int32_t height);

  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  BitmapDescription Describe() const;
  // The header the section was made with (height with its sign).
  const BitmapInfoHeader& Header() const { return header_; }
  const PixelLayout& Layout() const { return layout_; }
  int32_t Width() const { return layout_.width; }
  int32_t Height() const { return layout_.height; }
  int32_t BitCount() const { return layout_.bitCount; }
  Rect Bounds() const { return Rect{0, 0, layout_.width, layout_.height}; }
  uint8_t* Bits() const { return bits_.get(); }
  int64_t ImageBytes() const { return layout_.imageBytes; }
  // Row y counted from the top whatever the storage order; null out of range.
  uint8_t* Row(int32_t y) const;

  // Colour-table entries of indexed bitmaps (first..first+count-1 clipped to
  // the table); the number of entries read or written.
  int32_t GetColorTable(int32_t first, int32_t count, RgbQuad* out) const;
  int32_t SetColorTable(int32_t first, int32_t count, const RgbQuad* in);

  // kInvalidColor outside the bitmap.
  ColorRef GetPixel(int32_t x, int32_t y) const;
  // False outside the bitmap.
  bool SetPixel(int32_t x, int32_t y, ColorRef colour);

  // A new bitmap with the same layout, table and pixels.
  std::shared_ptr<Bitmap> Copy() const;

private:
  Bitmap() = default;
  static std::shared_ptr<Bitmap> Make(const PixelLayout& layout, const BitmapInfoHeader& header);

  BitmapInfoHeader header_{};
  PixelLayout layout_;
  std::unique_ptr<uint8_t[]> bits_;
};

}  // namespace plat
