// Test-side pieces of the maker Bayer inputs: the raw line readers' file
// writers (NEF, ORF, MRW) reused as they are, writers of the PEF and ERF
// files those lack, a maker-note replacement for the ORF writer's files,
// the whole frame of an input, and the outside tools' answers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/QonEISInputBayerBase.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"

namespace qon_makertest {

using namespace qon_readertest;

// ---------------------------------------------------------------- PEF

struct PefFile {
  int width = 0;
  int height = 0;
  bool words = true;  // compression 1, one value per big-endian word; else 32773 packed pairs
  std::vector<uint16_t> values;
  uint32_t modelId = 76180;
  std::string model = "PENTAX *ist D";
  std::string software;
  int left = 0, top = 0, visibleWidth = 0, visibleHeight = 0;  // tags 56 and 57; width 0: none
  std::vector<TiffEntry> noteTags;  // further maker-note tags
  int64_t countShort = 0;           // bytes taken off the strip's count
};

// "MM": IFD0 the raw image (one strip) with Make "PENTAX Corporation",
// Model, Software and an Exif IFD holding an "AOC\0MM" maker note (tag 5
// the model id, 56 and 57 the visible area, then the given tags).
inline std::vector<uint8_t> WritePef(const PefFile& f) {
  const bool be = true;
  std::vector<uint8_t> data;
  for (int y = 0; y < f.height; ++y) {
    std::vector<uint16_t> row(f.values.begin() + ptrdiff_t(y) * f.width, f.values.begin() + ptrdiff_t(y + 1) * f.width);
    if (f.words) {
      for (uint16_t v : row) Put16(data, data.size(), v, be);
    } else {
      std::vector<uint8_t> p = Pack12(row);
      data.insert(data.end(), p.begin(), p.end());
    }
  }
  const size_t exifAt = 1024, noteAt = exifAt + 18;
  std::vector<TiffEntry> tags = {Long(5, f.modelId, be)};
  if (f.visibleWidth > 0) {
    tags.push_back(Shorts(56, {uint32_t(f.left), uint32_t(f.top)}, be));
    tags.push_back(Shorts(57, {uint32_t(f.visibleWidth), uint32_t(f.visibleHeight)}, be));
  }
  tags.insert(tags.end(), f.noteTags.begin(), f.noteTags.end());
  std::stable_sort(tags.begin(), tags.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
  std::vector<uint8_t> whole(noteAt + 6, 0);
  const size_t end = WriteIfd(whole, noteAt + 6, tags, be, 0);
  std::vector<uint8_t> note = {'A', 'O', 'C', 0, 'M', 'M'};
  note.insert(note.end(), whole.begin() + ptrdiff_t(noteAt + 6), whole.begin() + ptrdiff_t(end));
  const size_t dataAt = (noteAt + note.size() + 4095) & ~size_t(4095);
  std::vector<uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 8};
  std::vector<TiffEntry> ifd0 = {Shorts(256, {uint32_t(f.width)}, be), Shorts(257, {uint32_t(f.height)}, be),
                                 Shorts(258, {12}, be), Shorts(259, {f.words ? 1u : 32773u}, be),
                                 Shorts(262, {32803}, be), Ascii(271, "PENTAX Corporation"), Ascii(272, f.model),
                                 Long(273, uint32_t(dataAt), be), Shorts(277, {1}, be),
                                 Long(278, uint32_t(f.height), be),
                                 Long(279, uint32_t(int64_t(data.size()) - f.countShort), be)};
  if (!f.software.empty()) ifd0.push_back(Ascii(305, f.software));
  ifd0.push_back(Long(34665, uint32_t(exifAt), be));
  WriteIfd(b, 8, ifd0, be);
  WriteIfd(b, exifAt, {Undefined(37500, note)}, be);
  PutBytes(b, dataAt, data);
  return b;
}

// ---------------------------------------------------------------- JPEG IFD

// Appends an IFD naming the JPEG by JPEGInterchangeFormat (513/514) to the
// end of the file's main IFD chain, the JPEG after it.
inline void AppendJpegIfd(std::vector<uint8_t>& b, const std::vector<uint8_t>& jpeg) {
  const bool be = b[0] == 'M';
  auto get16 = [&](size_t at) { return be ? uint32_t(b[at] << 8 | b[at + 1]) : uint32_t(b[at] | b[at + 1] << 8); };
  auto get32 = [&](size_t at) {
    return be ? get16(at) << 16 | get16(at + 2) : get16(at) | get16(at + 2) << 16;
  };
  size_t link = 4;  // where the pointer to the next IFD sits
  for (size_t ifd = get32(link); ifd != 0; ifd = get32(link)) link = ifd + 2 + 12 * get16(ifd);
  const size_t at = (b.size() + 15) & ~size_t(15), jpegAt = at + 2 + 3 * 12 + 4;
  b.resize(at, 0);
  Put32(b, link, uint32_t(at), be);
  WriteIfd(b, at,
           {Shorts(259, {6}, be), Long(513, uint32_t(jpegAt), be), Long(514, uint32_t(jpeg.size()), be)}, be);
  PutBytes(b, jpegAt, jpeg);
}

// ---------------------------------------------------------------- ERF

struct ErfFile {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> values;
  bool rawInSubIfd = false;
  int compression = 32769;  // 0: no tag
  int cfaPhase = -1;
  int visibleWidth = 0, visibleHeight = 0;  // tags 523 and 524; 0: none
  std::vector<uint32_t> black;              // tag 1025
  int rowsPerStrip = 0;                     // 0: one strip
};

// Ten values in 16 bytes: five big-endian pairs and a spare byte.
inline std::vector<uint8_t> GroupRow(const uint16_t* v, int w) {
  std::vector<uint8_t> out;
  for (int x = 0; x < w; x += 10) {
    std::vector<uint16_t> ten(10, 0);
    for (int k = 0; k < 10 && x + k < w; ++k) ten[size_t(k)] = v[x + k];
    std::vector<uint8_t> p = Pack12(ten);
    out.insert(out.end(), p.begin(), p.end());
    out.push_back(0x5A);
  }
  return out;
}

// "MM": IFD0 a 16 x 16 RGB thumbnail with Make "SEIKO EPSON CORP.", Model
// "R-D1" and an Exif IFD with an "EPSON" maker note; the raw image is IFD1
// or a SubIFD.
inline std::vector<uint8_t> WriteErf(const ErfFile& f) {
  const bool be = true;
  const int w = f.width, h = f.height, rps = f.rowsPerStrip > 0 ? f.rowsPerStrip : h;
  std::vector<std::vector<uint8_t>> strips;
  for (int y0 = 0; y0 < h; y0 += rps) {
    std::vector<uint8_t> s;
    for (int y = y0; y < std::min(h, y0 + rps); ++y) {
      std::vector<uint8_t> r = GroupRow(f.values.data() + size_t(y) * size_t(w), w);
      s.insert(s.end(), r.begin(), r.end());
    }
    strips.push_back(s);
  }
  std::vector<TiffEntry> tags;
  if (f.visibleWidth > 0) {
    tags.push_back(Shorts(523, {uint32_t(f.visibleWidth)}, be));
    tags.push_back(Shorts(524, {uint32_t(f.visibleHeight)}, be));
  }
  if (!f.black.empty()) tags.push_back(Longs(1025, f.black, be));
  const size_t rawIfdAt = 512, exifAt = 1024, noteAt = exifAt + 18;
  std::vector<uint8_t> whole(noteAt + 8, 0);
  const size_t end = WriteIfd(whole, noteAt + 8, tags, be, 0);
  std::vector<uint8_t> note = {'E', 'P', 'S', 'O', 'N', 0, 1, 0};
  note.insert(note.end(), whole.begin() + ptrdiff_t(noteAt + 8), whole.begin() + ptrdiff_t(end));
  const size_t thumbAt = (noteAt + note.size() + 15) & ~size_t(15);
  size_t dataAt = (thumbAt + 16 * 16 * 3 + 4095) & ~size_t(4095);
  std::vector<uint32_t> offsets, counts;
  for (auto& s : strips) {
    offsets.push_back(uint32_t(dataAt));
    counts.push_back(uint32_t(s.size()));
    dataAt += s.size();
  }
  std::vector<uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 8};
  std::vector<TiffEntry> ifd0 = {Long(254, 1, be),       Shorts(256, {16}, be),    Shorts(257, {16}, be),
                                 Shorts(258, {8, 8, 8}, be), Shorts(259, {1}, be), Shorts(262, {2}, be),
                                 Ascii(271, "SEIKO EPSON CORP."), Ascii(272, "R-D1"),
                                 Long(273, uint32_t(thumbAt), be), Shorts(277, {3}, be), Long(278, 16, be),
                                 Long(279, 16 * 16 * 3, be)};
  if (f.rawInSubIfd) ifd0.push_back(Long(330, uint32_t(rawIfdAt), be));
  ifd0.push_back(Long(34665, uint32_t(exifAt), be));
  WriteIfd(b, 8, ifd0, be);
  if (!f.rawInSubIfd) LinkIfd(b, 8, uint32_t(rawIfdAt), be);
  std::vector<TiffEntry> raw = {Long(254, 0, be), Shorts(256, {uint32_t(w)}, be), Shorts(257, {uint32_t(h)}, be),
                                Shorts(258, {12}, be)};
  if (f.compression > 0) raw.push_back(Shorts(259, {uint32_t(f.compression)}, be));
  raw.push_back(Shorts(262, {32803}, be));
  raw.push_back(Longs(273, offsets, be));
  raw.push_back(Shorts(277, {1}, be));
  raw.push_back(Long(278, uint32_t(rps), be));
  raw.push_back(Longs(279, counts, be));
  if (f.cfaPhase >= 0) {
    raw.push_back(Shorts(33421, {2, 2}, be));
    raw.push_back(TiffEntry{33422, 1, 4, CfaBytes(f.cfaPhase)});
  }
  WriteIfd(b, rawIfdAt, raw, be);
  WriteIfd(b, exifAt, {Undefined(37500, note)}, be);
  PutBytes(b, thumbAt, std::vector<uint8_t>(16 * 16 * 3, 0x40));
  for (size_t i = 0; i < strips.size(); ++i) PutBytes(b, offsets[i], strips[i]);
  return b;
}

