// The Mamiya maker note: two chained IFDs in both byte orders and a note of
// one IFD, the readers of the develop data against the values the fixture
// script wrote, the white-balance table look-up by kelvin and by preset,
// the fallbacks of the matrix and curve readers, Assign and Clone with the
// profile IFD, the dump and the note written back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExifMamiya.h"
#include "QonBasicLibs/metadata/tests/MakerNoteFixtures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_test;

void AddText(const char* text, void* out) { *static_cast<std::string*>(out) += text; }

void SetBlock(QonZTiffExifMamiya* x, uint16_t id, size_t n, uint8_t fill = 0) {
  std::vector<uint8_t> b(n, fill);
  QonZTiffExifTag t;
  t.SetUndefined(id, b.data(), int32_t(n));
  x->SetMakerNoteTag(t, 0);
}

class MamiyaFile : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (MakerNoteFixtureFolder().empty())
      QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
    ASSERT_EQ(ReadFixture(&x_, GetParam()), 0);
  }
  QonZTiffExifMamiya x_;
};

TEST_P(MamiyaFile, DevelopData) {
  EXPECT_EQ(x_.GetMakerCode(), 40);
  const bool one = std::string(GetParam()) == "mamiya-one.mef";
  EXPECT_EQ(x_.GetProfileTagCount(), one ? 14 : 2);
  EXPECT_EQ(x_.GetMakerNoteTagCount(), one ? 14 : 12);
  EXPECT_EQ(x_.GetProfileTag(nullptr, 129), 0);

  uint16_t w = 0, h = 0;
  ASSERT_EQ(x_.GetRawImageSize(&w, &h), 0);
  const std::string j = Shell("exiftool -j -a -G1 -n '" + MakerNoteFixtureFolder() + "/" + GetParam() + "'");
  EXPECT_EQ(std::to_string(w), JsonValue(j, "SubIFD:ImageWidth"));
  EXPECT_EQ(std::to_string(h), JsonValue(j, "SubIFD:ImageHeight"));

  // ColorSpace holds fixed values k / 2 - 10 in storage order; matrix 1 of
  // group one starts at value 9, of group two at value 45.
  double a[9], b[9];
  ASSERT_EQ(x_.GetColorSpaceMatrices(a, b, 1), 0);
  EXPECT_DOUBLE_EQ(a[8], 9 / 2.0 - 10);
  EXPECT_DOUBLE_EQ(a[5], 10 / 2.0 - 10);
  EXPECT_DOUBLE_EQ(a[0], 17 / 2.0 - 10);
  EXPECT_DOUBLE_EQ(b[8], 45 / 2.0 - 10);
  ASSERT_EQ(x_.GetColorSpaceMatrices(a, b, 7), 0);  // counts as 0
  EXPECT_DOUBLE_EQ(a[8], -10.0);
  EXPECT_DOUBLE_EQ(b[0], 44 / 2.0 - 10);

  double m1[9], m2[9], m3[9];
  ASSERT_EQ(x_.GetExtColorSet(m1, m2, m3), 0);
  EXPECT_DOUBLE_EQ(m1[3], 0.25);  // stored column by column
  EXPECT_DOUBLE_EQ(m1[1], 0.75);
  EXPECT_DOUBLE_EQ(m2[0], 9 / 4.0);
  EXPECT_DOUBLE_EQ(m3[8], 26 / 4.0);

  QonZBuffer<uint16_t> curves[9];
  ASSERT_EQ(x_.GetExtToneSet(curves), 0);
  // Stored curve k has entries i x (k + 1); c1 is stored curve 3, c4 curve 0.
  for (int c = 0; c < 9; ++c) ASSERT_EQ(curves[c].GetCount(), 4096);
  EXPECT_EQ(curves[0].GetData()[1000], 4000);
  EXPECT_EQ(curves[3].GetData()[1000], 1000);
  EXPECT_EQ(curves[6].GetData()[1000], 7000);

  uint16_t white = 0, tag181 = 0;
  int32_t set = 0, kelvin = 0, tag180 = 0;
  int16_t fine = 0;
  ASSERT_EQ(x_.GetWTLevelLinear(&white), 0);
  EXPECT_EQ(white, 4000);
  ASSERT_EQ(x_.GetWhiteBalanceSet(&set), 0);
  ASSERT_EQ(x_.GetWhiteBalanceKelvin(&kelvin), 0);
  EXPECT_EQ(set, 55);
  EXPECT_EQ(kelvin, 5500);
  ASSERT_EQ(x_.GetWhiteBalanceFine(&fine), 0);
  EXPECT_EQ(fine, -2);
  ASSERT_EQ(x_.GetMakerNoteTag180Value(&tag180), 0);
  ASSERT_EQ(x_.GetMakerNoteTag181Value(&tag181), 0);
  EXPECT_EQ(tag180, 3);
  EXPECT_EQ(tag181, 4660);
  QonZBuffer<uint8_t> margins, lens;
  ASSERT_EQ(x_.GetOmissionPixel(&margins), 0);
  ASSERT_EQ(margins.GetCount(), 4);
  EXPECT_EQ(margins.GetData()[3], 4);
  ASSERT_EQ(x_.GetLenzData(&lens), 0);
  EXPECT_EQ(lens.GetCount(), 20);

  // WBCalcData word 4i + k holds the factor (4i + k) x 3 mod 1024; the
  // scales are 1, 2, 1 and 0.5.
  MamiyaWBCalcTable table;
  ASSERT_EQ(x_.GetWBCalcTable(&table), 0);
  ASSERT_EQ(table.GetCount(), 4 * 136);
  double red = 0, blue = 0, green = 0;
  ASSERT_EQ(CalcWhiteBalanceFromTable(table, kelvin, fine, &red, &blue, &green), 0);
  // Entry 90: 56, 59 x 2, 62 and 65 x 0.5 in 1/256.
  EXPECT_DOUBLE_EQ(green, (118 + 62) / 2 / 256.0);
  EXPECT_DOUBLE_EQ(red, 56.0 / 90);
  EXPECT_DOUBLE_EQ(blue, 32.5 / 90);
  // Preset 3 with fine step -2: entry 22.
  ASSERT_EQ(CalcWhiteBalanceFromTable(table, 3, -2, &red, &blue, &green), 0);
  // Entry 22: 264, 267 x 2 and 270.
  EXPECT_DOUBLE_EQ(green, (534 + 270) / 2 / 256.0);
  EXPECT_DOUBLE_EQ(red, 264.0 / 402);
}

