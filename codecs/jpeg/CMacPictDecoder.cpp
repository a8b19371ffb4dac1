// Macintosh QuickDraw picture (PICT version 2) decoder.
#include "codecs/jpeg/CMacPictDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Walks a picture's opcodes and turns its pixel images into rows for the subclass. GetInfo and
// Decode both begin with ReadPrologue and finish with End; GetInfo stops at the first pixel image,
// while Decode goes on and sends rows to PutRow8 or PutRow48. The small readers return values and
// no status: a failed read shows only in error_, which the loops must poll. Opcodes are single
// bytes until the version opcode clears byteOpcodes_, then words with AlignWord after each one.
// indexed_ is set by a packed image and not cleared by any function here, so it also affects the
// images that follow.
constexpr uint16_t kOpVersion = 0x0011;
constexpr uint16_t kOpEnd = 0x00FF;

bool In(uint16_t op, uint16_t first, uint16_t last) { return op >= first && op <= last; }

// Data length of an opcode with fixed data, -1 for the opcodes handled
// otherwise, -2 for opcodes outside the table.
int32_t FixedLength(uint16_t op) {
  // The ranges here repeat a shape already given by an earlier opcode, so nothing follows them.
  if (op == 0x0000 || op == 0x001C || op == 0x001E || In(op, 0x0078, 0x007C) || In(op, 0x0088, 0x008C) ||
      In(op, 0x0038, 0x003C) || In(op, 0x0048, 0x004C) || In(op, 0x0058, 0x005C)) {
    return 0;
  }
  if (op == 0x0002 || op == 0x0009 || op == 0x000A || op == 0x0010 || op == 0x0020 || In(op, 0x0030, 0x0034) ||
      In(op, 0x0040, 0x0044) || In(op, 0x0050, 0x0054)) {
    return 8;
  }
  if (op == 0x0003 || op == 0x0004 || op == 0x0005 || op == 0x0008 || op == 0x000D || op == 0x0015 ||
      op == 0x0016 || op == 0x0023 || op == 0x00A0) {
    return 2;
  }
  if (op == 0x0006 || op == 0x0007 || op == 0x000B || op == 0x000C || op == 0x000E || op == 0x000F ||
      op == 0x0021 || In(op, 0x0068, 0x006C)) {
    return 4;
  }
  if (op == 0x001A || op == 0x001B || op == 0x001D || op == 0x001F || op == 0x0022) return 6;
  if (op == 0x002D) return 10;
  // An arc is a rectangle of 8 bytes and two angles of 2 bytes. The arc on the same rectangle,
  // 0x0068 to 0x006C, has only the 4 bytes of angles.
  if (In(op, 0x0060, 0x0064)) return 12;
  if (op == 0x0C00) return 24;
  if (op == 0x0001 || In(op, 0x0070, 0x0074) || In(op, 0x0080, 0x0084) || In(op, 0x0012, 0x0014) ||
      In(op, 0x0028, 0x002C) || op == 0x00A1 || op == kOpVersion || op == 0x0090 || op == 0x0098 || op == 0x009A ||
      op == 0x0091 || op == 0x0099 || op == 0x009B || op == kOpEnd) {
    return -1;
  }
  // Without a length the next opcode can't be found, so SkipOpcode turns this into status 2, which
  // ends the walk.
  return -2;
}

// PackBits of bytes (unit 1) or 16-bit words (unit 2) from src into dst,
// never past either end.
void UnpackBits(const uint8_t* src, size_t srcLength, uint8_t* dst, size_t dstLength, size_t unit) {
  size_t s = 0, d = 0;
  while (s < srcLength && d < dstLength) {
    // The signed count selects the kind of run: 0x02 copies the next 3 units, 0xFE is -2 and
    // repeats one unit 1 + 2 = 3 times, and 0x80 is -128 and does nothing.
    const int8_t n = static_cast<int8_t>(src[s++]);
    if (n >= 0) {
      size_t bytes = (static_cast<size_t>(n) + 1) * unit;
      // The copy is cut to what both buffers still hold. s moves on by the full run and may pass
      // srcLength, but the loop test then ends before srcLength - s is computed again.
      size_t take = std::min({bytes, srcLength - s, dstLength - d});
      std::memcpy(dst + d, src + s, take);
      s += bytes;
      d += take;
    } else if (n != -128) {
      if (srcLength - s < unit) break;
      for (int32_t i = 0; i < 1 - n && d + unit <= dstLength; ++i, d += unit) std::memcpy(dst + d, src + s, unit);
      s += unit;
    }
  }
}

