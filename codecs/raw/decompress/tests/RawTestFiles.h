// Test-side writer of minimal raw files from known sample values: Canon CRW
// (CIFF heap, Huffman-coded data with optional low bits), Nikon NEF (lossy
// 12-bit data with the maker note's seeds and curve) and Kodak DCR (TIFF
// with compression 65000: CFA, YCbCr and RGB, coded and plain blocks).
//
// The encoders invert the decoders' arithmetic step by step, and the files
// carry just what dcraw and LibRaw need to decode them, so both the tools
// and our decompressors can be checked against the same known values.
// Header only: tests of the readers and of the CIFF parser share it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/raw/decompress/QonZRawHuffmanTables.h"

namespace qon_rawtest {

// ---------------------------------------------------------------- bits

// Bits most significant first; stuffed streams follow every 0xFF by 0x00.
class MsbBitWriter {
public:
  explicit MsbBitWriter(bool stuffed) : stuffed_(stuffed) {}
  void Put(uint32_t bits, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc_ = uint8_t(acc_ << 1 | ((bits >> i) & 1));
      if (++count_ == 8) Emit();
    }
  }
  // Pads the last byte with zero bits.
  std::vector<uint8_t> Finish() {
    if (count_ > 0) {
      acc_ = uint8_t(acc_ << (8 - count_));
      Emit();
    }
    return bytes_;
  }

private:
  void Emit() {
    bytes_.push_back(acc_);
    if (stuffed_ && acc_ == 0xFF) bytes_.push_back(0);
    acc_ = 0;
    count_ = 0;
  }
  bool stuffed_;
  std::vector<uint8_t> bytes_;
  uint8_t acc_ = 0;
  int count_ = 0;
};

struct HuffCode {
  uint32_t code = 0;
  int length = 0;  // 0: the symbol has no code
};

// Canonical codes of a table of 16 counts and leaves; the first code of a
// symbol that appears twice wins.
inline std::array<HuffCode, 256> MakeCodes(const uint8_t* table) {
  std::array<HuffCode, 256> codes{};
  uint32_t code = 0;
  int k = 16;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < table[len - 1]; ++i, ++code) {
      uint8_t s = table[k++];
      if (codes[s].length == 0) codes[s] = {code, len};
    }
    code <<= 1;
  }
  return codes;
}

// Bits of the magnitude: the length under which a difference is coded.
inline int BitLength(int32_t d) {
  uint32_t m = uint32_t(d < 0 ? -d : d);
  int n = 0;
  while (m) ++n, m >>= 1;
  return n;
}

// The length bits of difference d: negative values are d + 2^length - 1.
inline uint32_t DifferenceBits(int32_t d, int length) {
  return length == 0 ? 0 : uint32_t(d < 0 ? d + (1 << length) - 1 : d);
}

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v, bool be) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(be ? v >> 8 : v);
  b[at + 1] = uint8_t(be ? v : v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool be) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (be ? 24 - 8 * i : 8 * i));
}
inline void PutBytes(std::vector<uint8_t>& b, size_t at, const std::vector<uint8_t>& src) {
  if (src.empty()) return;
  if (b.size() < at + src.size()) b.resize(at + src.size());
  std::memcpy(b.data() + at, src.data(), src.size());
}

// ---------------------------------------------------------------- TIFF

struct TiffEntry {
  uint16_t tag;
  uint16_t type;  // 1 byte, 2 ASCII, 3 short, 4 long, 7 undefined
  uint32_t count;
  std::vector<uint8_t> data;  // already in the file's byte order
};