// ---------------------------------------------------------------- ORF

inline uint32_t Get16(const std::vector<uint8_t>& b, size_t at, bool be) {
  return be ? uint32_t(b[at] << 8 | b[at + 1]) : uint32_t(b[at] | b[at + 1] << 8);
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at, bool be) {
  return be ? Get16(b, at, be) << 16 | Get16(b, at + 2, be) : Get16(b, at, be) | Get16(b, at + 2, be) << 16;
}

// Replaces the maker note of a file of the ORF writer by an "OLYMP" note
// with the given tags (sorted), written where the old one was.
inline void ReplaceOrfNote(std::vector<uint8_t>& b, const std::vector<TiffEntry>& tags) {
  const bool be = b[0] == 'M';
  const size_t ifd0 = Get32(b, 4, be);
  size_t exifAt = 0;
  for (size_t i = 0, n = Get16(b, ifd0, be); i < n; ++i)
    if (Get16(b, ifd0 + 2 + 12 * i, be) == 34665) exifAt = Get32(b, ifd0 + 2 + 12 * i + 8, be);
  const size_t entry = exifAt + 2 + 12;  // the note follows ExifVersion
  const size_t noteAt = Get32(b, entry + 8, be);
  std::vector<uint8_t> note = {'O', 'L', 'Y', 'M', 'P', 0, 1, 0};
  PutBytes(b, noteAt, note);
  const size_t end = WriteIfd(b, noteAt + 8, tags, be, 0);
  Put32(b, entry + 4, uint32_t(end - noteAt), be);
}

