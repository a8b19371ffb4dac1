// The Kodak maker note and DCR metadata: the IFD at byte 12 as the note's
// tags, the exposure tags of IFD0 copied into the Exif IFD (read back by
// exiftool from the written file), files without an Exif IFD or Flash, the
// rows that end the copy, the model table and the note written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExifKodak.h"
#include "QonBasicLibs/metadata/tests/MakerNoteFixtures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_test;

// Reads the note as written (the base's reading alone): a written file has
// no Kodak IFD at byte 12.
class KodakNoteOnly : public QonZTiffExifKodak {
public:
  int16_t ReadFrom(QonZStorage* storage) override { return QonZTiffExifWithMakerNote::ReadFrom(storage); }
};

class KodakFile : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (MakerNoteFixtureFolder().empty())
      QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
    ASSERT_EQ(ReadFixture(&x_, GetParam()), 0);
  }
  QonZTiffExifKodak x_;
};

TEST_P(KodakFile, KodakIfdAndExposureCopy) {
  EXPECT_EQ(x_.GetMakerCode(), 100);
  EXPECT_EQ(x_.GetKodakModelCode(), 0);
  EXPECT_EQ(x_.GetRawImageWidth(), 4536);
  EXPECT_EQ(x_.GetRawImageLength(), 3024);
  // The note's tags are those of the IFD at byte 12.
  int32_t v = 0;
  ASSERT_EQ(x_.GetMakerNoteIntegerTag(&v, 0, 1003), 0);
  EXPECT_EQ(v, 2);
  EXPECT_NE(x_.GetMakerNoteTag(nullptr, 1), 0);
  // ExposureIndex 400/1 gives ISO 400; a bias of -1/0 is stored as -1/1.
  EXPECT_EQ(x_.GetIsoSpeedRatings(), 400);
  EXPECT_DOUBLE_EQ(x_.GetExposureBiasValue(), -1.0);
  EXPECT_DOUBLE_EQ(x_.GetFNumber(), 5.6);
  EXPECT_EQ(x_.GetMeteringMode(), 5);
  EXPECT_DOUBLE_EQ(x_.GetFocalLength(), 50.0);
  EXPECT_STREQ(x_.GetDateTimeText(0).GetString(), "2005:06:07 08:09:10");

  // exiftool finds the copies in the Exif IFD of the written file.
  QonZBuffer<uint8_t> block;
  ASSERT_EQ(x_.WriteToMemory(&block), 0);
  const std::string path = MakerNoteFixtureFolder() + "/kodak-written-" + std::to_string(x_.IsBigEndian()) + ".tif";
  WriteAll(path, std::vector<uint8_t>(block.GetData(), block.GetData() + block.GetCount()));
  const std::string j = Shell("exiftool -j -a -G1 -n '" + path + "'");
  EXPECT_EQ(JsonValue(j, "ExifIFD:ISO"), "400");
  EXPECT_EQ(JsonValue(j, "ExifIFD:ExposureCompensation"), "-1");
  EXPECT_EQ(JsonValue(j, "ExifIFD:ExposureTime"), "0.008");
  EXPECT_EQ(JsonValue(j, "ExifIFD:Flash"), "16");
  EXPECT_EQ(JsonValue(j, "ExifIFD:LightSource"), "3");
  EXPECT_EQ(JsonValue(j, "ExifIFD:CreateDate"), "2005:06:07 08:09:10");
  EXPECT_EQ(JsonValue(j, "IFD0:ModifyDate"), "2005:06:07 08:09:10");
}

TEST_P(KodakFile, NoteWrittenBackInBothByteOrders) {
  for (bool be : {false, true}) {
    KodakNoteOnly back;
    ASSERT_TRUE(WriteAndReadBack<QonZTiffExifKodak>(x_, be, &back));
    ExpectSameIfd(MakerNoteTags(&x_), MakerNoteTags(&back));
    QonZTiffExifTag note;
    ASSERT_EQ(back.GetExifTag(&note, 0, 37500, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(note.GetData()), 8), std::string("Kodak\0\0\0", 8));
  }
}

INSTANTIATE_TEST_SUITE_P(QonZTiffExifKodak, KodakFile, ::testing::Values("kodak-ii.dcr", "kodak-mm.dcr"));

