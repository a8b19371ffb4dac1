// The Minolta maker note and MRW block chain: an MRW file against exiftool
// (geometry, WBG and RIF blocks, the TIFF block's Exif data and note), a
// Minolta JPEG read without MRW data, broken chains ending the reading with
// a status, camera settings of 202 and 220 bytes, the model code, settings
// bytes 4 and 7, the screen nail embedded inline or after the IFD, and the
// note written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZMapAnalizeList.h"
#include "QonBasicLibs/metadata/QonZTiffExifMinolta.h"
#include "QonBasicLibs/metadata/tests/MakerNoteFixtures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_test;

// Joins n values from index from on with single spaces, the form in which exiftool prints an
// array, so the text compares directly with JsonValue. GetData() is indexed without a bounds test:
// from + n must not pass the buffer's count.
std::string Numbers(const QonZBuffer<uint16_t>& b, int32_t from, int32_t n) {
  std::string s;
  for (int32_t i = from; i < from + n; ++i) s += (s.empty() ? "" : " ") + std::to_string(b.GetData()[i]);
  return s;
}

// Each test gets its own x_, freshly read from the MRW fixture, and the file's bytes in bytes_.
// Tests that need a damaged or changed file alter a copy of bytes_ and read that into an object of
// their own.
class MinoltaMrw : public ::testing::Test {
protected:
  void SetUp() override {
    if (MakerNoteFixtureFolder().empty())
      QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
    path_ = MakerNoteFixtureFolder() + "/minolta.mrw";
    bytes_ = ReadAll(path_);
    // A fatal failure here keeps the test body from running, so the bodies may rely on x_ having
    // been read with status 0.
    ASSERT_EQ(ReadBytes(&x_, bytes_), 0);
  }
  // Position of a block's tag in the file.
  size_t Block(const char* tag) const {
    // A block starts with a zero byte, three letters and a four-byte length. The zero is part of
    // the search text and needs the explicit length 1, as a plain literal would end there. The
    // result is the zero's position: the letters start at + 1, the length at + 4 and the data at +
    // 8.
    const std::string s(bytes_.begin(), bytes_.end());
    return s.find(std::string("\0", 1) + tag);
  }
  std::string path_;
  std::vector<uint8_t> bytes_;
  QonZTiffExifMinolta x_;
};