// Spreads 0..31 over 16 bits: 31 gives 65534 and 16 gives 33824.
uint16_t Expand5(uint32_t c) { return static_cast<uint16_t>(c * 2114); }

}  // namespace

// The part of a pixel map header that the decoders use; ReadPixMap reads past the rest. width and
// height are derived from bounds and can be zero or negative.
struct CMacPictDecoder::PixMap {
  uint16_t rowBytes = 0;
  PictRect bounds;
  uint16_t packType = 0;
  uint32_t hRes = 0;
  uint16_t pixelSize = 0;
  uint16_t cmpCount = 0;
  int32_t width = 0;
  int32_t height = 0;
  // The top two bits of the word are not part of the length: 0x8094 gives 0x0094, or 148 bytes.
  int32_t RowLength() const { return rowBytes & 0x3FFF; }
};

CMacPictDecoder::CMacPictDecoder() = default;
CMacPictDecoder::~CMacPictDecoder() = default;

void CMacPictDecoder::Progress(int32_t, int32_t) {}

uint8_t CMacPictDecoder::ReadByte() {
  // Starts at 0 so that the value is defined even if a failed read stores nothing; callers learn
  // of the failure from error_.
  uint8_t b[1] = {0};
  Read(1, b);
  return b[0];
}

uint16_t CMacPictDecoder::ReadWord() {
  uint8_t b[2] = {0, 0};
  Read(2, b);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t CMacPictDecoder::ReadLong() {
  uint8_t b[4] = {0, 0, 0, 0};
  Read(4, b);
  // Each byte is widened before the shift, as a first byte of 0x80 or more would not fit a signed
  // int once shifted by 24.
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

int16_t CMacPictDecoder::ReadPrologue() {
  // Cleared before Begin, because the test right after it must see only what Begin reports.
  error_ = 0;
  Begin();
  if (error_) return 6;
  // A picture file starts with 512 bytes that are not part of the picture; the word after them is
  // the picture's size, which is not used.
  Read(512, nullptr);
  ReadWord();
  frame_.top = static_cast<int16_t>(ReadWord());
  frame_.left = static_cast<int16_t>(ReadWord());
  frame_.bottom = static_cast<int16_t>(ReadWord());
  frame_.right = static_cast<int16_t>(ReadWord());
  return error_ ? 6 : 0;
}

bool CMacPictDecoder::ReadPixMap(PixMap* m, bool withBase) {
  // The base address is present for the direct pixel opcodes and in pixel patterns, but not for
  // 0x0090 and 0x0098. A wrong withBase shifts every later field by four bytes.
  if (withBase) ReadLong();
  m->rowBytes = ReadWord();
  m->bounds.top = static_cast<int16_t>(ReadWord());
  m->bounds.left = static_cast<int16_t>(ReadWord());
  m->bounds.bottom = static_cast<int16_t>(ReadWord());
  m->bounds.right = static_cast<int16_t>(ReadWord());
  ReadWord();  // version
  m->packType = ReadWord();
  ReadLong();  // packSize
  m->hRes = ReadLong();
  ReadLong();  // vRes
  ReadWord();  // pixelType
  m->pixelSize = ReadWord();
  m->cmpCount = ReadWord();
  ReadWord();  // cmpSize
  Read(12, nullptr);  // planeBytes, pmTable, pmReserved
  // Computed in 32 bits, since the difference of two 16-bit edges can reach 65535.
  m->width = int32_t{m->bounds.right} - m->bounds.left;
  m->height = int32_t{m->bounds.bottom} - m->bounds.top;
  return error_ == 0;
}

int16_t CMacPictDecoder::ReadColorTable(PictColor* table, int32_t* count, bool passToPalette) {
  ReadLong();  // ctSeed
  ReadWord();  // ctFlags
  // The stream stores the number of entries less one: 0x00FF means 256, and 0xFFFF reads as -1 and
  // means none.
  const int32_t entries = static_cast<int16_t>(ReadWord()) + 1;
  *count = 0;
  for (int32_t i = 0; i < entries && !error_; ++i) {
    ReadWord();  // value
    PictColor c;
    c.red = ReadWord();
    c.green = ReadWord();
    c.blue = ReadWord();
    // Entries past the 256 that the table holds are still read, which keeps the stream in step. A
    // null table just consumes them.
    if (i < 256 && table) {
      table[i] = c;
      *count = i + 1;
    }
    if (passToPalette) SetPaletteEntry(i, c);
  }
  // Failed reads are left in error_, so the result does not tell of them.
  return 0;
}

// Pixel rows of a packed pixel image, skipped (patterns): byte counts by
// rowBytes as the pixel decoders read them.
bool CMacPictDecoder::SkipPixPattern() {
  const uint16_t type = ReadWord();
  // Type 2 has no pixel map, just an 8-byte pattern and a colour of three words.
  if (type == 2) {
    Read(8 + 6, nullptr);
    return !error_;
  }
  Read(8, nullptr);
  PixMap m;
  if (!ReadPixMap(&m, true)) return false;
  int32_t count = 0;
  ReadColorTable(nullptr, &count, false);
  const int32_t rowBytes = m.RowLength();
  for (int32_t r = 0; r < m.height && !error_; ++r) {
    // Rows shorter than 8 bytes are stored unpacked and have no count in front. Longer ones begin
    // with their packed length, a word if rowBytes is above 250 and a byte otherwise.
    if (rowBytes < 8) {
      Read(rowBytes, nullptr);
    } else {
      Read(rowBytes > 250 ? ReadWord() : ReadByte(), nullptr);
    }
  }
  return !error_;
}

int16_t CMacPictDecoder::SkipOpcode(uint16_t op, bool* handled) {
  *handled = true;
  const int32_t fixed = FixedLength(op);
  if (fixed >= 0) {
    Read(fixed, nullptr);
    return 0;
  }
  if (fixed == -2) return 2;
  if (op == 0x0001 || In(op, 0x0070, 0x0074) || In(op, 0x0080, 0x0084)) {
    const uint16_t size = ReadWord();
    // The size counts its own two bytes: 10 leaves 8 to skip, and a size of 2 or less leaves
    // nothing.
    Read(size > 2 ? size - 2 : 0, nullptr);
  } else if (In(op, 0x0012, 0x0014)) {
    SkipPixPattern();
  } else if (op == 0x0028 || op == 0x002C) {
    Read(4, nullptr);
    Read(ReadByte(), nullptr);
  } else if (op == 0x0029 || op == 0x002A) {
    Read(1, nullptr);
    Read(ReadByte(), nullptr);
  } else if (op == 0x002B) {
    Read(2, nullptr);
    Read(ReadByte(), nullptr);
  } else if (op == 0x00A1) {
    Read(2, nullptr);
    Read(ReadWord(), nullptr);
  } else {
    *handled = false;
  }
  return 0;
}

int16_t CMacPictDecoder::GetInfo(PictRect* out) {
  // Returns before Begin has run, so no End is owed.
  if (!out) return 1;
  int16_t status = ReadPrologue();
  if (status == 0) {
    *out = frame_;
    const uint8_t b0 = ReadByte(), b1 = ReadByte();
    const uint8_t version = ReadByte();
    if (error_ || b0 != 0x00 || b1 != 0x11) {
      status = 6;
    } else if (version == 1) {
      // The bytes 00 11 01 give the frame as the size; only 00 11 02 FF goes on to the opcodes.
      status = 0;
    } else if (version != 2 || ReadByte() != 0xFF || error_) {
      status = 6;
    } else {
      out->top = out->left = 0;
      for (;;) {
        // The version has already been consumed, so opcodes are words from here on and AlignWord
        // needs no condition.
        const uint16_t op = ReadWord();
        if (error_) {
          status = 6;
          break;
        }
        if (op == 0x0090 || op == 0x0098 || op == 0x009A) {
          PixMap m;
          if (op == 0x0098) indexed_ = 1;
          status = ReadPixMap(&m, op == 0x009A) ? 0 : 6;
          if (status == 0) *out = m.bounds;
          break;
        }
        if (op == 0x0091 || op == 0x0099 || op == 0x009B) {
          status = 6;
          break;
        }
        if (op == kOpEnd) {
          out->bottom = frame_.bottom;
          out->right = frame_.right;
          status = 0;
          break;
        }
        if (op == kOpVersion) {
          if (ReadByte() != 2) {
            status = 4;
            break;
          }
          ReadByte();
        } else {
          bool handled = false;
          status = SkipOpcode(op, &handled);
          if (status) break;
        }
        AlignWord();
      }
    }
  }
  // Reached on failure too, even when ReadPrologue failed, so that Begin is matched by End.
  End();
  return status;
}

int16_t CMacPictDecoder::Decode() {
  int16_t status = ReadPrologue();
  if (status) {
    End();
    return status;
  }
  // Version 2 starts with 00 11 02 FF. Read as bytes, 00 is an opcode without data, 11 is the
  // version opcode, 02 switches to words and FF is consumed with it.
  byteOpcodes_ = 1;
  for (;;) {
    const uint16_t op = byteOpcodes_ ? ReadByte() : ReadWord();
    if (error_) {
      status = 6;
      break;
    }
    if (op == kOpEnd) break;
    if (op == kOpVersion) {
      if (ReadByte() != 2) {
        status = 4;
        break;
      }
      byteOpcodes_ = 0;
      ReadByte();
    } else if (op == 0x0090 || op == 0x0098 || op == 0x009A) {
      status = op == 0x009A ? DecodeDirectBits() : DecodeBitsRect(op == 0x0098);
      // Aligns here because the continue below skips the AlignWord at the foot of the loop.
      if (!byteOpcodes_) AlignWord();
      if (status) break;
      continue;
    } else if (op == 0x0091 || op == 0x0099 || op == 0x009B) {
      break;
    } else {
      bool handled = false;
      status = SkipOpcode(op, &handled);
      if (status) break;
    }
    if (!byteOpcodes_) AlignWord();
  }
  End();
  // The row loops leave early on a read error and still return 0, so error_ has to take precedence
  // over status.
  return error_ ? 6 : status;
}

int16_t CMacPictDecoder::DecodeBitsRect(bool packed) {
  PixMap m;
  if (!ReadPixMap(&m, false)) return 6;
  // Empty or negative bounds have no rows to give.
  if (m.width <= 0 || m.height <= 0) return 6;
  // The resolution is 16.16 fixed point, and the shift keeps the whole part: 0x00480000 is 72.
  SetResolution(static_cast<int32_t>(m.hRes >> 16));
  if (packed) indexed_ = 1;
  std::unique_ptr<PictColor[]> table(new (std::nothrow) PictColor[256]);
  if (!table) return 5;
  int32_t colours = 0;
  ReadColorTable(table.get(), &colours, indexed_ != 0);
  Read(18, nullptr);  // srcRect, dstRect, mode
  const int32_t rowBytes = m.RowLength();
  const size_t width = static_cast<size_t>(m.width);
  // One row: the stored bytes (at least the row's pixels) and its output.
  std::vector<uint8_t> stored, packedRow, indexes;
  std::vector<uint16_t> rgb;
  try {
    // An unpacked row writes rowBytes bytes and the loops below may read up to width, so the
    // buffer takes the larger of the two.
    stored.assign(std::max<size_t>(width, static_cast<size_t>(rowBytes)), 0);
    // Large enough for any count a word can give, at most 65535.
    packedRow.resize(65536);
    indexes.assign(width, 0);
    rgb.assign(width * 3, 0);
  } catch (const std::bad_alloc&) {
    return 5;
  }
  const int32_t depth = m.pixelSize;
  for (int32_t r = 0; r < m.height; ++r) {
    if (error_) break;
    Progress(m.height, r);
    if (!packed) {
      Read(rowBytes, stored.data());
    } else if (rowBytes >= 8) {
      const int32_t count = rowBytes > 250 ? ReadWord() : ReadByte();
      Read(count, packedRow.data());
      UnpackBits(packedRow.data(), static_cast<size_t>(count), stored.data(), width, 1);
    } else {
      Read(rowBytes, packedRow.data());
      std::memcpy(stored.data(), packedRow.data(), std::min<size_t>(static_cast<size_t>(rowBytes), width));
    }
    // The row has been consumed by now, so an image of another depth gives no rows but leaves the
    // stream in step.
    if (depth != 8 && depth != 4 && depth != 2) continue;
    for (size_t x = 0; x < width; ++x) {
      if (depth == 8) {
        indexes[x] = stored[x];
      } else if (depth == 4) {
        // The left pixel is in the high half: 0xA3 gives 10, then 3.
        indexes[x] = (stored[x / 2] >> (x % 2 ? 0 : 4)) & 15;
      } else {
        // Four pixels to a byte, the leftmost in the top bits: 0x1B gives 0, 1, 2, 3.
        indexes[x] = (stored[x / 4] >> (6 - 2 * (x % 4))) & 3;
      }
    }
    if (indexed_) {
      PutRow8(indexes.data(), 0, r, m.width);
      continue;
    }
    for (size_t x = 0; x < width; ++x) {
      // Indexes beyond the colour table read black.
      PictColor c = indexes[x] < colours ? table[indexes[x]] : PictColor();
      rgb[3 * x] = c.red;
      rgb[3 * x + 1] = c.green;
      rgb[3 * x + 2] = c.blue;
    }
    PutRow48(rgb.data(), 0, r, m.width);
  }
  return 0;
}

int16_t CMacPictDecoder::DecodeDirectBits() {
  PixMap m;
  if (!ReadPixMap(&m, true)) return 6;
  if (m.width <= 0 || m.height <= 0) return 6;
  SetResolution(static_cast<int32_t>(m.hRes >> 16));
  Read(18, nullptr);
  const int32_t rowBytes = m.RowLength();
  const size_t width = static_cast<size_t>(m.width);
  const bool alpha = m.cmpCount == 4;
  const int32_t type = m.packType;
  if (type > 4 || (m.pixelSize != 16 && m.pixelSize != 32)) return 0;
  std::vector<uint8_t> row, packedRow;
  std::vector<uint16_t> rgb;
  try {
    // Four bytes per pixel cover the largest case, 32-bit pixels with four components; 16-bit rows
    // use half of it.
    row.assign(width * 4, 0);
    packedRow.resize(65536);
    rgb.assign(width * 3, 0);
  } catch (const std::bad_alloc&) {
    return 5;
  }
  for (int32_t r = 0; r < m.height; ++r) {
    if (error_) break;
    Progress(m.height, r);
    if (type <= 2) {
      // Pack type 2 leaves out the unused first byte, so a 32-bit pixel takes 3 bytes and a row of
      // 10 pixels takes 30.
      const size_t bytes = m.pixelSize == 16 ? 2 : (type == 2 || !alpha) ? 3 : 4;
      Read(static_cast<int32_t>(width * bytes), row.data());
      for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = row.data() + x * bytes;
        if (m.pixelSize == 16) {
          const uint32_t v = uint32_t{p[0]} << 8 | p[1];
          rgb[3 * x] = Expand5((v >> 10) & 31);
          rgb[3 * x + 1] = Expand5((v >> 5) & 31);
          rgb[3 * x + 2] = Expand5(v & 31);
        } else {
          const size_t skip = bytes == 4 ? 1 : 0;
          // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 0x80
          // becomes 0x8080.
          for (size_t k = 0; k < 3; ++k) rgb[3 * x + k] = static_cast<uint16_t>(p[skip + k] * 257);
        }
      }
    } else {
      const int32_t count = rowBytes > 250 ? ReadWord() : ReadByte();
      Read(count, packedRow.data());
      if (m.pixelSize == 16) {
        // Runs are of whole 16-bit pixels here, so the unit is 2; with 1, a repeat would take half
        // a pixel.
        UnpackBits(packedRow.data(), static_cast<size_t>(count), row.data(), width * 2, 2);
        for (size_t x = 0; x < width; ++x) {
          const uint32_t v = uint32_t{row[2 * x]} << 8 | row[2 * x + 1];
          rgb[3 * x] = Expand5((v >> 10) & 31);
          rgb[3 * x + 1] = Expand5((v >> 5) & 31);
          rgb[3 * x + 2] = Expand5(v & 31);
        }
      } else {
        const size_t planes = alpha ? 4 : 3;
        UnpackBits(packedRow.data(), static_cast<size_t>(count), row.data(), width * planes, 1);
        // The unpacked row holds one full plane per component, with any alpha plane first. With
        // alpha and a width of 10, pixel 3 has its red at byte 13, green at 23 and blue at 33.
        const uint8_t* base = row.data() + (alpha ? width : 0);
        for (size_t x = 0; x < width; ++x) {
          for (size_t k = 0; k < 3; ++k) rgb[3 * x + k] = static_cast<uint16_t>(base[k * width + x] * 257);
        }
      }
    }
    PutRow48(rgb.data(), 0, r, m.width);
  }
  return 0;
}
