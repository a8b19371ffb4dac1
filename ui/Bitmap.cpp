// Memory bitmaps of the drawing layer.
#include "ui/Bitmap.h"

#include <cstring>
#include <new>

namespace plat {

namespace {

BitmapInfoHeader MakeHeader(int32_t width, int32_t height, int32_t bitCount, uint32_t compression, uint32_t colours) {
  BitmapInfoHeader h{};
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bitCount = static_cast<uint16_t>(bitCount);
  h.compression = compression;
  h.clrUsed = colours;
  return h;
}

}  // namespace

std::shared_ptr<Bitmap> Bitmap::Make(const PixelLayout& layout, const BitmapInfoHeader& header) {
  std::shared_ptr<Bitmap> b(new (std::nothrow) Bitmap());
  if (!b) return nullptr;
  b->bits_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(layout.imageBytes)]());
  if (!b->bits_) return nullptr;
  b->layout_ = layout;
  b->header_ = header;
  b->header_.size = sizeof(BitmapInfoHeader);
  b->header_.sizeImage = static_cast<uint32_t>(layout.imageBytes);
  return b;
}

std::shared_ptr<Bitmap> Bitmap::CreateSection(const BitmapInfo* info, size_t infoBytes) {
  PixelLayout layout;
  if (!layout.FromInfo(info, infoBytes)) return nullptr;
  BitmapInfoHeader header;
  std::memcpy(&header, info, sizeof header);
  return Make(layout, header);
}

std::shared_ptr<Bitmap> Bitmap::CreateSection(int32_t width, int32_t height, int32_t bitCount) {
  PixelLayout layout;
  if (!layout.FromSize(width, height, bitCount)) return nullptr;
  const size_t n = layout.table.size();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t grey = n > 1 ? static_cast<uint32_t>(i * 255 / (n - 1)) : 0;
    layout.table[i] = grey | grey << 8 | grey << 16;
  }
  return Make(layout, MakeHeader(width, height, bitCount, kBitmapRgb, static_cast<uint32_t>(n)));
}

std::shared_ptr<Bitmap> Bitmap::CreateSection(int32_t width, int32_t height, int32_t bitCount, uint32_t red,
                                              uint32_t green, uint32_t blue) {
  PixelLayout layout;
  if (!layout.FromSize(width, height, bitCount) || !layout.SetMasks(red, green, blue)) return nullptr;
  layout.bitFields = true;
  return Make(layout, MakeHeader(width, height, bitCount, kBitmapBitFields, 0));
}

std::shared_ptr<Bitmap> Bitmap::CreateCompatible(int32_t width, int32_t height) {
  if (height <= 0) return nullptr;
  return CreateSection(width, -height, 32);
}

BitmapDescription Bitmap::Describe() const {
  BitmapDescription d;
  d.width = layout_.width;
  d.height = layout_.height;
  d.widthBytes = static_cast<int32_t>(layout_.rowBytes);
  d.planes = 1;
  d.bitsPixel = static_cast<uint16_t>(layout_.bitCount);
  d.bits = bits_.get();
  return d;
}

uint8_t* Bitmap::Row(int32_t y) const {
  if (y < 0 || y >= layout_.height) return nullptr;
  return bits_.get() + layout_.RowOffset(y);
}

int32_t Bitmap::GetColorTable(int32_t first, int32_t count, RgbQuad* out) const {
  int32_t done = 0;
  for (int32_t i = first; first >= 0 && i < first + count && i < static_cast<int32_t>(layout_.table.size()); ++i) {
    const uint32_t v = layout_.table[i];
    out[done++] = RgbQuad{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0};
  }
  return done;
}

int32_t Bitmap::SetColorTable(int32_t first, int32_t count, const RgbQuad* in) {
  int32_t done = 0;
  for (int32_t i = first; first >= 0 && i < first + count && i < static_cast<int32_t>(layout_.table.size()); ++i) {
    const RgbQuad& q = in[done++];
    layout_.table[i] = q.blue | q.green << 8 | uint32_t{q.red} << 16;
  }
  return done;
}

ColorRef Bitmap::GetPixel(int32_t x, int32_t y) const {
  if (x < 0 || x >= layout_.width || y < 0 || y >= layout_.height) return kInvalidColor;
  return XrgbToColorRef(layout_.Read(Row(y), x));
}

bool Bitmap::SetPixel(int32_t x, int32_t y, ColorRef colour) {
  if (x < 0 || x >= layout_.width || y < 0 || y >= layout_.height) return false;
  layout_.Write(Row(y), x, ColorRefToXrgb(colour));
  return true;
}

std::shared_ptr<Bitmap> Bitmap::Copy() const {
  std::shared_ptr<Bitmap> b = Make(layout_, header_);
  if (b) std::memcpy(b->bits_.get(), bits_.get(), static_cast<size_t>(layout_.imageBytes));
  return b;
}

}  // namespace plat
