// The ORF Bayer input on files of the ORF line reader's writer (with a
// maker note of the tags the input reads), against dcraw, unprocessed_raw,
// exiftool and the line reader.
#include "QonE/bayer/QonEISInputBayerORF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/bayer/tests/QonEISInputBayerPackedTestFiles.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/raw/readers/QonBRawReadOlympusORF.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_makertest;
using qontest::BayerTest;

// A file in groups of ten needs two arguments from the caller: the groups flag and bits of 16,
// since neither sets the other. validBits stays 12 in both layouts, and the 2 extra bytes go only
// with files that are not in groups.
OrfFile MakeOrf(int w, int h, int bits = 12, bool groups = false) {
  OrfFile f;
  f.width = w;
  f.height = h;
  f.bits = bits;
  f.groupsOfTen = groups;
  f.extraBytes = groups ? 0 : 2;
  f.validBits = 12;
  f.values = Ramp(w, h, 9);
  return f;
}

// The note: camera type, black levels, gains, valid bits, visible size
// and fields (0: tag left out).
struct Note {
  // Tests that write groups of ten replace this with D4041, because the layout of the file and the
  // type in the note are set separately and have to agree.
  std::string type = "SX851";
  // Empty leaves tag 4114 out. A list of zeros would still be written, unlike a zero in the number
  // fields below.
  std::vector<uint32_t> black;
  // In units of 1/256: 400 reads back as a gain of 1.5625 and 300 as 1.171875.
  uint32_t red = 0, blue = 0;
  // Not zero by default, so a plain Note() still carries tag 4140. Set 0 to leave it out.
  uint32_t validBits = 12;
  uint32_t width = 0, height = 0;
  uint32_t fields = 0;
};

// Writes the complete file first and then swaps its maker note for one built from n. Nothing is
// carried over from f to n: a file with two fields needs the count in both, once for the layout of
// the rows and once for the tag the input reads. The tags are added in ascending order, as TIFF
// directories require.
std::vector<uint8_t> WriteWithNote(const OrfFile& f, const Note& n) {
  std::vector<uint8_t> b = WriteOrf(f);
  // The numbers in the note take the byte order of the sample words, so a big-endian case covers
  // both.
  const bool be = f.bigEndianWords;
  std::vector<TiffEntry> tags = {Ascii(519, n.type)};
  if (!n.black.empty()) tags.push_back(Shorts(4114, n.black, be));
  if (n.red) tags.push_back(Shorts(4119, {n.red, 64}, be));
  if (n.blue) tags.push_back(Shorts(4120, {n.blue, 64}, be));
  if (n.validBits) tags.push_back(Shorts(4140, {n.validBits}, be));
  if (n.width) tags.push_back(Shorts(4142, {n.width}, be));
  if (n.height) tags.push_back(Shorts(4143, {n.height}, be));
  if (n.fields) tags.push_back(Shorts(4159, {n.fields}, be));
  ReplaceOrfNote(b, tags);
  return b;
}

class QonEISInputBayerORFTest : public BayerTest {};

