// DCR image data decoder.
#include "codecs/raw/decompress/QonZDecompressorKodak.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifBasicFunctions.h"

namespace {

// Bits of a block, taken from the least significant end; bytes enter in
// big-endian 16-bit words above the bits held.
struct Accumulator {
  uint64_t bits = 0;
  int32_t count = 0;

  // The new word goes above the count bits still held, b0 as its high byte. With count = 3, b1
  // lands in bits 3..10 and b0 in bits 11..18.
  void Add16(uint8_t b0, uint8_t b1) {
    bits += uint64_t(b0) << (count + 8);
    bits += uint64_t(b1) << count;
    count += 16;
  }
  // Takes a difference of length bits; the caller must have filled at least that many. A clear top
  // bit means negative: with length 3, the bits 101 give 5, while 010 gives 2 - 7 = -5. Length 0
  // takes nothing and means no change.
  int32_t Take(int32_t length) {
    if (length <= 0) return 0;
    int32_t d = int32_t(bits & (0xFFFFu >> (16 - length)));
    bits >>= length;
    count -= length;
    if ((d >> (length - 1)) == 0) d -= (1 << length) - 1;
    return d;
  }
};

constexpr int32_t kCfaBlock = 256;
constexpr int32_t kYCbCrBlock = 128;
constexpr int32_t kRgbBlock = 256;

// Lengths of a YCbCr or RGB block from column col on: three values per
// pixel, a multiple of 4, at most limit.
int32_t BlockLengths(int64_t evenWidth, int32_t col, int32_t limit) {
  // evenWidth - col is even, so adding 1 before the masking rounds the value count up to a
  // multiple of 4: 10 columns need 30 lengths and the table holds 32.
  int64_t n = ((evenWidth - col + 1) * 3) & ~int64_t(3);
  return int32_t(std::min<int64_t>(n, limit));
}

}  // namespace

int16_t QonZDecompressorKodak::Begin(QonZStorage* storage, int32_t compression, int32_t photometric,
                                     int32_t width, int32_t height, uint8_t bigEndian) {
  // A second Begin is refused until End has run, so the buffers of a running decode are not
  // replaced.
  if (begun_ || !storage || (photometric != kCfa && photometric != kYCbCr && photometric != kRgb)) return -1;
  storage_ = storage;
  compression_ = compression;
  photometric_ = photometric;
  width_ = width;
  height_ = height;
  bigEndian_ = bigEndian;
  // An odd width counts as the next even one, 5 as 6, because YCbCr and RGB pixels are coded in
  // pairs. The 64-bit sum keeps a width of INT32_MAX from overflowing.
  evenWidth_ = (int64_t(width) + 1) / 2 * 2;
  rowsDelivered_ = 0;
  damage_ = 0;
  secondRow_.Free();
  if (photometric == kYCbCr && width > 0) {
    // Running out of memory does not fail Begin: it is noted as damage, and DecodeYCbCrLines then
    // delivers zero rows.
    if (evenWidth_ > INT32_MAX || !secondRow_.Alloc(int32_t(evenWidth_), true)) damage_ |= QON_RAW_DAMAGE_NO_MEMORY;
  }
  if (curve.Alloc(4096, true)) {
    // The curve starts as the identity, which passes 0..4095 through unchanged.
    for (int32_t i = 0; i < 4096; ++i) curve.GetData()[i] = uint16_t(i);
  } else {
    damage_ |= QON_RAW_DAMAGE_NO_MEMORY;
  }
  begun_ = true;
  return 0;
}

void QonZDecompressorKodak::End() {
  if (!begun_) return;
  storage_ = nullptr;
  secondRow_.Free();
  curve.Free();
  begun_ = false;
}

