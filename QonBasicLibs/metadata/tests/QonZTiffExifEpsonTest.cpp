// The Epson maker note: fixture files in both byte orders against exiftool,
// the header length, the VGA preview's type and first byte, black levels
// of three and five values, the hex dumps and the note written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExifEpson.h"
#include "QonBasicLibs/metadata/tests/MakerNoteFixtures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_test;

// Checks the Epson maker note reader along two routes. The parameterised tests read a
// little-endian and a big-endian ERF fixture, compare the results with exiftool, then write the
// note back in both byte orders and compare its tags. The plain tests need no fixture: they hand
// the header test raw bytes, or put maker note tags into an empty reader and query it. Dump
// delivers its text through a callback with an opaque pointer, here a string that grows with each
// call.
void AddText(const char* text, void* out) { *static_cast<std::string*>(out) += text; }

// The parameter is the fixture's file name. SetUp reads it into x_, so a test body starts with a
// loaded note.
class EpsonFile : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    // The skip must come before the read, since without the tools there is no fixture folder to
    // read from.
    if (MakerNoteFixtureFolder().empty())
      QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
    ASSERT_EQ(ReadFixture(&x_, GetParam()), 0);
  }
  QonZTiffExifEpson x_;
};

TEST_P(EpsonFile, ValuesAgainstExiftool) {
  EXPECT_EQ(x_.GetMakerCode(), 90);
  // -n gives plain numbers instead of descriptions, and -G1 puts the group in front of the key,
  // hence names like Olympus:EpsonImageWidth.
  const std::string j = Shell("exiftool -j -a -G1 -n -b '" + MakerNoteFixtureFolder() + "/" + GetParam() + "'");
  EXPECT_EQ(std::to_string(x_.GetMainImageXDimension()), JsonValue(j, "Olympus:EpsonImageWidth"));
  EXPECT_EQ(std::to_string(x_.GetMainImageYDimension()), JsonValue(j, "Olympus:EpsonImageHeight"));
  // The ERF input centres the main image in the raw frame of SubIFD 0.
  EXPECT_EQ((x_.GetSubIfdImageWidth(0) - x_.GetMainImageXDimension()) / 2, 20);
  uint16_t black[4] = {};
  ASSERT_EQ(x_.GetReferenceBlack(black), 0);
  // exiftool shows the LONG values; the levels keep their low 16 bits.
  EXPECT_EQ(JsonValue(j, "Olympus:BlackLevel"), "64 65 66 65603");
  // 65603 is 0x10043, so 0x43 = 67 is what remains.
  EXPECT_EQ(black[3], 65603 & 0xFFFF);
  QonZBuffer<uint8_t> vga;
  ASSERT_EQ(x_.GetVGAImage(&vga), 0);
  ASSERT_EQ(vga.GetCount(), 16);
  // FF D8 is the JPEG start-of-image marker.
  EXPECT_EQ(vga.GetData()[0], 0xFF);
  EXPECT_EQ(vga.GetData()[1], 0xD8);

  std::string dump;
  ASSERT_EQ(x_.Dump(&AddText, &dump), 0);
  EXPECT_NE(dump.find("DEVELOP PARAMETER DUMP\n00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \n10 11 12 13 \n"),
            std::string::npos);
  EXPECT_NE(dump.find("DIAG INFO DUMP\naa bb \n"), std::string::npos);
}

TEST_P(EpsonFile, WrittenBackInBothByteOrders) {
  for (bool be : {false, true}) {
    QonZTiffExifEpson back;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteAndReadBack(x_, be, &back, &bytes));
    ExpectSameIfd(MakerNoteTags(&x_), MakerNoteTags(&back));
    QonZTiffExifTag note;
    ASSERT_EQ(back.GetExifTag(&note, 0, 37500, nullptr), 0);
    // The explicit length 8 keeps the three NUL bytes, which would otherwise end the string after
    // EPSON.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(note.GetData()), 8), std::string("EPSON\0\0\0", 8));
  }
}

INSTANTIATE_TEST_SUITE_P(QonZTiffExifEpson, EpsonFile, ::testing::Values("epson-ii.erf", "epson-mm.erf"));

TEST(QonZTiffExifEpson, HeaderNeedsEightBytes) {
  QonZTiffExifEpson x;
  EXPECT_EQ(x.TestMakerNoteHeader(reinterpret_cast<const uint8_t*>("EPSON\0\0"), 7), -1);
  EXPECT_EQ(x.TestMakerNoteHeader(reinterpret_cast<const uint8_t*>("EPSON\0\0\0"), 8), 8);
  EXPECT_EQ(x.TestMakerNoteHeader(reinterpret_cast<const uint8_t*>("EPSOM\0\0\0"), 8), -1);
}

TEST(QonZTiffExifEpson, PreviewAndBlackLevelForms) {
  QonZTiffExifEpson x;
  QonZBuffer<uint8_t> vga;
  EXPECT_EQ(x.GetVGAImage(&vga), -1);
  QonZTiffExifTag t;
  const uint8_t jpeg[4] = {0x00, 0xD8, 0xFF, 0xD9};
  ASSERT_EQ(t.SetUndefined(640, jpeg, 4), 0);
  ASSERT_EQ(x.SetMakerNoteTag(t, 0), 0);
  // int16_t(0xFFFF) is -1, the status the missing tag gave above. The tag is present this time,
  // but its data starts with 00 instead of FF.
  EXPECT_EQ(x.GetVGAImage(&vga), int16_t(0xFFFF));
  EXPECT_EQ(vga.GetCount(), 0);

  // Preset to 9 so that a refused call can be seen to leave the output alone.
  uint16_t black[4] = {9, 9, 9, 9};
  const uint32_t three[3] = {1, 2, 3}, five[5] = {10, 20, 30, 0x12345, 50};
  ASSERT_EQ(t.SetLongArray(1025, three, 3), 0);
  ASSERT_EQ(x.SetMakerNoteTag(t, 0), 0);
  EXPECT_EQ(x.GetReferenceBlack(black), -1);
  EXPECT_EQ(black[0], 9);
  // Five values are accepted although the output has four places; the fifth is not delivered.
  ASSERT_EQ(t.SetLongArray(1025, five, 5), 0);
  ASSERT_EQ(x.SetMakerNoteTag(t, 0), 0);
  ASSERT_EQ(x.GetReferenceBlack(black), 0);
  EXPECT_EQ(black[0], 10);
  EXPECT_EQ(black[3], 0x2345);
}

}  // namespace
