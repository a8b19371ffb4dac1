// Packed bitmap wrapper: attachment with size checks, pixel access, depth
// conversion between wrappers, and the free sizing and RLE functions.
#include "QonBasicLibs/drawing/QonZDIB.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Wraps a packed bitmap block (header, optional masks, colour table, pixel rows) and reads, writes
// and converts its pixels. The free functions work out row and image sizes in 64 bits, and both
// allocation and attachment rest on them. AttachChecked validates a header and then derives the
// pointers, sizes and channel shifts that pixel access and CopyFrom use, so a successful Attach or
// Create must come first. Created blocks belong to the wrapper; attached ones stay the caller's.
// Attach refuses run-length data, which DIBDecodeRLE expands into a plain block sized by
// DIBDecodedSize.
constexpr int32_t kHeaderBytes = 40;

int32_t Popcount(uint32_t v) { return __builtin_popcount(v); }
// __builtin_ctz is undefined for 0, so an empty mask gets shift 0.
int32_t LowBit(uint32_t v) { return v ? __builtin_ctz(v) : 0; }

// 12-bit channel stored in 16 bits to a byte.
uint32_t Channel12(uint32_t v) { return v >= 4096 ? 255u : (v >> 4); }

// Keeps the top 5, 6 and 5 bits of red, green and blue. Blue 8, green 128 and red 255 give 0xF800
// | 0x0400 | 0x0001 = 0xFC01.
uint16_t Pack565(uint32_t b, uint32_t g, uint32_t r) {
  return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}
}  // namespace

// Rounds each row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, hence 4 words or 16
// bytes. The product is 64-bit because width and bit count may come from a file.
int64_t DIBRowBytes(int32_t width, int32_t bitCount) {
  return ((int64_t{width} * bitCount + 31) / 32) * 4;
}

// The row size without the padding to 32 bits: 5 pixels of 24 bits take 15 bytes here and 16 in
// DIBRowBytes. Gives -1 for a depth not in the list.
int64_t DIBPackedRowBytes(int64_t width, int32_t bitCount) {
  switch (bitCount) {
    case 1: return (width + 7) / 8;
    case 4: return (width + 1) / 2;
    case 8: return width;
    case 16: return 2 * width;
    case 24: return 3 * width;
    case 32: return 4 * width;
    case 48: return 6 * width;
    default: return -1;
  }
}

int64_t DIBImageBytes(int32_t width, int32_t height, int32_t bitCount) {
  // A negative height marks rows stored top first, so only its magnitude counts. Widening before
  // negating keeps INT32_MIN in range.
  const int64_t h = height < 0 ? -int64_t{height} : int64_t{height};
  const int64_t row = DIBRowBytes(width, bitCount);
  // Sizes from a file can exceed 64 bits; they saturate, and callers refuse
  // anything over 2^31 anyway.
  if (row > 0 && h > INT64_MAX / row) return INT64_MAX;
  return h * row;
}

int32_t DIBColorCountForBits(int32_t bitCount) {
  // Bit 15 is a flag for PlanDIBLayout and not part of the depth. Direct-colour depths give 0 and
  // unknown ones -1, which callers treat as a refusal.
  switch (bitCount & 0x7FFF) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 16: case 24: case 32: case 48: case 64: return 0;
    default: return -1;
  }
}

// A clrUsed of 0 stands for the full table: at 8 bits, 0 gives 256 and 10 gives 10. Above 8 bits
// the maximum is 0, so a non-zero clrUsed is refused there.
int32_t DIBColorTableLength(int32_t bitCount, uint32_t clrUsed) {
  if (bitCount < 1 || bitCount > 64) return -1;
  const int32_t max = DIBColorCountForBits(bitCount);
  if (max < 0) return -1;
  if (clrUsed > uint32_t(max)) return -1;
  return clrUsed == 0 ? max : int32_t(clrUsed);
}

// Three 32-bit masks, for red, green and blue.
int32_t DIBMaskBytes(int32_t bitCount) { return (bitCount == 16 || bitCount == 32) ? 12 : 0; }

int32_t DIBColorTableBytes(int32_t entries) { return entries * 4; }

