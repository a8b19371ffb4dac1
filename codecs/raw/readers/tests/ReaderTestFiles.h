// Test-side writers of the raw files the line readers open (MRW, ORF and
// the NEF layouts), beside the CRW and compressed-NEF writers of the
// decompressor tests, and helpers to compare readers with dcraw and LibRaw.
#pragma once

#include <algorithm>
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

// ---------------------------------------------------------------- TIFF

inline TiffEntry Longs(uint16_t tag, const std::vector<uint32_t>& v, bool be) {
  TiffEntry e{tag, 4, uint32_t(v.size()), {}};
  for (size_t i = 0; i < v.size(); ++i) Put32(e.data, 4 * i, v[i], be);
  return e;
}

// Points the next-IFD link of the IFD at `at` to `next`.
inline void LinkIfd(std::vector<uint8_t>& b, size_t at, uint32_t next, bool be) {
  size_t n = be ? size_t(b[at] << 8 | b[at + 1]) : size_t(b[at] | b[at + 1] << 8);
  Put32(b, at + 2 + 12 * n, next, be);
}

// ---------------------------------------------------------------- NEF

struct NefLayout {
  int width = 0;
  int height = 0;
  int compression = 1;  // 1 packed, 34713 lossy (padded with paddedRows)
  bool paddedRows = false;
  std::vector<uint16_t> values;  // 12-bit samples, or curve indices when lossy
  std::vector<uint16_t> curve;   // lossy: the linearisation curve
  int32_t seeds[4] = {0, 0, 0, 0};
  int cfaPhase = 0;
  std::string version = "0200";
  int rowsPerStrip = 0;  // 0: one strip
  int dropStrips = 0;    // strips left out of the offsets (and counts)
  int bits = 12;
  bool rawInSubIfd = false;
  bool linearization = true;  // lossy: tag 0x96 in the note
  std::string model = "NIKON D200";
};

// Record bytes of the padded layout: 15 data bytes and one pad byte.
inline size_t PaddedRecord(int width) { return size_t(((width * 3 + 1) / 2 + 14) / 15) * 16; }