// Every case is first checked against the values that went into the file, so the test has worth on
// a machine without the tools. The comparison with the tools comes on top.
TEST_F(QonEISInputBayerORFTest, WholeFramesEqualTheTools) {
  struct Case {
    const char* name;
    OrfFile f;
    const char* type;
    bool groups;
    int dcrawWidth;  // dcraw drops the last 20 columns of the E-500
  } cases[] = {{"pairs", MakeOrf(640, 32), "SX851", false, 640},
               {"pairs with a pattern", MakeOrf(640, 32), "SX851", false, 640},
               {"groups of ten", MakeOrf(640, 32, 16, true), "D4041", true, 640},
               {"E-500 groups", MakeOrf(640, 32, 16, true), "D4041", true, 620}};
  // The changes go by position in the table, so reordering the cases would give the pattern and
  // the E-500 model to the wrong rows.
  cases[1].f.cfaPhase = 2;
  cases[3].f.model = "E-500";
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note note;
    note.type = c.type;
    // Four different levels, so that a swapped order of the colour positions would show.
    note.black = {64, 65, 66, 67};
    note.red = 400;
    note.blue = 300;
    const std::vector<uint8_t> file = WriteWithNote(c.f, note);
    // The bytes are declared before the storage and the storage before the input. Locals are
    // destroyed in reverse order, so each outlives its user.
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerORF input;
    // Starts at a value other than 0, so the check below passes only if PullFrame reports success
    // itself.
    int16_t st = -2;
    const Lines ours = PullFrame(&input, &storage, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(input.IsPackedGroups(), c.groups);
    const Lines picture = AsLines(c.f.values, c.f.width, c.f.height);
    EXPECT_EQ(ours, picture);
    // The older line reader is compared only on pairs without a stated pattern; the other three
    // cases rest on the written values and the outside tools.
    if (!c.groups && c.f.cfaPhase < 0) {
      EXPECT_EQ(ReadLines<QonBRawReadOlympusORF>(file), picture);
    }
    const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->asShotWB.redGain, 400 / 256.0);
    EXPECT_DOUBLE_EQ(record->asShotWB.blueGain, 300 / 256.0);
    EXPECT_EQ(std::vector<uint16_t>(record->blackLevels, record->blackLevels + 4),
              (std::vector<uint16_t>{64, 65, 66, 67}));
    // Goes on to the next case instead of skipping the test here, so the checks above run for all
    // four.
    if (!tools) continue;
    // The position in the table names the file, f0.orf to f3.orf. This works because c is a
    // reference into the array; a copy would break the subtraction.
    const std::string path = Path(std::string("f") + std::to_string(&c - cases) + ".orf");
    WriteAllBytes(path, file);
    const std::string info = DcrawInfo(path);
    EXPECT_NE(info.find("Camera: Olympus " + c.f.model), std::string::npos) << info;
    EXPECT_EQ(input.GetBayerPattern(), DcrawPattern(info)) << info;
    const std::vector<double> mul = NumbersAfter(info, "Camera multipliers:", 4);
    // Stops here if dcraw printed fewer numbers, before mul[2] is read. Red is at index 0 and blue
    // at index 2.
    ASSERT_EQ(mul.size(), 4u) << info;
    EXPECT_DOUBLE_EQ(record->asShotWB.redGain, mul[0]);
    EXPECT_DOUBLE_EQ(record->asShotWB.blueGain, mul[2]);
    // Tag 0x1012 is 4114 in decimal, the black level tag that WriteWithNote adds.
    if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
      EXPECT_EQ(ExiftoolTag(path, "0x1012"), "64 65 66 67");
    }
    const Pnm d = RunDcraw(path), l = RunUnprocessedRaw(path);
    ASSERT_EQ(d.width, c.dcrawWidth);
    // For the E-500 only columns 0 to 619 are compared with dcraw. unprocessed_raw gives all 640,
    // so the last 20 are checked there.
    EXPECT_EQ(Columns(ours, 0, size_t(c.dcrawWidth)), ToLines(d));
    ASSERT_EQ(l.width, c.f.width);
    EXPECT_EQ(ours, ToLines(l));
  }
  // Left to the end so that a failure in the checks without tools is still reported.
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

// A centred area would start at (3200 - 3136) / 2 = 32 and (2400 - 2352) / 2 = 24, which is what
// SX851 expects. The other types are shifted from there, D4040 by 4 right and 5 up. With a crop
// corner of 10, 12 the D4041 expects 12, 14 instead of 37, 40. The SX558 row expects -1 where the
// centre is 5, so the result is not clamped at 0.
TEST_F(QonEISInputBayerORFTest, CameraTypesPlaceTheVisibleArea) {
  struct Case {
    const char* type;
    int32_t w, h, cw, ch, cropLeft, cropTop;
    int32_t left, top;
  } cases[] = {{"D4040", 3200, 2400, 3136, 2352, -1, -1, 36, 19}, {"sx756", 3200, 2400, 3136, 2352, -1, -1, 25, 23},
               {"SX756", 3200, 2400, 3136, 2352, -1, -1, 25, 23}, {"D4041", 3200, 2400, 3136, 2352, -1, -1, 37, 40},
               {"D4041", 3200, 2400, 3136, 2352, 10, 12, 12, 14},  {"SX851", 3200, 2400, 3136, 2352, -1, -1, 32, 24},
               {"SX558", 100, 80, 90, 70, -1, -1, -1, 5}};
  for (const Case& c : cases) {
    int32_t left = 0, top = 0;
    QonEISInputBayerORF::VisibleOffset(c.type, c.w, c.h, c.cw, c.ch, c.cropLeft, c.cropTop, &left, &top);
    EXPECT_EQ(left, c.left) << c.type;
    EXPECT_EQ(top, c.top) << c.type;
  }
}

// The visible size from the note; 0 or no tag give the raw size less 16.
// A size above the raw one puts the corner outside: nothing is visible.
TEST_F(QonEISInputBayerORFTest, VisibleSizeFromTheNote) {
  // On a 48 by 24 file, 40 by 20 starts at (48 - 40) / 2 = 4 and (24 - 20) / 2 = 2. Less 16 leaves
  // 32 by 8, starting at 8, 8. A size of 60 by 30 would start at -6, -3, hence the empty
  // rectangle.
  struct Case {
    uint32_t width, height;
    QonZRect visible;
  } cases[] = {{40, 20, QonZRect(4, 2, 44, 22)}, {0, 0, QonZRect(8, 8, 40, 16)}, {60, 30, QonZRect(0, 0, 0, 0)}};
  for (const Case& c : cases) {
    OrfFile f = MakeOrf(48, 24);
    Note note;
    note.width = c.width;
    note.height = c.height;
    const std::vector<uint8_t> file = WriteWithNote(f, note);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerORF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, c.visible) << c.width;
  }
}