namespace {

// The packed layout of a new bitmap: bit 15 of the bit count suppresses the
// masks; mode 0 reserves the header (and masks), mode 1 adds the colour
// table, mode 2 the table and the pixels. False for an unknown depth, a
// negative width or more colours than the depth allows.
struct DIBLayout {
  int32_t bits = 0;
  int32_t colours = 0;
  int32_t maskBytes = 0;
  int64_t image = 0;
  int64_t bytes = 0;  // header, masks and what the mode adds
};

bool PlanDIBLayout(int32_t width, int32_t height, int32_t bitCount, int32_t mode, int32_t colours, DIBLayout* out) {
  const bool noMasks = (bitCount & 0x8000) != 0;
  out->bits = bitCount & 0x7FFF;
  out->colours = DIBColorCountForBits(out->bits);
  if (out->colours < 0 || width < 0) return false;
  if (mode != 0) {
    // The colour count matters only when a table is laid out; 0 or less keeps the full table of
    // the depth.
    if (colours > out->colours) return false;
    if (colours > 0) out->colours = colours;
  }
  out->image = DIBImageBytes(width, height, out->bits);
  out->maskBytes = noMasks ? 0 : DIBMaskBytes(out->bits);
  out->bytes = kHeaderBytes + out->maskBytes;
  if (mode == 1) out->bytes += int64_t{out->colours} * 4;
  // A 100 x 50 bitmap of 8 bits in mode 2 needs 40 + 1024 + 5000 = 6064 bytes.
  if (mode == 2) out->bytes += int64_t{out->colours} * 4 + out->image;
  // The image size goes into the header's 32-bit sizeImage, so a larger one cannot be recorded.
  return out->image <= 0xFFFFFFFFll;
}

// Header fields and default masks of a planned layout (the resolution is the
// caller's).
void WriteDIBHeader(plat::BitmapInfoHeader* h, int32_t width, int32_t height, const DIBLayout& l) {
  h->size = kHeaderBytes;
  h->width = width;
  h->height = height;
  h->planes = 1;
  h->bitCount = uint16_t(l.bits);
  // The compression field is what tells AttachChecked whether 12 mask bytes stand between the
  // header and the colour table, so it must agree with maskBytes.
  h->compression = l.maskBytes ? plat::kBitmapBitFields : plat::kBitmapRgb;
  h->sizeImage = uint32_t(l.image);
  h->clrUsed = uint32_t(l.colours);
  h->clrImportant = 0;
  if (l.maskBytes) {
    uint32_t* m = reinterpret_cast<uint32_t*>(h + 1);
    if (l.bits == 16) {
      // The order is red, green, blue, and the channel indices of GetMask and ChannelByte follow
      // it.
      m[0] = 0xF800; m[1] = 0x07E0; m[2] = 0x001F;
    } else {
      m[0] = 0xFF0000; m[1] = 0xFF00; m[2] = 0xFF;
    }
  }
}

}  // namespace

// Returns a malloc block, to be released with DIBFree or free, or null on refusal. Only the header
// and masks are written; table and pixels are uninitialised. The extra bytes lie behind the layout
// and count in totalSize.
void* DIBAllocate(int32_t width, int32_t height, int32_t bitCount, int32_t mode, int32_t colours,
                  int64_t* totalSize, int32_t extra) {
  DIBLayout l;
  if (extra < 0 || !PlanDIBLayout(width, height, bitCount, mode, colours, &l)) return nullptr;
  const int64_t size = l.bytes + extra;
  if (size > kDIBMaxTotal) return nullptr;
  void* block = std::malloc(size_t(size));
  if (!block) return nullptr;
  auto* h = static_cast<plat::BitmapInfoHeader*>(block);
  WriteDIBHeader(h, width, height, l);
  // Reads back through GetResolutionDpi as (3780 * 254 + 5000) / 10000 = 96 dpi.
  h->xPelsPerMeter = 3780;
  h->yPelsPerMeter = 3780;
  if (totalSize) *totalSize = size;
  return block;
}

bool DIBFree(void* block) {
  if (!block) return false;
  std::free(block);
  return true;
}

bool DIBIsRLE(const plat::BitmapInfoHeader* h) {
  return h && (h->compression == plat::kBitmapRle8 || h->compression == plat::kBitmapRle4);
}

// header_, bits_ and the other pointers may refer to a caller's block, so only owned_ is freed.
QonZDIB::~QonZDIB() { std::free(owned_); }

int32_t QonZDIB::GetHeight() const {
  if (!header_) return 0;
  return header_->height < 0 ? -header_->height : header_->height;
}

