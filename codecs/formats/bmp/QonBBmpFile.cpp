// The BMP file rules.
#include "codecs/formats/bmp/QonBBmpFile.h"

#include <climits>
#include <cstring>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// Built byte by byte, so the host's byte order and the alignment of p do not matter. The caller
// must have checked that the bytes exist.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

QonBBmpResult Refuse(uint32_t step, int16_t status) { return {step, status}; }

}  // namespace

// Works on a local layout and copies it to out after the last check, so a refused file leaves out
// untouched. Each size test stands before the reads that need it, and QonBBmpMakeDIB relies on
// these checks without repeating them.
QonBBmpResult QonBBmpParse(const uint8_t* data, int64_t size, QonBBmpLayout* out) {
  QonBBmpLayout l;
  l.fileSize = size;
  if (data == nullptr || size < 18 || data[0] != 'B' || data[1] != 'M') return Refuse(QON_BMP_STEP_NOT_BMP, -1);
  l.pixelOffset = U32(data + 10);
  l.headerSize = U32(data + 14);
  uint32_t clrUsed = 0;
  if (l.headerSize == 12) {
    if (size < 26) return Refuse(QON_BMP_STEP_STREAM, -1);
    l.width = U16(data + 18);
    l.height = U16(data + 20);
    l.bitCount = U16(data + 24);
    l.compression = 0;
    l.colours = DIBColorCountForBits(l.bitCount);
    if (l.colours < 0) return Refuse(QON_BMP_STEP_OS2_COLOURS, -1);
    l.colourOffset = 26;
    l.colourEntryBytes = 3;
    // The 12-byte header stores no resolution, so a fixed one is used; 3780 pixels per metre are
    // about 96 per inch.
    l.xPelsPerMeter = l.yPelsPerMeter = 3780;
  } else {
    if (size < 54) return Refuse(QON_BMP_STEP_STREAM, -1);
    l.width = int32_t(U32(data + 18));
    l.height = int32_t(U32(data + 22));
    l.bitCount = U16(data + 28);
    l.compression = U32(data + 30);
    l.xPelsPerMeter = int32_t(U32(data + 38));
    l.yPelsPerMeter = int32_t(U32(data + 42));
    clrUsed = U32(data + 46);
    l.clrImportant = U32(data + 50);
    if (clrUsed == 0xFFFFFF) clrUsed = 0;
    if (l.clrImportant == 0xFFFFFF) l.clrImportant = 0;
    // 24-bit pixels hold their colours themselves, so the counts in the header are dropped before
    // the table length is worked out.
    if (l.bitCount == 24) clrUsed = l.clrImportant = 0;
    l.colours = DIBColorTableLength(l.bitCount, clrUsed);
    if (l.colours < 0) return Refuse(QON_BMP_STEP_COLOUR_TABLE, QON_BMP_INVALID);
    // Masks follow a 40-byte header only when the compression says so;
    // larger headers hold them in their own fields at the same place.
    if (l.compression == 3) {
      if (l.bitCount != 16 && l.bitCount != 32) return Refuse(QON_BMP_STEP_BITS, -1);
      if (size < 66 || l.headerSize < 40) return Refuse(QON_BMP_STEP_STREAM, -1);
      for (int i = 0; i < 3; ++i) l.masks[i] = U32(data + 54 + 4 * i);
      l.fileMasks = true;
    }
    // headerSize comes straight from the file and is widened so that the sum cannot wrap. With a
    // 40-byte header the table starts at 54, or at 66 behind three masks; a 108-byte header holds
    // the masks itself, so the table starts at 122.
    l.colourOffset = 14 + int64_t{l.headerSize} + (l.headerSize == 40 && l.compression == 3 ? 12 : 0);
  }
  // Asked for a width of 1 just to learn whether the depth is known; a negative answer means it is
  // not.
  if (DIBPackedRowBytes(1, l.bitCount) < 0) return Refuse(QON_BMP_STEP_BITS, -1);
  switch (l.compression) {
    case 0: case 3: break;
    case 1: if (l.bitCount != 8) return Refuse(QON_BMP_STEP_BITS, -1); break;
    case 2: if (l.bitCount != 4) return Refuse(QON_BMP_STEP_BITS, -1); break;
    default: return Refuse(QON_BMP_STEP_BITS, -1);
  }
  // Geometry: a width of at least 1, a height that has a magnitude, and a
  // packed bitmap of at most 2^31 bytes.
  if (l.width < 1 || l.height == 0 || l.height == INT32_MIN) return Refuse(QON_BMP_STEP_SHORT_UNPADDED, QON_BMP_INVALID);
  if (l.IsRle() && l.height < 0) return Refuse(QON_BMP_STEP_RLE, -1);
  l.rows = l.height < 0 ? -int64_t{l.height} : int64_t{l.height};
  l.rowBytes = DIBPackedRowBytes(l.width, l.bitCount);
  l.paddedRowBytes = DIBRowBytes(l.width, l.bitCount);
  // One row beyond the limit already refuses; below it the products fit.
  if (l.paddedRowBytes > kDIBMaxTotal) return Refuse(QON_BMP_STEP_SHORT_UNPADDED, QON_BMP_INVALID);
  const int64_t padded = l.rows * l.paddedRowBytes, packed = l.rows * l.rowBytes;
  // The limit covers the whole block that QonBBmpMakeDIB builds: 40 bytes of header, 12 of masks
  // and 4 per colour, besides the pixels.
  if (padded + 40 + 12 + int64_t{l.colours} * 4 > kDIBMaxTotal) return Refuse(QON_BMP_STEP_SHORT_UNPADDED, QON_BMP_INVALID);
  // The table must end inside the file because it is copied unchecked later. With a 12-byte header
  // and 256 colours it ends at 26 + 256 * 3 = 794.
  if (l.colourOffset + int64_t{l.colours} * l.colourEntryBytes > size) return Refuse(QON_BMP_STEP_STREAM, -1);
  // Size check: a file holding padded or packed rows, or more, passes; a
  // shorter one only when run-length encoded. The pixels must start in it.
  if (int64_t{l.pixelOffset} > size) return Refuse(QON_BMP_STEP_SHORT_UNPADDED, QON_BMP_INVALID);
  const int64_t p = padded + l.pixelOffset, u = packed + l.pixelOffset;
  // Take 2 rows of 3 pixels at 24 bits and a pixel offset of 54: rows are 9 bytes packed and 12
  // padded, so u is 72 and p is 78. Sizes of 72 and from 78 up pass; 75 is refused as
  // SHORT_PADDED, 70 as SHORT_UNPADDED.
  if (!(size == p || size == u || size > p) && !l.IsRle()) {
    return Refuse(size < u ? QON_BMP_STEP_SHORT_UNPADDED : QON_BMP_STEP_SHORT_PADDED, QON_BMP_INVALID);
  }
  *out = l;
  return {};
}

