// The ORF reader against dcraw and LibRaw on written files (12-bit pairs,
// groups of ten), its 16-bit words, crops, fields, colour-filter shifts and
// refusals.
#include <gtest/gtest.h>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/readers/QonBRawReadOlympusORF.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_readertest;

namespace {

// Describes a file for WriteOrf in one of three layouts: 12-bit pairs, 16-bit words, or groups of
// ten, which are declared as 16 bits. Tests then change single fields, and Picture gives the lines
// to expect.
OrfFile MakeOrf(int w, int h, int bits = 12, bool groups = false) {
  OrfFile f;
  f.width = w;
  f.height = h;
  f.bits = bits;
  f.groupsOfTen = groups;
  f.extraBytes = groups ? 0 : 2;
  // Plain 16-bit words hold ten valid bits unless the file says otherwise, so their ramp stops at
  // 0x3FF; the other layouts use all 12 bits.
  f.values = Ramp(w, h, 9, bits == 16 && !groups ? 0x3FF : 0xFFF);
  return f;
}

Lines Picture(const OrfFile& f) {
  Lines out;
  for (int y = 0; y < f.height; ++y)
    out.emplace_back(f.values.begin() + ptrdiff_t(y) * f.width, f.values.begin() + ptrdiff_t(y + 1) * f.width);
  return out;
}

// Opens (packing mode given) and reads every line.
Lines Read(const std::vector<uint8_t>& file, int16_t mode = 1, const int32_t* area = nullptr,
           int16_t* status = nullptr, int32_t* left = nullptr, int32_t* top = nullptr) {
  QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
  QonBRawReadOlympusORF r;
  // The mode has to be set before Open, and it must match the layout of the file: 1 for pairs and
  // words, 2 for groups of ten.
  EXPECT_EQ(r.SetPackingMode(mode), 0);
  int32_t w = 0, h = 0;
  int16_t st = r.Open(&s, &w, &h, area, left, top);
  if (status) *status = st;
  Lines out;
  if (st != 0) return out;
  for (int y = 0; y < h; ++y) {
    const uint16_t* l = r.ReadNextLine();
    // Missing data shorten the result, so a caller's comparison fails on the number of lines.
    if (!l) break;
    // Copied, since the reader is gone when this function returns.
    out.emplace_back(l, l + w);
  }
  return out;
}

// Rows top..bottom and columns left..right of the lines.
Lines Cut(const Lines& in, int left, int top, int right, int bottom) {
  // right and bottom are excluded, and Columns takes a start and a count: 220 to 240 gives 20
  // columns.
  Lines rows(in.begin() + top, in.begin() + bottom);
  return Columns(rows, size_t(left), size_t(right - left));
}

}  // namespace

