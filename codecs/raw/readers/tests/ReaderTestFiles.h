// Test-side writers of the raw files the line readers open (MRW, ORF and
// the NEF layouts), beside the CRW and compressed-NEF writers of the
// decompressor tests, and helpers to compare readers with dcraw and LibRaw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/decompress/tests/RawTestFiles.h"
#include "codecs/raw/decompress/tests/RawToolSupport.h"
#include "codecs/raw/host/QonBRawReadBase.h"

namespace qon_readertest {

using namespace qon_rawtest;

using Lines = std::vector<std::vector<uint16_t>>;

// Opens the reader on the bytes and reads every line (null ends the list);
// the open status goes to *status.
template <class Reader>
Lines ReadLines(const std::vector<uint8_t>& file, int16_t* status = nullptr, const int32_t* area = nullptr,
                int32_t* leftOut = nullptr, int32_t* topOut = nullptr) {
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  Reader r;
  int32_t w = 0, h = 0, left = -1, top = -1;
  int16_t st = r.Open(&storage, &w, &h, area, &left, &top);
  if (status) *status = st;
  if (leftOut) *leftOut = left;
  if (topOut) *topOut = top;
  Lines out;
  if (st != 0) return out;
  for (int32_t y = 0; y < h; ++y) {
    const uint16_t* l = r.ReadNextLine();
    if (!l) break;
    out.emplace_back(l, l + w);
  }
  return out;
}

// The tool's image as lines.
inline Lines ToLines(const Pnm& p) {
  Lines out;
  for (int y = 0; y < p.height; ++y)
    out.emplace_back(p.values.begin() + ptrdiff_t(y) * p.width, p.values.begin() + ptrdiff_t(y + 1) * p.width);
  return out;
}

// The lines as a reader delivers them for a colour-filter phase: a zero
// row in front for phases 2 and 3 (or row 1 repeated), a zero column in
// front for phases 1 and 3; the sizes stay.
inline Lines Shifted(const Lines& in, int phase, bool repeatRow = false) {
  Lines out;
  size_t h = in.size(), w = h ? in[0].size() : 0;
  for (size_t y = 0; y < h; ++y) {
    std::vector<uint16_t> row(w, 0);
    const bool rowShift = phase == 2 || phase == 3;
    const std::vector<uint16_t>* src = nullptr;
    if (!rowShift)
      src = &in[y];
    else if (y > 0)
      src = &in[y - 1];
    else if (repeatRow && h > 1)
      src = &in[1];
    if (src) {
      const size_t shift = phase == 1 || phase == 3 ? 1 : 0;
      for (size_t x = shift; x < w; ++x) row[x] = (*src)[x - shift];
    }
    out.push_back(row);
  }
  return out;
}

// The columns from..from + width of every line.
inline Lines Columns(const Lines& in, size_t from, size_t width) {
  Lines out;
  for (const auto& l : in) out.emplace_back(l.begin() + ptrdiff_t(from), l.begin() + ptrdiff_t(from + width));
  return out;
}

// Pattern bytes (0 red, 1 green, 2 blue) of a phase.
inline std::vector<uint8_t> CfaBytes(int phase) {
  static const uint8_t p[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  return std::vector<uint8_t>(p[phase], p[phase] + 4);
}

// Packs samples as big-endian 12-bit pairs (an odd count ends in 2 bytes).
inline std::vector<uint8_t> Pack12(const std::vector<uint16_t>& v) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < v.size(); i += 2) {
    uint16_t a = v[i], b = i + 1 < v.size() ? v[i + 1] : 0;
    out.push_back(uint8_t(a >> 4));
    out.push_back(uint8_t((a & 15) << 4 | b >> 8));
    if (i + 1 < v.size()) out.push_back(uint8_t(b));
  }
  return out;
}

// Smooth 12-bit values with some structure.
inline std::vector<uint16_t> Ramp(int width, int height, uint32_t seed, uint16_t mask = 0xFFF) {
  std::vector<uint16_t> v;
  uint32_t s = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      s = s * 1103515245u + 12345u;
      v.push_back(uint16_t((x * 37 + y * 101 + (s >> 16) % 64) & mask));
    }
  return v;
}

// ---------------------------------------------------------------- MRW

