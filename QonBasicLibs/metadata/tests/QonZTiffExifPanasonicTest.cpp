// The Panasonic and LEICA metadata: raw-file fixtures (magic 0x55, both
// byte orders) read against exiftool, the white-balance paths, the sensor
// rectangle, defects at the sensor's edge, the LEICA header and the
// refusal of files without the maker note.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifPanasonic.h"
#include "QonBasicLibs/metadata/tests/MakerNoteFixtures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::JsonValue;
using qon_test::MakerNoteFixtureFolder;
using qon_test::ReadAll;
using qon_test::Shell;

int16_t ReadFile(QonZTiffExifPanasonic* x, const std::string& path) {
  std::vector<uint8_t> bytes = ReadAll(path);
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  return x->ReadFrom(&s);
}

std::vector<int32_t> Row(const PixelPointList& l, int32_t row) {
  std::vector<int32_t> xs(64);
  const int32_t n = l.GetRowXs(row, xs.data());
  xs.resize(size_t(n > 0 ? n : 0));
  return xs;
}

void SetIfd0Short(QonZTiffExifPanasonic* x, uint16_t id, uint16_t v) {
  QonZTiffExifTag t;
  t.SetShort(id, v);
  x->SetIfdTag(t, 0);
}

class PanasonicFile : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (MakerNoteFixtureFolder().empty())
      QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
    path_ = MakerNoteFixtureFolder() + "/" + GetParam();
    ASSERT_EQ(ReadFile(&x_, path_), 0);
  }
  std::string path_;
  QonZTiffExifPanasonic x_;
};

TEST_P(PanasonicFile, SensorAndWhiteBalanceAgainstExiftool) {
  EXPECT_EQ(x_.GetMakerCode(), 110);
  EXPECT_TRUE(x_.HasMakerNoteHeader());
  QonZRect r;
  ASSERT_EQ(x_.GetSensorRect(&r), 0);
  EXPECT_EQ(r, QonZRect(12, 8, 1544, 1032));
  int32_t cfa = -1;
  ASSERT_EQ(x_.GetCFAPattern(&cfa), 0);
  EXPECT_EQ(cfa, 1);
  // Mode 2 picks preset 9 of the table.
  double red = 0, blue = 0;
  ASSERT_EQ(x_.GetWBGains(&red, &blue), 0);
  EXPECT_DOUBLE_EQ(red, 2.34375);
  EXPECT_DOUBLE_EQ(blue, 1.484375);

  const std::string j = Shell("exiftool -j -a -G1 -n '" + path_ + "'");
  EXPECT_EQ(JsonValue(j, "IFD0:SensorWidth"), std::to_string(x_.GetSensorWidth()));
  EXPECT_EQ(JsonValue(j, "IFD0:SensorHeight"), std::to_string(x_.GetSensorHeight()));
  EXPECT_EQ(JsonValue(j, "IFD0:SensorLeftBorder"), std::to_string(r.left));
  EXPECT_EQ(JsonValue(j, "IFD0:SensorTopBorder"), std::to_string(r.top));
  EXPECT_EQ(JsonValue(j, "IFD0:SensorRightBorder"), std::to_string(r.right - 1));
  EXPECT_EQ(JsonValue(j, "IFD0:SensorBottomBorder"), std::to_string(r.bottom - 1));
  EXPECT_EQ(JsonValue(j, "IFD0:CFAPattern"), std::to_string(cfa + 1));
  EXPECT_EQ(JsonValue(j, "IFD0:StripOffsets"), std::to_string(x_.GetRawDataOffset()));
  EXPECT_EQ(JsonValue(j, "IFD0:StripByteCounts"), std::to_string(x_.GetRawDataSize()));
  EXPECT_EQ(JsonValue(j, "PanasonicRaw:WB_RBLevels2"), "600 380");
  EXPECT_EQ(JsonValue(j, "Panasonic:WhiteBalance"), "2");

  // Mode 1 takes IFD0 tags 17 and 18, which exiftool reads as the balances.
  QonZTiffExifTag mode;
  mode.SetShort(3, 1);
  x_.SetMakerNoteTag(mode, 0);
  ASSERT_EQ(x_.GetWBGains(&red, &blue), 0);
  EXPECT_DOUBLE_EQ(red, 2.0);
  EXPECT_DOUBLE_EQ(blue, 1.0);
  EXPECT_EQ(JsonValue(j, "IFD0:RedBalance"), "2");
  EXPECT_EQ(JsonValue(j, "IFD0:BlueBalance"), "1");
}

// Defects on the last column and row are kept; one at x = width or
// y = height is dropped (a raw row holds width samples).
TEST_P(PanasonicFile, DefectsInsideTheSensor) {
  PixelPointList list;
  ASSERT_EQ(x_.GetPixelDefects(&list), 0);
  EXPECT_EQ(list.GetLargestX(), 1559);
  EXPECT_EQ(list.GetLargestY(), 1039);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(Row(list, 1039), std::vector<int32_t>({1559}));
  EXPECT_EQ(Row(list, 9), std::vector<int32_t>({5, 20}));
  EXPECT_EQ(Row(list, 3), std::vector<int32_t>());
}

