// The PEF Bayer input on PEF files written here, against dcraw,
// unprocessed_raw and exiftool.
#include "QonE/bayer/QonEISInputBayerPEF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/bayer/tests/QonEISInputBayerPackedTestFiles.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_makertest;
using qontest::BayerTest;

// The visible area leaves 4 columns on the left and 6 on the right, 2 rows above and 4 below. At
// 640 by 32 that is the rectangle 4, 2, 634, 28. The width must be above 10 and the height above 6
// for it to hold anything.
PefFile MakePef(int w, int h, bool words, const char* model = "PENTAX *ist D") {
  PefFile f;
  f.width = w;
  f.height = h;
  f.words = words;
  f.model = model;
  f.values = Ramp(w, h, 3);
  f.left = 4;
  f.top = 2;
  f.visibleWidth = w - 10;
  f.visibleHeight = h - 6;
  return f;
}

// Green is stored twice, between red and blue. The input's gains are ratios to green: 16384 over
// 8192 is read as 2.0.
TiffEntry Gains(uint16_t tag, uint32_t r, uint32_t g, uint32_t b) { return Shorts(tag, {r, g, g, b}, true); }

// Tag 542 is written as undefined bytes, so its words have to be put in byte order here; 8192
// becomes 0x20 0x00.
std::vector<uint8_t> BigEndianWords(std::vector<uint32_t> v) {
  std::vector<uint8_t> out;
  for (uint32_t x : v) Put16(out, out.size(), x, true);
  return out;
}

// Returns null when Attach fails, with its code in st. The record is reached through the input, so
// use it only while the input lives.
const QonERawInfo* Open(QonEISInputBayerPEF* input, QonZStorageMemBrowse* storage, int16_t* st) {
  *st = input->Attach(storage, -2);
  return *st == 0 ? input->GetImageInfo()->GetRawInfo() : nullptr;
}

class QonEISInputBayerPEFTest : public BayerTest {};

// Words are read by both tools for the "*ist D"; packed pairs (32773) by
// dcraw for the K10D.
TEST_F(QonEISInputBayerPEFTest, WholeFramesEqualTheTools) {
  struct Case {
    const char* model;
    bool words;
    // False for the K10D row, whose packed pairs are compared with dcraw alone.
    bool libraw;
  } cases[] = {{"PENTAX *ist D", true, true}, {"PENTAX K10D", false, false}};
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    PefFile f = MakePef(640, 32, c.words, c.model);
    // Tag 512 is the 0x0200 that exiftool is asked for below. The gains are 12000 / 8192 and 10000
    // / 8192.
    f.noteTags = {Shorts(512, {64, 65, 66, 67}, true), Gains(513, 12000, 8192, 10000)};
    const std::vector<uint8_t> file = WritePef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPEF input;
    int16_t st = -2;
    const Lines ours = PullFrame(&input, &storage, &st);
    ASSERT_EQ(st, 0);
    // 1 is the TIFF code for uncompressed data.
    EXPECT_EQ(input.GetCompression(), c.words ? 1 : 32773);
    EXPECT_EQ(ours, AsLines(f.values, f.width, f.height));
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, QonZRect(4, 2, 634, 28));
    const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(record->blackLevels, record->blackLevels + 4),
              (std::vector<uint16_t>{64, 65, 66, 67}));
    if (!tools) continue;
    const std::string path = Path(std::string("f") + std::to_string(&c - cases) + ".pef");
    WriteAllBytes(path, file);
    const std::string info = DcrawInfo(path);
    // The 7 skips "PENTAX " in the model, as dcraw prints the maker in its own spelling. A new row
    // must start with the same seven characters.
    EXPECT_NE(info.find(std::string("Camera: Pentax ") + (c.model + 7)), std::string::npos) << info;
    EXPECT_EQ(input.GetBayerPattern(), DcrawPattern(info)) << info;
    const std::vector<double> mul = NumbersAfter(info, "Camera multipliers:", 4);
    ASSERT_EQ(mul.size(), 4u) << info;
    // dcraw prints the stored levels here, so they are divided by green first. In the ORF test its
    // numbers are gains already.
    EXPECT_DOUBLE_EQ(record->asShotWB.redGain, mul[0] / mul[1]);
    EXPECT_DOUBLE_EQ(record->asShotWB.blueGain, mul[2] / mul[3]);
    if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
      EXPECT_EQ(ExiftoolTag(path, "0x0200"), "64 65 66 67");
    }
    Pnm d = RunDcraw(path);
    ASSERT_EQ(d.width, 640);
    EXPECT_EQ(ours, ToLines(d));
    if (c.libraw) {
      EXPECT_EQ(ours, ToLines(RunUnprocessedRaw(path)));
    }
  }
  // Reached only after both cases have been checked against the written values.
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