// SIZE_MAX stands for an unknown length and turns off the length test; the header alone is then
// relied on.
bool QonZDIB::Attach(void* packed) { return AttachChecked(packed, SIZE_MAX); }

bool QonZDIB::Attach(void* packed, size_t length) {
  // AttachChecked reads the header's fields at once, so their 40 bytes must be known to exist
  // first. Null goes on and is refused there.
  if (packed && length < size_t(kHeaderBytes)) return false;
  return AttachChecked(packed, length);
}

bool QonZDIB::AttachChecked(void* packed, size_t length) {
  auto* h = static_cast<plat::BitmapInfoHeader*>(packed);
  if (!h || DIBIsRLE(h)) return false;
  header_ = h;
  if (h->size != uint32_t(kHeaderBytes)) return false;
  // The height's magnitude and the width must leave room for the sizes.
  if (h->width < 0 || h->height == INT32_MIN) return false;
  const int64_t rowBytes = DIBRowBytes(h->width, h->bitCount);
  const int64_t image = DIBImageBytes(h->width, h->height, h->bitCount);
  if (rowBytes > INT32_MAX || image > kDIBMaxTotal) return false;
  // An uncompressed header may carry any sizeImage, as the size is computed anyway; with masks the
  // stored value must match exactly.
  if (h->compression != 0 && h->sizeImage != uint64_t(image)) return false;
  const int32_t colours = DIBColorTableLength(h->bitCount, h->clrUsed);
  if (colours < 0) return false;
  const int32_t maskBytes = h->compression == plat::kBitmapBitFields ? 12 : 0;
  // 16-bit pixels are decoded through the masks alone, so a block without them is refused.
  if (h->bitCount == 16 && maskBytes == 0) return false;
  const int64_t total = image + int64_t{colours} * 4 + kHeaderBytes + maskBytes;
  if (total > kDIBMaxTotal || (length != SIZE_MAX && uint64_t(total) > length)) return false;
  uint8_t* base = static_cast<uint8_t*>(packed);
  rowBytes_ = int32_t(rowBytes);
  imageSize_ = image;
  totalSize_ = total;
  colourCount_ = colours;
  maskBytes_ = maskBytes;
  masks_ = maskBytes ? reinterpret_cast<uint32_t*>(base + kHeaderBytes) : nullptr;
  colours_ = reinterpret_cast<plat::RgbQuad*>(base + kHeaderBytes + maskBytes);
  bits_ = base + kHeaderBytes + maskBytes + int64_t{colours} * 4;
  for (int i = 0; i < 4; ++i) channelBits_[i] = channelShift_[i] = 0;
  if (masks_) {
    uint32_t m[4] = {masks_[0], masks_[1], masks_[2], 0};
    // The fourth channel is whatever the three masks leave over. With masks 0xFF0000, 0xFF00 and
    // 0xFF it is 0xFF000000, that is 8 bits at shift 24; at 16 bits the complement is cut to the
    // pixel's width, and the 565 masks leave nothing.
    m[3] = ~(m[0] | m[1] | m[2]);
    if (h->bitCount == 16) m[3] &= 0xFFFF;
    for (int i = 0; i < 4; ++i) {
      channelBits_[i] = Popcount(m[i]);
      channelShift_[i] = LowBit(m[i]);
    }
  }
  // A walk begun on an earlier block would point into that block's rows.
  walkFirst_ = walkLast_ = 0;
  walkRow_ = nullptr;
  walkStep_ = 0;
  return true;
}

bool QonZDIB::Create(int32_t width, int32_t height, int32_t bitCount) {
  int64_t total = 0;
  void* block = DIBAllocate(width, height, bitCount, 2, 0, &total, 0);
  if (!block) return false;
  // The old block is freed only once the new one exists, so a failed allocation leaves the wrapper
  // as it was.
  std::free(owned_);
  owned_ = static_cast<uint8_t*>(block);
  header_ = nullptr;
  spareBytes_ = 0;
  if (!Attach(block)) {
    std::free(owned_);
    owned_ = nullptr;
    header_ = nullptr;
    return false;
  }
  return true;
}

