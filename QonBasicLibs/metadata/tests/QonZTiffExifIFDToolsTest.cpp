// IFDs checked against independent TIFF code: files we write are read by
// tiffdump; files written by libtiff and by ImageMagick's convert in both
// byte orders give the same tag lists through our reader as through
// tiffdump, and the same image fields as libtiff's own reader.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffIfdChainGuard.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Compares the IFD reader and writer with tiffdump and with libtiff's own reader. A test first
// produces a TIFF file, with our writer, libtiff or ImageMagick, and closes it. ReadChain then
// turns the file into a list of IFDs, TiffDump parses tiffdump's text into matching directories,
// and the ExpectSame functions compare the two entry by entry. The tests run once per byte order
// and skip when a tool they need isn't installed.
bool HaveTool(const char* probe) { return std::system(probe) == 0; }
bool HaveTiffDump() { return HaveTool("command -v tiffdump >/dev/null 2>&1"); }
// The version text is checked too, because an unrelated program called convert would pass a mere
// test for existence.
bool HaveImageMagick() { return HaveTool("convert -version 2>/dev/null | grep -q '^Version: ImageMagick'"); }

// Returns what the command writes to standard output, or an empty string if it can't be started.
// The exit status isn't reported, so callers judge by the text.
std::string Run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

// The values stay as tiffdump's text, without the angle brackets, until ExpectSame knows the type
// to read them as.
struct DumpEntry {
  uint32_t id, type, count;
  std::string values;
};
using Directory = std::vector<DumpEntry>;

// tiffdump's directories, entries in file order.
std::vector<Directory> TiffDump(const std::string& path) {
  std::vector<Directory> dirs;
  // The groups are name, tag number, type number, count and values, as in "ImageWidth (256) SHORT
  // (3) 1<7>".
  static const std::regex entry(R"(^(.*) \((\d+|0x[0-9a-fA-F]+)\) \S+ \((\d+)\) (\d+)<(.*)>$)");
  // tiffdump shortens long value lists by default; the high -m limit makes it print them in full.
  std::string text = Run("tiffdump -m 1000000 '" + path + "' 2>&1");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    std::smatch m;
    // A heading opens a new directory. Text ahead of the first one, such as the file name and
    // header, is passed over.
    if (line.rfind("Directory ", 0) == 0) {
      dirs.emplace_back();
    } else if (!dirs.empty() && std::regex_match(line, m, entry)) {
      bool hex = m[2].str().rfind("0x", 0) == 0;
      // For a tag tiffdump has no name for, the name is the decimal id and the parentheses hold it
      // in hex, as in "40001 (0x9c41)". The decimal form is taken, since std::stoul in base 10
      // would read "0x9c41" as 0.
      uint32_t id = uint32_t(std::stoul(hex ? m[1].str() : m[2].str()));
      dirs.back().push_back({id, uint32_t(std::stoul(m[3])), uint32_t(std::stoul(m[4])), m[5]});
    }
  }
  return dirs;
}

// The main chain of a TIFF file read with our IFD reader.
int16_t ReadChain(const std::string& path, std::vector<QonZTiffExifIFD>* out) {
  std::unique_ptr<QonZStorageFile> s(QonZOpenFileStorage(path.c_str()));
  if (!s || s->Open(QON_FILE_READ) != 0) return -1;
  uint8_t header[8];
  int16_t st = QonZStorageReadExact(s.get(), header, 8);
  if (st != 0) return st;
  bool big = header[0] == 'M';
  // The guard refuses an offset it has met before, so a chain that loops back ends with an error
  // instead of running forever.
  QonZTiffIfdChainGuard guard(s.get(), 0);
  for (uint32_t offset = ReadUInt32(header + 4, big); offset != 0;) {
    // The offset must be admitted before the seek: the guard has checked its range by the time it
    // is cast to a signed position.
    if ((st = guard.Admit(offset)) != 0 || (st = QonZStorageSeek(s.get(), int32_t(offset), QON_SEEK_BEGIN)) != 0)
      return st;
    out->emplace_back();
    // ReadFrom leaves the storage at the next-IFD field, so the four bytes read below are the link
    // to the following IFD. Anything that moves the position in between would break the chain.
    if ((st = out->back().ReadFrom(s.get(), big, 0, false)) != 0) return st;
    uint8_t next[4];
    if ((st = QonZStorageReadExact(s.get(), next, 4)) != 0) return st;
    offset = ReadUInt32(next, big);
  }
  return 0;
}