TEST_P(MamiyaFile, WrittenBackInBothByteOrders) {
  for (bool be : {false, true}) {
    QonZTiffExifMamiya back;
    ASSERT_TRUE(WriteAndReadBack(x_, be, &back));
    ExpectSameIfd(MakerNoteTags(&x_), MakerNoteTags(&back));
    ExpectSameIfd(x_.GetProfileIfd(), back.GetProfileIfd());
  }
}

INSTANTIATE_TEST_SUITE_P(QonZTiffExifMamiya, MamiyaFile,
                         ::testing::Values("mamiya-ii.mef", "mamiya-mm.mef", "mamiya-one.mef"));

TEST(QonZTiffExifMamiya, AssignCloneAndDump) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
  QonZTiffExifMamiya x, target;
  ASSERT_EQ(ReadFixture(&x, "mamiya-mm.mef"), 0);
  ASSERT_EQ(ReadFixture(&target, "mamiya-one.mef"), 0);
  ASSERT_EQ(target.Assign(x), 0);
  ExpectSameIfd(x.GetProfileIfd(), target.GetProfileIfd());
  std::unique_ptr<QonZTiffExif> c(x.Clone());
  ASSERT_EQ(c->GetMakerCode(), 40);
  EXPECT_EQ(static_cast<QonZTiffExifMamiya*>(c.get())->GetProfileTagCount(), 2);

  std::string dump;
  ASSERT_EQ(x.Dump(&AddText, &dump), 0);
  EXPECT_EQ(dump.find("MakerNote ICC IFD"), std::string::npos);  // no names yet
  ASSERT_EQ(x.SetMakerNoteTagNames(nullptr), 0);
  dump.clear();
  ASSERT_EQ(x.Dump(&AddText, &dump), 0);
  EXPECT_NE(dump.find("MakerNote ICC IFD [Mamiya] (Tag Count = 2)\n"), std::string::npos);
  EXPECT_NE(dump.find("ProfileDescription"), std::string::npos);
  EXPECT_NE(dump.find("WBCalcData"), std::string::npos);
}