inline TiffEntry Shorts(uint16_t tag, const std::vector<uint32_t>& v, bool be) {
  TiffEntry e{tag, 3, uint32_t(v.size()), {}};
  for (size_t i = 0; i < v.size(); ++i) Put16(e.data, 2 * i, v[i], be);
  return e;
}
inline TiffEntry Long(uint16_t tag, uint32_t v, bool be) {
  TiffEntry e{tag, 4, 1, {}};
  Put32(e.data, 0, v, be);
  return e;
}
inline TiffEntry Ascii(uint16_t tag, const std::string& s) {
  TiffEntry e{tag, 2, uint32_t(s.size() + 1), std::vector<uint8_t>(s.begin(), s.end())};
  e.data.push_back(0);
  return e;
}
inline TiffEntry Undefined(uint16_t tag, const std::vector<uint8_t>& bytes) {
  return TiffEntry{tag, 7, uint32_t(bytes.size()), bytes};
}

// Writes an IFD (entries in the order given: keep them sorted by tag) at
// offset, its larger values right after it, next-IFD link 0. Offsets are
// from origin (a maker note's own TIFF header). Returns the end offset.
inline size_t WriteIfd(std::vector<uint8_t>& b, size_t at, const std::vector<TiffEntry>& entries, bool be,
                       size_t origin = 0) {
  size_t data = at + 2 + 12 * entries.size() + 4;
  Put16(b, at, uint32_t(entries.size()), be);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TiffEntry& e = entries[i];
    size_t p = at + 2 + 12 * i;
    Put16(b, p, e.tag, be);
    Put16(b, p + 2, e.type, be);
    Put32(b, p + 4, e.count, be);
    if (e.data.size() <= 4) {
      std::vector<uint8_t> v = e.data;
      v.resize(4);
      PutBytes(b, p + 8, v);
    } else {
      Put32(b, p + 8, uint32_t(data - origin), be);
      PutBytes(b, data, e.data);
      data += (e.data.size() + 1) & ~size_t(1);
    }
  }
  Put32(b, at + 2 + 12 * entries.size(), 0, be);
  if (b.size() < data) b.resize(data);
  return data;
}

// ---------------------------------------------------------------- CRW

// CRW Huffman coder of 64-value blocks, following the decoder's running
// state (first-difference carry, two bases reset to 512 at each row start).
class CrwEncoder {
public:
  CrwEncoder(int width, int set)
      : width_(width), first_(MakeCodes(CrwFirstTrees[set])), second_(MakeCodes(CrwSecondTrees[set])) {}

  // Codes a block of 64 values.
  void Block(const int32_t* values) {
    int32_t c[64];
    Track(values, c);
    int32_t d0 = c[0] - carry_;
    carry_ = c[0];
    int len = BitLength(d0);
    Symbol(true, len);
    Bits(DifferenceBits(d0, len), len);
    for (int i = 1; i < 64;) {
      int j = i;
      while (j < 64 && c[j] == 0) ++j;
      if (j == 64) {
        Symbol(false, 0x00);  // end of block
        break;
      }
      int run = j - i;
      while (run > 15) {
        Symbol(false, 0xF0);  // sixteen zeros
        run -= 16;
      }
      len = BitLength(c[j]);
      Symbol(false, run << 4 | len);
      Bits(DifferenceBits(c[j], len), len);
      i = j + 1;
    }
  }
  // Follows a block that was coded by hand into these values.
  void Follow(const int32_t* values) {
    int32_t c[64];
    Track(values, c);
    carry_ = c[0];
  }
  void Symbol(bool first, int symbol) {
    const HuffCode& h = (first ? first_ : second_)[size_t(symbol)];
    if (h.length == 0) std::fprintf(stderr, "CrwEncoder: no code for %02X\n", symbol);
    out_.Put(h.code, h.length);
  }
  void Bits(uint32_t bits, int n) { out_.Put(bits, n); }
  std::vector<uint8_t> Finish() { return out_.Finish(); }

private:
  void Track(const int32_t* values, int32_t* c) {
    for (int i = 0; i < 64; ++i) {
      if (column_ == 0) base_[0] = base_[1] = 512;
      if (++column_ == width_) column_ = 0;
      c[i] = values[i] - base_[i & 1];
      base_[i & 1] = values[i];
    }
  }
  int width_;
  std::array<HuffCode, 256> first_, second_;
  MsbBitWriter out_{true};
  int32_t base_[2] = {512, 512};
  int32_t carry_ = 0;
  int64_t column_ = 0;
};