TEST(QonZTiffExifKodak, FileWithoutExifIfdOrFlash) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
  QonZTiffExifKodak x;
  ASSERT_EQ(ReadFixture(&x, "kodak-bare.dcr"), 0);
  ASSERT_EQ(x.GetExifIfdCount(), 1);
  int32_t flash = 0;
  EXPECT_NE(x.GetExifIntegerTag(&flash, 0, 37385), 0);
  EXPECT_DOUBLE_EQ(x.GetFocalLength(), 50.0);
  QonZTiffExifTag t;
  EXPECT_EQ(x.GetExifTag(&t, 0, 36868, nullptr), 0);
}

TEST(QonZTiffExifKodak, RowsThatEndTheCopy) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
  std::vector<uint8_t> bytes = ReadAll(MakerNoteFixtureFolder() + "/kodak-ii.dcr");
  struct Case {
    uint16_t id;
    uint16_t type;  // written over the entry's type
    int16_t status;
  };
  // Type 3 for ExposureIndex: skipped; for FNumber or the bias: the copy ends.
  const Case cases[] = {{37397, 3, 0}, {33437, 3, int16_t(0xFFFF)}, {37380, 5, int16_t(0xFFFF)},
                        {37386, 3, 0}, {37385, 2, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b = bytes;
    // The IFD0 entry of the tag: little-endian id, then the type.
    for (size_t p = 0; p + 12 <= b.size(); p += 2) {
      if (b[p] == (c.id & 0xFF) && b[p + 1] == (c.id >> 8) && b[p + 3] == 0 && (b[p + 2] == 5 || b[p + 2] == 10 ||
                                                                                   b[p + 2] == 3)) {
        b[p + 2] = uint8_t(c.type);
        break;
      }
    }
    QonZTiffExifKodak x;
    EXPECT_EQ(ReadBytes(&x, b), c.status) << c.id;
    if (c.id == 37397) {
      EXPECT_EQ(x.GetIsoSpeedRatings(), INT32_MIN);
    }
    // Exposure time and the rows before the failing one are copied.
    EXPECT_DOUBLE_EQ(x.GetExposureTime(), 0.008) << c.id;
  }
}

TEST(QonZTiffExifKodak, ExposureIndexWithDenominatorZeroIsSkipped) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
  std::vector<uint8_t> b = ReadAll(MakerNoteFixtureFolder() + "/kodak-ii.dcr");
  const uint8_t value[8] = {0x90, 0x01, 0, 0, 1, 0, 0, 0};  // 400 / 1, little-endian
  auto at = std::search(b.begin(), b.end(), value, value + 8);
  ASSERT_NE(at, b.end());
  at[4] = 0;
  QonZTiffExifKodak x;
  ASSERT_EQ(ReadBytes(&x, b), 0);
  EXPECT_EQ(x.GetIsoSpeedRatings(), INT32_MIN);
  EXPECT_DOUBLE_EQ(x.GetFocalLength(), 50.0);
}

TEST(QonZTiffExifKodak, ModelCodes) {
  const std::pair<const char*, int32_t> cases[] = {{"DCS Pro 14N", 0},  {"DCS Pro SLR/n", 1}, {"DCS PRO 14NX", 2},
                                                   {"dcs pro 14nx", 2}, {"DCS PRO 14N", -2},  {"DCS Pro 14N ", -2},
                                                   {nullptr, -3}};
  for (const auto& [model, code] : cases) {
    QonZTiffExifKodak x;
    ASSERT_EQ(x.InsertIfd(QonZTiffExifIFD(), -1), 0);
    if (model) {
      ASSERT_EQ(x.SetModel(model, 0), 0);
    }
    EXPECT_EQ(x.GetKodakModelCode(), code) << (model ? model : "none");
    // Kept once known, also by copies.
    ASSERT_EQ(x.SetModel("DCS Pro SLR/n", 0), 0);
    EXPECT_EQ(x.GetKodakModelCode(), code);
    std::unique_ptr<QonZTiffExif> c(x.Clone());
    EXPECT_EQ(static_cast<QonZTiffExifKodak*>(c.get())->GetKodakModelCode(), code);
  }
}

}  // namespace