// ASCII values the way tiffdump prints them.
std::string Escaped(const QonZTiffExifTag& t) {
  // The data size includes the terminator, so a one-letter text "x" comes out as "x\0", just as
  // tiffdump shows it.
  std::string s;
  for (int32_t i = 0; i < t.GetDataSize(); ++i) {
    uint8_t c = t.GetData()[i];
    const char* named = c == '\t' ? "\\t" : c == '\b' ? "\\b" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\v' ? "\\v" : nullptr;
    char buf[8];
    if (std::isprint(c)) {
      s += char(c);
    } else if (named) {
      s += named;
    } else if (c) {
      // Other control bytes become three octal digits: 0x7F gives \177.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      s += buf;
    } else {
      s += "\\0";
    }
  }
  return s;
}

// Our tag against one tiffdump entry: id, type, count and every value.
void ExpectSame(const QonZTiffExifTag& t, const DumpEntry& d) {
  SCOPED_TRACE("tag " + std::to_string(d.id) + " <" + d.values + ">");
  ASSERT_EQ(d.id, t.GetId());
  ASSERT_EQ(d.type, t.GetType());
  ASSERT_EQ(d.count, t.GetCount());
  ASSERT_TRUE(t.HasData());
  if (t.GetType() == QON_TIFF_ASCII) {
    EXPECT_EQ(d.values, Escaped(t));
    return;
  }
  // tiffdump prints a zero denominator as "Nan (5/0)". The space inside would split it into two
  // tokens, so it is shortened to "nan" before the split.
  std::string values = std::regex_replace(d.values, std::regex(R"(Nan \(\d+/0\))"), "nan");
  std::vector<std::string> tokens;
  for (size_t at = 0; at < values.size();) {
    size_t end = values.find(' ', at);
    if (end == std::string::npos) end = values.size();
    tokens.push_back(values.substr(at, end - at));
    at = end + 1;
  }
  // Fatal on purpose, because the loop below indexes the tokens by the tag's count.
  ASSERT_EQ(size_t(t.GetCount()), tokens.size());
  QonZBuffer<double> ratios;
  bool rational = t.GetType() == QON_TIFF_RATIONAL || t.GetType() == QON_TIFF_SRATIONAL;
  if (rational) {
    ASSERT_EQ(0, t.GetDoubleArray(&ratios));
  }
  for (uint32_t i = 0; i < t.GetCount(); ++i) {
    const std::string& tok = tokens[i];
    if (rational || t.GetType() == QON_TIFF_FLOAT || t.GetType() == QON_TIFF_DOUBLE) {
      double ours = 0;
      if (rational) {
        ours = *ratios.At(int32_t(i));
      } else {
        ASSERT_EQ(0, t.GetDoubleAt(&ours, i));
      }
      if (tok == "nan") {
        // A ratio with a zero denominator has no finite value, and whether the reader gives
        // infinity or NaN is left open.
        EXPECT_FALSE(std::isfinite(ours)) << i;
      } else {
        // tiffdump prints a limited number of digits. The tolerance is relative above 1 and
        // absolute below: 0.00001 for 1/3, but 0.003 for 300.5.
        EXPECT_NEAR(std::strtod(tok.c_str(), nullptr), ours, 1e-5 * std::max(1.0, std::fabs(ours))) << i;
      }
      continue;
    }
    // Base 0 accepts decimal as well as 0x notation, so both forms tiffdump may print can be
    // compared.
    long long theirs = std::strtoll(tok.c_str(), nullptr, 0);
    long long ours;
    if (t.GetType() == QON_TIFF_IFD) {
      // The tag keeps its values in little-endian order whatever the file's byte order, hence the
      // fixed false.
      ours = ReadUInt32(t.GetData() + 4 * i, false);
    } else {
      int32_t v = 0;
      ASSERT_EQ(0, t.GetIntegerAt(&v, i));
      bool isSigned = t.GetType() == QON_TIFF_SBYTE || t.GetType() == QON_TIFF_SSHORT || t.GetType() == QON_TIFF_SLONG;
      // GetIntegerAt delivers 32 signed bits. For an unsigned type they are reinterpreted, so
      // 0x80000000 compares as 2147483648 and not as a negative number.
      ours = isSigned ? v : (long long)uint32_t(v);
    }
    EXPECT_EQ(theirs, ours) << i;
  }
}