// Huffman data of 10-bit values in row order. Rows are taken 8 at a time as
// the decoder does: width / 8 blocks of 64 values per 8 rows (a width that
// is no multiple of 8 leaves the last values of each 8 rows uncoded); rows
// past the height count as 0.
inline std::vector<uint8_t> EncodeCrwData(const std::vector<uint16_t>& values, int width, int height, int set) {
  CrwEncoder enc(width, set);
  for (int row = 0; row < height; row += 8) {
    for (int b = 0; b < width / 8; ++b) {
      int32_t v[64];
      for (int i = 0; i < 64; ++i) {
        size_t at = size_t(row) * size_t(width) + size_t(b) * 64 + size_t(i);
        v[i] = at < values.size() && at / size_t(width) < size_t(height) ? values[at] : 0;
      }
      enc.Block(v);
    }
  }
  return enc.Finish();
}

struct CrwFile {
  int width = 0;
  int height = 0;
  int tableSet = 0;
  std::vector<uint16_t> values;  // 10-bit, row order
  bool lowBits = false;
  std::vector<uint8_t> low;  // 0..3 per value when lowBits
  std::string model = "Canon TestShot A1";
  // More heap records (type, data) for readers that need them.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> extraRecords;
};

constexpr size_t kCrwHeapStart = 26;
constexpr int32_t kCrwDataOffset = 514;  // Huffman data from the heap start, after the low bits

// A CRW file: 26-byte header, the heap from 26 with the low bits first (when
// present), the Huffman data at 540 (+ width x height / 4), padded past 16
// KiB, then the make/model (0x080a), sensor (0x1031) and decoder table
// (0x1835) records and the record table, whose heap offset ends the file.
//
// dcraw and LibRaw decide on low bits by looking for 0xFF followed by a
// non-zero byte in bytes 540..16383 (none at all also counts as low bits):
// the writer puts 0xFF 0x01 after the low bits, and 0xFF 0x00 after the
// Huffman data, so that the decision is the file's. The decompressor's own
// scan from the heap start then agrees.
inline std::vector<uint8_t> WriteCrw(const CrwFile& f) {
  std::vector<uint8_t> b(kCrwHeapStart, 0);
  b[0] = 'I', b[1] = 'I';
  Put32(b, 2, uint32_t(kCrwHeapStart), false);
  std::memcpy(b.data() + 6, "HEAPCCDR", 8);
  Put32(b, 14, 0x00010002, false);
  size_t lowSize = f.lowBits ? size_t(f.width) * size_t(f.height) / 4 : 0;
  if (f.lowBits) {
    std::vector<uint8_t> packed(lowSize, 0);
    for (size_t k = 0; k < lowSize; ++k) {
      uint8_t c = 0;
      for (int r = 0; r < 4; ++r) {
        size_t at = 4 * k + size_t(r);
        c = uint8_t(c | (at < f.low.size() ? f.low[at] & 3 : 0) << (2 * r));
      }
      packed[k] = c;
    }
    PutBytes(b, kCrwHeapStart, packed);
    size_t mark = std::max<size_t>(540, kCrwHeapStart + lowSize);
    if (mark + 1 < 16384) PutBytes(b, mark, {0xFF, 0x01});
  }
  size_t dataAt = kCrwHeapStart + size_t(kCrwDataOffset) + lowSize;
  std::vector<uint8_t> data = EncodeCrwData(f.values, f.width, f.height, f.tableSet);
  PutBytes(b, dataAt, data);
  PutBytes(b, b.size(), {0xFF, 0x00});
  if (b.size() < 16384 + 64) b.resize(16384 + 64, 0);

  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records;
  std::vector<uint8_t> makeModel = {'C', 'a', 'n', 'o', 'n', 0};
  makeModel.reserve(64 + f.model.size());
  makeModel.insert(makeModel.end(), f.model.begin(), f.model.end());
  makeModel.push_back(0);
  if (makeModel.size() < 64) makeModel.resize(64, 0);  // the tools read 64 bytes
  records.push_back({0x080a, makeModel});
  std::vector<uint8_t> sensor(16, 0);
  Put16(sensor, 2, uint32_t(f.width), false);
  Put16(sensor, 4, uint32_t(f.height), false);
  records.push_back({0x1031, sensor});
  std::vector<uint8_t> table(4, 0);
  Put32(table, 0, uint32_t(f.tableSet), false);
  records.push_back({0x1835, table});
  records.insert(records.end(), f.extraRecords.begin(), f.extraRecords.end());

  std::vector<std::pair<size_t, size_t>> placed;
  for (auto& r : records) {
    size_t at = b.size();
    PutBytes(b, at, r.second);
    placed.push_back({at - kCrwHeapStart, r.second.size()});
  }
  size_t tableAt = b.size();
  Put16(b, tableAt, uint32_t(records.size()), false);
  for (size_t i = 0; i < records.size(); ++i) {
    size_t p = tableAt + 2 + 10 * i;
    Put16(b, p, records[i].first, false);
    Put32(b, p + 2, uint32_t(placed[i].second), false);
    Put32(b, p + 6, uint32_t(placed[i].first), false);
  }
  Put32(b, b.size(), uint32_t(tableAt - kCrwHeapStart), false);
  return b;
}