TEST_F(MinoltaMrw, BlocksAgainstExiftool) {
  EXPECT_EQ(x_.GetMakerCode(), 60);
  EXPECT_TRUE(x_.IsMrw());
  EXPECT_EQ(x_.GetColorSpace(), -1);
  // -G1 puts the group name before each tag, as the lookups below expect it, -a keeps tags that
  // occur more than once, and -n prints plain numbers instead of descriptions.
  const std::string j = Shell("exiftool -j -a -G1 -n '" + path_ + "'");
  EXPECT_EQ(std::to_string(x_.GetRawImageHeight()), JsonValue(j, "MinoltaRaw:SensorHeight"));
  EXPECT_EQ(std::to_string(x_.GetRawImageWidth()), JsonValue(j, "MinoltaRaw:SensorWidth"));
  EXPECT_EQ(std::to_string(x_.GetRawValidHeight()), JsonValue(j, "MinoltaRaw:ImageHeight"));
  EXPECT_EQ(std::to_string(x_.GetRawValidWidth()), JsonValue(j, "MinoltaRaw:ImageWidth"));
  // The MRM length: the raw data follow the blocks.
  EXPECT_EQ(x_.GetRawImageOffset() + 8 + 32, int32_t(bytes_.size()));

  ASSERT_TRUE(x_.HasWhiteBalanceBlock());
  QonZBuffer<uint8_t> scales;
  QonZBuffer<uint16_t> coefficients, words;
  ASSERT_EQ(x_.GetWBGScales(&scales), 0);
  ASSERT_EQ(x_.GetWBGCoefficients(&coefficients), 0);
  std::string s;
  for (int i = 0; i < 4; ++i) s += (i ? " " : "") + std::to_string(scales.GetData()[i]);
  EXPECT_EQ(s, JsonValue(j, "MinoltaRaw:WBScale"));
  EXPECT_EQ(Numbers(coefficients, 0, 4), JsonValue(j, "MinoltaRaw:WB_RGGBLevels"));

  ASSERT_TRUE(x_.HasSettingsBlock());
  int32_t mode = 0;
  int8_t high = 0;
  uint8_t b = 0, flag = 0;
  // Byte 4 is 0x97: 7, and 9 - 8.
  ASSERT_EQ(x_.GetSettingsByte4(&mode, &high), 0);
  EXPECT_EQ(mode, 7);
  EXPECT_EQ(high, 1);
  // exiftool gives the undivided byte, 9 * 16 + 7 = 151, the same 0x97 that the getter splits into
  // its two halves.
  EXPECT_EQ(JsonValue(j, "MinoltaRaw:WBMode"), "151");
  ASSERT_EQ(x_.GetSettingsByte7(&mode, &flag), 0);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(x_.GetSettingsByte5(&mode), 0);
  EXPECT_EQ(std::to_string(mode), JsonValue(j, "MinoltaRaw:ProgramMode"));
  ASSERT_EQ(x_.GetSettingsByte1(&b), 0);
  EXPECT_EQ(std::to_string(b), JsonValue(j, "MinoltaRaw:Saturation"));
  ASSERT_EQ(x_.GetSettingsByte56(&b), 0);
  EXPECT_EQ(std::to_string(b), JsonValue(j, "MinoltaRaw:ColorFilter"));
  ASSERT_EQ(x_.GetSettingsWords8(&words), 0);
  // The words are compared in pairs: words 0 and 1 are the first pair, words 10 and 11 the sixth.
  EXPECT_EQ(Numbers(words, 0, 2), JsonValue(j, "MinoltaRaw:WB_RBLevelsTungsten"));
  EXPECT_EQ(Numbers(words, 10, 2), JsonValue(j, "MinoltaRaw:WB_RBLevelsCustom"));
  ASSERT_EQ(x_.GetSettingsWords32(&words), 0);
  EXPECT_EQ(words.GetData()[11], 211);

  // The TIFF block: Exif data and the maker note.
  EXPECT_NEAR(x_.GetExposureTime(), std::stod(JsonValue(j, "ExifIFD:ExposureTime")), 1e-9);
  QonZBuffer<uint8_t> version;
  ASSERT_EQ(x_.GetMakerNoteVersion(&version), 0);
  // The length 4 is given because the version bytes are not taken to end with a zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(version.GetData()), 4), JsonValue(j, "Minolta:MakerNoteVersion"));
  uint32_t settings[50];
  ASSERT_EQ(x_.GetCameraSettings(settings), 0);
  EXPECT_EQ(settings[28], 512u);
  EXPECT_EQ(settings[49], 0u);
  EXPECT_EQ(x_.GetMinoltaModelCode(), 5);
  int32_t v = 0, n = 0, d = 0;
  ASSERT_EQ(x_.GetTag257Mode(&v, &flag), 0);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(x_.GetTag260Value(&n, &d), 0);
  // The value is a signed fraction returned as two numbers, here -3 / 2; the sign stays with the
  // numerator.
  EXPECT_EQ(n, -3);
  EXPECT_EQ(d, 2);
  ASSERT_EQ(x_.GetTag273Value(&v), 0);
  EXPECT_EQ(v, -5);
  // The note has no value to give here, which the getter reports with status -1.
  EXPECT_EQ(x_.GetTag258Value(&v), -1);

  QonZMapAnalizeList map;
  ASSERT_EQ(x_.AddLayoutRegions(&map), 0);
  std::string texts;
  // The texts of all regions are joined, so the searches below depend neither on the order of the
  // regions nor on which region holds a line.
  for (auto* e = map.GetHead(); e; e = map.GetNext(e)) texts += e->value.text.GetString();
  // The two bytes are shown in hex before the value: 0x08 * 256 + 0x20 = 2080.
  EXPECT_NE(texts.find("MRWHEADER RawImageWidth : 08 20 (2080)\n"), std::string::npos);
  EXPECT_NE(texts.find("MRWHEADER SerialNo : 21860002\n"), std::string::npos);
  // This size follows from the geometry at two bytes a pixel, 2 * 2080 * 1560 = 6489600, and not
  // from the 32 raw bytes the fixture really has.
  EXPECT_NE(texts.find("Raw Image (Bytes = " + std::to_string(2 * 2080 * 1560) + ")\n"), std::string::npos);
}

// The low half of the byte is the mode if it is 0 to 9, otherwise the mode is -1 while the status
// stays 0 (0x9A). The high half less 8 is a signed step: 0x09 gives -8, 0x97 gives 1 and 0xF0
// gives 7.
TEST_F(MinoltaMrw, SettingsByte4Forms) {
  const size_t data = Block("RIF") + 8;
  const std::pair<uint8_t, int32_t> cases[] = {{0x97, 7}, {0x9A, -1}, {0x09, 9}, {0xF0, 0}};
  for (auto [byte, mode] : cases) {
    std::vector<uint8_t> b = bytes_;
    b[data + 4] = byte;
    QonZTiffExifMinolta x;
    ASSERT_EQ(ReadBytes(&x, b), 0);
    // 99 is no possible result, so the comparisons also show that both outputs were written.
    int32_t m = 99;
    int8_t high = 99;
    ASSERT_EQ(x.GetSettingsByte4(&m, &high), 0);
    EXPECT_EQ(m, mode);
    EXPECT_EQ(high, (byte >> 4) - 8);
    EXPECT_EQ(x.GetSettingsByte4(nullptr, nullptr), 0);
  }
}