// "MM": IFD0 a 16 x 16 RGB thumbnail with Make, Model, the Exif IFD (a
// "Nikon" type-2 maker note: version, and for lossy data tag 0x96 with the
// seeds and curve) and, with rawInSubIfd, SubIFDs; the raw image is IFD1
// (or that SubIFD). Pad bytes of the padded layout are 0xAA.
inline std::vector<uint8_t> WriteNefLayout(const NefLayout& f) {
  const bool be = true;
  const int w = f.width, h = f.height;
  const int rps = f.rowsPerStrip > 0 ? f.rowsPerStrip : (h > 0 ? h : 1);
  std::vector<std::vector<uint8_t>> strips;
  if (f.compression == 34713 && !f.paddedRows) {
    strips.push_back(EncodeNefData(f.values, w, h, f.seeds));
  } else {
    for (int y0 = 0; y0 < h || (h <= 0 && strips.empty()); y0 += rps) {
      std::vector<uint8_t> s;
      for (int y = y0; y < std::min(h, y0 + rps); ++y) {
        std::vector<uint16_t> row(f.values.begin() + ptrdiff_t(y) * w, f.values.begin() + ptrdiff_t(y + 1) * w);
        std::vector<uint8_t> p = Pack12(row);
        if (f.paddedRows) {
          std::vector<uint8_t> q;
          for (size_t k = 0; k < p.size(); k += 15) {
            for (size_t j = k; j < k + 15; ++j) q.push_back(j < p.size() ? p[j] : 0);
            q.push_back(0xAA);
          }
          q.resize(PaddedRecord(w), 0xAA);
          p = q;
        }
        s.insert(s.end(), p.begin(), p.end());
      }
      strips.push_back(s);
      if (h <= 0) break;
    }
  }
  strips.resize(strips.size() - size_t(std::min<int>(f.dropStrips, int(strips.size()) - 1)));

  std::vector<uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
  std::vector<TiffEntry> noteTags = {Undefined(1, std::vector<uint8_t>(f.version.begin(), f.version.end()))};
  if (f.compression == 34713 && f.linearization) {
    std::vector<uint8_t> meta = {0x44, 0x10};
    for (int k = 0; k < 4; ++k) Put16(meta, meta.size(), uint32_t(f.seeds[k]), be);
    Put16(meta, meta.size(), uint32_t(f.curve.size()), be);
    for (uint16_t c : f.curve) Put16(meta, meta.size(), c, be);
    noteTags.push_back(Undefined(0x96, meta));
  }
  WriteIfd(note, 18, noteTags, be, 10);

  // IFD0, the raw IFD with its strip tables, the Exif IFD with the note,
  // the thumbnail and the strips, one after another.
  const size_t rawIfdAt = 512;
  const size_t exifAt = (rawIfdAt + 256 + 8 * strips.size() + 15) & ~size_t(15);
  const size_t thumbAt = (exifAt + 64 + note.size() + 15) & ~size_t(15);
  size_t dataAt = (thumbAt + 16 * 16 * 3 + 4095) & ~size_t(4095);
  std::vector<uint32_t> offsets, counts;
  for (auto& s : strips) {
    offsets.push_back(uint32_t(dataAt));
    counts.push_back(uint32_t(s.size()));
    dataAt += (s.size() + 15) & ~size_t(15);
  }
  std::vector<uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 8};
  std::vector<TiffEntry> ifd0 = {Long(254, 1, be),           Shorts(256, {16}, be),
                                 Shorts(257, {16}, be),      Shorts(258, {8, 8, 8}, be),
                                 Shorts(259, {1}, be),       Shorts(262, {2}, be),
                                 Ascii(271, "NIKON CORPORATION"), Ascii(272, f.model),
                                 Long(273, uint32_t(thumbAt), be), Shorts(277, {3}, be),
                                 Long(278, 16, be),          Long(279, 16 * 16 * 3, be)};
  if (f.rawInSubIfd) ifd0.push_back(Long(330, uint32_t(rawIfdAt), be));
  ifd0.push_back(Long(34665, uint32_t(exifAt), be));
  WriteIfd(b, 8, ifd0, be);
  if (!f.rawInSubIfd) LinkIfd(b, 8, uint32_t(rawIfdAt), be);
  TiffEntry pattern{33422, 1, 4, CfaBytes(f.cfaPhase)};
  WriteIfd(b, rawIfdAt,
           {Long(254, 0, be), Shorts(256, {uint32_t(w)}, be), Shorts(257, {uint32_t(h)}, be),
            Shorts(258, {uint32_t(f.bits)}, be), Shorts(259, {uint32_t(f.compression)}, be),
            Shorts(262, {32803}, be), Longs(273, offsets, be), Shorts(277, {1}, be),
            Long(278, uint32_t(rps), be), Longs(279, counts, be), Shorts(33421, {2, 2}, be), pattern},
           be);
  WriteIfd(b, exifAt, {Undefined(37500, note)}, be);
  PutBytes(b, thumbAt, std::vector<uint8_t>(16 * 16 * 3, 0x40));
  for (size_t i = 0; i < strips.size(); ++i) PutBytes(b, offsets[i], strips[i]);
  return b;
}

// ---------------------------------------------------------------- ORF

struct OrfFile {
  int width = 0;
  int height = 0;
  int bits = 12;  // 12: big-endian pairs; 16: words (or groups of ten)
  bool groupsOfTen = false;     // 16-bit file holding groups of ten in 16 bytes
  bool bigEndianWords = false;  // an "MM" file
  std::vector<uint16_t> values;  // row order (12-bit, or the words' valid bits)
  int validBits = 0;             // maker-note tag 0x102C; 0: none
  int fields = 0;                // maker-note tag 0x103F; 0: none
  int rowsPerStrip = 0;          // 0: one strip
  int cfaPhase = -1;             // IFD0 CFA tags; -1: none
  int extraBytes = 2;            // bytes after the rows in the (last) strip's count
  int64_t countShort = 0;        // bytes taken off the first strip's count
  std::string model = "E-1";
};

// Stored bytes of one row.
inline std::vector<uint8_t> OrfRow(const OrfFile& f, const uint16_t* v) {
  std::vector<uint8_t> out;
  const int w = f.width;
  if (f.bits == 12) return Pack12(std::vector<uint16_t>(v, v + w));
  if (f.groupsOfTen) {
    for (int x = 0; x < w; x += 2) {
      uint16_t a = v[x], b = x + 1 < w ? v[x + 1] : 0;
      out.push_back(uint8_t(a));
      out.push_back(uint8_t((a >> 8 & 15) | (b & 15) << 4));
      out.push_back(uint8_t(b >> 4));
      if ((x + 2) % 10 == 0) out.push_back(0xEE);
    }
    out.resize(size_t((w * 12 + (w / 10) * 8 + 7) / 8), 0);
    return out;
  }
  const int shift = 16 - (f.validBits > 0 ? f.validBits : 10);
  for (int x = 0; x < w; ++x) Put16(out, out.size(), uint32_t(v[x]) << shift, f.bigEndianWords);
  return out;
}