void ExpectSameAsTiffDump(const std::string& path, std::vector<QonZTiffExifIFD>& ours) {
  std::vector<Directory> dump = TiffDump(path);
  ASSERT_EQ(dump.size(), ours.size());
  for (size_t d = 0; d < dump.size(); ++d) {
    SCOPED_TRACE("directory " + std::to_string(d));
    // The lists are compared by index, so the files must store their entries in the order our
    // reader keeps them, ascending by id.
    ASSERT_EQ(dump[d].size(), size_t(ours[d].GetTagCount()));
    QonZTiffExifTag t;
    for (size_t i = 0; i < dump[d].size(); ++i) {
      ASSERT_EQ(0, ours[d].GetTagAt(&t, int32_t(i)));
      ExpectSame(t, dump[d][i]);
    }
  }
}

// Our IFD reading of a file against libtiff's own reading of its fields.
void ExpectLibtiffFields(const std::string& path, std::vector<QonZTiffExifIFD>& ours) {
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
  ASSERT_TRUE(tif);
  size_t d = 0;
  do {
    ASSERT_LT(d, ours.size());
    // TIFFGetField takes variable arguments and writes through the pointer unchecked, so the
    // variable's width must match the field: 32 bits for the dimensions.
    uint32_t width = 0, length = 0;
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width));
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length));
    EXPECT_EQ(int32_t(width), ours[d].GetImageWidth());
    EXPECT_EQ(int32_t(length), ours[d].GetImageLength());
    // libtiff returns a pointer to its own 64-bit array. It belongs to the open handle, must not
    // be freed, and is used before TIFFReadDirectory moves on.
    uint64_t* offsets = nullptr;
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_STRIPOFFSETS, &offsets));
    QonZBuffer<uint32_t> strips;
    ASSERT_EQ(0, ours[d].GetStripOffsets(&strips));
    ASSERT_EQ(int32_t(TIFFNumberOfStrips(tif.get())), strips.GetCount());
    for (int32_t i = 0; i < strips.GetCount(); ++i) EXPECT_EQ(offsets[i], *strips.At(i));
    ++d;
  } while (TIFFReadDirectory(tif.get()));
  // The loop catches an IFD that we lack; this catches one too many on our side.
  EXPECT_EQ(ours.size(), d);
}

// The parameter is true for big-endian files. The temporary folder is a member, so each test has
// its own.
class QonZTiffExifIFDToolsTest : public ::testing::TestWithParam<bool> {
protected:
  bool Big() const { return GetParam(); }
  qon_test::TempFolder dir_;
};

