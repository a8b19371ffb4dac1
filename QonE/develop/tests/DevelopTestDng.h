// A minimal CFA DNG of a 16-bit raw mosaic, for the outside checkers
// (LibRaw, dcraw). Little-endian, one IFD, one uncompressed strip, and only
// the tags a reader needs: 254, 256-259, 262, 273, 277-279, 284, 33421,
// 33422, 50706-50708, 50717, 50721, 50728, 50778. Colour matrix identity,
// neutral 1 1 1, white level as given (65535 lets the samples through
// unscaled).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qontest {

// Builds a small DNG in memory and writes byte vectors to disk. MakeCfaDng describes each tag as
// an Entry whose value is already serialised, assigns file offsets to the values too long for
// their entry, and then emits everything through DngBytes. The offsets are fixed before the first
// byte is written, so the layout pass and the emission must visit the same values in the same
// order with the same padding. DngBytes appends the low byte first whatever the host's byte order.
class DngBytes {
public:
  // Only the low 16 bits of v are kept; the wider parameter lets 32-bit values be passed without a
  // cast.
  void U16(uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  std::vector<uint8_t> b;
};

// The CFA pattern bytes (0 red, 1 green, 2 blue) of a layout code 0..3.
inline void CfaPatternOf(int32_t code, uint8_t out[4]) {
  static const uint8_t kPat[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  // Only the low two bits of the code select a row, so 4 reads as layout 0 and the index stays
  // inside the table.
  for (int i = 0; i < 4; ++i) out[i] = kPat[code & 3][i];
}

// The mosaic must hold w * h samples, row by row without padding, and w * h * 2 must fit in 32
// bits because the strip size is stored as a 32-bit tag value. The samples are written as they
// are; whiteLevel only fills its tag and neither scales nor clips them.
inline std::vector<uint8_t> MakeCfaDng(const uint16_t* mosaic, int32_t w, int32_t h, int32_t code,
                                       uint32_t whiteLevel = 65535) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value;  // serialised, little-endian
  };
  auto u16s = [](std::initializer_list<uint32_t> v) {
    DngBytes o;
    for (uint32_t x : v) o.U16(x);
    return o.b;
  };
  auto u32s = [](std::initializer_list<uint32_t> v) {
    DngBytes o;
    for (uint32_t x : v) o.U32(x);
    return o.b;
  };
  // Two bytes per sample: a 6 x 4 mosaic gives 48.
  const uint32_t stripBytes = uint32_t(w) * uint32_t(h) * 2;
  uint8_t pat[4];
  CfaPatternOf(code, pat);
  const std::string model = "Qon synthetic";
  std::vector<uint8_t> modelBytes(model.begin(), model.end());
  // TIFF ASCII values end in a NUL that is included in the count: 13 characters make a count of
  // 14.
  modelBytes.push_back(0);
  // ColorMatrix1 identity and AsShotNeutral 1 1 1 as rationals.
  DngBytes cm, neutral;
  // Each rational is a numerator and a denominator of 32 bits. i % 4 == 0 picks 0, 4 and 8, the
  // diagonal of the row-major 3 x 3 matrix, so the value takes 9 * 8 = 72 bytes.
  for (int i = 0; i < 9; ++i) cm.U32(i % 4 == 0 ? 1 : 0), cm.U32(1);
  for (int i = 0; i < 3; ++i) neutral.U32(1), neutral.U32(1);
  // TIFF wants the entries in ascending tag order. The strip offset is patched by its position in
  // this list, so an entry inserted before tag 273 also moves the index used below.
  std::vector<Entry> e = {
      {254, 4, 1, u32s({0})},
      {256, 4, 1, u32s({uint32_t(w)})},
      {257, 4, 1, u32s({uint32_t(h)})},
      {258, 3, 1, u16s({16})},
      {259, 3, 1, u16s({1})},
      {262, 3, 1, u16s({32803})},
      {273, 4, 1, u32s({0})},  // strip offset, patched below
      {277, 3, 1, u16s({1})},
      {278, 4, 1, u32s({uint32_t(h)})},
      {279, 4, 1, u32s({stripBytes})},
      {284, 3, 1, u16s({1})},
      {33421, 3, 2, u16s({2, 2})},
      {33422, 1, 4, {pat[0], pat[1], pat[2], pat[3]}},
      {50706, 1, 4, {1, 4, 0, 0}},
      {50707, 1, 4, {1, 1, 0, 0}},
      {50708, 2, uint32_t(modelBytes.size()), modelBytes},
      {50717, 4, 1, u32s({whiteLevel})},
      {50721, 10, 9, cm.b},
      {50728, 5, 3, neutral.b},
      {50778, 3, 1, u16s({21})},
  };
  // Layout: header, IFD, out-of-line values, strip.
  const uint32_t ifdSize = 2 + 12 * uint32_t(e.size()) + 4;
  // The first free byte after the 8-byte header and the IFD: 20 entries give 2 + 240 + 4 = 246, so
  // the values start at 254.
  uint32_t extra = 8 + ifdSize;
  std::vector<uint32_t> offsets(e.size(), 0);
  for (size_t i = 0; i < e.size(); ++i)
    if (e[i].value.size() > 4) {
      offsets[i] = extra;
      // Rounds each length up to an even number, since TIFF values start on word boundaries. The
      // 14-byte model sits at 254, the 72-byte matrix at 268 and the 24-byte neutral at 340, which
      // puts the strip at 364.
      extra += uint32_t(e[i].value.size() + 1) & ~1u;
    }
  const uint32_t stripOffset = extra;
  // Index 6 is tag 273. The new value is again four bytes and stays inside its entry, so the
  // offsets computed above still hold.
  e[6].value = u32s({stripOffset});

  DngBytes o;
  o.b = {'I', 'I', 42, 0};
  o.U32(8);
  o.U16(uint32_t(e.size()));
  for (size_t i = 0; i < e.size(); ++i) {
    o.U16(e[i].tag);
    o.U16(e[i].type);
    o.U32(e[i].count);
    if (e[i].value.size() > 4) {
      o.U32(offsets[i]);
    } else {
      std::vector<uint8_t> v = e[i].value;
      // A value of up to four bytes sits in the entry itself, left-justified and padded with
      // zeros: the 16-bit value 16 becomes 10 00 00 00 in hex.
      v.resize(4, 0);
      o.b.insert(o.b.end(), v.begin(), v.end());
    }
  }
  // A zero next-IFD offset ends the chain; these are the last four bytes counted in ifdSize.
  o.U32(0);
  for (size_t i = 0; i < e.size(); ++i)
    if (e[i].value.size() > 4) {
      o.b.insert(o.b.end(), e[i].value.begin(), e[i].value.end());
      // The pad byte matches the rounding in the offset loop; without it every later offset would
      // be one too high.
      if (e[i].value.size() & 1) o.b.push_back(0);
    }
  for (size_t i = 0; i < size_t(w) * h; ++i) o.U16(mosaic[i]);
  return o.b;
}

// Replaces an existing file. An empty vector succeeds and leaves an empty file.
inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may fail only when they are flushed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace qontest