// Lays a new format over the block already owned, without reallocating. Header and default masks
// are rewritten, but table and pixel bytes are not converted, so the caller must fill them again.
bool QonZDIB::Reformat(int32_t width, int32_t height, int32_t bitCount, int32_t mode, int32_t colours,
                       int32_t extra) {
  if (!owned_ || !header_) return false;
  DIBLayout l;
  if (extra < 0 || !PlanDIBLayout(width, height, bitCount, mode, colours, &l)) return false;
  // Attached size plus spare is the whole capacity. In mode 2, going from 6064 bytes to 5000
  // leaves 1064 spare, and a later call can grow back to 6064.
  const int64_t room = totalSize_ + spareBytes_;
  if (room < l.bytes + extra) return false;
  WriteDIBHeader(reinterpret_cast<plat::BitmapInfoHeader*>(owned_), width, height, l);
  if (!Attach(owned_)) return false;
  spareBytes_ = room - totalSize_;
  return true;
}

bool QonZDIB::FreeOwned() {
  if (!owned_) return false;
  std::free(owned_);
  owned_ = nullptr;
  header_ = nullptr;
  bits_ = nullptr;
  colours_ = nullptr;
  masks_ = nullptr;
  spareBytes_ = 0;
  return true;
}

bool QonZDIB::GetSize(int32_t* width, int32_t* height, int32_t* bitCount) const {
  if (!header_) return false;
  if (width) *width = GetWidth();
  if (height) *height = GetHeight();
  if (bitCount) *bitCount = GetBitCount();
  return true;
}

QonZRect QonZDIB::GetRectAt(int32_t x, int32_t y) const {
  if (!header_) return {0, 0, 0, 0};
  return {x, y, x + GetWidth(), y + GetHeight()};
}

// Flag 1 adds the colour table and flag 2 the masks, if present. An 8-bit bitmap with 256 colours
// gives 40 + 1024 = 1064 for flag 1; without flags the result is the header size.
int32_t QonZDIB::GetBitsOffset(uint32_t flags) const {
  if (!header_) return -1;
  int32_t off = int32_t(header_->size);
  if (flags & 1) off += colourCount_ * 4;
  if ((flags & 2) && header_->compression == plat::kBitmapBitFields) off += 12;
  return off;
}

void QonZDIB::GetResolutionDpi(int32_t* x, int32_t* y) const {
  if (!header_) return;
  // An inch is 0.0254 metre, hence 254 / 10000; adding 5000 rounds to the nearest whole number.
  if (x) *x = int32_t((int64_t{header_->xPelsPerMeter} * 254 + 5000) / 10000);
  if (y) *y = int32_t((int64_t{header_->yPelsPerMeter} * 254 + 5000) / 10000);
}

void QonZDIB::SetResolutionDpi(int32_t x, int32_t y) {
  if (!header_) return;
  // This direction truncates: 96 dpi is stored as 3779, which GetResolutionDpi still rounds to 96.
  header_->xPelsPerMeter = int32_t(int64_t{x} * 10000 / 254);
  header_->yPelsPerMeter = int32_t(int64_t{y} * 10000 / 254);
}

// Replaces the row stride and the sizes that follow from it. The block is not resized, so its
// memory must already cover n bytes for each row.
int32_t QonZDIB::SetRowBytes(int32_t n) {
  if (!header_ || n == 0) return 0;
  rowBytes_ = n;
  imageSize_ = int64_t{n} * GetHeight();
  header_->sizeImage = uint32_t(imageSize_);
  totalSize_ = kHeaderBytes + maskBytes_ + int64_t{colourCount_} * 4 + imageSize_;
  return n;
}

bool QonZDIB::GetPaletteEntry(int32_t index, plat::RgbQuad* out) const {
  if (!header_ || !colours_ || colourCount_ == 0 || !out || index < 0 || index >= colourCount_) return false;
  *out = colours_[index];
  return true;
}

bool QonZDIB::SetPaletteEntry(int32_t index, const plat::RgbQuad& value) {
  if (!header_ || !colours_ || colourCount_ == 0 || index < 0 || index >= colourCount_) return false;
  colours_[index] = value;
  return true;
}

uint32_t QonZDIB::GetMask(int32_t index) const {
  if (!header_ || !masks_ || index < 0 || index > 2) return 0;
  return masks_[index];
}

bool QonZDIB::SetMask(int32_t index, uint32_t value) {
  if (!header_ || !masks_ || index < 0 || index > 2) return false;
  masks_[index] = value;
  return true;
}

// Rows count from the top of the picture. A positive height means the bottom row is stored first,
// so row 0 of 10 lies at bits_ + 9 * rowBytes_. Null for a row out of range is the bounds check
// that the row and pixel accessors depend on.
uint8_t* QonZDIB::GetRowPointer(int32_t row) const {
  if (!header_ || !bits_ || row < 0 || row >= GetHeight()) return nullptr;
  if (header_->height > 0) return bits_ + int64_t{header_->height - row - 1} * rowBytes_;
  return bits_ + int64_t{row} * rowBytes_;
}