// ---------------------------------------------------------------- NEF

// Lossy 12-bit data of values in row order (each the index into the curve
// the decoder will take), from the four vertical predictor seeds.
// firstRow: the row index the data start at (its parity picks the vertical
// predictor pair). Values may be negative (the decoder then gives 0).
template <class T>
std::vector<uint8_t> EncodeNefData(const std::vector<T>& values, int width, int height, const int32_t seeds[4],
                                   int firstRow = 0) {
  std::array<HuffCode, 256> codes = MakeCodes(NefLossyTree);
  MsbBitWriter out(false);
  int32_t vertical[4] = {seeds[0], seeds[1], seeds[2], seeds[3]};
  int32_t horizontal[2] = {0, 0};
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      int32_t v = values[size_t(row) * size_t(width) + size_t(col)];
      int32_t d;
      if (col < 2) {
        int32_t& p = vertical[col + 2 * ((row + firstRow) & 1)];
        d = v - p;
        p = v;
        horizontal[col] = v;
      } else {
        d = v - horizontal[col & 1];
        horizontal[col & 1] = v;
      }
      int len = BitLength(d);
      out.Put(codes[size_t(len)].code, codes[size_t(len)].length);
      out.Put(DifferenceBits(d, len), len);
    }
  }
  return out.Finish();
}

struct NefFile {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> values;  // curve indices, row order
  int32_t seeds[4] = {0, 0, 0, 0};
  std::vector<uint16_t> curve;  // rising, longer than the largest value
  std::string model = "TESTCAM N1";
  size_t dataOffset = 0;  // out: the strip's position
};