bool QonBBmpExpandRle(const uint8_t* rle, int64_t length, bool four, int32_t width, int64_t rows, int64_t rowBytes,
                      uint8_t* out) {
  // Cleared first because jumps, early line ends and short data leave pixels unwritten; those keep
  // index 0.
  std::memset(out, 0, size_t(rows * rowBytes));
  // Runs may fill a row's padding (some writers encode it) but never pass
  // the row's bytes.
  const int64_t limit = four ? rowBytes * 2 : rowBytes;
  (void)width;
  // x counts pixels, which are half bytes in RLE4. Between codes x may rest at limit and y at or
  // past rows; both run branches test this before they write.
  int64_t x = 0, y = 0, pos = 0;
  auto put = [&](uint32_t v) {
    uint8_t* row = out + y * rowBytes;
    if (four) {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F)) : uint8_t((b & 0x0F) | (v << 4));
    } else {
      row[x] = uint8_t(v);
    }
    ++x;
  };
  while (pos + 2 <= length) {
    const uint8_t n = rle[pos], v = rle[pos + 1];
    pos += 2;
    if (n > 0) {
      if (y >= rows || x + n > limit) return false;
      // In RLE4 the two halves of v alternate: n = 5 with v = 0x12 gives 1, 2, 1, 2, 1.
      for (int i = 0; i < n; ++i) put(four ? ((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      return true;
    } else if (v == 2) {
      if (pos + 2 > length) return true;
      x += rle[pos];
      y += rle[pos + 1];
      pos += 2;
      if (x > limit || y > rows) return false;
    } else {
      const int64_t bytes = four ? (int64_t{v} + 1) / 2 : int64_t{v};
      if (pos + bytes > length) return true;  // data end: the rest stays 0
      if (y >= rows || x + v > limit) return false;
      for (int i = 0; i < v; ++i) {
        const uint8_t b = rle[pos + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      // Absolute data is padded to an even length: 5 RLE4 pixels take 3 bytes, and pos moves by 4.
      // If the pad byte is missing at the end, pos passes length and the loop stops.
      pos += (bytes + 1) & ~int64_t{1};
    }
  }
  return true;
}

// The layout must come from a successful QonBBmpParse of these same bytes. The caller owns the
// returned block; total is written on success only.
void* QonBBmpMakeDIB(const QonBBmpLayout& l, const uint8_t* data, int64_t* total, QonBBmpResult* result) {
  *result = {};
  // 16-bit pixels without masks are 5-5-5; the bitmap then carries those
  // masks, so every 16-bit bitmap reads through its masks.
  const bool masks = l.bitCount == 16 || (l.bitCount == 32 && l.compression == 3);
  const int32_t bits = masks ? l.bitCount : (l.bitCount | (l.bitCount == 32 ? 0x8000 : 0));
  int64_t size = 0;
  void* block = DIBAllocate(l.width, l.height, bits, 2, l.colours, &size, 0);
  if (block == nullptr) {
    *result = {QON_BMP_STEP_DIB_ALLOC, -2};
    return nullptr;
  }
  uint8_t* base = static_cast<uint8_t*>(block);
  auto* h = static_cast<plat::BitmapInfoHeader*>(block);
  h->xPelsPerMeter = l.xPelsPerMeter;
  h->yPelsPerMeter = l.yPelsPerMeter;
  h->clrUsed = uint32_t(l.colours);
  h->clrImportant = l.clrImportant;
  // at walks over header, masks and colour table to the pixels. With 256 colours and no masks they
  // start at 40 + 1024 = 1064, with masks and no table at 52.
  int64_t at = 40;
  if (masks) {
    uint32_t m[3] = {0x7C00, 0x03E0, 0x001F};
    if (l.fileMasks) std::memcpy(m, l.masks, sizeof m);
    for (int i = 0; i < 3; ++i) std::memcpy(base + 40 + 4 * i, &m[i], 4);
    at += 12;
  }
  for (int32_t i = 0; i < l.colours; ++i) {
    const uint8_t* c = data + l.colourOffset + int64_t{i} * l.colourEntryBytes;
    uint8_t* d = base + at + int64_t{i} * 4;
    d[0] = c[0];
    d[1] = c[1];
    d[2] = c[2];
    // Set and not copied, because a three-byte OS/2 entry has no fourth byte.
    d[3] = 0;
  }
  at += int64_t{l.colours} * 4;
  uint8_t* pixels = base + at;
  const uint8_t* src = data + l.pixelOffset;
  const int64_t avail = l.fileSize - l.pixelOffset;
  const int64_t padded = l.rows * l.paddedRowBytes;
  if (l.IsRle()) {
    if (!QonBBmpExpandRle(src, avail, l.compression == 2, l.width, l.rows, l.paddedRowBytes, pixels)) {
      DIBFree(block);
      *result = {QON_BMP_STEP_RLE, -1};
      return nullptr;
    }
  } else if (avail >= padded) {
    std::memcpy(pixels, src, size_t(padded));
  } else {
    // Rows stored without their padding.
    for (int64_t r = 0; r < l.rows; ++r) {
      // QonBBmpParse lets unencoded data shorter than the padded rows pass only if it is exactly
      // the packed rows, so these reads stay inside the file.
      std::memcpy(pixels + r * l.paddedRowBytes, src + r * l.rowBytes, size_t(l.rowBytes));
      std::memset(pixels + r * l.paddedRowBytes + l.rowBytes, 0, size_t(l.paddedRowBytes - l.rowBytes));
    }
  }
  if (total) *total = size;
  return block;
}

void QonBBmpPut32(uint8_t* out, uint32_t v) {
  out[0] = uint8_t(v);
  out[1] = uint8_t(v >> 8);
  out[2] = uint8_t(v >> 16);
  out[3] = uint8_t(v >> 24);
}

namespace {
void Put16(uint8_t* out, uint16_t v) {
  out[0] = uint8_t(v);
  out[1] = uint8_t(v >> 8);
}
}  // namespace

void QonBBmpPutFileHeader(uint8_t* out, uint32_t fileSize, uint32_t pixelOffset) {
  out[0] = 'B';
  out[1] = 'M';
  QonBBmpPut32(out + 2, fileSize);
  Put16(out + 6, 0);
  Put16(out + 8, 0);
  QonBBmpPut32(out + 10, pixelOffset);
}

void QonBBmpPutInfoHeader(uint8_t* out, int32_t width, int32_t height, int32_t bitCount, uint32_t compression,
                          uint32_t sizeImage, int32_t xPelsPerMeter, int32_t yPelsPerMeter, uint32_t clrUsed,
                          uint32_t clrImportant) {
  QonBBmpPut32(out, 40);
  QonBBmpPut32(out + 4, uint32_t(width));
  // A negative height keeps its two's complement bits, which QonBBmpParse reads back as signed: -2
  // is stored as 0xFFFFFFFE.
  QonBBmpPut32(out + 8, uint32_t(height));
  Put16(out + 12, 1);
  Put16(out + 14, uint16_t(bitCount));
  QonBBmpPut32(out + 16, compression);
  QonBBmpPut32(out + 20, sizeImage);
  QonBBmpPut32(out + 24, uint32_t(xPelsPerMeter));
  QonBBmpPut32(out + 28, uint32_t(yPelsPerMeter));
  QonBBmpPut32(out + 32, clrUsed);
  QonBBmpPut32(out + 36, clrImportant);
}

// The result points either to memory the stream handed out or into copy, so copy must stay alive
// and unchanged while the bytes are in use.
const uint8_t* QonBBmpReadWhole(QonBMRead* stream, int32_t* size, std::vector<uint8_t>* copy) {
  *size = stream ? stream->GetSize() : -1;
  if (*size < 0 || stream->SeekTo(0) != 0) return nullptr;
  // An empty stream is not a failure, so the pointer is not null; QonBBmpParse refuses the length.
  if (*size == 0) return reinterpret_cast<const uint8_t*>("");
  int32_t got = 0;
  int16_t status = 0;
  const uint8_t* data = stream->Read(*size, &got, nullptr, &status);
  if (data && got == *size) return data;
  copy->resize(size_t(*size));
  got = 0;
  // The first read may have moved the position, so the stream is rewound before the second
  // attempt.
  if (stream->SeekTo(0) != 0) return nullptr;
  stream->ReadFully(*size, &got, copy->data(), &status);
  return got == *size ? copy->data() : nullptr;
}
