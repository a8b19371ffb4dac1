// The layout of a device-independent bitmap's pixels, checked once.
#include "ui/PixelLayout.h"

#include <climits>
#include <cstring>

namespace plat {

namespace {

bool KnownDepth(int32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// An n-bit channel widened to 8 bits by repeating its bits (5 bits abcde
// become abcdeabc), narrowed by dropping low bits.
uint32_t Widen(uint32_t v, int32_t n) {
  // Channels wider than 8 bits keep only their top 8.
  if (n >= 8) return v >> (n - 8);
  uint32_t r = v << (8 - n);
  // Each pass doubles the number of filled bits. For n = 5 and v = 22, r starts as 10110000 and
  // becomes 10110101 (181) after one pass. For n = 1 and v = 1 it goes 128, 192, 240, 255. A full
  // channel thus widens to 255 and zero stays 0.
  for (int32_t s = n; s < 8; s *= 2) r |= r >> s;
  return r & 0xFF;
}
// Undoes Widen for channels of up to 8 bits: Narrow(181, 5) is 22 again. Wider channels get zeros
// in their low bits.
uint32_t Narrow(uint32_t v8, int32_t n) { return n >= 8 ? v8 << (n - 8) : v8 >> (8 - n); }

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
         a.bottom < b.bottom ? a.bottom : b.bottom};
  // Rectangles that don't meet give the zero rectangle, not one with crossed edges.
  if (r.IsEmpty()) return Rect{};
  return r;
}

int64_t BitmapRowBytes(int64_t width, int32_t bitCount) {
  if (width <= 0 || width > INT32_MAX || !KnownDepth(bitCount)) return -1;
  // Rounds the bits up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, 12 bytes. The width was limited to 32 bits above, so the product can't overflow.
  const int64_t bytes = (width * bitCount + 31) / 32 * 4;
  return bytes > kMaxBitmapBytes ? -1 : bytes;
}

int64_t BitmapImageBytes(int64_t width, int64_t height, int32_t bitCount) {
  // INT32_MIN is refused because FromSize negates the height in 32 bits, where its positive value
  // doesn't fit.
  if (height == 0 || height <= INT32_MIN || height > INT32_MAX) return -1;
  const int64_t row = BitmapRowBytes(width, bitCount);
  if (row < 0) return -1;
  const int64_t rows = height < 0 ? -height : height;
  // Divides so that no product over the limit is ever formed. row is at least 4 here, so the
  // divisor isn't zero.
  if (rows > kMaxBitmapBytes / row) return -1;
  return row * rows;
}

// Needs bitCount set first. The channels are stored as they pass, so a refusal at the second or
// third mask leaves the earlier ones changed; after false the layout must not be used.
bool PixelLayout::SetMasks(uint32_t red, uint32_t green, uint32_t blue) {
  if (bitCount != 16 && bitCount != 32) return false;
  const uint32_t m[3] = {red, green, blue};
  uint32_t seen = 0;
  for (int i = 0; i < 3; ++i) {
    // An empty mask has to be refused before the shift loop, which ends only at a set bit.
    if (m[i] == 0 || (m[i] & seen) != 0) return false;
    if (bitCount == 16 && (m[i] >> 16) != 0) return false;
    int32_t shift = 0;
    while (((m[i] >> shift) & 1) == 0) ++shift;
    const uint32_t run = m[i] >> shift;
    // A run of ones plus one shares no bit with itself: 0x03E0 shifts down to 0x1F, and 0x1F &
    // 0x20 is 0. A mask with a hole, such as 5, leaves 5 & 6 = 4 and is refused.
    if ((run & (run + 1)) != 0) return false;  // not contiguous
    int32_t w = 0;
    while (w < 32 && ((run >> w) & 1) != 0) ++w;
    masks[i] = m[i];
    shifts[i] = shift;
    widths[i] = w;
    seen |= m[i];
  }
  return true;
}

bool PixelLayout::FromSize(int32_t w, int32_t h, int32_t bits) {
  // Checked before any member is written, so a refused size leaves the layout as it was.
  const int64_t image = BitmapImageBytes(w, h, bits);
  if (image < 0) return false;
  width = w;
  height = h < 0 ? -h : h;
  topDown = h < 0;
  bitCount = bits;
  rowBytes = BitmapRowBytes(w, bits);
  imageBytes = image;
  bitFields = false;
  table.clear();
  // The table has an entry for every value a pixel can hold, 16 at 4 bits, so a stored index
  // always finds one. FromInfo may fill only the first of them.
  if (bits <= 8) table.assign(size_t{1} << bits, 0);
  if (bits == 16) return SetMasks(0x7C00, 0x03E0, 0x001F);
  if (bits == 32) return SetMasks(0xFF0000, 0xFF00, 0xFF);
  return true;
}

bool PixelLayout::FromInfo(const BitmapInfo* info, size_t infoBytes) {
  if (info == nullptr || infoBytes < sizeof(BitmapInfoHeader)) return false;
  BitmapInfoHeader h;
  // Copied out because info may be unaligned, and so that every later check and use sees the same
  // values.
  std::memcpy(&h, info, sizeof h);
  // With size between the plain header's and infoBytes, the subtraction for left below can't wrap.
  if (h.size < sizeof(BitmapInfoHeader) || h.size > infoBytes || h.planes != 1) return false;
  if (h.compression != kBitmapRgb && h.compression != kBitmapBitFields) return false;
  // Must come before the masks and the table are read: it sets the bitCount that SetMasks tests,
  // resets bitFields and the masks, and sizes the table.
  if (!FromSize(h.width, h.height, h.bitCount)) return false;
  const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.size;
  size_t left = infoBytes - h.size;
  if (h.compression == kBitmapBitFields) {
    if (h.bitCount != 16 && h.bitCount != 32) return false;
    // The masks follow a 40-byte header; larger headers hold them at the
    // same place, inside the header.
    const uint8_t* m = reinterpret_cast<const uint8_t*>(info) + sizeof(BitmapInfoHeader);
    if (infoBytes < sizeof(BitmapInfoHeader) + 12) return false;
    uint32_t v[3];
    std::memcpy(v, m, sizeof v);
    if (!SetMasks(v[0], v[1], v[2])) return false;
    bitFields = true;
    if (h.size == sizeof(BitmapInfoHeader)) {
      after += 12;
      left -= 12;
    }
  }
  if (h.bitCount <= 8) {
    const uint32_t full = 1u << h.bitCount;
    // At 4 bits a clrUsed of 0 or 300 means 16 entries, while 10 reads ten and leaves the last six
    // zero.
    const uint32_t entries = h.clrUsed == 0 || h.clrUsed > full ? full : h.clrUsed;
    if (left / 4 < entries) return false;
    for (uint32_t i = 0; i < entries; ++i) {
      RgbQuad q;
      std::memcpy(&q, after + 4 * i, 4);
      table[i] = q.blue | q.green << 8 | uint32_t{q.red} << 16;
    }
  }
  return true;
}

uint32_t PixelLayout::ReadStored(const uint8_t* row, int32_t x) const {
  switch (bitCount) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      // An even x is the high half of the byte.
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8:
      return row[x];
    case 16:
      return row[2 * x] | row[2 * x + 1] << 8;
    case 24:
      return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * static_cast<int64_t>(x), 4);
      return v;
    }
  }
}