// ---------------------------------------------------------------- NEF

inline TiffEntry Rationals(uint16_t tag, const std::vector<uint32_t>& v, bool be) {
  TiffEntry e{tag, 5, uint32_t(v.size() / 2), {}};
  for (size_t i = 0; i < v.size(); ++i) Put32(e.data, 4 * i, v[i], be);
  return e;
}

// Replaces the IFD of the NEF layout writer's "Nikon" note (its header
// kept) by one with the given tags, written where the old one was; the
// thumbnail behind it may be overwritten.
inline void ReplaceNefNote(std::vector<uint8_t>& b, const std::vector<TiffEntry>& tags) {
  const bool be = true;
  const size_t ifd0 = Get32(b, 4, be);
  size_t exifAt = 0;
  for (size_t i = 0, n = Get16(b, ifd0, be); i < n; ++i)
    if (Get16(b, ifd0 + 2 + 12 * i, be) == 34665) exifAt = Get32(b, ifd0 + 2 + 12 * i + 8, be);
  const size_t entry = exifAt + 2;
  const size_t noteAt = Get32(b, entry + 8, be);
  const size_t end = WriteIfd(b, noteAt + 18, tags, be, noteAt + 10);
  Put32(b, entry + 4, uint32_t(end - noteAt), be);
}

