// The TIFF structure reader against tiffdump's listing of files tagged
// with exiftool, and on damaged files.
#include "codecs/formats/codec/QonBTiffStructure.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Checks the TIFF structure reader by parsing tiffdump's printed listing of the same file and
// comparing the two entry by entry. Dump turns the text into Listed records, and ExpectSame holds
// a parsed directory against them for the first, next and Exif directories. Both byte orders are
// covered, because the value of a short entry sits in a different half of its field in each. The
// remaining tests need no outside tools: they build a tiny file in memory, cut or damage it, and
// expect a plain failure.
struct Listed {
  uint16_t tag, type;
  uint32_t count;
  std::string values;
};

// One directory as printed. A next of 0 means that no directory follows, as in the TIFF format
// itself.
struct ListedDirectory {
  uint32_t next = 0;
  std::vector<Listed> entries;
};

// tiffdump's listing of the directory at offset (0: the first).
ListedDirectory Dump(const std::string& path, uint32_t offset) {
  std::string text = qon_test::Output("tiffdump " + (offset ? "-o " + std::to_string(offset) + " " : "") + path);
  ListedDirectory out;
  // Only the heading numbered 0 is matched, since that is the directory tiffdump was pointed at.
  std::regex head(R"(^Directory 0: offset \d+ \(0x[0-9a-f]+\) next (\d+))");
  // The groups are the name or number, the number in parentheses, the type code, the count and the
  // values. A line such as "ImageWidth (256) SHORT (3) 1<8>" yields tag 256, type 3, count 1 and
  // value 8.
  std::regex entry(R"(^(\S+) \((0x[0-9a-fA-F]+|\d+)\) \S+ \((\d+)\) (\d+)<(.*)>$)");
  std::istringstream lines(text);
  std::string line;
  bool inFirst = false;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, head)) {
      out.next = static_cast<uint32_t>(std::stoul(m[1]));
      inFirst = true;
    } else if (line.rfind("Directory", 0) == 0) {
      // The heading of a later directory ends the collecting, so its entries are not mixed into
      // this one.
      inFirst = false;
    } else if (inFirst && std::regex_match(line, m, entry)) {
      // A tag tiffdump has no name for is printed as its number first, with the hexadecimal form
      // in parentheses, so the number is taken from whichever group holds it. Base 0 lets stoul
      // accept both notations.
      bool numeric = std::isdigit(static_cast<unsigned char>(m[1].str()[0]));
      uint16_t tag = static_cast<uint16_t>(std::stoul(numeric ? m[1].str() : m[2].str(), nullptr, 0));
      out.entries.push_back({tag, static_cast<uint16_t>(std::stoul(m[3])), static_cast<uint32_t>(std::stoul(m[4])),
                             m[5]});
    }
  }
  return out;
}

// Compares a directory with tiffdump's: tags, types, counts, the next
// offset, and the values of single SHORT and LONG entries.
void ExpectSame(const QonBTiffDirectory& d, const ListedDirectory& listed, const char* what) {
  // This stops the comparison on a mismatch, because the loop below indexes the listing by the
  // parsed count and could run past its end.
  ASSERT_EQ(d.GetEntryCount(), static_cast<int32_t>(listed.entries.size())) << what;
  EXPECT_EQ(d.GetNextOffset(), listed.next) << what;
  for (int32_t i = 0; i < d.GetEntryCount(); ++i) {
    const QonBTiffEntry* e = d.GetEntry(i);
    const Listed& l = listed.entries[static_cast<size_t>(i)];
    EXPECT_EQ(e->tag, l.tag) << what << " " << i;
    EXPECT_EQ(e->type, l.type) << what << " " << l.tag;
    EXPECT_EQ(e->count, l.count) << what << " " << l.tag;
    if (l.count == 1 && l.type == 4) {
      EXPECT_EQ(e->value, std::stoul(l.values)) << what << " " << l.tag;
    }
    if (l.count == 1 && l.type == 3) {
      // The value field is kept as one 32-bit number in file order, and a short fills its first
      // two bytes. In MM order the bytes 00 07 00 00 read as 0x00070000, so the upper half holds
      // 7; in II order the bytes 07 00 00 00 leave it in the lower half.
      uint32_t v = e->order == QON_TIFF_ORDER_MM ? e->value >> 16 : e->value & 0xFFFF;
      EXPECT_EQ(v, std::stoul(l.values)) << what << " " << l.tag;
    }
  }
}

