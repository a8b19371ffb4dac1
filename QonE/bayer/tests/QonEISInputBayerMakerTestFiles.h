// Test-side writers of the Panasonic, DCR, MEF and RAF files of the Bayer
// input tests: one TIFF layout routine (an optional IFD at byte 12, IFD0,
// an Exif IFD with a maker note made for its position, SubIFDs with one
// strip each), the files of the four makers on it, and 48-bit pulls.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QonE/bayer/QonEISInputBayerBase.h"
#include "QonE/bayer/tests/QonEISInputBayerPackedTestFiles.h"

namespace qon_makertest {

struct TiffImage {
  std::vector<TiffEntry> tags;  // StripOffsets and StripByteCounts are added
  std::vector<uint8_t> data;
};

struct TiffPlan {
  bool be = false;
  uint16_t magic = 42;
  std::vector<TiffEntry> pre;  // an IFD at byte 12, pointed at by tag 33424
  TiffImage ifd0;              // data empty: no strip
  std::vector<TiffEntry> exif;  // with note: no Exif IFD when both are empty
  // The maker note's bytes for the file offset where they land.
  std::function<std::vector<uint8_t>(size_t)> note;
  std::vector<TiffImage> subs;
};

inline TiffEntry Longs(uint16_t tag, const std::vector<uint32_t>& v, bool be, uint16_t type) {
  TiffEntry e{tag, type, uint32_t(v.size()), {}};
  for (size_t i = 0; i < v.size(); ++i) Put32(e.data, 4 * i, v[i], be);
  return e;
}

inline void SortTags(std::vector<TiffEntry>& t) {
  std::stable_sort(t.begin(), t.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
}

// Where WriteIfd puts the value of the tag of the sorted entries at `at`.
inline size_t ValueAt(const std::vector<TiffEntry>& sorted, size_t at, uint16_t tag) {
  size_t v = at + 2 + 12 * sorted.size() + 4;
  for (const TiffEntry& e : sorted) {
    if (e.tag == tag) return v;
    if (e.data.size() > 4) v += (e.data.size() + 1) & ~size_t(1);
  }
  return 0;
}

inline std::vector<uint8_t> WriteTiff(const TiffPlan& p) {
  const bool be = p.be;
  const bool exif = !p.exif.empty() || bool(p.note);
  std::vector<size_t> dataAt(p.subs.size() + 1, 0), subAt(p.subs.size(), 0);
  size_t exifAt = 0, noteAt = 0;
  std::vector<uint8_t> b;
  for (int pass = 0; pass < 2; ++pass) {
    b.assign(8, 0);
    b[0] = b[1] = be ? 'M' : 'I';
    Put16(b, 2, p.magic, be);
    size_t cursor = 8;
    if (!p.pre.empty()) {
      std::vector<TiffEntry> pre = p.pre;
      SortTags(pre);
      cursor = (WriteIfd(b, 12, pre, be) + 3) & ~size_t(3);
    }
    auto withStrip = [&](std::vector<TiffEntry> tags, const std::vector<uint8_t>& data, size_t at) {
      if (!data.empty()) {
        tags.push_back(Long(273, uint32_t(at), be));
        tags.push_back(Long(279, uint32_t(data.size()), be));
      }
      return tags;
    };
    std::vector<TiffEntry> i0 = withStrip(p.ifd0.tags, p.ifd0.data, dataAt[0]);
    if (exif) i0.push_back(Long(34665, uint32_t(exifAt), be));
    if (!p.pre.empty()) i0.push_back(Long(33424, 12, be));
    if (!p.subs.empty()) i0.push_back(Longs(330, std::vector<uint32_t>(subAt.begin(), subAt.end()), be, 4));
    SortTags(i0);
    Put32(b, 4, uint32_t(cursor), be);
    cursor = (WriteIfd(b, cursor, i0, be) + 3) & ~size_t(3);
    if (exif) {
      exifAt = cursor;
      std::vector<TiffEntry> ex = p.exif;
      if (p.note) ex.push_back(Undefined(37500, p.note(noteAt)));
      SortTags(ex);
      if (p.note) noteAt = ValueAt(ex, exifAt, 37500);
      cursor = (WriteIfd(b, cursor, ex, be) + 3) & ~size_t(3);
    }
    for (size_t k = 0; k < p.subs.size(); ++k) {
      subAt[k] = cursor;
      std::vector<TiffEntry> s = withStrip(p.subs[k].tags, p.subs[k].data, dataAt[k + 1]);
      SortTags(s);
      cursor = (WriteIfd(b, cursor, s, be) + 3) & ~size_t(3);
    }
    cursor = (cursor + 1023) & ~size_t(1023);
    dataAt[0] = cursor;
    PutBytes(b, cursor, p.ifd0.data);
    cursor += (p.ifd0.data.size() + 15) & ~size_t(15);
    for (size_t k = 0; k < p.subs.size(); ++k) {
      dataAt[k + 1] = cursor;
      PutBytes(b, cursor, p.subs[k].data);
      cursor += (p.subs[k].data.size() + 15) & ~size_t(15);
    }
  }
  return b;
}

inline TiffEntry SRational(uint16_t tag, int32_t n, int32_t d, bool be) {
  TiffEntry e = Rationals(tag, {uint32_t(n), uint32_t(d)}, be);
  e.type = 10;
  return e;
}

// The exposure tags of a camera's IFD0 or Exif IFD.
inline std::vector<TiffEntry> ExposureTags(bool be) {
  return {Rationals(33434, {1, 125}, be), Rationals(33437, {56, 10}, be), Shorts(34850, {2}, be),
          SRational(37380, 0, 1, be),     Rationals(37381, {35, 10}, be), Shorts(37383, {5}, be),
          Shorts(37384, {3}, be),         Rationals(37386, {500, 10}, be),
          Ascii(36867, "2005:06:07 08:09:10")};
}

// ---------------------------------------------------------------- Panasonic

struct PanaFile {
  int width = 0, height = 0;
  bool be = false;
  std::vector<uint16_t> values;  // 12-bit
  int left = 0, top = 0, right = 0, bottom = 0;  // tags 5, 4, 7, 6 (right and bottom inclusive); right 0: none
  int cfa = 1;                                   // tag 9; 0: none
  std::vector<uint16_t> wbTable;                 // tag 19 as words (the count first); empty: none
  int wbMode = 2;                                // maker-note tag 3
  std::vector<uint16_t> defects;                 // tag 31 as words (the count first); empty: none
  int64_t countShort = 0;                        // bytes taken off StripByteCounts
  std::string model = "DMC-FZ30";
};

inline std::vector<uint8_t> WritePana(const PanaFile& f) {
  const bool be = f.be;
  TiffPlan p;
  p.be = be;
  p.magic = 0x55;
  auto words = [&](const std::vector<uint16_t>& v) {
    std::vector<uint8_t> out;
    for (uint16_t w : v) Put16(out, out.size(), w, be);
    return out;
  };
  std::vector<TiffEntry>& t = p.ifd0.tags;
  t = {Undefined(1, {'0', '2', '5', '0'}), Shorts(2, {uint32_t(f.width)}, be), Shorts(3, {uint32_t(f.height)}, be),
       Shorts(17, {512}, be), Shorts(18, {384}, be), Shorts(258, {16}, be), Shorts(259, {1}, be),
       Ascii(271, "Panasonic"), Ascii(272, f.model), Shorts(277, {1}, be), Long(278, uint32_t(f.height), be)};
  if (f.right > 0) {
    t.push_back(Shorts(4, {uint32_t(f.top)}, be));
    t.push_back(Shorts(5, {uint32_t(f.left)}, be));
    t.push_back(Shorts(6, {uint32_t(f.bottom)}, be));
    t.push_back(Shorts(7, {uint32_t(f.right)}, be));
  }
  if (f.cfa > 0) t.push_back(Shorts(9, {uint32_t(f.cfa)}, be));
  if (!f.wbTable.empty()) t.push_back(Undefined(19, words(f.wbTable)));
  if (!f.defects.empty()) t.push_back(Undefined(31, words(f.defects)));
  for (uint16_t v : f.values) Put16(p.ifd0.data, p.ifd0.data.size(), uint32_t(v) << 4, be);
  p.exif = {Rationals(33434, {1, 100}, be)};
  const int wbMode = f.wbMode;
  p.note = [be, wbMode](size_t) {
    std::vector<uint8_t> n = {'P', 'a', 'n', 'a', 's', 'o', 'n', 'i', 'c', 0, 0, 0};
    std::vector<uint8_t> whole(12, 0);
    WriteIfd(whole, 12, {Undefined(1, {'0', '1', '0', '0'}), Shorts(3, {uint32_t(wbMode)}, be)}, be);
    n.insert(n.end(), whole.begin() + 12, whole.end());
    return n;
  };
  std::vector<uint8_t> b = WriteTiff(p);
  if (f.countShort != 0) {
    // StripByteCounts is the last tag below 34665 written as a LONG: find it.
    const size_t ifd0 = Get32(b, 4, be);
    for (size_t i = 0, n = Get16(b, ifd0, be); i < n; ++i)
      if (Get16(b, ifd0 + 2 + 12 * i, be) == 279)
        Put32(b, ifd0 + 2 + 12 * i + 8, uint32_t(int64_t(Get32(b, ifd0 + 2 + 12 * i + 8, be)) - f.countShort), be);
  }
  return b;
}

// ---------------------------------------------------------------- DCR

// A Kodak-coded image (the decompressor tests' encoder) as a SubIFD.
inline TiffImage KodakCodedImage(DcrFile& f, bool be) {
  TiffImage im;
  im.data = EncodeKodakData(f, 0);
  const bool three = f.photometric != 32803;
  im.tags = {Long(254, 0, be),
             Shorts(256, {uint32_t(f.width)}, be),
             Shorts(257, {uint32_t(f.height)}, be),
             three ? Shorts(258, {12, 12, 12}, be) : Shorts(258, {12}, be),
             Shorts(259, {65000}, be),
             Shorts(262, {uint32_t(f.photometric)}, be),
             Shorts(277, {three ? 3u : 1u}, be),
             Long(278, uint32_t(f.height), be)};
  return im;
}

// Plain 16-bit RGB pixels (three words each, in the file's byte order).
inline TiffImage PlainRgbImage(int w, int h, const std::vector<uint16_t>& words, bool be) {
  TiffImage im;
  for (uint16_t v : words) Put16(im.data, im.data.size(), v, be);
  im.tags = {Long(254, 1, be),         Shorts(256, {uint32_t(w)}, be),         Shorts(257, {uint32_t(h)}, be),
             Shorts(258, {16, 16, 16}, be), Shorts(259, {1}, be), Shorts(262, {2}, be),
             Shorts(277, {3}, be),     Long(278, uint32_t(h), be)};
  return im;
}

struct DcrPlan {
  bool be = false;
  std::string model = "DCS Pro 14N";
  std::vector<TiffImage> images;     // images 0, 1, 2 as SubIFDs
  std::vector<TiffEntry> kodakTags;  // the Kodak IFD at byte 12
};

// IFD0 with the exposure values of these cameras and Make "EASTMAN KODAK
// COMPANY", the Kodak IFD at byte 12 (tag 33424 points at it), the images
// as SubIFDs.
inline std::vector<uint8_t> WriteKodakDcr(const DcrPlan& d) {
  TiffPlan p;
  p.be = d.be;
  p.pre = d.kodakTags;
  if (p.pre.empty()) p.pre.push_back(Ascii(1001, "RAW0001.DCR"));
  p.ifd0.tags = ExposureTags(d.be);
  p.ifd0.tags.push_back(Ascii(271, "EASTMAN KODAK COMPANY"));
  p.ifd0.tags.push_back(Ascii(272, d.model));
  p.subs = d.images;
  return WriteTiff(p);
}

// ---------------------------------------------------------------- MEF

// A field of n bits from bit s (1 = most significant) of byte k, signed
// ones as sign and magnitude: the writer of the calibration block.
inline void PutField(std::vector<uint8_t>& b, int k, int s, int n, int value, bool isSigned) {
  uint32_t v = isSigned ? (uint32_t(value < 0) << (n - 1) | uint32_t(value < 0 ? -value : value)) : uint32_t(value);
  for (int j = 0; j < n; ++j) {
    const int bit = (k * 8 + s - 1) + j;  // from the block's first bit
    const uint32_t on = (v >> (n - 1 - j)) & 1;
    if (on) b[size_t(bit / 8)] |= uint8_t(0x80 >> (bit % 8));
  }
}

inline std::vector<uint8_t> Fixed(const std::vector<double>& v) {
  std::vector<uint8_t> out;
  for (double x : v) {
    const int32_t i = int32_t(std::floor(x));
    const uint32_t frac = uint32_t(std::lround((x - i) * 65536)) & 0xFFFF;
    Put16(out, out.size(), uint32_t(i) & 0xFFFF, true);
    Put16(out, out.size(), frac, true);
  }
  return out;
}

struct MefFile {
  bool be = true;
  int width = 0, height = 0;
  std::vector<uint16_t> values;                 // the mosaic, 12-bit
  int rgbWidth = 8, rgbHeight = 4;              // images 1 (16-bit) and 2 (8-bit)
  std::vector<uint16_t> rgb16;                  // rgbWidth x rgbHeight x 3 words
  std::vector<uint8_t> rgb8;                    // bytes
  std::vector<TiffEntry> note;                  // the second note IFD (sorted by the writer)
  int colourSpace = 1;                          // Exif 40961
  std::vector<TiffEntry> exif;                  // more Exif tags
  int compression = 1, photometric = 32803;
  int64_t countShort = 0;
};

// IFD0 an 8 x 4 thumbnail with Make "Mamiya-OP Co.,Ltd.", Model "Mamiya
// ZD"; the Exif IFD's maker note two chained IFDs (a profile, then the
// given tags); SubIFDs: the packed mosaic, a 16-bit and an 8-bit RGB
// image.
inline std::vector<uint8_t> WriteMef(const MefFile& f) {
  const bool be = f.be;
  TiffPlan p;
  p.be = be;
  p.ifd0.tags = {Shorts(256, {8}, be), Shorts(257, {4}, be),  Shorts(258, {8, 8, 8}, be),
                 Shorts(259, {1}, be), Shorts(262, {2}, be),  Ascii(271, "Mamiya-OP Co.,Ltd."),
                 Ascii(272, "Mamiya ZD"), Shorts(277, {3}, be), Long(278, 4, be)};
  p.ifd0.data.assign(8 * 4 * 3, 0x40);
  p.exif = f.exif;
  p.exif.push_back(Rationals(33434, {1, 60}, be));
  p.exif.push_back(Shorts(40961, {uint32_t(f.colourSpace)}, be));
  std::vector<TiffEntry> second = f.note;
  SortTags(second);
  p.note = [be, second](size_t at) {
    std::vector<uint8_t> b(at, 0);
    const std::vector<TiffEntry> profile = {Ascii(129, "MEF profile"), Undefined(136, std::vector<uint8_t>(12, 0))};
    const size_t end = (WriteIfd(b, at, profile, be) + 3) & ~size_t(3);
    b.resize(end);
    WriteIfd(b, end, second, be);
    Put32(b, at + 2 + 12 * profile.size(), uint32_t(end), be);
    return std::vector<uint8_t>(b.begin() + ptrdiff_t(at), b.end());
  };
  TiffImage raw;
  for (int y = 0; y < f.height; ++y) {
    std::vector<uint16_t> row(f.values.begin() + ptrdiff_t(y) * f.width, f.values.begin() + ptrdiff_t(y + 1) * f.width);
    std::vector<uint8_t> packed = Pack12(row);
    raw.data.insert(raw.data.end(), packed.begin(), packed.end());
  }
  raw.tags = {Long(254, 0, be), Shorts(256, {uint32_t(f.width)}, be), Shorts(257, {uint32_t(f.height)}, be),
              Shorts(258, {12}, be), Shorts(259, {uint32_t(f.compression)}, be),
              Shorts(262, {uint32_t(f.photometric)}, be), Shorts(277, {1}, be), Long(278, uint32_t(f.height), be),
              Shorts(33421, {2, 2}, be), TiffEntry{33422, 1, 4, {1, 2, 0, 1}}};
  TiffImage im1, im2;
  for (uint16_t v : f.rgb16) Put16(im1.data, im1.data.size(), v, be);
  im2.data = f.rgb8;
  for (auto* im : {&im1, &im2}) {
    const uint32_t bits = im == &im1 ? 16 : 8;
    im->tags = {Long(254, 1, be), Shorts(256, {uint32_t(f.rgbWidth)}, be), Shorts(257, {uint32_t(f.rgbHeight)}, be),
                Shorts(258, {bits, bits, bits}, be), Shorts(259, {1}, be), Shorts(262, {2}, be),
                Shorts(277, {3}, be), Long(278, uint32_t(f.rgbHeight), be)};
  }
  p.subs = {raw, im1, im2};
  std::vector<uint8_t> b = WriteTiff(p);
  if (f.countShort != 0) {
    // The mosaic's StripByteCounts: the first SubIFD's tag 279.
    const size_t ifd0 = Get32(b, 4, be);
    size_t sub = 0;
    for (size_t i = 0, n = Get16(b, ifd0, be); i < n; ++i)
      if (Get16(b, ifd0 + 2 + 12 * i, be) == 330) sub = Get32(b, Get32(b, ifd0 + 2 + 12 * i + 8, be), be);
    for (size_t i = 0, n = Get16(b, sub, be); i < n; ++i)
      if (Get16(b, sub + 2 + 12 * i, be) == 279)
        Put32(b, sub + 2 + 12 * i + 8, uint32_t(int64_t(Get32(b, sub + 2 + 12 * i + 8, be)) - f.countShort), be);
  }
  return b;
}

// ---------------------------------------------------------------- RAF

// The JPEG with an Exif APP1 after its SOI: IFD0 Make "FUJIFILM", Model,
// Orientation, an Exif IFD with a Fuji maker note ("FUJIFILM", IFD at 12,
// little-endian, offsets from the note).
inline std::vector<uint8_t> WithFujiExif(const std::vector<uint8_t>& jpeg, int orientation) {
  TiffPlan p;
  p.be = true;
  p.ifd0.tags = {Ascii(271, "FUJIFILM"), Ascii(272, "FinePix S2Pro"), Shorts(274, {uint32_t(orientation)}, true)};
  p.exif = {Rationals(33434, {1, 500}, true)};
  p.note = [](size_t) {
    std::vector<uint8_t> n = {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0};
    WriteIfd(n, 12, {Undefined(0, {'0', '1', '3', '0'}), Shorts(4097, {3}, false)}, false);
    return n;
  };
  const std::vector<uint8_t> tiff = WriteTiff(p);
  std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  Put16(app1, 2, uint32_t(app1.size() - 2), true);
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A RAF container: the 108-byte header (its JPEG offset and length at 84),
// 40 spare bytes, the JPEG, 16 bytes of raw data.
inline std::vector<uint8_t> WriteRaf(const std::vector<uint8_t>& jpeg) {
  std::vector<uint8_t> h(108, 0);
  const std::string magic = "FUJIFILMCCD-RAW 0100", id = "FF0123", name = "FinePixS2Pro";
  std::copy(magic.begin(), magic.end(), h.begin());
  std::copy(id.begin(), id.end(), h.begin() + 22);
  std::copy(name.begin(), name.end(), h.begin() + 28);
  const uint32_t at = 148, n = uint32_t(jpeg.size());
  const uint32_t words[6] = {at, n, 0, 0, at + n, 16};
  for (int k = 0; k < 6; ++k) Put32(h, 84 + 4 * size_t(k), words[k], true);
  h.resize(148, 0);
  h.insert(h.end(), jpeg.begin(), jpeg.end());
  for (int k = 0; k < 16; ++k) h.push_back(uint8_t(k));
  return h;
}

// ---------------------------------------------------------------- inputs

// Every line of the input's whole frame in the format (17: one value a
// pixel, 48: three); the open status or the first failing line's.
inline std::vector<uint16_t> PullWhole(QonEISInputBayerBase* input, QonZStorage* storage, int32_t format,
                                       int16_t* status, QonZRect* frame = nullptr) {
  std::vector<uint16_t> out;
  *status = input->Attach(storage, format);
  if (*status != 0) return out;
  QonZRect raw;
  input->GetBounds(&raw);
  if (frame) *frame = raw;
  const size_t per = input->GetPixelFormat() == 48 ? 3 : 1;
  *status = input->BeginRect(&raw, nullptr);
  if (*status != 0) return out;
  std::vector<uint16_t> line(size_t(raw.Width()) * per);
  for (int32_t y = raw.top; y < raw.bottom; ++y) {
    *status = input->ReadLine(line.data());
    if (*status != 0) break;
    out.insert(out.end(), line.begin(), line.end());
  }
  input->EndRect();
  return out;
}

}  // namespace qon_makertest