bool QonZDIB::WriteRow(int32_t row, const void* source) {
  uint8_t* p = GetRowPointer(row);
  if (!p || !source) return false;
  // Copies the full stride, padding included, so source must hold rowBytes_ bytes and not just the
  // visible pixels.
  std::memcpy(p, source, size_t(rowBytes_));
  return true;
}

bool QonZDIB::ReadRow(int32_t row, void* destination) const {
  const uint8_t* p = GetRowPointer(row);
  if (!p || !destination) return false;
  std::memcpy(destination, p, size_t(rowBytes_));
  return true;
}

bool QonZDIB::GetPixelRaw(int32_t x, int32_t y, uint64_t* out) const {
  const uint8_t* p = GetRowPointer(y);
  const int32_t bits = GetBitCount();
  if (!p || !out || bits == 0 || bits > 64 || x < 0 || x >= GetWidth()) return false;
  switch (bits) {
    // The leftmost pixel is the highest bit: x 10 is in byte 1 at shift 5. Likewise an even x
    // takes the high half-byte at 4 bits.
    case 1: *out = (p[x >> 3] >> (7 - (x & 7))) & 1; return true;
    case 4: *out = (x & 1) ? (p[x >> 1] & 0x0F) : (p[x >> 1] >> 4); return true;
    case 8: *out = p[x]; return true;
    case 16: p += int64_t{x} * 2; *out = uint64_t(p[0]) | (uint64_t(p[1]) << 8); return true;
    case 24: p += int64_t{x} * 3; *out = uint64_t(p[0]) | (uint64_t(p[1]) << 8) | (uint64_t(p[2]) << 16); return true;
    case 32: {
      p += int64_t{x} * 4;
      uint32_t v;
      std::memcpy(&v, p, 4);
      *out = v;
      return true;
    }
    case 48: {
      p += int64_t{x} * 6;
      uint64_t v = 0;
      for (int i = 0; i < 6; ++i) v |= uint64_t(p[i]) << (8 * i);
      *out = v;
      return true;
    }
    case 64: std::memcpy(out, p + int64_t{x} * 8, 8); return true;
    default: return false;
  }
}

// One mask channel of a 16- or 32-bit pixel scaled to 8 bits. Masks wider
// than 8 bits keep their top 8 bits.
uint32_t QonZDIB::ChannelByte(uint32_t pixel, int channel) const {
  uint32_t mask;
  if (channel < 3) {
    mask = masks_ ? masks_[channel] : 0;
  } else {
    mask = masks_ ? ~(masks_[0] | masks_[1] | masks_[2]) : 0;
    if (GetBitCount() == 16) mask &= 0xFFFF;
  }
  const int32_t bits = channelBits_[channel];
  uint32_t v = (mask & pixel) >> channelShift_[channel];
  if (bits > 8) return (v >> (bits - 8)) & 0xFF;
  // Narrow channels are shifted up with zeros below, so a full 5-bit value of 31 becomes 248 and
  // not 255. A channel without bits gives 0.
  return (v << (8 - bits)) & 0xFF;
}