// Black levels scale to 12 bits by the valid bits; without the tag they
// stay as they are.
TEST_F(QonEISInputBayerORFTest, BlackLevelsScaleByTheValidBits) {
  // The factor is 2 to the power of 12 less the valid bits: 64 becomes 256 at 10 bits and 16 at 14
  // bits. The row with 0 writes no tag 4140.
  struct Case {
    uint32_t validBits;
    uint16_t level;
  } cases[] = {{12, 64}, {10, 256}, {14, 16}, {0, 64}};
  for (const Case& c : cases) {
    OrfFile f = MakeOrf(48, 24);
    Note note;
    note.black = {64, 64, 64, 64};
    note.validBits = c.validBits;
    const std::vector<uint8_t> file = WriteWithNote(f, note);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerORF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    EXPECT_EQ(input.GetImageInfo()->GetRawInfo()->blackLevels[0], c.level) << c.validBits;
  }
}

// Fields share the strips: with 2 fields and 4 strips of 1200 rows, line 1
// is strip 2 row 0, line 2399 strip 2 row 1199, line 2401 strip 3 row 0.
TEST_F(QonEISInputBayerORFTest, FieldsShareTheStrips) {
  struct Case {
    int32_t y;
    int64_t strip, row;
  } cases[] = {{0, 0, 0}, {1, 2, 0}, {2399, 2, 1199}, {2401, 3, 0}, {2400, 1, 0}};
  for (const Case& c : cases) {
    int64_t s = -1, r = -1;
    QonEISInputBayerORF::StripOf(c.y, 2, 4, 1200, &s, &r);
    EXPECT_EQ(s, c.strip) << c.y;
    EXPECT_EQ(r, c.row) << c.y;
  }
  OrfFile f = MakeOrf(40, 24);
  f.fields = 2;
  // 24 rows at 6 a strip give 4 strips again, two for each field of 12 lines.
  f.rowsPerStrip = 6;
  Note note;
  note.fields = 2;
  const std::vector<uint8_t> file = WriteWithNote(f, note);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerORF input;
  int16_t st = -2;
  EXPECT_EQ(PullFrame(&input, &storage, &st), AsLines(f.values, f.width, f.height));
  EXPECT_EQ(st, 0);
  EXPECT_EQ(input.GetFields(), 2);
}

// 16-bit words hold the value in their upper 12 bits: big-endian 0x12 0x34
// is 0x0123; strips too short for their words are refused.
TEST_F(QonEISInputBayerORFTest, SixteenBitWords) {
  for (bool be : {false, true}) {
    OrfFile f = MakeOrf(40, 24, 16);
    f.bigEndianWords = be;
    std::vector<uint8_t> file = WriteWithNote(f, Note());
    const size_t at = 4096;  // the first strip
    // Confirms that the first strip does start at this offset and that values sit 4 bits up,
    // before the bytes there are overwritten.
    ASSERT_EQ(Get16(file, at, be), uint32_t(f.values[0]) << 4);
    // Both orders store the word 0x1234. Its lowest 4 bits are set on purpose: they must be
    // dropped, giving 0x0123.
    file[at + (be ? 1 : 0)] = 0x34;
    file[at + (be ? 0 : 1)] = 0x12;
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerORF input;
    int16_t st = -2;
    Lines ours = PullFrame(&input, &storage, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(ours[0][0], 0x0123);
    // Puts the written value back in the result, so the whole frame can be compared with the ramp.
    ours[0][0] = f.values[0];
    EXPECT_EQ(ours, AsLines(f.values, f.width, f.height));
  }
  OrfFile shortStrip = MakeOrf(40, 24, 16);
  shortStrip.countShort = 40;
  const std::vector<uint8_t> file = WriteWithNote(shortStrip, Note());
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerORF input;
  // The refusal comes from Attach, before any line is asked for.
  EXPECT_EQ(input.Attach(&storage, -2), -1);
}

// Spans of groups of little-endian values, on widths below and above 27.
TEST_F(QonEISInputBayerORFTest, GroupSpans) {
  // Columns 9 to 11 cross from the first group of ten into the second, and column 19 is the last
  // value of its line. Columns 3 to 602 start and end inside a group.
  struct Span {
    int width, x0, n;
  } spans[] = {{20, 9, 3}, {20, 19, 1}, {20, 0, 20}, {640, 3, 600}};
  for (const Span& s : spans) {
    OrfFile f = MakeOrf(s.width, 24, 16, true);
    Note note;
    note.type = "D4041";
    const std::vector<uint8_t> file = WriteWithNote(f, note);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerORF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    ASSERT_TRUE(input.IsPackedGroups());
    // Right and bottom are exclusive, so this is row 3 alone, s.n values wide.
    const QonZRect r(s.x0, 3, s.x0 + s.n, 4);
    ASSERT_EQ(input.BeginRect(&r, nullptr), 0);
    std::vector<uint16_t> line(size_t(s.n));
    ASSERT_EQ(input.ReadLine(line.data()), 0);
    input.EndRect();
    EXPECT_EQ(line, Crop(AsLines(f.values, f.width, f.height), r)[0]) << s.width << " " << s.x0;
  }
}

}  // namespace