// ---------------------------------------------------------------- inputs

// Attaches the input to the bytes (which must outlive it) and reads the
// whole raw frame.
inline Lines PullFrame(QonEISInputBayerBase* input, QonZStorage* storage, int16_t* status) {
  Lines out;
  *status = input->Attach(storage, -2);
  if (*status != 0) return out;
  QonZRect raw;
  input->GetBounds(&raw);
  *status = input->BeginRect(&raw, nullptr);
  if (*status != 0) return out;
  std::vector<uint16_t> line(size_t(raw.Width()));
  for (int32_t y = raw.top; y < raw.bottom; ++y) {
    *status = input->ReadLine(line.data());
    if (*status != 0) break;
    out.push_back(line);
  }
  input->EndRect();
  return out;
}

// The values of lines top..bottom - 1, columns left..right - 1 of a picture.
inline Lines Crop(const Lines& in, const QonZRect& r) {
  Lines out;
  for (int32_t y = r.top; y < r.bottom; ++y)
    out.emplace_back(in[size_t(y)].begin() + r.left, in[size_t(y)].begin() + r.right);
  return out;
}

// The values of a row-order picture as lines.
inline Lines AsLines(const std::vector<uint16_t>& v, int w, int h) {
  Lines out;
  for (int y = 0; y < h; ++y) out.emplace_back(v.begin() + ptrdiff_t(y) * w, v.begin() + ptrdiff_t(y + 1) * w);
  return out;
}

// `dcraw -i -v` of a file.
inline std::string DcrawInfo(const std::string& path) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("dcraw -i -v '" + path + "' 2>/dev/null").c_str(), "r"), pclose);
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

// The layout code of dcraw's "Filter pattern", -1 when none.
inline int32_t DcrawPattern(const std::string& info) {
  std::smatch m;
  if (!std::regex_search(info, m, std::regex("Filter pattern: (\\w\\w)/(\\w\\w)"))) return -1;
  const std::string p = m[1].str() + m[2].str();
  const char* codes[4] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  for (int i = 0; i < 4; ++i)
    if (p == codes[i]) return i;
  return -1;
}

// Numbers after a label of a tool's text.
inline std::vector<double> NumbersAfter(const std::string& text, const std::string& label, int count) {
  std::vector<double> v;
  const size_t at = text.find(label);
  if (at == std::string::npos) return v;
  std::istringstream in(text.substr(at + label.size()));
  for (double x; int(v.size()) < count && in >> x;) v.push_back(x);
  return v;
}

// `exiftool -n -s -H -a -u` of a file: the values of the maker-note tag
// with the hex id, "" when not listed.
inline std::string ExiftoolTag(const std::string& path, const char* hexId, const char* group = "") {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(
      popen(("exiftool -n -s -H -a -u -G1 '" + path + "' 2>/dev/null").c_str(), "r"), pclose);
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.find(group) == std::string::npos || line.find(hexId) == std::string::npos) continue;
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) return line.substr(colon + 2);
  }
  return "";
}

}  // namespace qon_makertest