struct MrwFile {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> values;  // row order
  int cfaPhase = -1;             // Exif CFAPattern; -1: none
  std::string model = "DiMAGE 7";
  uint8_t storage = 0x52;  // 0x52 unpacked, 0x59 packed
  int rowBytesCut = 0;     // bytes left off the end of the rows
};

// "\0MRM" (length L) with PRD, TTW (an "MM" TIFF with Make, Model and an
// Exif IFD), WBG and RIF; the rows follow at 8 + L as big-endian words.
inline std::vector<uint8_t> WriteMrw(const MrwFile& f) {
  const bool be = true;
  std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8};
  std::vector<TiffEntry> exif = {Shorts(34855, {100}, be)};
  if (f.cfaPhase >= 0) {
    std::vector<uint8_t> cfa = {0, 2, 0, 2};
    for (uint8_t c : CfaBytes(f.cfaPhase)) cfa.push_back(c);
    exif.push_back(Undefined(41730, cfa));
  }
  WriteIfd(tiff, 8, {Ascii(271, "Minolta"), Ascii(272, f.model), Long(34665, 256, be)}, be);
  WriteIfd(tiff, 256, exif, be);

  std::vector<uint8_t> b;
  auto block = [&](const char* tag, const std::vector<uint8_t>& data) {
    b.push_back(0);
    b.insert(b.end(), tag, tag + 3);
    Put32(b, b.size(), uint32_t(data.size()), be);
    b.insert(b.end(), data.begin(), data.end());
  };
  std::vector<uint8_t> prd = {'2', '1', '8', '6', '0', '0', '0', '2'};
  Put16(prd, 8, uint32_t(f.height), be);
  Put16(prd, 10, uint32_t(f.width), be);
  Put16(prd, 12, uint32_t(f.height), be);
  Put16(prd, 14, uint32_t(f.width), be);
  prd.push_back(12);
  prd.push_back(12);
  prd.push_back(f.storage);
  prd.push_back(0);
  Put16(prd, 20, 0, be);
  Put16(prd, 22, 1, be);
  std::vector<uint8_t> wbg = {0, 0, 0, 0};
  for (uint32_t c : {400u, 256u, 256u, 300u}) Put16(wbg, wbg.size(), c, be);
  std::vector<uint8_t> rif(60, 0);

  b = {0, 'M', 'R', 'M', 0, 0, 0, 0};
  block("PRD", prd);
  block("TTW", tiff);
  block("WBG", wbg);
  block("RIF", rif);
  Put32(b, 4, uint32_t(b.size() - 8), be);
  for (uint16_t v : f.values) Put16(b, b.size(), v, be);
  b.resize(b.size() - size_t(f.rowBytesCut));
  return b;
}

// ---------------------------------------------------------------- CRW

// A CRW of the decompressor tests' writer with a capture time (0x180e) and
// a RawData record (0x2005) naming the heap's first byte, as camera files
// have them.
inline std::vector<uint8_t> WriteCrwWithRawData(CrwFile f) {
  std::vector<uint8_t> time(12, 0);
  Put32(time, 0, 1100000000u, false);
  f.extraRecords.push_back({0x180e, time});
  f.extraRecords.push_back({0x2005, {0, 0, 0, 0}});
  std::vector<uint8_t> b = WriteCrw(f);
  const size_t tableAt = kCrwHeapStart + (b[b.size() - 4] | b[b.size() - 3] << 8 | b[b.size() - 2] << 16 |
                                          uint32_t(b[b.size() - 1]) << 24);
  const size_t count = b[tableAt] | b[tableAt + 1] << 8;
  for (size_t i = 0; i < count; ++i) {
    size_t p = tableAt + 2 + 10 * i;
    const uint32_t tag = b[p] | b[p + 1] << 8;
    if (tag == 0x2005) {
      Put32(b, p + 2, uint32_t(tableAt - kCrwHeapStart), false);
      Put32(b, p + 6, 0, false);
    }
    // Records of the 0x4000 kind hold their (up to 8) bytes in the entry.
    for (auto& r : f.extraRecords)
      if (r.first == tag && (tag & 0xC000) == 0x4000)
        for (size_t k = 0; k < 8; ++k) b[p + 2 + k] = k < r.second.size() ? r.second[k] : 0;
  }
  return b;
}

}  // namespace qon_readertest