int16_t QonZDecompressorKodak::ReadLine(uint16_t* row) {
  if (!begun_ || !row || rowsDelivered_ >= height_) return -1;
  if (QonZStopRequested()) {
    damage_ |= QON_RAW_DAMAGE_STOPPED;
    return QON_RAW_STATUS_STOPPED;
  }
  int16_t st = photometric_ == kCfa ? DecodeCfaLine(row) : photometric_ == kYCbCr ? DecodeYCbCrLines(row)
                                                                                  : DecodeRgbLine(row);
  // Only a delivered row is counted. DecodeYCbCrLines relies on the parity of this counter to tell
  // a row it must decode from one it has kept.
  if (st == 0) {
    ++rowsDelivered_;
  } else {
    damage_ |= QON_RAW_DAMAGE_DATA_ENDED;
  }
  return st;
}

int16_t QonZDecompressorKodak::ReadByte(uint8_t* out) {
  int32_t n = 1;
  int16_t st = storage_->Read(out, &n);
  // A positive storage status is replaced, because ReadLengths passes statuses on and its own 1
  // means a plain block.
  if (st != 0) return st < 0 ? st : QON_STORAGE_ERR_READ;
  return n == 1 ? int16_t(0) : QON_STORAGE_ERR_END;
}

// Each byte holds two lengths, the low half first: 0x53 gives 3, then 5. An odd count still fills
// a pair, so the array needs room for count rounded up to even.
int16_t QonZDecompressorKodak::ReadLengths(uint8_t* lengths, int32_t count, bool stopOnPlain) {
  for (int32_t j = 0; 2 * j < count; ++j) {
    uint8_t c = 0;
    int16_t st = ReadByte(&c);
    if (st != 0) return st;
    lengths[2 * j] = c & 15;
    lengths[2 * j + 1] = c >> 4;
    // A length above 12 marks the block as plain. The return leaves the storage in the middle of
    // the table, so the caller has to seek before reading on.
    if (stopOnPlain && (lengths[2 * j] > 12 || lengths[2 * j + 1] > 12)) return 1;
  }
  return 0;
}

int16_t QonZDecompressorKodak::AlignTo4(int32_t* position) {
  int32_t at = storage_->Tell();
  int64_t aligned = (int64_t(at) + 3) & ~int64_t(3);
  if (aligned > INT32_MAX) return QON_STORAGE_ERR_SEEK;
  *position = int32_t(aligned);
  return aligned == at ? int16_t(0) : storage_->Seek(int32_t(aligned), QON_SEEK_BEGIN);
}