TEST(QonBRawReadOlympusORF, PairsAndGroupsEqualTheTools) {
  qon_test::TempFolder dir;
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  struct Case {
    const char* name;
    OrfFile f;
    int16_t mode;
  } cases[] = {{"12-bit pairs", MakeOrf(640, 32), 1}, {"groups of ten", MakeOrf(640, 32, 16, true), 2}};
  for (const Case& c : cases) {
    int16_t st = -2;
    std::vector<uint8_t> file = WriteOrf(c.f);
    Lines ours = Read(file, c.mode, nullptr, &st);
    ASSERT_EQ(st, 0) << c.name;
    EXPECT_EQ(ours, Picture(c.f)) << c.name;
    // Picture has already been compared, so without the tools both layouts are still checked.
    if (!tools) continue;
    std::string path = dir.File(std::string(c.mode == 1 ? "p" : "g") + ".orf");
    WriteAllBytes(path, file);
    for (const Pnm& p : {RunDcraw(path), RunUnprocessedRaw(path)}) {
      ASSERT_EQ(p.width, c.f.width) << c.name;
      EXPECT_EQ(ours, ToLines(p)) << c.name;
    }
  }
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

TEST(QonBRawReadOlympusORF, SixteenBitWordsKeepTheirValidBits) {
  for (bool be : {false, true}) {
    OrfFile f = MakeOrf(12, 4, 16);
    f.bigEndianWords = be;
    f.validBits = 12;
    // The ramp stays within ten bits, so this one sample shows that all 12 valid bits are kept.
    f.values[0] = 0xFFF;  // stored as 0xFFF0
    EXPECT_EQ(Read(WriteOrf(f)), Picture(f)) << be;
  }
  // Without tag 0x102C ten bits are valid.
  OrfFile ten = MakeOrf(12, 4, 16);
  EXPECT_EQ(Read(WriteOrf(ten)), Picture(ten));
}

TEST(QonBRawReadOlympusORF, CropsTable) {
  OrfFile f = MakeOrf(240, 12);
  OrfFile g = MakeOrf(240, 12, 16, true);
  // Areas are left, top, right, bottom with the ends excluded. Edges outside the 240 x 12 picture
  // are clipped: -50, -4, 30, 3 becomes 0, 0, 30, 3. Refused are a left edge of 101, where 100 is
  // accepted, an area wholly to the right of the picture, and one without rows.
  struct Case {
    int32_t area[4];
    int16_t status;
    int left, top, right, bottom;  // the expected cut
  } cases[] = {
      {{100, 0, 200, 10}, 0, 100, 0, 200, 10},
      {{101, 0, 200, 10}, -1, 0, 0, 0, 0},
      {{-50, -4, 30, 3}, 0, 0, 0, 30, 3},
      {{220, 5, 9999, 9999}, 0, 220, 5, 240, 12},
      {{300, 0, 400, 10}, -1, 0, 0, 0, 0},
      {{10, 6, 20, 6}, -1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    for (int mode : {1, 2}) {
      const OrfFile& file = mode == 1 ? f : g;
      int16_t st = -2;
      int32_t left = -1, top = -1;
      Lines ours = Read(WriteOrf(file), int16_t(mode), c.area, &st, &left, &top);
      ASSERT_EQ(st, c.status) << c.area[0] << " mode " << mode;
      // After a refusal there is no position or line to compare.
      if (st != 0) continue;
      EXPECT_EQ(left, c.left);
      EXPECT_EQ(top, c.top);
      EXPECT_EQ(ours, Cut(Picture(file), c.left, c.top, c.right, c.bottom)) << c.area[0] << " mode " << mode;
    }
  }
}

TEST(QonBRawReadOlympusORF, FieldsAndStrips) {
  // Two fields of 4 strips of 100 rows: row 3 from row 1 of strip 2, row 4
  // from row 2 of strip 0.
  OrfFile f = MakeOrf(16, 400);
  // Even rows come from the first field and odd rows from the second, which starts at strip 2. Row
  // 201 is row 100 of the second field, so it is row 0 of strip 3.
  f.fields = 2;
  f.rowsPerStrip = 100;
  std::vector<uint8_t> file = WriteOrf(f);
  EXPECT_EQ(Read(file), Picture(f));
  // Groups of ten take the strip and row of the other layouts.
  OrfFile g = MakeOrf(20, 30, 16, true);
  // 30 rows at 7 per strip make five strips, the last with only 2 rows. The width of 20 is two
  // whole groups.
  g.rowsPerStrip = 7;
  EXPECT_EQ(Read(WriteOrf(g), 2), Picture(g));
  OrfFile multi = MakeOrf(16, 30);
  multi.rowsPerStrip = 7;
  EXPECT_EQ(Read(WriteOrf(multi)), Picture(multi));
}

TEST(QonBRawReadOlympusORF, PhasesShiftTheRows) {
  for (int phase = 0; phase < 4; ++phase) {
    OrfFile f = MakeOrf(12, 6);
    f.cfaPhase = phase;
    // Behind a zero column the row's last column is read too.
    EXPECT_EQ(Read(WriteOrf(f)), Shifted(Picture(f), phase, true)) << phase;
  }
}

TEST(QonBRawReadOlympusORF, GroupsSkipTheEleventhByte) {
  // Bytes 0..14 give samples 0..9, byte 15 is skipped, 16..30 give 10..19.
  OrfFile f = MakeOrf(20, 1, 16, true);
  std::vector<uint8_t> a = WriteOrf(f), b = a;
  size_t at = 0;
  // Finds the first skipped byte by its filler value 0xEE. Offset 0 can stand for not found,
  // because the file starts with the TIFF header.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] == 0xEE) {
      at = i;
      break;
    }
  ASSERT_NE(at, 0u);
  // Only the skipped byte differs between the two files, so equal lines prove that it never
  // reaches a sample.
  b[at] = 0x11;
  EXPECT_EQ(Read(a, 2), Picture(f));
  EXPECT_EQ(Read(b, 2), Picture(f));
}

TEST(QonBRawReadOlympusORF, OpenRefuses) {
  OrfFile compressed = MakeOrf(16, 8, 16);
  compressed.extraBytes = 0;
  // The rows need 16 * 8 * 2 = 256 bytes and the strip counts fall 100 short of that.
  compressed.countShort = 100;  // smaller than the rows: compressed data
  OrfFile exact = MakeOrf(16, 8);
  exact.extraBytes = 0;  // exactly the rows: accepted
  OrfFile shortStrips = MakeOrf(16, 30);
  shortStrips.rowsPerStrip = 10;
  shortStrips.countShort = 0;
  // 8 rows at 2 per strip make 4 strips, which cannot be shared evenly among 3 fields.
  OrfFile fieldsBeyondStrips = MakeOrf(16, 8);
  fieldsBeyondStrips.fields = 3;
  fieldsBeyondStrips.rowsPerStrip = 2;
  OrfFile eight = MakeOrf(16, 8);
  eight.bits = 8;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int16_t status;
  } cases[] = {{"strip counts short of the rows", WriteOrf(compressed), -1},
               {"strip counts exactly the rows", WriteOrf(exact), 0},
               {"8 bits", WriteOrf(eight), -1},
               {"fields without their own strips", WriteOrf(fieldsBeyondStrips), -1},
               {"not a TIFF", std::vector<uint8_t>(100, 3), -1}};
  for (const Case& c : cases) {
    int16_t st = -2;
    Read(c.file, 1, nullptr, &st);
    // Only success or failure is compared, so a refusal may carry another code than -1; the
    // message prints the one received.
    EXPECT_EQ(st == 0, c.status == 0) << c.name << " " << st;
  }
  // Strips that do not cover the height: the rows per strip say 10, but
  // the writer's three strips are declared as 2.
  std::vector<uint8_t> file = WriteOrf(shortStrips);
  // Searches for the directory entry of tag 278, rows per strip: low byte first, then type 4, a
  // 32-bit value. The value sits 8 bytes into the 12-byte entry.
  for (size_t i = 8; i + 12 < 1024; ++i) {
    if (file[i] == 278 % 256 && file[i + 1] == 278 / 256 && file[i + 2] == 4) {
      // Three strips of 2 rows now cover 6 of the 30 rows.
      Put32(file, i + 8, 2, false);
      break;
    }
  }
  int16_t st = -2;
  Read(file, 1, nullptr, &st);
  EXPECT_EQ(st, -1);
  QonBRawReadOlympusORF r;
  EXPECT_EQ(r.SetPackingMode(3), -1);
  // A refused mode leaves the former one in place, here the default.
  EXPECT_EQ(r.GetPackingMode(), 1);
  EXPECT_EQ(r.GetRawKind(), 61);
  int32_t w = 0, h = 0;
  // The reader was never opened, so it has no size to give.
  EXPECT_EQ(r.GetFullSize(&w, &h), -1);
}
