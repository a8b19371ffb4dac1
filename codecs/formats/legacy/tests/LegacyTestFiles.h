// Small HPI, MAG and TRP files put together from their layouts. No outside
// program writes these formats, so the tests check the decoders against
// files made here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qon_test {

using ByteVector = std::vector<uint8_t>;

inline void PutLe16(ByteVector* b, int32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLe32(ByteVector* b, int64_t v) {
  PutLe16(b, static_cast<int32_t>(v & 0xFFFF));
  PutLe16(b, static_cast<int32_t>((v >> 16) & 0xFFFF));
}
inline void PutBe16(ByteVector* b, int32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}

// An HPI file: the header, the extra block when flag 0x1000 asks for it,
// then the rows as given.
inline ByteVector HpiFile(uint16_t flags, int32_t width, int32_t height, const ByteVector& rows) {
  ByteVector b;
  PutLe16(&b, flags);
  PutLe16(&b, width);
  PutLe16(&b, height);
  b.resize(32, 0xEE);
  if (flags & 0x1000) b.resize(32 + 12000, 0xDD);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// A MAG picture from the flag row each line should have (flagCount bytes
// a line) and the literal units in the order the lines take them.
struct MagPicture {
  bool colours256 = false;
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<ByteVector> flagRows;  // one per line
  ByteVector units;                  // 2 bytes per literal unit
  ByteVector palette;                // green, red, blue triples (48 or 768 bytes)
  std::string comment = "made by a test";

  int32_t FlagCount() const {
    const int32_t ux0 = static_cast<uint16_t>(x0), ux1 = static_cast<uint16_t>(x1);
    return colours256 ? ((ux1 & 0xFFFC) - (ux0 & 0xFFFC) + 7) / 4 : ((ux1 & 0xFFF8) - (ux0 & 0xFFF8) + 15) / 8;
  }

  ByteVector FlagA() const {
    ByteVector a;
    int32_t bit = 0;
    ByteVector above(flagRows.empty() ? 0 : flagRows[0].size(), 0);
    for (const ByteVector& row : flagRows) {
      for (size_t i = 0; i < row.size(); ++i) {
        if (bit % 8 == 0) a.push_back(0);
        if (row[i] != above[i]) a.back() |= static_cast<uint8_t>(0x80 >> (bit % 8));
        ++bit;
      }
      above = row;
    }
    return a;
  }

  ByteVector FlagB() const {
    ByteVector b;
    ByteVector above(flagRows.empty() ? 0 : flagRows[0].size(), 0);
    for (const ByteVector& row : flagRows) {
      for (size_t i = 0; i < row.size(); ++i)
        if (row[i] != above[i]) b.push_back(static_cast<uint8_t>(row[i] ^ above[i]));
      above = row;
    }
    return b;
  }

  ByteVector Build() const {
    const std::string start = "MAKI02  TEST" + comment + "\x1A";
    ByteVector f(start.begin(), start.end());
    const ByteVector a = FlagA(), b = FlagB();
    ByteVector pal = palette;
    pal.resize(colours256 ? 768 : 48, 0);
    const int64_t flagAAt = 32 + static_cast<int64_t>(pal.size());
    f.push_back(0);                 // header start
    f.push_back(3);                 // machine code
    f.push_back(0);                 // machine flags
    f.push_back(colours256 ? 0x80 : 0);
    PutLe16(&f, x0);
    PutLe16(&f, y0);
    PutLe16(&f, x1);
    PutLe16(&f, y1);
    PutLe32(&f, flagAAt);
    PutLe32(&f, flagAAt + static_cast<int64_t>(a.size()));
    PutLe32(&f, static_cast<int64_t>(b.size()));
    PutLe32(&f, flagAAt + static_cast<int64_t>(a.size() + b.size()));
    PutLe32(&f, static_cast<int64_t>(units.size()));
    f.insert(f.end(), pal.begin(), pal.end());
    f.insert(f.end(), a.begin(), a.end());
    f.insert(f.end(), b.begin(), b.end());
    f.insert(f.end(), units.begin(), units.end());
    return f;
  }
};

// TRP layers and files.
struct TrpLayer {
  int32_t type = 4;  // 0 1-bit, 1 4-bit, 2/3 8-bit, 4 24-bit
  int32_t width = 0, height = 0, x = 0, y = 0;
  int32_t values[8] = {0, 1, 2, 3, 4, 5, 6, 7};  // header values 1 to 7
  ByteVector chunks;   // run-length layers: 4 bytes each, ending with a zero count
  ByteVector palette;  // DIB layers: blue, green, red, 0
  ByteVector rows;     // DIB layers: padded rows, bottom row first

  ByteVector Data(bool kindG, bool runLength) const {
    ByteVector b;
    for (int32_t i = 1; i <= 3; ++i) PutLe32(&b, values[i]);
    for (int32_t i = 0; i < 32; ++i) b.push_back(static_cast<uint8_t>('a' + i % 26));
    for (int32_t i = 4; i <= 7; ++i) PutLe32(&b, values[i]);
    if (type == 4 && runLength) {
      if (kindG) b.resize(b.size() + 40, 0x44);
      b.insert(b.end(), chunks.begin(), chunks.end());
    } else {
      b.resize(b.size() + 40, 0x28);
      b.insert(b.end(), palette.begin(), palette.end());
      b.insert(b.end(), rows.begin(), rows.end());
    }
    return b;
  }
};

inline ByteVector TrpKindA(int32_t width, int32_t height, const ByteVector& chunks) {
  ByteVector b = {'A', 0, 0, 0, 0};
  PutBe16(&b, width);
  PutBe16(&b, height);
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

inline ByteVector TrpKindF(int32_t width, int32_t height, const std::vector<TrpLayer>& layers, bool runLength) {
  ByteVector b = {'F', 0, 0, 0, 0, 0};
  PutBe16(&b, width);
  PutBe16(&b, height);
  b.push_back(static_cast<uint8_t>(layers.size() - 1));
  for (const TrpLayer& l : layers) b.push_back(static_cast<uint8_t>(l.type));
  b.resize(99, 0);
  b.push_back(runLength ? 0 : 1);
  for (const TrpLayer& l : layers) {
    const ByteVector d = l.Data(false, runLength);
    b.insert(b.end(), d.begin(), d.end());
  }
  return b;
}

inline ByteVector TrpKindG(const std::vector<TrpLayer>& layers, bool runLength) {
  ByteVector b = {'G', 0, static_cast<uint8_t>(runLength ? 0 : 1)};
  PutBe16(&b, static_cast<int32_t>(layers.size()));
  b.resize(10, 0);
  for (const TrpLayer& l : layers) {
    PutBe16(&b, l.x);
    PutBe16(&b, l.y);
    PutBe16(&b, l.width);
    PutBe16(&b, l.height);
    b.push_back(static_cast<uint8_t>(l.type));
    b.resize(b.size() + 6, 0);
  }
  b.resize(25 + 15 * layers.size(), 0);  // the layer data follow one unused entry
  for (const TrpLayer& l : layers) {
    const ByteVector d = l.Data(true, runLength);
    b.insert(b.end(), d.begin(), d.end());
  }
  return b;
}

}  // namespace qon_test