TEST_F(MinoltaMrw, BrokenChainsEndWithAStatus) {
  struct Case {
    const char* name;
    size_t at;     // byte changed (or cut when cut)
    uint8_t value;
    bool cut;
  };
  // Each case breaks the chain at another place. 'X' replaces the first letter of RIF; the cut at
  // WBG + 10 leaves the 8-byte head and two data bytes; the cut at RIF ends the file where the
  // next block should start; 0x7F in the top byte of the TTW length announces at least 0x7F000000
  // bytes.
  const Case cases[] = {{"unknown block", Block("RIF") + 1, 'X', false},
                        {"cut inside WBG", Block("WBG") + 10, 0, true},
                        {"cut before RIF", Block("RIF"), 0, true},
                        {"TTW past the end", Block("TTW") + 4, 0x7F, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b = bytes_;
    if (c.cut)
      b.resize(c.at);
    else
      b[c.at] = c.value;
    QonZTiffExifMinolta x;
    EXPECT_NE(ReadBytes(&x, b), 0) << c.name;
    // The file counts as MRW even though the reading failed later in the chain, so IsMrw() alone
    // doesn't tell that the blocks are complete.
    EXPECT_TRUE(x.IsMrw()) << c.name;
  }
}

TEST_F(MinoltaMrw, WrittenBackInBothByteOrders) {
  for (bool be : {false, true}) {
    QonZTiffExifMinolta back;
    ASSERT_TRUE(WriteAndReadBack(x_, be, &back));
    // The file written has no MRW block chain, so only the tags of the note are expected to
    // survive, in either byte order.
    EXPECT_FALSE(back.IsMrw());
    ExpectSameIfd(MakerNoteTags(&x_), MakerNoteTags(&back));
  }
}

TEST_F(MinoltaMrw, ScreenNailAfterTheIfdOrInline) {
  // The first byte is 0x00 instead of the 0xFF a JPEG starts with; the readers below must return
  // 0xFF there. The two bytes behind the end marker FF D9 must be kept as well, which the count of
  // 6 and the last byte 0x22 show.
  const uint8_t jpeg[6] = {0x00, 0xD8, 0xFF, 0xD9, 0x11, 0x22};
  for (bool be : {false, true}) {
    // A copy is changed, so the second byte order starts again from the note as it was read.
    QonZTiffExifMinolta x(x_);
    ASSERT_EQ(x.SetEmbeddedImage(jpeg, 6, 2, 2, nullptr, true), 0);
    QonZTiffExifMinolta back;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteAndReadBack(x, be, &back, &bytes));
    EXPECT_EQ(back.GetJpegScreenNailLength(), 6);
    const std::string path = MakerNoteFixtureFolder() + "/minolta-nail.tif";
    WriteAll(path, bytes);
    const std::string j = Shell("exiftool -j -a -G1 -n '" + path + "'");
    EXPECT_EQ(std::to_string(back.GetJpegScreenNailOffset()), JsonValue(j, "Minolta:PreviewImageStart"));
    QonZBuffer<uint8_t> nail;
    // With the image behind the IFD the note holds just its offset and length. Getting it from the
    // object alone fails; ReadJpegScreenNail needs the storage the file was read from.
    EXPECT_NE(back.GetJpegScreenNail(&nail), 0);
    QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(back.ReadJpegScreenNail(&nail, &s), 0);
    ASSERT_EQ(nail.GetCount(), 6);
    EXPECT_EQ(nail.GetData()[0], 0xFF);
    EXPECT_EQ(nail.GetData()[5], 0x22);
    // A storage too short for the named bytes gives no screen nail.
    QonZStorageMemBrowse shorter(bytes.data(), back.GetJpegScreenNailOffset() + 3);
    EXPECT_NE(back.ReadJpegScreenNail(&nail, &shorter), 0);

    // A note with tag 129 gets the image inline there.
    QonZTiffExifTag t;
    // The one byte stored here only makes tag 129 present. On writing, its presence selects the
    // inline form and the six image bytes take its place.
    ASSERT_EQ(t.SetUndefined(129, jpeg, 1), 0);
    ASSERT_EQ(x.SetMakerNoteTag(t, 0), 0);
    QonZTiffExifMinolta inlined;
    ASSERT_TRUE(WriteAndReadBack(x, be, &inlined));
    ASSERT_EQ(inlined.GetJpegScreenNail(&nail), 0);
    ASSERT_EQ(nail.GetCount(), 6);
    EXPECT_EQ(nail.GetData()[0], 0xFF);
    // The inline form has no separate length, so this getter reports -1.
    EXPECT_EQ(inlined.GetJpegScreenNailLength(), -1);

    // Without an image the screen-nail tags are dropped.
    ASSERT_EQ(x.SetEmbeddedImage(nullptr, 0, 0, 0, nullptr, true), 0);
    QonZTiffExifMinolta plain;
    ASSERT_TRUE(WriteAndReadBack(x, be, &plain));
    EXPECT_NE(plain.GetMakerNoteTag(nullptr, 129), 0);
    // x had gained tag 129 and the image; with both gone the count is back at that of the note
    // first read.
    EXPECT_EQ(plain.GetMakerNoteTagCount(), x_.GetMakerNoteTagCount());
  }
}