TEST(QonZTiffExifMamiya, ShortTagsAndFallbacks) {
  QonZTiffExifMamiya x;
  double a[9], b[9], m1[9], m2[9], m3[9];
  // Without tags: the built-in matrix twice, identities, identity curves.
  ASSERT_EQ(x.GetColorSpaceMatrices(a, b, 0), 0);
  EXPECT_DOUBLE_EQ(a[0], 1.2976);
  EXPECT_DOUBLE_EQ(b[8], 1.7783);
  ASSERT_EQ(x.GetExtColorSet(m1, m2, m3), 0);
  EXPECT_DOUBLE_EQ(m3[4], 1.0);
  EXPECT_DOUBLE_EQ(m3[1], 0.0);

  // ExtToneSet one byte short of nine curves: identity curves.
  SetBlock(&x, 177, 0x12000 - 1, 0xAB);
  QonZBuffer<uint16_t> curves[9];
  ASSERT_EQ(x.GetExtToneSet(curves), 0);
  for (int c = 0; c < 9; ++c) {
    ASSERT_EQ(curves[c].GetCount(), 4096);
    EXPECT_EQ(curves[c].GetData()[4095], 4095);
  }
  // A ColorSpace of exactly 72 bytes read with index 1: the first matrix
  // from bytes 36-71, the second all 0.0.
  std::vector<uint8_t> cs(72);
  for (size_t k = 36; k < 72; k += 4) cs[k + 1] = uint8_t(k);
  QonZTiffExifTag t;
  ASSERT_EQ(t.SetUndefined(153, cs.data(), 72), 0);
  ASSERT_EQ(x.SetMakerNoteTag(t, 0), 0);
  ASSERT_EQ(x.GetColorSpaceMatrices(a, b, 1), 0);
  EXPECT_DOUBLE_EQ(a[8], 36.0);
  EXPECT_DOUBLE_EQ(a[0], 68.0);
  for (double v : b) EXPECT_DOUBLE_EQ(v, 0.0);
  // Short blocks of the other readers: -1, outputs untouched.
  SetBlock(&x, 175, 3);
  SetBlock(&x, 151, 19);
  SetBlock(&x, 178, 2175);
  SetBlock(&x, 179, 15);
  QonZBuffer<uint8_t> bytes;
  MamiyaWBCalcTable table;
  double scale[4] = {9, 9, 9, 9};
  EXPECT_EQ(x.GetOmissionPixel(&bytes), -1);
  EXPECT_EQ(x.GetLenzData(&bytes), -1);
  EXPECT_EQ(x.GetWBCalcTable(&table), -1);
  EXPECT_EQ(x.GetWBCalcScale(scale), -1);
  EXPECT_DOUBLE_EQ(scale[0], 9);
  int16_t fine = 99;
  EXPECT_EQ(x.GetWhiteBalanceFine(&fine), -1);
  EXPECT_EQ(fine, 99);
  ASSERT_EQ(t.SetShort(163, 3), 0);
  ASSERT_EQ(x.SetMakerNoteTag(t, 0), 0);
  ASSERT_EQ(x.GetWhiteBalanceFine(&fine), 0);
  EXPECT_EQ(fine, 3);
  uint16_t w = 0, h = 0;
  EXPECT_EQ(x.GetRawImageSize(&w, &h), -1);
}

TEST(QonZTiffExifMamiya, TableLookUpRefusals) {
  MamiyaWBCalcTable table;
  ASSERT_NE(table.Alloc(4 * 136, true), nullptr);
  for (int32_t i = 0; i < 4 * 136; ++i) *table.At(i) = 1.0;
  double r = 9, b = 9, g = 9;
  EXPECT_EQ(CalcWhiteBalanceFromTable(table, -1, 0, &r, &b, &g), int16_t(0xFFFF));
  EXPECT_EQ(CalcWhiteBalanceFromTable(table, 200, 0, &r, &b, &g), int16_t(0xFFFF));
  EXPECT_EQ(CalcWhiteBalanceFromTable(table, 0, -4, &r, &b, &g), int16_t(0xFFFF));
  EXPECT_EQ(CalcWhiteBalanceFromTable(table, 5000, 0, nullptr, &b, &g), int16_t(0xFFFF));
  EXPECT_DOUBLE_EQ(r, 9);
  ASSERT_EQ(CalcWhiteBalanceFromTable(table, 10000, 0, &r, &b, &g), 0);  // entry 135, the last
  *table.At(4 * 135 + 1) = *table.At(4 * 135 + 2) = 0.0;
  EXPECT_EQ(CalcWhiteBalanceFromTable(table, 10000, 0, &r, &b, &g), int16_t(0xFFFF));
  EXPECT_DOUBLE_EQ(ReadFixed16_16(nullptr, 0, 0), 0.0);
  const uint8_t f[4] = {0xFF, 0xFE, 0x80, 0x00};
  EXPECT_DOUBLE_EQ(ReadFixed16_16(f, 4, 0), -1.5);
  EXPECT_DOUBLE_EQ(ReadFixed16_16(f, 4, 1), 0.0);
}

}  // namespace
