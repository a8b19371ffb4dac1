// Test-side writer of Pentax PEF files: an "MM" TIFF whose IFD0 holds the
// sensor rows in strips (16-bit big-endian words for compression 1, else
// big-endian 12-bit pairs), Make "PENTAX Corporation", and an Exif IFD with
// the ISO speed and an "AOC\0" maker note; optionally IFD1 a JPEG preview.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/raw/readers/tests/ReaderTestFiles.h"

namespace qon_peftest {

using namespace qon_readertest;

constexpr bool kBe = true;

// Nine values of a matrix in the note's order (element k of row-major m is
// value 8 - row - 3 column), in units of 1/8192, big-endian words.
inline std::vector<uint8_t> NoteMatrixWords(const double m[9]) {
  std::vector<uint8_t> b(18, 0);
  for (int k = 0; k < 9; ++k) {
    const int row = k / 3, col = k % 3;
    const int16_t v = int16_t(m[k] * 8192.0 + (m[k] < 0 ? -0.5 : 0.5));
    Put16(b, size_t(2 * (8 - row - 3 * col)), uint16_t(v), true);
  }
  return b;
}

inline TiffEntry SShorts(uint16_t tag, const double m[9]) {
  TiffEntry e{tag, 8, 9, NoteMatrixWords(m)};
  return e;
}

// A defect entry: x, y, run length and mode (0 single, 1 along the row,
// 2 down the column).
inline uint32_t Defect(uint32_t x, uint32_t y, uint32_t length, uint32_t mode) {
  return x | y << 12 | length << 24 | mode << 29;
}

inline std::vector<uint8_t> DefectTable(const std::vector<uint32_t>& entries) {
  std::vector<uint8_t> b;
  Put32(b, 0, uint32_t(entries.size()), true);
  for (uint32_t e : entries) Put32(b, b.size(), e, true);
  return b;
}

struct PefFile {
  int width = 64;
  int height = 48;
  int compression = 1;  // 1: 16-bit words; 32773 (or any other): packed
  int bits = 12;
  int rowsPerStrip = 0;  // 0: one strip
  bool rowsPerStripTag = true;
  std::vector<uint16_t> values;  // row order
  std::string model = "PENTAX *ist D";
  int iso = 200;
  int64_t countShort = 0;  // bytes taken off the first strip's count
  size_t stripGap = 16;    // bytes between strips
  int rowsPerStripValue = -1;  // written instead of the real value when 0 or more
  int samplesPerPixel = 1;
  int dropStrips = 0;  // strips left out of the tables
  // The maker note's tags, sorted by tag; Note() gives the usual set.
  std::vector<TiffEntry> note;
  std::vector<uint8_t> preview;  // IFD1 JPEG bytes; none when empty
};

// Gains R, G, G, B (units of 8192).
inline TiffEntry Gains(uint16_t tag, uint32_t r, uint32_t g, uint32_t b) { return Shorts(tag, {r, g, g, b}, kBe); }

struct NoteValues {
  uint32_t modelId = 76830;  // another model: class 0
  int saturation = 1;
  int sharpness = 1;
  std::vector<uint8_t> pictureBytes = {0, 0, 0};
  int colourSpace = 0;
  int developGain = 8192;
  uint16_t black[4] = {128, 130, 132, 134};
  uint32_t asShot[3] = {12000, 8192, 10000};  // R, G, B
  bool defects = true;
  bool toneTable = true;
  bool presets = true;
  // Model classes 2 to 5: tag 79, the presets' targets and the picture-mode
  // tags.
  int pictureTone = 1;
  std::vector<std::vector<int16_t>> pictureModes;  // id, sat, contrast, sharp, matrix, curve
  std::vector<std::vector<double>> pictureMatrices;
  std::vector<std::vector<uint8_t>> pictureCurves;  // each the same length
};

inline const double* TestMatrix(int which) {
  static const double k1[9] = {1.5, -0.25, -0.25, -0.125, 1.25, -0.125, 0.0, -0.5, 1.5};
  static const double k2[9] = {1.25, -0.125, -0.125, -0.25, 1.5, -0.25, 0.125, -0.25, 1.125};
  return which == 0 ? k1 : k2;
}

// The tone table byte i of the usual note: a gentle rise.
inline uint8_t ToneByte(int i) { return uint8_t(std::min(255.0, 255.0 * std::pow(i / 4095.0, 0.8) + 0.5)); }

inline std::vector<TiffEntry> Note(const NoteValues& v) {
  std::vector<TiffEntry> n;
  n.push_back(Long(5, v.modelId, kBe));
  n.push_back(Shorts(31, {uint32_t(v.saturation)}, kBe));
  n.push_back(Shorts(33, {uint32_t(v.sharpness)}, kBe));
  if (!v.pictureBytes.empty()) n.push_back(TiffEntry{51, 1, uint32_t(v.pictureBytes.size()), v.pictureBytes});
  n.push_back(Shorts(55, {uint32_t(v.colourSpace)}, kBe));
  n.push_back(Shorts(61, {uint32_t(v.developGain)}, kBe));
  const bool isNew = v.modelId / 10 * 10 == 76450 || v.modelId / 10 * 10 == 76570 ||
                     v.modelId / 10 * 10 == 76640 || v.modelId / 10 * 10 == 76670;
  if (isNew) n.push_back(Shorts(79, {uint32_t(v.pictureTone)}, kBe));
  if (isNew && v.presets) {
    for (int i = 0; i < 8; ++i) {
      std::vector<uint8_t> t;
      Put16(t, 0, uint16_t(65535 - (3000 + 500 * i + 12345)), true);
      Put16(t, 2, uint16_t(int16_t(10 * i - 30)), true);
      n.push_back(Undefined(uint16_t(83 + i), t));
    }
  }
  n.push_back(Shorts(512, {v.black[0], v.black[1], v.black[2], v.black[3]}, kBe));
  n.push_back(Gains(513, v.asShot[0], v.asShot[1], v.asShot[2]));
  n.push_back(SShorts(515, TestMatrix(0)));
  n.push_back(SShorts(516, TestMatrix(1)));
  if (v.presets)
    for (int i = 0; i < 8; ++i)
      n.push_back(Gains(uint16_t(525 + i), uint32_t(9000 + 400 * i), uint32_t(8192 + 64 * i), uint32_t(15000 - 500 * i)));
  if (isNew && !v.pictureModes.empty()) {
    const uint16_t kinds[5] = {1, 2, 3, 128, 129};
    std::vector<uint8_t> t;
    Put16(t, 0, 5, true);
    for (uint16_t k : kinds) Put16(t, t.size(), k, true);
    Put16(t, t.size(), uint16_t(v.pictureModes.size()), true);
    for (const auto& row : v.pictureModes)
      for (int16_t w : row) Put16(t, t.size(), uint16_t(w), true);
    n.push_back(Undefined(538, t));
  }
  if (isNew && !v.pictureMatrices.empty()) {
    std::vector<uint8_t> t;
    Put32(t, 0, uint32_t(v.pictureMatrices.size()), true);
    for (const auto& m : v.pictureMatrices) {
      std::vector<uint8_t> w = NoteMatrixWords(m.data());
      t.insert(t.end(), w.begin(), w.end());
    }
    n.push_back(Undefined(539, t));
    static const double kId[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    n.push_back(Undefined(540, NoteMatrixWords(kId)));
  }
  if (v.defects) {
    n.push_back(Undefined(1024, DefectTable({Defect(3, 2, 1, 0), Defect(10, 5, 3, 1)})));
    n.push_back(Undefined(1025, DefectTable({Defect(7, 9, 2, 2)})));
  }
  if (v.toneTable) {
    std::vector<uint8_t> t(4096);
    for (int i = 0; i < 4096; ++i) t[size_t(i)] = ToneByte(i);
    n.push_back(TiffEntry{1026, 1, 4096, t});
  }
  if (isNew && !v.pictureCurves.empty()) {
    std::vector<uint8_t> t;
    Put32(t, 0, uint32_t(v.pictureCurves[0].size()), true);
    Put32(t, 4, uint32_t(v.pictureCurves.size()), true);
    for (const auto& c : v.pictureCurves) t.insert(t.end(), c.begin(), c.end());
    n.push_back(Undefined(1027, t));
  }
  return n;
}

inline std::vector<uint8_t> StoredRow(const PefFile& f, const uint16_t* v, int count) {
  std::vector<uint16_t> row(v, v + count);
  if (f.compression != 1) return Pack12(row);
  std::vector<uint8_t> out;
  for (uint16_t s : row) Put16(out, out.size(), s, true);
  return out;
}

inline std::vector<uint8_t> WritePef(const PefFile& f) {
  const int w = f.width, h = f.height;
  const int rps = f.rowsPerStrip > 0 ? f.rowsPerStrip : std::max(h, 1);
  std::vector<std::vector<uint8_t>> strips;
  for (int y0 = 0; y0 < h; y0 += rps) {
    const int rows = std::min(rps, h - y0);
    strips.push_back(StoredRow(f, f.values.data() + size_t(y0) * size_t(w), rows * w));
  }
  // Layout: IFD0 at 8, IFD1 at 1024, Exif at 2048, the note at 4096, then
  // the preview and the strips.
  const size_t exifAt = 2048, noteAt = 4096;
  std::vector<uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 8};
  std::vector<uint8_t> note = {'A', 'O', 'C', 0, 'M', 'M'};
  {
    std::vector<uint8_t> whole(noteAt + 6, 0);
    const size_t end = WriteIfd(whole, noteAt + 6, f.note, kBe, 0);
    note.insert(note.end(), whole.begin() + ptrdiff_t(noteAt + 6), whole.begin() + ptrdiff_t(end));
  }
  const size_t previewAt = (noteAt + note.size() + 15) & ~size_t(15);
  size_t dataAt = (previewAt + f.preview.size() + 15) & ~size_t(15);
  strips.resize(strips.size() - size_t(std::min<int>(f.dropStrips, int(strips.size()) - 1)));
  std::vector<uint32_t> offsets, counts;
  for (size_t i = 0; i < strips.size(); ++i) {
    offsets.push_back(uint32_t(dataAt));
    counts.push_back(uint32_t(int64_t(strips[i].size()) - (i == 0 ? f.countShort : 0)));
    dataAt += strips[i].size() + f.stripGap;
  }
  std::vector<TiffEntry> ifd0 = {Shorts(256, {uint32_t(w)}, kBe),  Shorts(257, {uint32_t(h)}, kBe),
                                 Shorts(258, {uint32_t(f.bits)}, kBe), Shorts(259, {uint32_t(f.compression)}, kBe),
                                 Shorts(262, {32803}, kBe),          Ascii(271, "PENTAX Corporation"),
                                 Ascii(272, f.model),                Longs(273, offsets, kBe),
                                 Shorts(277, {uint32_t(f.samplesPerPixel)}, kBe)};
  if (f.rowsPerStripTag)
    ifd0.push_back(Long(278, uint32_t(f.rowsPerStripValue >= 0 ? f.rowsPerStripValue : rps), kBe));
  ifd0.push_back(Longs(279, counts, kBe));
  ifd0.push_back(Shorts(33421, {2, 2}, kBe));
  ifd0.push_back(TiffEntry{33422, 1, 4, CfaBytes(0)});
  ifd0.push_back(Long(34665, uint32_t(exifAt), kBe));
  WriteIfd(b, 8, ifd0, kBe);
  if (!f.preview.empty()) {
    LinkIfd(b, 8, 1024, kBe);
    WriteIfd(b, 1024,
             {Shorts(259, {6}, kBe), Long(513, uint32_t(previewAt), kBe), Long(514, uint32_t(f.preview.size()), kBe)},
             kBe);
    PutBytes(b, previewAt, f.preview);
  }
  WriteIfd(b, exifAt, {Shorts(34855, {uint32_t(f.iso)}, kBe), Undefined(37500, note)}, kBe);
  // The note's bytes at noteAt, where its IFD offsets expect them.
  Put32(b, exifAt + 2 + 12 + 8, uint32_t(noteAt), kBe);
  PutBytes(b, noteAt, note);
  for (size_t i = 0; i < strips.size(); ++i) PutBytes(b, offsets[i], strips[i]);
  return b;
}

}  // namespace qon_peftest