int16_t QonZDecompressorKodak::DecodeCfaLine(uint16_t* row) {
  const uint16_t* table = curve.GetData();
  // Without a curve last is -1, and the whole row comes out as zeros.
  int32_t last = table ? curve.GetCount() - 1 : -1;
  uint8_t lengths[kCfaBlock];
  uint8_t bytes[12];
  uint16_t raw[6] = {};
  bool plain = false;
  Accumulator acc;
  // Even and odd columns each have their own running value. Unsigned sums let damaged data wrap
  // around without undefined behaviour.
  uint32_t pred[2] = {0, 0};
  int16_t st = 0;
  for (int32_t i = 0; i < width_; ++i) {
    if (i % kCfaBlock == 0) {
      int32_t n = std::min(kCfaBlock, width_ - i);
      int32_t start = storage_->Tell();
      st = ReadLengths(lengths, n, true);
      if (st < 0) return st;
      plain = st == 1;
      if (plain) {
        // A plain CFA block has no length table: the bytes just tried as lengths are already pixel
        // data, so they are read again from the start.
        st = storage_->Seek(start, QON_SEEK_BEGIN);
        if (st != 0) return st;
      } else {
        acc = Accumulator();
        pred[0] = pred[1] = 0;
        // Here the table takes n / 2 bytes, which is 2 past a multiple of 4. The first 16 bits are
        // loaded alone to even that out: n = 12 has 6 table bytes and 2 more make 8. Later refills
        // take 4 bytes.
        if (n % 8 == 4) {
          uint8_t b0 = 0, b1 = 0;
          if ((st = ReadByte(&b0)) != 0 || (st = ReadByte(&b1)) != 0) return st;
          acc.Add16(b0, b1);
        }
      }
    }
    int32_t value;
    if (plain) {
      int32_t k = i % 8;
      if (k == 0) {
        // Twelve bytes carry eight 12-bit samples and are read whole even if the row ends inside
        // the group: a plain row of 10 pixels takes 24 bytes.
        for (uint8_t& b : bytes) {
          if ((st = ReadByte(&b)) != 0) return st;
        }
        for (int j = 0; j < 6; ++j) raw[j] = ReadUInt16(bytes + 2 * j, bigEndian_ != 0);
      }
      if (k == 0) {
        // Pixels 2 to 7 are the low 12 bits of the six words; pixels 0 and 1 are put together from
        // the spare top four bits. Top digits 1, 2 and 3 in words 0, 2 and 4 make pixel 0 equal
        // 0x123.
        value = (raw[0] >> 12) << 8 | (raw[2] >> 12) << 4 | raw[4] >> 12;
      } else if (k == 1) {
        value = (raw[1] >> 12) << 8 | (raw[3] >> 12) << 4 | raw[5] >> 12;
      } else {
        value = raw[k - 2] & 0xFFF;
      }
    } else {
      int32_t length = lengths[i % kCfaBlock];
      if (acc.count < length) {
        uint8_t b[4];
        for (uint8_t& c : b) {
          if ((st = ReadByte(&c)) != 0) return st;
        }
        // Two 16-bit words enter at once, the second above the first. Lengths are at most 12 here,
        // so no more than 11 + 32 = 43 bits are held.
        acc.bits += uint64_t(b[0]) << (acc.count + 8);
        acc.bits += uint64_t(b[1]) << acc.count;
        acc.bits += uint64_t(b[2]) << (acc.count + 24);
        acc.bits += uint64_t(b[3]) << (acc.count + 16);
        acc.count += 32;
      }
      pred[i & 1] += uint32_t(acc.Take(length));
      value = int32_t(pred[i & 1]);
    }
    // Damaged data may leave the curve's range: clamp to its ends.
    row[i] = last < 0 ? 0 : table[std::clamp(value, 0, last)];
  }
  return 0;
}

int16_t QonZDecompressorKodak::DecodeYCbCrLines(uint16_t* row) {
  Pixel3* kept = secondRow_.GetData();
  if (width_ > 0 && !kept) {
    std::memset(row, 0, size_t(width_) * 3 * sizeof(uint16_t));
    return 0;
  }
  // The even row before this one decoded both rows of the pair, so an odd row is only copied and
  // reads nothing from the storage.
  if (rowsDelivered_ & 1) {
    for (int32_t x = 0; x < width_; ++x) std::memcpy(row + 3 * size_t(x), kept[x].v, sizeof kept[x].v);
    return 0;
  }
  uint8_t lengths[3 * kYCbCrBlock];
  int32_t count = 0, next = 0;
  Accumulator acc;
  uint32_t y0 = 0, y1 = 0, cb = 0, cr = 0;
  int16_t st = 0;
  for (int32_t col = 0; col < width_; col += 2) {
    if (col % kYCbCrBlock == 0) {
      int32_t at = 0;
      if ((st = AlignTo4(&at)) != 0) return st;
      count = BlockLengths(evenWidth_, col, 3 * kYCbCrBlock);
      if ((st = ReadLengths(lengths, count, false)) != 0) return st;
      next = 0;
      acc = Accumulator();
      y0 = y1 = cb = cr = 0;
    }
    uint32_t d[6];
    for (uint32_t& di : d) {
      int32_t length = next < count ? lengths[next++] : 0;
      if (acc.count < length) {
        uint8_t b0 = 0, b1 = 0;
        if ((st = ReadByte(&b0)) != 0 || (st = ReadByte(&b1)) != 0) return st;
        acc.Add16(b0, b1);
      }
      di = uint32_t(acc.Take(length));
    }
    // Six differences cover two by two pixels: two for the upper row, two for the lower, then one
    // each for cb and cr, which all four share. Within a row each luma value builds on its left
    // neighbour: y0 = 100 with differences 5 and -2 gives 105, then 103.
    uint32_t y00 = y0 + d[0];
    y0 = y00 + d[1];
    uint32_t y10 = y1 + d[2];
    y1 = y10 + d[3];
    cb += d[4];
    cr += d[5];
    uint16_t* out = row + 3 * size_t(col);
    out[0] = uint16_t(y00), out[1] = uint16_t(cb), out[2] = uint16_t(cr);
    kept[col] = {{uint16_t(y10), uint16_t(cb), uint16_t(cr)}};
    // With an odd width the last pair has no second pixel; its differences were still taken from
    // the stream, but writing them would run past the row.
    if (col < width_ - 1) {
      out[3] = uint16_t(y0), out[4] = uint16_t(cb), out[5] = uint16_t(cr);
      kept[col + 1] = {{uint16_t(y1), uint16_t(cb), uint16_t(cr)}};
    }
  }
  return 0;
}

