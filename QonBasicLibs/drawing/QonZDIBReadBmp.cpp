// Reading .bmp files into packed bitmaps, and masked fills of 24- and
// 32-bit bitmaps.
//
// File layout: a 14-byte file header ("BM", file size, two reserved words,
// pixel offset at 10), then an information header whose first field is its
// size: 12 (core header, 16-bit width and height, 3-byte colour entries) or
// 40, 52, 56, 108, 124 (the 40-byte fields first; bit-field masks at 54, 58,
// 62, after the 40-byte header or inside the longer ones; 4-byte colour
// entries after the header and its masks). Every count, offset and size is
// checked against the file's length in 64 bits before any allocation.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/drawing/QonZDIB.h"

namespace {
constexpr int16_t kNotUsable = -10005;
constexpr int16_t kExpandFailed = -10002;
constexpr int16_t kNoMemory = -10316;
constexpr int16_t kNoBitmap = -10001;
constexpr int16_t kWrongDepth = -10002;

// Run-length data may describe far more pixels than it has bytes (runs,
// skips, an early end). An expanded image larger than this floor must not
// exceed kRleMaxRatio bytes per byte of data, so that a tiny file cannot ask
// for gigabytes.
constexpr int64_t kRleFloorBytes = int64_t{16} << 20;
constexpr int64_t kRleMaxRatio = 256;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// What the headers say, in one form for both header kinds.
struct BmpLayout {
  int64_t width = 0;
  int64_t height = 0;  // negative: rows top to bottom
  int32_t bits = 0;
  uint32_t compression = plat::kBitmapRgb;
  int64_t tableStart = 0;
  int64_t tableEntries = 0;
  int32_t entryBytes = 4;
  bool fileMasks = false;  // masks at 54, 58, 62
  int64_t offset = 0;
};

int16_t ParseHeaders(const uint8_t* f, int64_t size, BmpLayout* l) {
  if (size < 18 || f[0] != 'B' || f[1] != 'M') return kNotUsable;
  l->offset = Le32(f + 10);
  const uint32_t headerSize = Le32(f + 14);
  if (headerSize == 12) {
    if (size < 14 + 12) return kNotUsable;
    l->width = Le16(f + 18);
    l->height = Le16(f + 20);
    l->bits = Le16(f + 24);
    l->entryBytes = 3;
    l->tableStart = 26;
    const int32_t n = DIBColorCountForBits(l->bits);
    if (n < 0) return kNotUsable;
    l->tableEntries = n;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    if (size < 14 + int64_t{headerSize}) return kNotUsable;
    l->width = int32_t(Le32(f + 18));
    l->height = int32_t(Le32(f + 22));
    l->bits = Le16(f + 28);
    l->compression = Le32(f + 30);
    uint32_t used = Le32(f + 46);
    if (used == 0xFFFFFF) used = 0;
    if (l->bits < 1 || (l->bits <= 24 && used > (uint32_t{1} << l->bits))) return kNotUsable;
    // Only indexed depths keep a table; a count given for deeper pixels
    // stands for an optional palette that the pixel offset skips.
    l->tableEntries = l->bits <= 8 ? (used ? used : (uint32_t{1} << l->bits)) : 0;
    switch (l->compression) {
      case plat::kBitmapRgb: break;
      case plat::kBitmapRle8: if (l->bits != 8) return kNotUsable; break;
      case plat::kBitmapRle4: if (l->bits != 4) return kNotUsable; break;
      case plat::kBitmapBitFields:
        if (l->bits != 16 && l->bits != 32) return kNotUsable;
        l->fileMasks = true;
        break;
      default: return kNotUsable;
    }
    l->tableStart = 14 + int64_t{headerSize};
    if (l->fileMasks && headerSize == 40) l->tableStart += 12;
    if (l->fileMasks && size < 66) return kNotUsable;
  } else {
    return kNotUsable;
  }
  if (l->width < 1 || l->height == 0 || l->height == INT32_MIN) return kNotUsable;
  if (DIBPackedRowBytes(l->width, l->bits) < 0) return kNotUsable;
  if (l->tableStart + l->tableEntries * l->entryBytes > size) return kNotUsable;
  if (l->offset > size) return kNotUsable;
  return 0;
}
}  // namespace