INSTANTIATE_TEST_SUITE_P(QonZTiffExifPanasonic, PanasonicFile, ::testing::Values("panasonic-ii.rw2", "panasonic-mm.rw2"),
                         [](const auto& info) { return std::string(info.param).substr(10, 2); });

TEST(QonZTiffExifPanasonic, WhiteBalanceFailures) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("python3, convert or exiftool", "python3 imagemagick libimage-exiftool-perl");
  QonZTiffExifPanasonic x;
  ASSERT_EQ(ReadFile(&x, MakerNoteFixtureFolder() + "/panasonic-ii.rw2"), 0);
  double red = -1, blue = -1;
  QonZTiffExifTag mode;
  // Mode 8 selects preset 4, which the table lacks.
  mode.SetShort(3, 8);
  x.SetMakerNoteTag(mode, 0);
  EXPECT_EQ(x.GetWBGains(&red, &blue), int16_t(65535));
  EXPECT_EQ(red, -1);
  // A table one byte too long.
  mode.SetShort(3, 2);
  x.SetMakerNoteTag(mode, 0);
  QonZTiffExifTag table;
  ASSERT_EQ(x.GetIfdTag(&table, 0, 19, nullptr), 0);
  std::vector<uint8_t> b(table.GetData(), table.GetData() + table.GetDataSize());
  b.push_back(0);
  table.SetUndefined(19, b.data(), int32_t(b.size()));
  x.SetIfdTag(table, 0);
  EXPECT_EQ(x.GetWBGains(&red, &blue), int16_t(65535));
  // Mode 1 without tag 18: its failure, red already set.
  mode.SetShort(3, 1);
  x.SetMakerNoteTag(mode, 0);
  x.DeleteIfdTag(0, 18);
  EXPECT_EQ(x.GetWBGains(&red, &blue), -1);
  EXPECT_DOUBLE_EQ(red, 2.0);
  EXPECT_EQ(blue, -1);
  // No mode tag at all.
  x.DeleteMakerNoteTag(0, 3);
  EXPECT_EQ(x.GetWBGains(&red, &blue), -1);
  // A sensor edge that is not one SHORT.
  QonZTiffExifTag wide;
  wide.SetLong(4, 8);
  x.SetIfdTag(wide, 0);
  QonZRect r(1, 2, 3, 4);
  EXPECT_EQ(x.GetSensorRect(&r), -1);
  EXPECT_EQ(r, QonZRect(1, 2, 3, 4));
  SetIfd0Short(&x, 9, 5);
  int32_t cfa = 7;
  EXPECT_EQ(x.GetCFAPattern(&cfa), -1);
  EXPECT_EQ(x.UnsupportedQuery(1, 2), -1);
}

// A LEICA note with any six bytes after its name is read and written back
// with the Panasonic header; a file without such a note fails reading.
TEST(QonZTiffExifPanasonic, LeicaHeaderAndMissingNote) {
  QonZTiffExifPanasonic test;
  const uint8_t leica[12] = {'L', 'E', 'I', 'C', 'A', 0, 9, 8, 7, 6, 5, 4};
  EXPECT_EQ(test.TestMakerNoteHeader(leica, 12), 12);
  EXPECT_EQ(test.TestMakerNoteHeader(leica, 11), -1);
  EXPECT_EQ(test.TestMakerNoteHeader(reinterpret_cast<const uint8_t*>("Panasonix\0\0\0"), 12), -1);
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("python3, convert or exiftool", "python3 imagemagick libimage-exiftool-perl");
  QonZTiffExifPanasonic x;
  ASSERT_EQ(ReadFile(&x, MakerNoteFixtureFolder() + "/leica.jpg"), 0);
  EXPECT_EQ(x.GetMakerNoteTagCount(), 2);
  QonZBuffer<uint8_t> block, note;
  ASSERT_EQ(x.WriteToMemory(&block), 0);
  QonZTiffExif plain;
  QonZStorageMemBrowse s(block.GetData(), block.GetCount());
  ASSERT_EQ(plain.ReadFrom(&s), 0);
  ASSERT_EQ(plain.GetMakerNoteData(&note), 0);
  ASSERT_GE(note.GetCount(), 12);
  EXPECT_EQ(0, std::memcmp(note.GetData(), "Panasonic\0\0\0", 12));

  QonZTiffExifPanasonic other;
  EXPECT_EQ(ReadFile(&other, MakerNoteFixtureFolder() + "/olympus.jpg"), -1);
  EXPECT_FALSE(other.HasMakerNoteHeader());
  EXPECT_EQ(other.GetSensorWidth(), -1);
  EXPECT_EQ(other.GetRawDataSize(), 192u);
}

}  // namespace