// A big-endian TIFF: IFD0 with the raw image (12 bits, compression 34713,
// CFA), Make "NIKON CORPORATION" and an Exif IFD whose maker note ("Nikon"
// type 2) holds tag 0x96: 0x44 0x10, the seeds, the curve length and curve.
inline std::vector<uint8_t> WriteNef(NefFile& f) {
  const bool be = true;
  std::vector<uint8_t> data = EncodeNefData(f.values, f.width, f.height, f.seeds);
  std::vector<uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
  std::vector<uint8_t> meta = {0x44, 0x10};
  for (int k = 0; k < 4; ++k) Put16(meta, meta.size(), uint32_t(f.seeds[k]), be);
  Put16(meta, meta.size(), uint32_t(f.curve.size()), be);
  for (uint16_t c : f.curve) Put16(meta, meta.size(), c, be);
  WriteIfd(note, 18, {Undefined(0x96, meta)}, be, 10);

  std::vector<uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 8};
  size_t exifAt = 1024;
  size_t stripAt = (exifAt + 64 + note.size() + 4095) & ~size_t(4095);
  f.dataOffset = stripAt;
  WriteIfd(b, 8,
           {Long(254, 0, be), Shorts(256, {uint32_t(f.width)}, be), Shorts(257, {uint32_t(f.height)}, be),
            Shorts(258, {12}, be), Shorts(259, {34713}, be), Shorts(262, {32803}, be),
            Ascii(271, "NIKON CORPORATION"), Ascii(272, f.model), Long(273, uint32_t(stripAt), be),
            Shorts(277, {1}, be), Long(278, uint32_t(f.height), be), Long(279, uint32_t(data.size()), be),
            Shorts(33421, {2, 2}, be), TiffEntry{33422, 1, 4, {0, 1, 1, 2}}, Long(34665, uint32_t(exifAt), be)},
           be);
  WriteIfd(b, exifAt, {Undefined(37500, note)}, be);
  PutBytes(b, stripAt, data);
  return b;
}

// ---------------------------------------------------------------- DCR