// Two IFDs of every field type written by our code, read by tiffdump.
TEST_P(QonZTiffExifIFDToolsTest, OurIfdsReadByTiffDump) {
  if (!HaveTiffDump()) QON_SKIP_WITHOUT_TOOL("tiffdump or tiffinfo", "libtiff-tools");
  ASSERT_TRUE(dir_.Ok());
  const bool big = Big();
  QonZTiffExifIFD first, second;
  QonZTiffExifTag t;
  const uint8_t bytes[] = {0, 1, 0xFF};
  const uint16_t shorts[] = {7, 65535};
  const uint32_t longs[] = {1, 0x80000000u, 0xFFFFFFFFu};
  // One ratio without a finite decimal form and one with a zero denominator, which takes the nan
  // path of ExpectSame.
  QonZBuffer<QonZTiffRational> r(2, true);
  *r.At(0) = {1, 3};
  *r.At(1) = {5, 0};
  QonZBuffer<QonZTiffSRational> sr(1, true);
  *sr.At(0) = {-7, 2};
  // The one tag object is refilled for each entry, and SetTag puts the tags in id order although
  // 270 comes before 258 here.
  t.SetByteArray(256, bytes, 3), first.SetTag(t);
  t.SetAscii(270, "tab\there\nand \x7F end"), first.SetTag(t);
  t.SetShortArray(258, shorts, 2), first.SetTag(t);
  t.SetLongArray(273, longs, 3), first.SetTag(t);
  t.SetRationalArray(282, r), first.SetTag(t);
  t.SetSRationalArray(37380, sr), first.SetTag(t);
  t.SetUndefined(37500, bytes, 3), first.SetTag(t);
  // With its terminator this takes 2 bytes and stays inside the entry, unlike the longer text of
  // 270.
  t.SetAscii(305, "x"), first.SetTag(t);
  t.SetLong(257, 2), second.SetTag(t);
  t.SetShort(259, 1), second.SetTag(t);
  // Types without setters come in through file bytes.
  const struct {
    uint16_t id, type;
    uint32_t count;
    std::vector<uint8_t> be;
  } raw[] = {{40001, 6, 2, {0x80, 0x7F}},
             {40002, 8, 3, {0xFF, 0xFE, 0, 1, 0x80, 0}},
             {40003, 9, 1, {0xFF, 0xFF, 0xFF, 0xFD}},
             {40004, 11, 2, {0x3F, 0xC0, 0, 0, 0xC1, 0x20, 0, 0}},
             {40005, 12, 1, {0x40, 0x09, 0x21, 0xF9, 0xF0, 0x1B, 0x86, 0x6E}},
             {40006, 13, 1, {0, 0, 0, 8}}};
  for (const auto& x : raw) {
    uint8_t entry[12] = {};
    WriteUInt16(entry, x.id, true);
    WriteUInt16(entry + 2, x.type, true);
    WriteUInt32(entry + 4, x.count, true);
    // Up to 4 value bytes sit in the entry itself. Longer values leave the field 0, ReadEntry then
    // returns a tag without data, and SetValueBytes supplies the bytes: the two SBYTE values go
    // the first way, the 6 bytes of the SSHORT values the second.
    if (x.be.size() <= 4) std::copy(x.be.begin(), x.be.end(), entry + 8);
    // The table's bytes are big-endian in both runs; the byte order of the output file is chosen
    // later, in WriteTo.
    ASSERT_EQ(0, t.ReadEntry(entry, 0, true));
    if (!t.HasData()) {
      ASSERT_EQ(0, t.SetValueBytes(x.be.data(), true));
    }
    ASSERT_EQ(0, second.SetTag(t));
  }

  std::string path = dir_.File(big ? "ours_mm.tif" : "ours_ii.tif");
  {
    std::unique_ptr<QonZStorageFile> s(QonZOpenFileStorage(path.c_str()));
    ASSERT_TRUE(s);
    ASSERT_EQ(0, s->Create(QON_FILE_WRITE));
    uint8_t header[8] = {uint8_t(big ? 'M' : 'I'), uint8_t(big ? 'M' : 'I')};
    // 42 is the TIFF version number. The 4 bytes after it point to the first IFD, right behind the
    // 8-byte header.
    WriteUInt16(header + 2, 42, big);
    WriteUInt32(header + 4, 8, big);
    ASSERT_EQ(0, QonZStorageWriteExact(s.get(), header, 8));
    // Not the last IFD, so its next field points directly behind its own values. The second IFD
    // must therefore be written with no gap, at 8 + first.GetWriteSize().
    ASSERT_EQ(0, first.WriteTo(s.get(), big, 0, false, 0));
    EXPECT_EQ(8 + first.GetWriteSize(), s->Tell());
    ASSERT_EQ(0, second.WriteTo(s.get(), big, 0, true, 0));
    s->Close();
  }
  std::vector<QonZTiffExifIFD> back;
  ASSERT_EQ(0, ReadChain(path, &back));
  ASSERT_EQ(2u, back.size());
  EXPECT_EQ(uint32_t(8 + first.GetWriteSize()), back[1].GetIfdOffset());
  // The tags in memory are checked against tiffdump as well as the ones read back, so a mistake
  // the writer and reader share would still show.
  std::vector<QonZTiffExifIFD> written = {first, second};
  ExpectSameAsTiffDump(path, written);
  ExpectSameAsTiffDump(path, back);
}