// An "IIRO" (or "MMOR") file: IFD0 the raw image with Make "OLYMPUS IMAGING
// CORP.", Model and (for a phase) CFA tags; an Exif IFD with an "OLYMP"
// maker note. With fields, file row r goes to field r mod fields, each
// field to its own share of the strips.
inline std::vector<uint8_t> WriteOrf(const OrfFile& f) {
  const bool be = f.bigEndianWords;
  const int w = f.width, h = f.height;
  const int fields = f.fields > 1 ? f.fields : 1;
  const int rps = f.rowsPerStrip > 0 ? f.rowsPerStrip : (h + fields - 1) / fields;
  // Strips of each field in turn.
  std::vector<std::vector<uint8_t>> strips;
  for (int field = 0; field < fields; ++field) {
    std::vector<int> rows;
    for (int r = field; r < h; r += fields) rows.push_back(r);
    for (size_t k = 0; k < rows.size() || (rows.empty() && k == 0); k += size_t(rps)) {
      std::vector<uint8_t> s;
      for (size_t j = k; j < std::min(rows.size(), k + size_t(rps)); ++j) {
        std::vector<uint8_t> row = OrfRow(f, f.values.data() + size_t(rows[j]) * size_t(w));
        s.insert(s.end(), row.begin(), row.end());
      }
      strips.push_back(s);
      if (rows.empty()) break;
    }
  }
  std::vector<uint8_t> note = {'O', 'L', 'Y', 'M', 'P', 0, 1, 0};
  std::vector<TiffEntry> noteTags;
  if (f.validBits > 0) noteTags.push_back(Shorts(0x102C, {uint32_t(f.validBits)}, be));
  if (f.fields > 0) noteTags.push_back(Shorts(0x103F, {uint32_t(f.fields)}, be));
  const size_t ifdAt = 8, exifAt = 1024 + 8 * strips.size(), noteAt = exifAt + 64;
  std::vector<uint8_t> b = {uint8_t(be ? 'M' : 'I'), uint8_t(be ? 'M' : 'I')};
  b.push_back(uint8_t(be ? 'O' : 'R'));
  b.push_back(uint8_t(be ? 'R' : 'O'));
  Put32(b, 4, uint32_t(ifdAt), be);
  {
    // The note's IFD offsets count from the TIFF header.
    std::vector<uint8_t> whole(noteAt + 8, 0);
    size_t end = WriteIfd(whole, noteAt + 8, noteTags, be, 0);
    note.insert(note.end(), whole.begin() + ptrdiff_t(noteAt + 8), whole.begin() + ptrdiff_t(end));
  }
  size_t dataAt = (noteAt + note.size() + 4095) & ~size_t(4095);
  std::vector<uint32_t> offsets, counts;
  for (size_t i = 0; i < strips.size(); ++i) {
    offsets.push_back(uint32_t(dataAt));
    int64_t c = int64_t(strips[i].size()) + (i + 1 == strips.size() ? f.extraBytes : 0) - (i == 0 ? f.countShort : 0);
    counts.push_back(uint32_t(c));
    dataAt += strips[i].size() + 16;
  }
  std::vector<TiffEntry> ifd0 = {Shorts(256, {uint32_t(w)}, be), Shorts(257, {uint32_t(h)}, be),
                                 Shorts(258, {uint32_t(f.bits)}, be), Shorts(259, {1}, be),
                                 Shorts(262, {32803}, be), Ascii(271, "OLYMPUS IMAGING CORP."),
                                 Ascii(272, f.model), Longs(273, offsets, be), Shorts(277, {1}, be),
                                 Long(278, uint32_t(rps), be), Longs(279, counts, be)};
  if (f.cfaPhase >= 0) {
    ifd0.push_back(Shorts(33421, {2, 2}, be));
    ifd0.push_back(TiffEntry{33422, 1, 4, CfaBytes(f.cfaPhase)});
  }
  ifd0.push_back(Long(34665, uint32_t(exifAt), be));
  WriteIfd(b, ifdAt, ifd0, be);
  TiffEntry noteEntry = Undefined(37500, note);
  WriteIfd(b, exifAt, {Shorts(34855, {200}, be), noteEntry}, be);
  // The note's bytes at noteAt, where its IFD offsets expect them.
  size_t entry = exifAt + 2 + 12;
  Put32(b, entry + 8, uint32_t(noteAt), be);
  PutBytes(b, noteAt, note);
  for (size_t i = 0; i < strips.size(); ++i) PutBytes(b, offsets[i], strips[i]);
  b.resize(b.size() + size_t(f.extraBytes > 0 ? f.extraBytes : 0), 0);
  return b;
}

}  // namespace qon_readertest