bool QonZDIB::GetPixelColor(int32_t x, int32_t y, uint32_t* out) const {
  uint64_t raw = 0;
  if (!out || !GetPixelRaw(x, y, &raw)) return false;
  const int32_t bits = GetBitCount();
  switch (bits) {
    case 1: case 4: case 8:
      // Pixels can hold an index beyond a shortened table; those read as 0, and the call still
      // succeeds.
      if (colours_ && raw < uint64_t(colourCount_)) {
        const plat::RgbQuad& q = colours_[raw];
        *out = uint32_t(q.blue) | (uint32_t(q.green) << 8) | (uint32_t(q.red) << 16) | (uint32_t(q.reserved) << 24);
      } else {
        *out = 0;
      }
      return true;
    // The result has blue in the low byte, then green, red and the fourth channel. The masks run
    // red first, hence channel 2 at the bottom.
    case 16:
      *out = ChannelByte(uint32_t(raw), 2) | (ChannelByte(uint32_t(raw), 1) << 8) |
             (ChannelByte(uint32_t(raw), 0) << 16) | (ChannelByte(uint32_t(raw), 3) << 24);
      return true;
    case 24: *out = uint32_t(raw) & 0xFFFFFF; return true;
    case 32:
      // Without masks the stored pixel already has that byte order and passes through unchanged.
      if (header_->compression != 0 && masks_) {
        *out = ChannelByte(uint32_t(raw), 2) | (ChannelByte(uint32_t(raw), 1) << 8) |
               (ChannelByte(uint32_t(raw), 0) << 16) | (ChannelByte(uint32_t(raw), 3) << 24);
      } else {
        *out = uint32_t(raw);
      }
      return true;
    // Each 16-bit word holds a 12-bit channel: 2048 gives 128, and values of 4096 or more are
    // clamped to 255.
    case 48:
      *out = Channel12(raw & 0xFFFF) | (Channel12((raw >> 16) & 0xFFFF) << 8) |
             (Channel12((raw >> 32) & 0xFFFF) << 16);
      return true;
    case 64:
      *out = Channel12(raw & 0xFFFF) | (Channel12((raw >> 16) & 0xFFFF) << 8) |
             (Channel12((raw >> 32) & 0xFFFF) << 16) | (Channel12((raw >> 48) & 0xFFFF) << 24);
      return true;
    default:
      *out = 0;
      return true;
  }
}

uint32_t QonZDIB::GetPixelColor(int32_t x, int32_t y) const {
  uint32_t v = 0;
  GetPixelColor(x, y, &v);
  return v;
}

bool QonZDIB::BeginRows(int32_t first, int32_t last) {
  if (!header_) return false;
  const int32_t h = GetHeight();
  // first must be a real row, while last may equal the height. An empty bitmap fails here for any
  // first.
  if (first < 0 || first > h - 1 || last < 0 || last > h) return false;
  walkFirst_ = first;
  walkLast_ = last;
  walkRow_ = GetRowPointer(first);
  // The next row down the picture lies at a lower address when the bottom row is stored first. A
  // first beyond last walks upwards, so the sign turns once more.
  walkStep_ = header_->height < 0 ? rowBytes_ : -int64_t{rowBytes_};
  if (first > last) walkStep_ = -walkStep_;
  return true;
}