// Presets by camera family and firmware.
TEST_F(QonEISInputBayerPEFTest, Presets) {
  // Tag 526 is missing on purpose, so that family 1 has a preset to leave unset.
  const std::vector<TiffEntry> presetTags = {Gains(525, 16384, 8192, 12288), Gains(527, 14000, 8192, 9000),
                                             Gains(529, 8192, 8192, 8192)};
  // "*ist DS" firmware on family 2: presets 1, 2, 3 and 7 from the tag-542
  // levels (red 2.0, blue 1.25).
  {
    // The file also holds tag 525 with gains 2.0 and 1.5. The expected gains differ from those,
    // which shows that this firmware's presets do not come from that tag.
    PefFile f = MakePef(64, 24, true);
    f.modelId = 76450;
    f.software = "*ist DS     Ver 1.00   ";
    f.noteTags = presetTags;
    f.noteTags.push_back(Undefined(542, BigEndianWords({16384, 8192, 8192, 10240})));
    const std::vector<uint8_t> file = WritePef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPEF input;
    int16_t st = -2;
    const QonERawInfo* r = Open(&input, &storage, &st);
    ASSERT_NE(r, nullptr);
    // The expected red is the level 2.0 times 0.620404297, the blue 1.25 times about 1.036323.
    // They are products of floating-point numbers, hence the small tolerance.
    EXPECT_NEAR(r->presetWB[0].redGain, 1.240808594, 1e-12);
    EXPECT_NEAR(r->presetWB[0].blueGain, 1.2954038544, 1e-12);
    EXPECT_EQ(r->presetWB[0].kelvin, 5705);
    EXPECT_EQ(r->presetWB[0].tint, 0.0043);
    EXPECT_EQ(r->presetWB[6].kelvin, 3357);
    // The indexes count from 0, so 6 is preset 7.
    for (int k : {0, 1, 2, 6}) EXPECT_EQ(r->presetWB[k].set, 1) << k;
    for (int k : {3, 4, 5, 7}) EXPECT_EQ(r->presetWB[k].set, 0) << k;
  }
  // Family 1 reads its tags, the firmware text aside; temperatures fixed
  // for presets 1, 2, 3 and 7 whose tags are there.
  {
    PefFile f = MakePef(64, 24, true);
    // Only the family and the absence of tag 542 differ from the block above. The firmware text is
    // the same and must not switch the source of the presets.
    f.modelId = 76183;
    f.software = "*ist DS     Ver 1.00   ";
    f.noteTags = presetTags;
    const std::vector<uint8_t> file = WritePef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPEF input;
    int16_t st = -2;
    const QonERawInfo* r = Open(&input, &storage, &st);
    ASSERT_NE(r, nullptr);
    // From tag 525: 16384 / 8192 and 12288 / 8192, both exact in binary, so they are compared
    // without a tolerance.
    EXPECT_EQ(r->presetWB[0].redGain, 2.0);
    EXPECT_EQ(r->presetWB[0].blueGain, 1.5);
    EXPECT_EQ(r->presetWB[0].kelvin, 5295);
    EXPECT_EQ(r->presetWB[1].kelvin, 6188);
    EXPECT_EQ(r->presetWB[3].set, 1);
    EXPECT_EQ(r->presetWB[3].kelvin, 0);  // no fixed temperature
    EXPECT_EQ(r->presetWB[2].set, 0);     // tag 526 absent
    EXPECT_EQ(r->presetWB[2].kelvin, 0);
  }
}

// Families 4, 5 and unknown load only with testChartsEnabled.
TEST_F(QonEISInputBayerPEFTest, FamiliesOutsideOneToThree) {
  PefFile f = MakePef(64, 24, true);
  f.modelId = 76641;
  const std::vector<uint8_t> file = WritePef(f);
  for (bool enabled : {false, true}) {
    // The flag is static and shared by all inputs, so it is set before Attach, which decides by
    // it.
    QonEISInputBayerPEF::testChartsEnabled = enabled;
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPEF input;
    // An EXPECT, so that a failure does not leave the test before the flag is reset below.
    EXPECT_EQ(input.Attach(&storage, -2), enabled ? 0 : -1);
  }
  // Without this, later tests in the same process would run with the flag on.
  QonEISInputBayerPEF::testChartsEnabled = false;
}