void PixelLayout::WriteStored(uint8_t* row, int32_t x, uint32_t v) const {
  switch (bitCount) {
    case 1: {
      // Pixels of 1 and 4 bits share their byte, so it is read, changed and written back to keep
      // the neighbours. Two threads must therefore not write pixels of the same byte at once.
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<uint8_t>((v & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = static_cast<uint8_t>((x & 1) ? (b & 0xF0) | (v & 0xF) : (b & 0x0F) | (v & 0xF) << 4);
      break;
    }
    case 8:
      row[x] = static_cast<uint8_t>(v);
      break;
    case 16:
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    case 24:
      row[3 * x] = static_cast<uint8_t>(v);
      row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
      break;
    default:
      std::memcpy(row + 4 * static_cast<int64_t>(x), &v, 4);
      break;
  }
}

uint32_t PixelLayout::Decode(uint32_t stored) const {
  if (bitCount <= 8) return stored < table.size() ? table[stored] : 0;
  if (bitCount == 24) return stored & 0xFFFFFF;
  // A 555 pixel of 0x03E0 has green 31, which widens to 255, and gives 0x00FF00. Bits outside the
  // masks are dropped.
  const uint32_t r = Widen((stored & masks[0]) >> shifts[0], widths[0]);
  const uint32_t g = Widen((stored & masks[1]) >> shifts[1], widths[1]);
  const uint32_t b = Widen((stored & masks[2]) >> shifts[2], widths[2]);
  return r << 16 | g << 8 | b;
}

uint32_t PixelLayout::Encode(uint32_t xrgb) const {
  const uint32_t r = (xrgb >> 16) & 0xFF, g = (xrgb >> 8) & 0xFF, b = xrgb & 0xFF;
  if (bitCount <= 8) {
    // Nearest table entry by squared distance; the first of equals wins.
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < table.size(); ++i) {
      // The cast makes the difference signed; in unsigned arithmetic a table value below the
      // wanted one would wrap to a huge distance.
      const int64_t dr = static_cast<int64_t>((table[i] >> 16) & 0xFF) - r;
      const int64_t dg = static_cast<int64_t>((table[i] >> 8) & 0xFF) - g;
      const int64_t db = static_cast<int64_t>(table[i] & 0xFF) - b;
      const int64_t d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<uint32_t>(i);
      }
    }
    return best;
  }
  if (bitCount == 24) return xrgb & 0xFFFFFF;
  // The shift binds tighter than &, so each channel is moved into place and then masked. White at
  // 555 becomes 0x7C00 | 0x03E0 | 0x001F = 0x7FFF.
  return (Narrow(r, widths[0]) << shifts[0] & masks[0]) | (Narrow(g, widths[1]) << shifts[1] & masks[1]) |
         (Narrow(b, widths[2]) << shifts[2] & masks[2]);
}