bool QonZDIB::CopyFrom(const QonZDIB& src, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx,
                       int32_t sy) {
  if (!header_ || !src.header_) return false;
  // Clip in 64 bits: destination to this bitmap, source to the source.
  int64_t l = x, t = y, r = int64_t{x} + width, b = int64_t{y} + height;
  // Adding dx or dy turns a destination coordinate into a source one, so one rectangle can be
  // clipped against both bitmaps.
  const int64_t dx = int64_t{sx} - x, dy = int64_t{sy} - y;
  if (l < 0) l = 0;
  if (t < 0) t = 0;
  if (r > GetWidth()) r = GetWidth();
  if (b > GetHeight()) b = GetHeight();
  // With x 10 and sx -5, dx is -15 and l + dx is -5, so l moves to 15, where the source column is
  // 0.
  if (l + dx < 0) l = -dx;
  if (t + dy < 0) t = -dy;
  if (r + dx > src.GetWidth()) r = src.GetWidth() - dx;
  if (b + dy > src.GetHeight()) b = src.GetHeight() - dy;
  const int32_t db = GetBitCount(), sb = src.GetBitCount();
  const bool knownDest = db == sb || db == 16 || db == 24 || db == 32 || db == 48;
  // The depth is tested before the empty case, so an unsupported conversion fails even when
  // clipping leaves nothing. Depths of 8 bits or less are reached only from the same depth.
  if (!knownDest) return false;
  if (r <= l || b <= t) return true;
  const int64_t w = r - l;
  for (int64_t row = t; row < b; ++row) {
    uint8_t* d = GetRowPointer(int32_t(row));
    const uint8_t* s = src.GetRowPointer(int32_t(row + dy));
    if (!d || !s) continue;
    const int64_t srcX0 = l + dx;
    // Equal depths copy raw pixel values; neither colour tables nor masks are translated between
    // the two bitmaps.
    if (db == sb) {
      const int64_t bitStart = l * db, srcBitStart = srcX0 * sb, nbits = w * db;
      if ((bitStart & 7) == 0 && (srcBitStart & 7) == 0) {
        const int64_t whole = nbits >> 3;
        std::memcpy(d + (bitStart >> 3), s + (srcBitStart >> 3), size_t(whole));
        const int rem = int(nbits & 7);
        if (rem) {
          // The last byte is shared with pixels right of the copied area. For 11 one-bit pixels, 1
          // byte is copied whole and 3 bits remain; keep is 0x1F and preserves the other 5.
          const uint8_t keep = uint8_t(0xFF >> rem);
          uint8_t& dst = d[(bitStart >> 3) + whole];
          dst = uint8_t((s[(srcBitStart >> 3) + whole] & ~keep) | (dst & keep));
        }
      } else {
        // Sub-byte pixels at unaligned positions: pixel by pixel.
        for (int64_t i = 0; i < w; ++i) {
          uint64_t v = 0;
          src.GetPixelRaw(int32_t(srcX0 + i), int32_t(row + dy), &v);
          const int64_t bit = (l + i) * db;
          // Counts up from the low end of the byte: at 4 bits, column 1 starts at bit 4, giving
          // shift 0 and mask 0x0F.
          const int shift = int(8 - db - (bit & 7));
          uint8_t& dst = d[bit >> 3];
          const uint8_t m = uint8_t(((1u << db) - 1) << shift);
          dst = uint8_t((dst & ~m) | ((uint32_t(v) << shift) & m));
        }
      }
      continue;
    }
    for (int64_t i = 0; i < w; ++i) {
      const int64_t sxp = srcX0 + i, dxp = l + i;
      // Stays null for source depths up to 16, whose branches go through GetPixelColor instead.
      const uint8_t* sp = nullptr;
      if (sb == 24) sp = s + sxp * 3;
      if (sb == 32) sp = s + sxp * 4;
      if (sb == 48) sp = s + sxp * 6;
      auto word = [&](int k) { return uint32_t(sp[2 * k]) | (uint32_t(sp[2 * k + 1]) << 8); };
      if (db == 16) {
        uint16_t v;
        if (sb <= 8) {
          const uint32_t c = src.GetPixelColor(int32_t(sxp), int32_t(row + dy));
          v = Pack565(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        } else if (sb == 24 || sb == 32) {
          v = Pack565(sp[0], sp[1], sp[2]);
        } else {
          break;
        }
        d[dxp * 2] = uint8_t(v);
        d[dxp * 2 + 1] = uint8_t(v >> 8);
      } else if (db == 24 || db == 32) {
        const int n = db / 8;
        uint8_t* o = d + dxp * n;
        if (sb <= 16) {
          const uint32_t c = src.GetPixelColor(int32_t(sxp), int32_t(row + dy));
          o[0] = uint8_t(c);
          o[1] = uint8_t(c >> 8);
          o[2] = uint8_t(c >> 16);
          if (n == 4) o[3] = uint8_t(c >> 24);
        } else if (sb == 24 || sb == 32) {
          o[0] = sp[0];
          o[1] = sp[1];
          o[2] = sp[2];
          if (n == 4) o[3] = 0;
        } else if (sb == 48) {
          o[0] = uint8_t(Channel12(word(0)));
          o[1] = uint8_t(Channel12(word(1)));
          o[2] = uint8_t(Channel12(word(2)));
          if (n == 4) o[3] = 0;
        } else {
          break;
        }
      } else if (db == 48) {
        uint32_t c[3];
        if (sb <= 16) {
          const uint32_t v = src.GetPixelColor(int32_t(sxp), int32_t(row + dy));
          c[0] = v & 0xFF;
          c[1] = (v >> 8) & 0xFF;
          c[2] = (v >> 16) & 0xFF;
        } else if (sb == 24 || sb == 32) {
          c[0] = sp[0];
          c[1] = sp[1];
          c[2] = sp[2];
        } else {
          break;
        }
        uint8_t* o = d + dxp * 6;
        for (int k = 0; k < 3; ++k) {
          // The reverse of Channel12: 255 becomes 4080, which reads back as 255.
          const uint32_t v = c[k] << 4;
          o[2 * k] = uint8_t(v);
          o[2 * k + 1] = uint8_t(v >> 8);
        }
      }
    }
  }
  return true;
}

int64_t DIBDecodedSize(const plat::BitmapInfoHeader* h) {
  // Run-length data is accepted only with 4 or 8 bits and a non-negative height. The result covers
  // header, table and padded rows; -1 stands for any refusal.
  if (!h || h->height < 0 || (h->bitCount != 4 && h->bitCount != 8) || !DIBIsRLE(h) || h->width < 0) return -1;
  const int32_t colours = DIBColorTableLength(h->bitCount, h->clrUsed);
  if (colours < 0) return -1;
  const int64_t total = kHeaderBytes + int64_t{colours} * 4 + DIBImageBytes(h->width, h->height, h->bitCount);
  return total > kDIBMaxTotal ? -1 : total;
}

bool DIBDecodeRLE(const void* rle, size_t rleLength, void* dest, size_t destLength, const uint8_t* data,
                  size_t dataLength) {
  if (!rle || !dest || rleLength < size_t(kHeaderBytes)) return false;
  const auto* h = static_cast<const plat::BitmapInfoHeader*>(rle);
  if (h->height < 0 || !DIBIsRLE(h) || (h->bitCount != 4 && h->bitCount != 8)) return false;
  if ((h->compression == plat::kBitmapRle8) != (h->bitCount == 8)) return false;
  const int64_t need = DIBDecodedSize(h);
  // The size is checked before the first write, so a refused call leaves dest untouched.
  if (need < 0 || uint64_t(need) > destLength) return false;
  const int32_t colours = DIBColorTableLength(h->bitCount, h->clrUsed);
  const size_t tableEnd = size_t(kHeaderBytes) + size_t(colours) * 4;
  if (tableEnd > rleLength) return false;
  // Without separate data, the codes follow the colour table inside the rle block and its length
  // bounds them.
  if (!data) {
    data = static_cast<const uint8_t*>(rle) + tableEnd;
    dataLength = rleLength - tableEnd;
  }
  const int64_t rowBytes = DIBRowBytes(h->width, h->bitCount);
  const int64_t image = DIBImageBytes(h->width, h->height, h->bitCount);
  auto* dh = static_cast<plat::BitmapInfoHeader*>(dest);
  std::memmove(dh, h, kHeaderBytes);
  dh->compression = plat::kBitmapRgb;
  dh->sizeImage = uint32_t(image);
  uint8_t* out = static_cast<uint8_t*>(dest);
  std::memmove(out + kHeaderBytes, static_cast<const uint8_t*>(rle) + kHeaderBytes, size_t(colours) * 4);
  uint8_t* bits = out + tableEnd;
  // Pixels that the codes skip or never reach keep index 0.
  std::memset(bits, 0, size_t(image));
  const bool four = h->bitCount == 4;
  const int32_t width = h->width, height = h->height;
  int64_t x = 0, y = 0;
  size_t pos = 0;
  // Writes only inside the image but advances x regardless. Even columns take the high half-byte,
  // and the neighbour sharing the byte is preserved.
  auto put = [&](uint32_t v) {
    if (x < width && y < height) {
      uint8_t* row = bits + y * rowBytes;
      if (four) {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | (v << 4));
      } else {
        row[x] = uint8_t(v);
      }
    }
    ++x;
  };
  // Codes come in byte pairs. Data that ends early just stops the loop, and the function still
  // returns true with the pixels decoded so far.
  while (y < height && pos + 2 <= dataLength) {
    const uint8_t n = data[pos], v = data[pos + 1];
    pos += 2;
    if (n > 0) {
      // A 4-bit run alternates the two halves of v: count 5 with 0x12 gives 1, 2, 1, 2, 1. What
      // would pass the row's end is dropped.
      for (int i = 0; i < n && x < width; ++i) put(four ? ((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
      continue;
    }
    // After a zero count, 0 ends the row, 1 ends the bitmap, 2 skips right and on by the next two
    // bytes, and 3 or more is a count of literal pixels.
    if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (pos + 2 > dataLength) break;
      x += data[pos];
      y += data[pos + 1];
      pos += 2;
    } else {
      const size_t bytes = four ? (size_t(v) + 1) / 2 : size_t(v);
      // Literal pixels are padded to an even byte count: 5 of 4 bits fill 3 bytes and occupy 4.
      // The length test uses the unpadded count, so a final run may lack its pad byte.
      const size_t padded = (bytes + 1) & ~size_t(1);
      if (pos + bytes > dataLength) break;
      for (int i = 0; i < v; ++i) {
        const uint8_t b = data[pos + (four ? size_t(i >> 1) : size_t(i))];
        if (x >= width) break;
        put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      // Steps over the whole literal block even when the row's edge cut the loop short, which
      // keeps the next code pair in step.
      pos += padded;
    }
  }
  return true;
}