int16_t QonZDecompressorKodak::DecodeRgbLine(uint16_t* row) {
  uint8_t lengths[3 * kRgbBlock];
  int32_t count = 0, next = 0;
  bool plain = false;
  Accumulator acc;
  uint32_t a[3] = {0, 0, 0};
  int16_t st = 0;
  for (int32_t col = 0; col < width_; col += 2) {
    if (col % kRgbBlock == 0) {
      int32_t at = 0;
      if ((st = AlignTo4(&at)) != 0) return st;
      count = BlockLengths(evenWidth_, col, 3 * kRgbBlock);
      st = ReadLengths(lengths, count, true);
      if (st < 0) return st;
      plain = st == 1;
      // Plain values follow the whole length table.
      if (plain && (st = storage_->Seek(at + count / 2, QON_SEEK_BEGIN)) != 0) return st;
      next = 0;
      acc = Accumulator();
      a[0] = a[1] = a[2] = 0;
    }
    uint16_t* out = row + 3 * size_t(col);
    bool second = col < width_ - 1;
    if (plain) {
      uint8_t bytes[12];
      for (uint8_t& b : bytes) {
        if ((st = ReadByte(&b)) != 0) return st;
      }
      uint16_t r[6];
      // The byte order is fixed here, whereas DecodeCfaLine follows bigEndian_.
      for (int j = 0; j < 6; ++j) r[j] = ReadUInt16(bytes + 2 * j, false);
      out[0] = r[2], out[1] = r[1], out[2] = r[0];
      if (second) out[3] = r[5], out[4] = r[4], out[5] = r[3];
      continue;
    }
    uint32_t d[6];
    for (uint32_t& di : d) {
      int32_t length = next < count ? lengths[next++] : 0;
      if (acc.count < length) {
        uint8_t b0 = 0, b1 = 0;
        if ((st = ReadByte(&b0)) != 0 || (st = ReadByte(&b1)) != 0) return st;
        acc.Add16(b0, b1);
      }
      di = uint32_t(acc.Take(length));
    }
    // The stream's channel order is the reverse of the pixel's.
    for (int c = 0; c < 3; ++c) a[c] += d[c];
    out[0] = uint16_t(a[2]), out[1] = uint16_t(a[1]), out[2] = uint16_t(a[0]);
    if (second) {
      // The second pixel continues from the first, and its sums carry over to the next pair until
      // a new block resets them.
      for (int c = 0; c < 3; ++c) a[c] += d[3 + c];
      out[3] = uint16_t(a[2]), out[4] = uint16_t(a[1]), out[5] = uint16_t(a[0]);
    }
  }
  return 0;
}