uint32_t PixelLayout::Read(const uint8_t* row, int32_t x) const { return Decode(ReadStored(row, x)); }
void PixelLayout::Write(uint8_t* row, int32_t x, uint32_t xrgb) const { WriteStored(row, x, Encode(xrgb)); }

void PixelLayout::ReadRow(const uint8_t* row, int32_t x, int32_t n, uint32_t* out) const {
  if (bitCount == 24) {
    const uint8_t* p = row + 3 * static_cast<int64_t>(x);
    for (int32_t i = 0; i < n; ++i, p += 3) out[i] = p[0] | p[1] << 8 | p[2] << 16;
  } else if (bitCount == 32 && !bitFields) {
    // Takes the bytes as blue, green and red without looking at the masks, so a 32-bit layout with
    // other masks must have bitFields set, as FromInfo does. The fourth byte is left out and the
    // result's top byte is 0.
    const uint8_t* p = row + 4 * static_cast<int64_t>(x);
    for (int32_t i = 0; i < n; ++i, p += 4) out[i] = p[0] | p[1] << 8 | p[2] << 16;
  } else {
    for (int32_t i = 0; i < n; ++i) out[i] = Read(row, x + i);
  }
}

void PixelLayout::WriteRow(uint8_t* row, int32_t x, int32_t n, const uint32_t* in) const {
  if (bitCount == 32 && !bitFields) {
    // Copies the values whole, with the top byte as the caller left it; the way through Encode
    // clears bits outside the masks.
    std::memcpy(row + 4 * static_cast<int64_t>(x), in, 4 * static_cast<size_t>(n));
  } else if (bitCount == 24) {
    uint8_t* p = row + 3 * static_cast<int64_t>(x);
    for (int32_t i = 0; i < n; ++i, p += 3) {
      p[0] = static_cast<uint8_t>(in[i]);
      p[1] = static_cast<uint8_t>(in[i] >> 8);
      p[2] = static_cast<uint8_t>(in[i] >> 16);
    }
  } else {
    // For indexed pixels each Write searches the whole table, so a row costs n times the table
    // size.
    for (int32_t i = 0; i < n; ++i) Write(row, x + i, in[i]);
  }
}

// Compares only what gives a stored value its colour; size, row order and bitFields may differ.
// Equal formats mean stored values can be moved between the layouts without Decode and Encode.
bool PixelLayout::SameFormat(const PixelLayout& o) const {
  if (bitCount != o.bitCount) return false;
  if (bitCount <= 8) return table == o.table;
  if (bitCount == 24) return true;
  return masks[0] == o.masks[0] && masks[1] == o.masks[1] && masks[2] == o.masks[2];
}

}  // namespace plat