// The stated colour space picks camera matrix 0; matrices 7 and 8 always.
TEST_F(QonEISInputBayerPEFTest, ColourSpaceAndSettings) {
  // Space 0 copies matrix 7 into matrix 0 and space 1 copies matrix 8. Space 2 leaves matrix 0
  // unset.
  for (uint32_t space : {0u, 1u, 2u}) {
    PefFile f = MakePef(64, 24, true);
    f.noteTags = {Shorts(31, {2}, true), Shorts(32, {0}, true), Shorts(33, {7}, true), Shorts(55, {space}, true)};
    const std::vector<uint8_t> file = WritePef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPEF input;
    int16_t st = -2;
    const QonERawInfo* r = Open(&input, &storage, &st);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cameraMatrix[7].set, 1);
    EXPECT_EQ(r->cameraMatrix[8].set, 1);
    EXPECT_EQ(r->cameraMatrix[0].set, space < 2 ? 1 : 0) << space;
    if (space < 2) {
      const QonZMatrix3& chosen = r->cameraMatrix[space == 0 ? 7 : 8].matrix;
      // Compares all nine elements; the third argument is only a start, so the second matrix has
      // to hold nine too.
      EXPECT_TRUE(std::equal(chosen.m, chosen.m + 9, r->cameraMatrix[0].matrix.m));
    }
    // The settings are translated, not copied: the note holds 2, 0 and 7, while 5 and 1 are
    // expected and the second setting stays unset.
    EXPECT_EQ(r->pictureSetting1.value, 5);
    EXPECT_EQ(r->pictureSetting3.value, 1);
    EXPECT_EQ(r->pictureSetting2.set, 0);
    EXPECT_EQ(r->tmc.set, 1);
  }
}

// A preview span from the note: read when inside the file, refused before
// any allocation when it runs past it.
TEST_F(QonEISInputBayerPEFTest, LocatePreview) {
  PefFile f = MakePef(64, 24, true);
  for (uint32_t length : {100u, 1000000u}) {
    // Tag 3 is the length and tag 4 the offset from the start of the file. With 100 and 8 the
    // preview is bytes 8 to 107 of the file itself, whatever they hold.
    f.noteTags = {Long(3, length, true), Long(4, 8, true)};
    const std::vector<uint8_t> file = WritePef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPEF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    QonZBuffer<uint8_t> out;
    EXPECT_EQ(input.LocatePreview(&out, 0x100), length == 100 ? 0 : -1);
    if (length == 100) {
      // Guards the next check, which reads 100 bytes from the buffer.
      ASSERT_EQ(out.GetCount(), 100);
      EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + 100),
                std::vector<uint8_t>(file.begin() + 8, file.begin() + 108));
    }
    // Another kind of preview is refused even when the span in the note is good.
    EXPECT_EQ(input.LocatePreview(&out, 0x1), -1);
  }
}

// Strips too short for the rows of their layout (compressed data) are
// refused; an odd start reads whole words.
TEST_F(QonEISInputBayerPEFTest, StripsAndSpans) {
  for (bool words : {true, false}) {
    PefFile f = MakePef(64, 24, words);
    // Both layouts are tried because they need different numbers of bytes for a row, so the limit
    // differs.
    f.countShort = 10;
    const std::vector<uint8_t> file = WritePef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPEF input;
    EXPECT_EQ(input.Attach(&storage, -2), -1) << words;
  }
  for (bool words : {true, false}) {
    // An odd width, so the last value of a packed line has no partner.
    PefFile f = MakePef(41, 24, words);
    const std::vector<uint8_t> file = WritePef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerPEF input;
    ASSERT_EQ(input.Attach(&storage, 16), 0);
    // 1 and 9 start on the second value of a pair. 40 is the last column, where the limit of 41
    // cuts the span to a single value.
    for (int32_t x0 : {0, 1, 9, 40}) {
      const QonZRect r(x0, 7, std::min(41, x0 + 7), 8);
      // One attached input serves all four spans, with each BeginRect closed by EndRect before the
      // next.
      ASSERT_EQ(input.BeginRect(&r, nullptr), 0);
      std::vector<uint16_t> line(size_t(r.Width()));
      ASSERT_EQ(input.ReadLine(line.data()), 0);
      input.EndRect();
      EXPECT_EQ(line, Crop(AsLines(f.values, 41, 24), r)[0]) << words << " " << x0;
    }
  }
}

}  // namespace