// Little-end-first bit packer of the Kodak blocks: bits enter at the least
// significant end, bytes leave as big-endian 16-bit words.
class KodakBitWriter {
public:
  void Put(uint32_t bits, int n) {
    acc_ |= uint64_t(bits) << count_;
    count_ += n;
    while (count_ >= 16) Word();
  }
  // Pads with zero bits to the given number of bytes (even).
  void FinishTo(std::vector<uint8_t>& out, size_t bytes) {
    size_t start = out.size();
    while (count_ > 0) Word();
    out.insert(out.end(), words_.begin(), words_.end());
    out.resize(start + bytes, 0);
    words_.clear();
    acc_ = 0;
    count_ = 0;
  }

private:
  void Word() {
    words_.push_back(uint8_t(acc_ >> 8));
    words_.push_back(uint8_t(acc_));
    acc_ >>= 16;
    count_ = count_ > 16 ? count_ - 16 : 0;
  }
  std::vector<uint8_t> words_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// The bytes a decoder takes for the lengths: refills of refill bits when the
// bits held fall short, starting with initial bits.
inline size_t KodakDataBytes(const std::vector<int>& lengths, int refill, int initial) {
  int count = initial;
  size_t bytes = size_t(initial) / 8;
  for (int len : lengths) {
    if (count < len) count += refill, bytes += size_t(refill) / 8;
    count -= len;
  }
  return bytes;
}

// A coded block: the length table of count lengths (count / 2 bytes,
// rounded up), then the differences.
inline bool AppendKodakCoded(std::vector<uint8_t>& out, const std::vector<int32_t>& diffs, size_t count, int refill,
                             bool twoByteStart) {
  std::vector<int> lengths;
  for (int32_t d : diffs) lengths.push_back(BitLength(d));
  for (int len : lengths)
    if (len > 12) return false;
  std::vector<int> table = lengths;
  table.resize(count + (count & 1), 0);
  for (size_t j = 0; j < table.size(); j += 2) out.push_back(uint8_t(table[j] | table[j + 1] << 4));
  KodakBitWriter w;
  for (size_t i = 0; i < diffs.size(); ++i) w.Put(DifferenceBits(diffs[i], lengths[i]), lengths[i]);
  w.FinishTo(out, KodakDataBytes(lengths, refill, twoByteStart ? 16 : 0));
  return true;
}

struct DcrFile {
  int photometric = 32803;  // 32803 CFA, 6 YCbCr, 2 RGB
  int width = 0;
  int height = 0;
  bool bigEndian = false;  // plain CFA values (the TIFF itself stays "II")
  // CFA: one 12-bit value per pixel. YCbCr: luminance per pixel. RGB: three
  // values per pixel in the stream's order (the decoder outputs them reversed).
  std::vector<uint16_t> values;
  std::vector<uint16_t> cb, cr;  // YCbCr: per row pair and column pair
  // Blocks stored plainly: (row, block index within the row).
  std::vector<std::pair<int, int>> plainBlocks;
  bool stripByteCounts = true;  // the tools take 3-sample files only without
  std::string model = "TESTCAM K1";
  size_t dataOffset = 0;  // out
  bool ok = true;         // out: false when a value could not be coded
};

inline bool IsPlain(const DcrFile& f, int row, int block) {
  for (auto& p : f.plainBlocks)
    if (p.first == row && p.second == block) return true;
  return false;
}

inline void AlignTo4(std::vector<uint8_t>& out, size_t origin) {
  while ((origin + out.size()) % 4) out.push_back(0);
}

// The data of a DCR strip that starts at file offset origin (a multiple of 4).
inline std::vector<uint8_t> EncodeKodakData(DcrFile& f, size_t origin) {
  std::vector<uint8_t> out;
  int64_t evenWidth = (int64_t(f.width) + 1) / 2 * 2;
  auto blockLengths = [&](int col, int limit) {
    return size_t(std::min<int64_t>(((evenWidth - col + 1) * 3) & ~int64_t(3), limit));
  };
  if (f.photometric == 32803) {
    for (int row = 0; row < f.height; ++row) {
      const uint16_t* v = f.values.data() + size_t(row) * size_t(f.width);
      for (int col = 0, block = 0; col < f.width; col += 256, ++block) {
        int n = std::min(256, f.width - col);
        if (IsPlain(f, row, block)) {
          size_t start = out.size();
          for (int g = 0; g < n; g += 8) {
            // Places past the row are never output: all ones there let
            // even a 2-pixel block show a length above 12.
            uint32_t p[8] = {0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF};
            for (int k = 0; k < 8 && g + k < n; ++k) p[k] = v[col + g + k] & 0xFFF;
            uint32_t top[6] = {p[0] >> 8, p[1] >> 8, (p[0] >> 4) & 15, (p[1] >> 4) & 15, p[0] & 15, p[1] & 15};
            for (int j = 0; j < 6; ++j) Put16(out, out.size(), top[j] << 12 | p[2 + j], f.bigEndian);
          }
          // The decoder knows a plain block by a length above 12 among the
          // bytes a length table would take.
          bool seen = false;
          for (size_t j = 0; j < size_t(n + 1) / 2; ++j)
            seen = seen || (out[start + j] & 15) > 12 || (out[start + j] >> 4) > 12;
          if (!seen) f.ok = false;
          continue;
        }
        std::vector<int32_t> diffs;
        int32_t pred[2] = {0, 0};
        for (int i = 0; i < n; ++i) {
          diffs.push_back(int32_t(v[col + i]) - pred[i & 1]);
          pred[i & 1] = v[col + i];
        }
        bool twoBytes = n % 8 == 4;
        if (!AppendKodakCoded(out, diffs, size_t(n), 32, twoBytes)) f.ok = false;
      }
    }
  } else if (f.photometric == 6) {
    int pairs = (f.width + 1) / 2;
    for (int row = 0; row < f.height; row += 2) {
      auto y = [&](int r, int c) -> int32_t {
        if (r >= f.height || c >= f.width) return -1;
        return f.values[size_t(r) * size_t(f.width) + size_t(c)];
      };
      for (int col = 0; col < f.width; col += 128) {
        AlignTo4(out, origin);
        std::vector<int32_t> diffs;
        int32_t y0 = 0, y1 = 0, cb = 0, cr = 0;
        for (int c = col; c < std::min(f.width, col + 128); c += 2) {
          size_t at = size_t(row / 2) * size_t(pairs) + size_t(c / 2);
          int32_t v00 = y(row, c), v01 = y(row, c + 1), v10 = y(row + 1, c), v11 = y(row + 1, c + 1);
          // Pixels past the image repeat the running value.
          if (v00 < 0) v00 = y0;
          if (v01 < 0) v01 = v00;
          if (v10 < 0) v10 = y1;
          if (v11 < 0) v11 = v10;
          diffs.push_back(v00 - y0);
          diffs.push_back(v01 - v00);
          diffs.push_back(v10 - y1);
          diffs.push_back(v11 - v10);
          diffs.push_back(int32_t(f.cb[at]) - cb);
          diffs.push_back(int32_t(f.cr[at]) - cr);
          y0 = v01, y1 = v11, cb = f.cb[at], cr = f.cr[at];
        }
        if (!AppendKodakCoded(out, diffs, blockLengths(col, 384), 16, false)) f.ok = false;
      }
    }
  } else {
    for (int row = 0; row < f.height; ++row) {
      const uint16_t* v = f.values.data() + size_t(row) * size_t(f.width) * 3;
      for (int col = 0, block = 0; col < f.width; col += 256, ++block) {
        AlignTo4(out, origin);
        size_t count = blockLengths(col, 768);
        int end = std::min(f.width, col + 256);
        if (IsPlain(f, row, block)) {
          out.push_back(0xFF);  // a length above 12 marks the block plain
          out.resize(out.size() + count / 2 - 1, 0);
          for (int c = col; c < end; c += 2) {
            for (int k = 0; k < 6; ++k) {
              int px = c + k / 3;
              Put16(out, out.size(), px < f.width ? v[3 * size_t(px) + size_t(k % 3)] : 0, false);
            }
          }
          continue;
        }
        std::vector<int32_t> diffs;
        int32_t a[3] = {0, 0, 0};
        for (int c = col; c < end; ++c) {
          for (int k = 0; k < 3; ++k) {
            diffs.push_back(int32_t(v[3 * size_t(c) + size_t(k)]) - a[k]);
            a[k] = v[3 * size_t(c) + size_t(k)];
          }
        }
        if ((end - col) & 1) diffs.insert(diffs.end(), 3, 0);  // the missing pixel of an odd width
        if (!AppendKodakCoded(out, diffs, count, 16, false)) f.ok = false;
      }
    }
  }
  return out;
}

// An "II" TIFF with one strip: 12 bits (three values for YCbCr and RGB),
// compression 65000, the photometric kind and Make "Kodak".
inline std::vector<uint8_t> WriteDcr(DcrFile& f) {
  const bool be = false;
  size_t stripAt = 1024;
  f.dataOffset = stripAt;
  std::vector<uint8_t> data = EncodeKodakData(f, stripAt);
  bool three = f.photometric != 32803;
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  std::vector<TiffEntry> e = {Long(254, 0, be),
                              Shorts(256, {uint32_t(f.width)}, be),
                              Shorts(257, {uint32_t(f.height)}, be),
                              three ? Shorts(258, {12, 12, 12}, be) : Shorts(258, {12}, be),
                              Shorts(259, {65000}, be),
                              Shorts(262, {uint32_t(f.photometric)}, be),
                              Ascii(271, "Kodak"),
                              Ascii(272, f.model),
                              Long(273, uint32_t(stripAt), be),
                              Shorts(277, {three ? 3u : 1u}, be),
                              Long(278, uint32_t(f.height), be)};
  if (f.stripByteCounts) e.push_back(Long(279, uint32_t(data.size()), be));
  WriteIfd(b, 8, e, be);
  PutBytes(b, stripAt, data);
  return b;
}

}  // namespace qon_rawtest