// Files written by libtiff: two directories, strips and assorted field types.
TEST_P(QonZTiffExifIFDToolsTest, LibtiffFilesReadAlike) {
  if (!HaveTiffDump()) QON_SKIP_WITHOUT_TOOL("tiffdump or tiffinfo", "libtiff-tools");
  ASSERT_TRUE(dir_.Ok());
  std::string path = dir_.File(Big() ? "libtiff_mm.tif" : "libtiff_ii.tif");
  {
    // libtiff's warning handler is global to the process, so this stays in force for later tests.
    TIFFSetWarningHandler(nullptr);
    // In libtiff's modes b and l choose big- and little-endian output; the b doesn't stand for
    // binary.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), Big() ? "wb" : "wl"), TIFFClose);
    ASSERT_TRUE(tif);
    for (int page = 0; page < 2; ++page) {
      uint32_t w = page ? 3 : 7, h = page ? 1 : 5;
      TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, w);
      TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, h);
      TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
      TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      // The first page's 5 rows make 3 strips, so its offsets form an array; the second page's
      // single row makes one strip.
      TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 2);
      TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, 300.5f);
      TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, 72.0f);
      TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
      TIFFSetField(tif.get(), TIFFTAG_SOFTWARE, "qon\ttest");
      TIFFSetField(tif.get(), TIFFTAG_MAKE, "Maker");
      float refbw[6] = {0, 255, 128, 255, 128, 255};
      TIFFSetField(tif.get(), TIFFTAG_REFERENCEBLACKWHITE, refbw);
      if (page) TIFFSetField(tif.get(), TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
      std::vector<uint8_t> row(3 * w, 0x5A);
      for (uint32_t y = 0; y < h; ++y) ASSERT_EQ(1, TIFFWriteScanline(tif.get(), row.data(), y, 0));
      // Finishes this page, so the fields set in the next pass belong to a new directory.
      ASSERT_TRUE(TIFFWriteDirectory(tif.get()));
    }
  }
  std::vector<QonZTiffExifIFD> ours;
  ASSERT_EQ(0, ReadChain(path, &ours));
  ASSERT_EQ(2u, ours.size());
  ExpectSameAsTiffDump(path, ours);
  ExpectLibtiffFields(path, ours);
  EXPECT_EQ(1, ours[1].IsReducedImage());
}

// Files written by ImageMagick: two frames.
TEST_P(QonZTiffExifIFDToolsTest, ImageMagickFilesReadAlike) {
  if (!HaveTiffDump()) QON_SKIP_WITHOUT_TOOL("tiffdump or tiffinfo", "libtiff-tools");
  if (!HaveImageMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  ASSERT_TRUE(dir_.Ok());
  std::string path = dir_.File(Big() ? "im_mm.tif" : "im_ii.tif");
  // The frames differ in size, 5x3 and 2x9, so swapped directories would show in the width and
  // length checks below.
  std::string cmd = std::string("convert -size 5x3 xc:red -size 2x9 gradient: -define tiff:endian=") +
                    (Big() ? "msb" : "lsb") + " '" + path + "' >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(cmd.c_str()));
  std::vector<QonZTiffExifIFD> ours;
  ASSERT_EQ(0, ReadChain(path, &ours));
  ASSERT_EQ(2u, ours.size());
  EXPECT_EQ(5, ours[0].GetImageWidth());
  EXPECT_EQ(9, ours[1].GetImageLength());
  ExpectSameAsTiffDump(path, ours);
  ExpectLibtiffFields(path, ours);
}

// The generator names the runs II and MM after the TIFF byte-order marks, instead of by index.
INSTANTIATE_TEST_SUITE_P(ByteOrders, QonZTiffExifIFDToolsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "MM" : "II"; });

}  // namespace