int16_t QonZDIB::ReadBmp(QonZStorage* storage) {
  if (!storage) return kNotUsable;
  const int32_t size = storage->GetSize();
  if (size < 1) return kNotUsable;
  std::vector<uint8_t> file;
  try {
    file.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  if (int16_t st = storage->Seek(0, 0); st != 0) return st;
  if (int16_t st = QonZStorageReadExact(storage, file.data(), size); st != 0) return st;
  const uint8_t* f = file.data();

  BmpLayout l;
  if (int16_t st = ParseHeaders(f, size, &l); st != 0) return st;
  const bool rle = l.compression == plat::kBitmapRle8 || l.compression == plat::kBitmapRle4;
  const int64_t rows = l.height < 0 ? -l.height : l.height;
  const int64_t packed = DIBPackedRowBytes(l.width, l.bits);
  const int64_t padded = DIBRowBytes(int32_t(l.width), l.bits);
  const int64_t paddedTotal = l.offset + rows * padded;
  const int64_t packedTotal = l.offset + rows * packed;
  int64_t rowBytes = 0;
  if (!rle) {
    if (size >= paddedTotal) rowBytes = padded;
    else if (size == packedTotal) rowBytes = packed;
    else return kNotUsable;
  } else {
    // Expansion writes bottom-up rows only.
    if (l.height < 0) return kExpandFailed;
    const int64_t expanded = rows * padded;
    if (expanded > kRleFloorBytes && expanded / kRleMaxRatio > size - l.offset) return kNotUsable;
  }

  if (!Create(int32_t(l.width), int32_t(l.height), l.bits)) return kNoMemory;
  for (int32_t i = 0; i < colourCount_; ++i) {
    plat::RgbQuad q{0, 0, 0, 0};
    if (i < l.tableEntries) {
      const uint8_t* e = f + l.tableStart + int64_t{i} * l.entryBytes;
      q = {e[0], e[1], e[2], 0};
      if (l.entryBytes == 4) q.reserved = e[3];
    }
    SetPaletteEntry(i, q);
  }
  if (l.fileMasks) {
    for (int i = 0; i < 3; ++i) SetMask(i, Le32(f + 54 + 4 * i));
  } else if (l.bits == 16) {
    // Uncompressed 16-bit pixels are 5-5-5.
    SetMask(0, 0x7C00);
    SetMask(1, 0x03E0);
    SetMask(2, 0x001F);
  }
  if (masks_) {
    // The channel widths and shifts follow the masks just set.
    if (!Attach(owned_)) {
      FreeOwned();
      return kNoMemory;
    }
  }

  if (rle) {
    // A bare header and colour table in the encoded form, expanded into
    // this bitmap's block.
    const size_t tableBytes = size_t(colourCount_) * 4;
    std::vector<uint8_t> source(40 + tableBytes);
    std::memcpy(source.data(), header_, 40 + tableBytes);
    auto* sh = reinterpret_cast<plat::BitmapInfoHeader*>(source.data());
    sh->compression = l.compression;
    if (!DIBDecodeRLE(source.data(), source.size(), header_, size_t(totalSize_), f + l.offset,
                      size_t(size - l.offset))) {
      FreeOwned();
      return kExpandFailed;
    }
    return 0;
  }
  if (rowBytes != padded) SetRowBytes(int32_t(rowBytes));
  std::memcpy(bits_, f + l.offset, size_t(rows * rowBytes));
  return 0;
}

int16_t QonZDIB::FillMasked(const QonZRect& rect, const uint8_t colour[4], uint32_t mask) {
  if (mask == 0) return 0;
  if (!header_) return kNoBitmap;
  const int32_t bits = GetBitCount();
  if (bits < 17 || bits > 47) return kWrongDepth;
  if (mask == 0xFF000000u && bits != 32) return 0;
  QonZRect r = rect;
  r.Intersect(QonZRect(0, 0, GetWidth(), GetHeight()));
  if (r.IsEmpty()) return 0;
  const int32_t n = bits / 8;
  bool sel[4];
  for (int c = 0; c < 4; ++c) sel[c] = ((mask >> (8 * c)) & 0xFF) != 0 && c < n;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* p = GetRowPointer(y);
    if (!p) continue;
    for (int32_t x = r.left; x < r.right; ++x) {
      uint8_t* px = p + int64_t{x} * n;
      for (int c = 0; c < n; ++c)
        if (sel[c]) px[c] = colour[c];
    }
  }
  return 0;
}