TEST(QonBTiffStructure, MatchesTiffdumpOnExifTaggedFiles) {
  if (!qon_test::HaveTools() || !qon_test::Sh("command -v exiftool"))
    QON_SKIP_WITHOUT_TOOL("convert, tiffcp, tiffdump or exiftool", "imagemagick libtiff-tools libimage-exiftool-perl");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  for (const char* endian : {"lsb", "msb"}) {
    std::string f = dir.File(std::string("tagged-") + endian + ".tif");
    // Two pictures in one file give two directories, so the next offset of the first is not zero.
    ASSERT_TRUE(qon_test::Sh("convert -size 8x4 xc:gray xc:white -define tiff:endian=" + std::string(endian) + " " + f));
    // These camera tags are stored in an Exif directory, which gives the first directory the
    // pointer followed below.
    ASSERT_TRUE(qon_test::Sh("exiftool -q -overwrite_original -ExposureTime=1/125 -FNumber=5.6 -ISO=200 "
                             "-Artist=Someone " +
                             f));
    QonBGFioMemMap1 stream;
    ASSERT_EQ(stream.OpenMapped(f.c_str()), 0);
    QonBTiffStructure s;
    ASSERT_TRUE(s.Read(&stream)) << endian;
    EXPECT_EQ(s.GetByteOrder(), endian[0] == 'm' ? QON_TIFF_ORDER_MM : QON_TIFF_ORDER_II);
    EXPECT_EQ(s.GetVersion(), 42);
    ListedDirectory first = Dump(f, 0);
    ExpectSame(s.GetFirstDirectory(), first, "first");
    // An offset of 0 would make Dump list the first directory again, so it must be ruled out
    // before the next line.
    ASSERT_NE(first.next, 0u);
    ExpectSame(s.GetNextDirectory(), Dump(f, first.next), "next");
    const QonBTiffEntry* exif = s.GetFirstDirectory().FindEntry(QON_TIFF_TAG_EXIF_IFD);
    ASSERT_NE(exif, nullptr);
    // The pointer entry is a single LONG whose value is the file offset of the Exif directory, so
    // it goes to Dump as it is.
    ExpectSame(s.GetExifDirectory(), Dump(f, exif->value), "exif");
    // An index equal to the count is the first one out of range.
    EXPECT_EQ(s.GetEntry(s.GetFirstDirectory().GetEntryCount()), nullptr);
    EXPECT_EQ(s.GetEntry(-1), nullptr);
  }
}

// Builds a 2 by 2 picture with 8 bits per sample and one byte per pixel. The four tags set here
// and those added with the pixels come to six entries, a number the damage offsets below depend
// on.
std::vector<uint8_t> SmallTiff() {
  qon_test::TinyTiff t;
  t.Short(256, {2});
  t.Short(257, {2});
  t.Short(258, {8});
  t.Short(262, {1});
  t.Pixels({1, 2, 3, 4});
  return t.Build();
}

TEST(QonBTiffStructure, WithoutExifPointerTheExifDirectoryStaysEmpty) {
  std::vector<uint8_t> bytes = SmallTiff();
  QonBGFioMem stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  QonBTiffStructure s;
  ASSERT_TRUE(s.Read(&stream));
  // A missing Exif pointer or next directory is no error: Read succeeds and those directories are
  // simply empty.
  EXPECT_EQ(s.GetFirstDirectory().GetEntryCount(), 6);
  EXPECT_EQ(s.GetExifDirectory().GetEntryCount(), 0);
  EXPECT_EQ(s.GetNextDirectory().GetEntryCount(), 0);
}

TEST(QonBTiffStructure, DamagedFilesAnswerFalse) {
  std::vector<uint8_t> good = SmallTiff();
  // Every cut inside the header or the entry table fails; nothing is read
  // past the end.
  size_t tableEnd = 8 + 2 + 12 * 6 + 4;
  // The table ends at 8 + 2 + 72 + 4 = 86, so lengths 0 to 85 are tried. Each cut has a vector of
  // its own, so the intact bytes do not follow it in memory.
  for (size_t n = 0; n < tableEnd; ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    QonBGFioMem stream(cut.data(), static_cast<int32_t>(cut.size()));
    QonBTiffStructure s;
    EXPECT_FALSE(s.Read(&stream)) << n;
  }
  // Each case overwrites a few bytes at one offset: the count is at 8, the first directory's
  // offset at 4, and the next offset at 8 + 2 + 72 = 82, right after the six entries.
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no byte-order mark", 0, {'I', 'M'}},
      {"entry count past the end", 8, {0xFF, 0xFF}},
      {"first offset past the end", 4, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"first offset above 2^31", 4, {0x00, 0x00, 0x00, 0x80}},
      {"next offset past the end", 8 + 2 + 12 * 6, {0xF0, 0xFF, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    // A fresh copy each time keeps one case's damage out of the next.
    std::vector<uint8_t> bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<ptrdiff_t>(c.at));
    QonBGFioMem stream(bad.data(), static_cast<int32_t>(bad.size()));
    QonBTiffStructure s;
    EXPECT_FALSE(s.Read(&stream)) << c.what;
  }
}

TEST(QonBTiffStructure, DirectoryParsesFromMemoryInEitherOrder) {
  // One big-endian directory: two bytes of count, a twelve-byte entry (tag 0x0100, type 3, count
  // 1, value 7) and a four-byte next offset, 18 bytes in all.
  const uint8_t mm[] = {0, 1, 0x01, 0x00, 0, 3, 0, 0, 0, 1, 0, 7, 0, 0, 0, 0, 0, 0x10};
  QonBTiffDirectory d;
  ASSERT_TRUE(d.Parse(mm, sizeof mm, QON_TIFF_ORDER_MM));
  ASSERT_EQ(d.GetEntryCount(), 1);
  EXPECT_EQ(d.GetEntry(0)->tag, 256);
  EXPECT_EQ(d.GetEntry(0)->type, 3);
  // The short 7 fills the first two of four bytes, so the raw field is 7 * 65536; Parse does not
  // shift it down.
  EXPECT_EQ(d.GetEntry(0)->value, 7u << 16);
  EXPECT_EQ(d.GetNextOffset(), 0x10u);
  // One byte less cuts the next offset. The failed parse also drops the entry from the earlier
  // success, so no stale data remains.
  EXPECT_FALSE(d.Parse(mm, sizeof mm - 1, QON_TIFF_ORDER_MM));
  EXPECT_EQ(d.GetEntryCount(), 0);
}

}  // namespace