TEST(QonZTiffExifMinolta, JpegReadsWithoutMrwData) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
  QonZTiffExifMinolta x;
  ASSERT_EQ(ReadFixture(&x, "minolta.jpg"), 0);
  EXPECT_FALSE(x.IsMrw());
  // Without the block chain the geometry getters return -1 as their value, while the settings and
  // scale getters further down return it as their status.
  EXPECT_EQ(x.GetRawImageWidth(), -1);
  EXPECT_EQ(x.GetRawImageHeight(), -1);
  EXPECT_EQ(x.GetRawImageOffset(), -1);
  EXPECT_EQ(x.GetRawValidWidth(), -1);
  EXPECT_EQ(x.GetRawValidHeight(), -1);
  uint8_t b = 0;
  QonZBuffer<uint8_t> scales;
  EXPECT_EQ(x.GetSettingsByte0(&b), -1);
  EXPECT_EQ(x.GetWBGScales(&scales), -1);
  EXPECT_GT(x.GetMakerNoteTagCount(), 0);
}

TEST(QonZTiffExifMinolta, CameraSettingsAndModel) {
  struct Case {
    int32_t bytes;     // camera-settings length; 0: none
    const char* model;
    int16_t status;
    int32_t code;
  };
  // The model code is word 37 of the camera settings when these can be read, otherwise it is
  // looked up by model name, case included, with -2 for an unknown or absent name. 152 bytes are
  // 38 words, so word 37 is just there; 148 bytes are 37 words, so it reads 0. The 202 bytes are
  // no whole number of words and give status -1, and the name decides.
  const Case cases[] = {{220, "DiMAGE A200", 0, 37}, {202, "DiMAGE A2", int16_t(0xFFFF), -2},
                        {0, "DiMAGE A200", -1, 100}, {0, "DIMAGE A200", -1, -2},
                        {0, "ALPHA-7 DIGITAL", -1, 101}, {0, nullptr, -1, -2},
                        {152, nullptr, 0, 37},     {148, nullptr, 0, 0}};
  for (const Case& c : cases) {
    QonZTiffExifMinolta x;
    ASSERT_EQ(x.InsertIfd(QonZTiffExifIFD(), -1), 0);
    if (c.model) {
      ASSERT_EQ(x.SetModel(c.model, 0), 0);
    }
    if (c.bytes > 0) {
      std::vector<uint8_t> s(size_t(c.bytes));
      // Each big-endian word holds its own index, so a value read back names the word it came
      // from: byte 151 is 37, the low byte of word 37.
      for (size_t w = 0; w + 4 <= s.size(); w += 4) s[w + 3] = uint8_t(w / 4);
      QonZTiffExifTag t;
      ASSERT_EQ(t.SetUndefined(3, s.data(), c.bytes), 0);
      ASSERT_EQ(x.SetMakerNoteTag(t, 0), 0);
    }
    uint32_t out[50];
    // A mark in the last entry: it must survive a failed call and be overwritten by a successful
    // one.
    out[49] = 77;
    EXPECT_EQ(x.GetCameraSettings(out), c.status) << c.bytes;
    if (c.status == 0) {
      // 200 bytes fill all 50 entries and the last is word 49. Shorter settings leave the
      // remaining entries 0, and of the 55 words in 220 bytes only the first 50 are returned.
      EXPECT_EQ(out[49], c.bytes >= 200 ? 49u : 0u);
    } else {
      EXPECT_EQ(out[49], 77u);
    }
    EXPECT_EQ(x.GetMinoltaModelCode(), c.code) << c.bytes << " " << (c.model ? c.model : "none");
  }
}

}  // namespace
