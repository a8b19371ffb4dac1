// The Pentax maker note: fixture files (TIFF in both byte orders, an Exif
// JPEG) read against exiftool, the worked values of white balance, targets,
// models, defects and tables, the counts refused when they exceed their
// tags, the develop state after reading, the white-balance calculator and
// the preview written after the IFD of an output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonBasicLibs/metadata/tests/MakerNoteFixtures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::JsonValue;
using qon_test::MakerNoteFixtureFolder;
using qon_test::ReadAll;
using qon_test::Shell;

// Reads the whole file first and parses it from memory. The byte vector stays alive until ReadFrom
// has returned, and the reader's status goes back unchanged, so 0 means success here too.
int16_t ReadFile(QonZTiffExifPentax* x, const std::string& path) {
  std::vector<uint8_t> bytes = ReadAll(path);
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  return x->ReadFrom(&s);
}

// Joins the values with single blanks and leaves none at the end, which is how exiftool -n prints
// a tag with several numbers: {24, 16} becomes "24 16".
std::string Words(const uint16_t* v, int n) {
  std::ostringstream o;
  for (int i = 0; i < n; ++i) o << (i ? " " : "") << v[i];
  return o.str();
}

// The buffer takes 64 columns, enough for the 40-pixel-wide images used here; a fixture with
// longer defect rows needs a larger one. A zero or negative result becomes an empty vector, so an
// empty row and a failed lookup compare alike.
std::vector<int32_t> Row(const PixelPointList& l, int32_t row) {
  std::vector<int32_t> xs(64);
  const int32_t n = l.GetRowXs(row, xs.data());
  xs.resize(size_t(n > 0 ? n : 0));
  return xs;
}

// The note's matrix layout: element k from value 8 - row - 3 column.
QonZMatrix3 NoteMatrix(const int16_t* v, double unit) {
  // The nine values run backwards and transposed: m[0] is v[8], m[1] is v[5], m[2] is v[2], m[3]
  // is v[7] and m[8] is v[0]. Dividing by a double keeps the fraction.
  QonZMatrix3 m;
  for (int k = 0; k < 9; ++k) m.m[k] = v[8 - k / 3 - 3 * (k % 3)] / unit;
  return m;
}

// Uses EXPECT because ASSERT returns without a value and so does not compile in a function that
// returns a tag.
QonZTiffExifTag Undefined(uint16_t id, const std::vector<uint8_t>& b) {
  QonZTiffExifTag t;
  EXPECT_EQ(t.SetUndefined(id, b.data(), int32_t(b.size())), 0);
  return t;
}

// Reads the fixture file afresh for each test and parameter, so a test may change x_ without
// affecting the others.
class PentaxFile : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    // Without a fixture folder there is no path to build, so this check has to come before the
    // file is read.
    if (MakerNoteFixtureFolder().empty())
      QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
    path_ = MakerNoteFixtureFolder() + "/" + GetParam();
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests below can
    // rely on a note that was read.
    ASSERT_EQ(ReadFile(&x_, path_), 0);
  }
  std::string path_;
  QonZTiffExifPentax x_;
};

TEST_P(PentaxFile, WorkedValuesAndExiftool) {
  EXPECT_EQ(x_.GetMakerCode(), 30);
  // Guards the checks below against a note that was accepted but read as nearly empty.
  ASSERT_GT(x_.GetMakerNoteTagCount(), 20);
  double r = 0, b = 0, g = 0;
  // The outputs come in the order red, blue, green. The results fit the white point compared
  // below: 16384 / 8192 = 2, 4096 / 8192 = 0.5 and 8192 / 8192 = 1.
  EXPECT_EQ(x_.GetWBGain(&r, &b, &g), 0);
  EXPECT_DOUBLE_EQ(r, 2.0);
  EXPECT_DOUBLE_EQ(b, 0.5);
  EXPECT_DOUBLE_EQ(g, 1.0);
  double k = 0, s = 0;
  // Targets 83 and 90 share the temperature and differ in the sign of the shift, so a lost sign
  // shows up in one of them. The shift gets a tolerance because 0.001 has no exact binary form.
  ASSERT_EQ(x_.GetWBTarget(83, &k, &s), 0);
  EXPECT_DOUBLE_EQ(k, 5500);
  EXPECT_NEAR(s, 0.001, 1e-12);
  ASSERT_EQ(x_.GetWBTarget(90, &k, &s), 0);
  EXPECT_DOUBLE_EQ(k, 5500);
  EXPECT_NEAR(s, -0.001, 1e-12);
  // Starts at -2 because -1 is a real answer, given when there is no model tag; a call that wrote
  // nothing would therefore be noticed.
  int32_t model = -2;
  x_.GetModelIndex(&model);
  EXPECT_EQ(model, 2);
  uint16_t ob[4];
  x_.GetOBCorrect(ob);
  EXPECT_DOUBLE_EQ(x_.GetDevelopGain(), 2.0);
  EXPECT_EQ(x_.GetColorSpace(), 1);
  uint16_t vx = 0, vy = 0, w = 0, h = 0;
  ASSERT_EQ(x_.GetRawValidTopLeft(&vx, &vy), 0);
  ASSERT_EQ(x_.GetRawImageSize(&w, &h), 0);

  // Wherever exiftool decodes the tag it reads the same value.
  const std::string j = Shell("exiftool -j -a -G1 -n '" + path_ + "'");
  uint32_t id = 0;
  ASSERT_EQ(x_.GetModelId(&id), 0);
  EXPECT_EQ(JsonValue(j, "Pentax:PentaxModelID"), std::to_string(id));
  EXPECT_EQ(JsonValue(j, "Pentax:BlackPoint"), Words(ob, 4));
  EXPECT_EQ(JsonValue(j, "Pentax:WhitePoint"), "16384 8192 8192 4096");
  // Compares the value of tag 55, which is 0 in these files, and not the 1 that GetColorSpace
  // returned above. The two queries number the colour spaces differently and must not be swapped.
  EXPECT_EQ(JsonValue(j, "Pentax:ColorSpace"), std::to_string(x_.GetColorSpaceUserSelect()));
  const uint16_t topLeft[2] = {vx, vy}, size[2] = {w, h};
  EXPECT_EQ(JsonValue(j, "Pentax:ImageAreaOffset"), Words(topLeft, 2));
  EXPECT_EQ(JsonValue(j, "Pentax:RawImageSize"), Words(size, 2));
  // More text follows the temperature in this tag. The fifth character, the blank, is part of the
  // comparison so that a longer number such as 55000 does not match.
  EXPECT_EQ(JsonValue(j, "Pentax:ColorTempDaylight").substr(0, 5), "5500 ");
  // A gain of 2.0 stands for 2.0 * 8192 = 16384 in the tag. The cast to int matters, since
  // to_string of a double would append decimals.
  EXPECT_EQ(JsonValue(j, "Pentax:DataScaling"), std::to_string(int(x_.GetDevelopGain() * 8192)));
}

// Mode 3 at x 10 (length 3) gives 10, 12, 14; the last column and row of
// the image are accepted; an entry starting outside the image is skipped;
// the black table's vertical run follows the white one.
TEST_P(PentaxFile, DefectsByRow) {
  PixelPointList list;
  // The status is 0 although one entry starts outside the image: skipping such an entry is not an
  // error, unlike a run that leaves the image.
  ASSERT_EQ(x_.GetPixelDefects(&list), 0);
  // The largest coordinates are indices, not sizes: 39 and 29 belong to an image of 40 by 30.
  EXPECT_EQ(list.GetLargestX(), 39);
  EXPECT_EQ(list.GetLargestY(), 29);
  EXPECT_EQ(Row(list, 5), std::vector<int32_t>({10, 12, 14}));
  EXPECT_EQ(Row(list, 29), std::vector<int32_t>({39}));
  EXPECT_EQ(Row(list, 2), std::vector<int32_t>({37, 38, 39}));
  EXPECT_EQ(Row(list, 1), std::vector<int32_t>());
  EXPECT_EQ(Row(list, 7), std::vector<int32_t>({7}));
  EXPECT_EQ(Row(list, 8), std::vector<int32_t>({7}));
  // The sum of the rows above, 3 + 1 + 3 + 1 + 1 = 9, so no point was stored twice or in a row
  // that is not checked.
  EXPECT_EQ(list.GetCount(), 9);
}

TEST_P(PentaxFile, TablesAndMatrices) {
  int32_t n = 0;
  std::vector<QonZBuffer<uint8_t>> vivid;
  ASSERT_EQ(x_.GetVividToneTables(&n, &vivid), 0);
  ASSERT_EQ(n, 2);
  ASSERT_EQ(vivid.size(), 2u);
  EXPECT_EQ(vivid[1].GetCount(), 4);
  EXPECT_EQ(*vivid[1].At(0), 5);

  std::vector<PentaxModeParameterRecord> modes;
  ASSERT_EQ(x_.GetModeParameters(&modes), 0);
  ASSERT_EQ(modes.size(), 2u);
  // The second record is checked, since a wrong row stride would still leave the first one right.
  // All four kinds are compared to catch a value that landed in a neighbouring field.
  EXPECT_EQ(modes[1].key, 101);
  EXPECT_EQ(modes[1].kind1, 11);
  EXPECT_EQ(modes[1].kind128, 21);
  EXPECT_EQ(modes[1].kind2, 0);
  EXPECT_EQ(modes[1].kind129, 65535);

  std::vector<QonZMatrix3> list;
  ASSERT_EQ(x_.GetColorMatrixList(&n, &list), 0);
  ASSERT_EQ(n, 2);
  // The list uses the layout of NoteMatrix: m[0] comes from value 8 of the matrix and m[1] from
  // value 5, so a second matrix holding 10 to 18 gives 18 and 15.
  EXPECT_DOUBLE_EQ(list[1].m[0], 18 / 8192.0);
  EXPECT_DOUBLE_EQ(list[1].m[1], 15 / 8192.0);

  // After reading: the tone table as base curve, the sRGB matrix (tag 55
  // is 0) with its inverse.
  const QonZColorConversionBlock* state = x_.GetDevelopState();
  uint8_t tone[4096];
  ASSERT_EQ(x_.GetToneTable(tone), 0);
  ASSERT_EQ(state->baseCurve.GetCount(), 4096);
  // Samples both ends and two inner points. Both axes are scaled to 0..1: index 4095 gives x = 1
  // and a tone of 255 gives y = 1.
  for (int i : {0, 1, 1024, 4095}) {
    EXPECT_DOUBLE_EQ(state->baseCurve.GetPoints()[i].x, i / 4095.0);
    EXPECT_DOUBLE_EQ(state->baseCurve.GetPoints()[i].y, tone[i] / 255.0);
  }
  // Worked through NoteMatrix, these give m[0] = 8500 / 8192, m[1] = 300 / 8192 and m[8] = 9000 /
  // 8192. The values differ from each other so that a transposed or reversed read cannot pass.
  const int16_t m515[9] = {9000, 100, -50, 200, 8000, 300, -100, 50, 8500};
  const QonZMatrix3 expect = NoteMatrix(m515, 8192);
  QonZMatrix3 srgb, adobe, product;
  x_.GetColorMatrices(&srgb, &adobe);
  for (int i = 0; i < 9; ++i) {
    EXPECT_DOUBLE_EQ(srgb.m[i], expect.m[i]);
    EXPECT_DOUBLE_EQ(state->outputMatrix.m[i], expect.m[i]);
  }
  // Multiply puts its result into the first argument. The inverse is checked by its product with
  // the output matrix, which must be the identity up to rounding.
  state->inputMatrix.Multiply(product, state->outputMatrix);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(product.m[i], QonZMatrix3::Identity.m[i], 1e-12);
}

// The calculator of a newer model (7 presets, Fine as reference) gives the
// Fine gains back as its target temperature.
TEST_P(PentaxFile, WBCalcTurnsFineGainsIntoItsTemperature) {
  QonZWBCalc calc;
  ASSERT_EQ(x_.SetupWBCalc(&calc), 0);
  double r, b, kelvin, shift, back = 0, dev = 0;
  // The null pointer leaves out one output, which this test does not need. The gains returned here
  // are fed back into the calculator, closing the loop from preset to temperature.
  ASSERT_EQ(x_.GetWBPreset(QonZTiffExifPentax::kFine, &r, &b, nullptr, &kelvin, &shift), 0);
  EXPECT_DOUBLE_EQ(kelvin, 5500);
  ASSERT_EQ(calc.GainsToKelvin(&back, r, b, &dev), 0);
  EXPECT_NEAR(back, 5500, 5);
  EXPECT_NEAR(dev, 0.001, 1e-3);
  // The calculator holds two points more than there are presets: 7 + 2 here and 4 + 2 for the
  // older model below.
  EXPECT_EQ(calc.GetCalibrationPointCount(), 7 + 2);
}

INSTANTIATE_TEST_SUITE_P(QonZTiffExifPentax, PentaxFile,
                         ::testing::Values("pentax-ii.tif", "pentax-mm.tif", "pentax.jpg"),
                         [](const auto& info) {
                           std::string n = info.param;
                           // googletest does not accept dashes or dots in test names, so
                           // "pentax-ii.tif" becomes "pentax_ii_tif". The names must also stay
                           // distinct after the replacement.
                           for (char& c : n)
                             if (c == '-' || c == '.') c = '_';
                           return n;
                         });

// An older model: 4 presets with the built-in temperatures.
TEST(QonZTiffExifPentax, WBCalcOfOlderModel) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("python3, convert or exiftool", "python3 imagemagick libimage-exiftool-perl");
  QonZTiffExifPentax x;
  ASSERT_EQ(ReadFile(&x, MakerNoteFixtureFolder() + "/pentax-ii.tif"), 0);
  QonZTiffExifTag t;
  // Replaces just the model id in a note already read. 76179 is the id with model index 0, while
  // the white-balance tags remain those of the fixture.
  t.SetLong(5, 76179);
  x.SetMakerNoteTag(t, 0);
  QonZWBCalc calc;
  ASSERT_EQ(x.SetupWBCalc(&calc), 0);
  EXPECT_EQ(calc.GetCalibrationPointCount(), 4 + 2);
  double r, b, kelvin, shift, back = 0, dev = 0;
  x.GetWBPreset(QonZTiffExifPentax::kFine, &r, &b, nullptr, &kelvin, &shift);
  // The same file gave 5500 under its own model id, so 5295 shows that the temperature no longer
  // comes from the note.
  EXPECT_DOUBLE_EQ(kelvin, 5295);
  ASSERT_EQ(calc.GainsToKelvin(&back, r, b, &dev), 0);
  EXPECT_NEAR(back, 5295, 5);
  EXPECT_EQ(x.SetupWBCalc(nullptr), -1);
}

TEST(QonZTiffExifPentax, HeaderAndModelIndex) {
  // The length is passed by hand because the signature contains a zero byte at which string
  // functions would stop. All six bytes are needed: five are refused, and so is another character
  // in place of the zero.
  EXPECT_EQ(TestPentaxMakerNoteHeader(reinterpret_cast<const uint8_t*>("AOC\0MM"), 6), 6);
  EXPECT_EQ(TestPentaxMakerNoteHeader(reinterpret_cast<const uint8_t*>("AOC\0M"), 5), -1);
  EXPECT_EQ(TestPentaxMakerNoteHeader(reinterpret_cast<const uint8_t*>("AOCXMM"), 6), -1);
  const struct {
    uint32_t id;
    // The pairs sit at the edges between groups: 76179 gives 0 but 76180 already gives 1, while
    // 76180 and 76189 share index 1 and 76450 and 76459 share index 2.
    int32_t index;
  } models[] = {{76459, 2}, {76450, 2}, {76179, 0}, {76180, 1}, {76189, 1}, {76575, 3}, {76640, 4}, {76679, 5}};
  for (const auto& m : models) {
    // A new object per id, so that no model tag is left from the previous pass.
    QonZTiffExifPentax x;
    QonZTiffExifTag t;
    t.SetLong(5, m.id);
    x.SetMakerNoteTag(t, 0);
    int32_t index = -2;
    x.GetModelIndex(&index);
    EXPECT_EQ(index, m.index) << m.id;
  }
  QonZTiffExifPentax none;
  int32_t index = 7;
  // A missing model tag is no failure: the status is 0 and the index is overwritten with -1.
  // Callers have to look at the index, not at the status.
  EXPECT_EQ(none.GetModelIndex(&index), 0);
  EXPECT_EQ(index, -1);
  double r = 0, b = 0, g = 0;
  EXPECT_EQ(none.GetWBGain(&r, &b, &g), 0);
  // Without white-balance tags the gains are neutral, 1 + 1 + 1. The variables start at 0, so the
  // sum also shows that the call wrote them.
  EXPECT_EQ(r + b + g, 3.0);
  EXPECT_EQ(none.GetColorSpace(), -1);
}

// Counts inside the tags that do not fit their bytes are refused.
TEST(QonZTiffExifPentax, CountsBeyondTheirTagsAreRefused) {
  // High byte first, since these objects have read no file and their tag contents are taken as
  // big-endian.
  auto be16 = [](std::vector<uint8_t>& v, int x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
  };
  auto be32 = [&](std::vector<uint8_t>& v, uint32_t x) {
    be16(v, int(x >> 16));
    be16(v, int(x & 0xFFFF));
  };
  // The bytes come from a function, so each case builds its own tag contents inside the loop.
  struct Case {
    const char* name;
    uint16_t id;
    std::function<std::vector<uint8_t>()> bytes;
    int16_t status;
  };
  // Tag 1027 has two 32-bit counts and then their product in bytes, matched exactly: 8 + 4 * 2 =
  // 16 passes, 17 does not. Tag 539 has one count and 18 bytes per matrix: 4 + 2 * 18 = 40 fits,
  // three need 58, and one needs 22, not 21. Tag 538 has a kind count, the kinds, a row count and
  // rows of a key plus one value per kind, all 16-bit: one kind and one row take 10 bytes, two
  // rows 14. Zero tables are accepted, zero kinds or rows are not.
  const Case cases[] = {
      {"Vivid16", 1027, [&] { std::vector<uint8_t> v; be32(v, 4); be32(v, 2); v.resize(16); return v; }, 0},
      {"Vivid17", 1027, [&] { std::vector<uint8_t> v; be32(v, 4); be32(v, 2); v.resize(17); return v; }, -1},
      {"VividOverflow", 1027,
       [&] { std::vector<uint8_t> v; be32(v, 0x40000000); be32(v, 0x40000001); v.resize(16); return v; }, -1},
      {"VividNoTables", 1027, [&] { std::vector<uint8_t> v; be32(v, 0); be32(v, 5); return v; }, 0},
      {"MatricesFit", 539, [&] { std::vector<uint8_t> v; be32(v, 2); v.resize(40); return v; }, 0},
      {"MatricesBeyond", 539, [&] { std::vector<uint8_t> v; be32(v, 3); v.resize(40); return v; }, -1},
      {"MatricesHuge", 539, [&] { std::vector<uint8_t> v; be32(v, 0x7FFFFFFF); v.resize(40); return v; }, -1},
      {"MatrixListShort", 539, [&] { std::vector<uint8_t> v; be32(v, 1); v.resize(21); return v; }, -1},
      {"ModesFit", 538, [&] { std::vector<uint8_t> v; be16(v, 1); be16(v, 2); be16(v, 1); be16(v, 7); be16(v, 9); return v; }, 0},
      {"KindsBeyond", 538, [&] { std::vector<uint8_t> v; be16(v, 30000); be16(v, 1); return v; }, -1},
      {"RowsBeyond", 538, [&] { std::vector<uint8_t> v; be16(v, 1); be16(v, 2); be16(v, 2); be16(v, 7); be16(v, 9); return v; }, -1},
      {"NoKinds", 538, [&] { std::vector<uint8_t> v; be16(v, 0); be16(v, 1); return v; }, -1},
      {"NoRows", 538, [&] { std::vector<uint8_t> v; be16(v, 1); be16(v, 2); be16(v, 0); return v; }, -1},
  };
  for (const Case& c : cases) {
    QonZTiffExifPentax x;
    x.SetMakerNoteTag(Undefined(c.id, c.bytes()), 0);
    int32_t n = 0;
    std::vector<QonZBuffer<uint8_t>> tables;
    std::vector<QonZMatrix3> matrices;
    std::vector<PentaxModeParameterRecord> modes;
    // The tag id selects the query; whatever is neither 1027 nor 539 goes to the mode parameters.
    // A case for another tag needs its own branch here.
    int16_t st = c.id == 1027 ? x.GetVividToneTables(&n, &tables)
                 : c.id == 539 ? x.GetColorMatrixList(&n, &matrices)
                               : x.GetModeParameters(&modes);
    EXPECT_EQ(st, c.status) << c.name;
  }
}

// A run leaving the image ends its table at its first point outside; the
// points before it stay, the black table is not read.
TEST(QonZTiffExifPentax, DefectRunLeavingTheImage) {
  QonZTiffExifPentax x;
  QonZTiffExifIFD ifd0;
  QonZTiffExifTag t;
  // Tags 256 and 257 are the TIFF width and height. They give the 40 by 30 bounds that the defect
  // runs are tested against.
  t.SetLong(256, 40);
  ifd0.SetTag(t);
  t.SetLong(257, 30);
  ifd0.SetTag(t);
  x.InsertIfd(ifd0, -1);
  // Builds a defect table: a 32-bit entry count, then the entries, all big-endian, 4 + 4 * n bytes
  // long.
  auto table = [](std::vector<uint32_t> entries) {
    std::vector<uint8_t> b(4 + 4 * entries.size());
    WriteUInt32(b.data(), uint32_t(entries.size()), true);
    for (size_t i = 0; i < entries.size(); ++i) WriteUInt32(b.data() + 4 + 4 * i, entries[i], true);
    return b;
  };
  PixelPointList list;
  EXPECT_EQ(x.GetPixelDefects(&list), -1) << "no tables";
  // An entry packs x from bit 0, y from bit 12, the length from bit 24 and the mode from bit 29.
  // This one is x 38, y 2, length 3, mode 1, a horizontal run over 38, 39 and 40; column 40 lies
  // outside.
  x.SetMakerNoteTag(Undefined(1024, table({38 | 2 << 12 | 3u << 24 | 1u << 29})), 0);
  x.SetMakerNoteTag(Undefined(1025, table({1 | 1 << 12 | 1u << 24})), 0);
  // The failure does not empty the list, so a caller that ignores the status still sees the points
  // up to column 39.
  EXPECT_EQ(x.GetPixelDefects(&list), -1);
  EXPECT_EQ(Row(list, 2), std::vector<int32_t>({38, 39}));
  EXPECT_EQ(Row(list, 1), std::vector<int32_t>());
  // A count beyond the table is cut to the entries that fit.
  std::vector<uint8_t> cut = table({5 | 6 << 12 | 1u << 24});
  // Claims 1000 entries in a table of 8 bytes, where (8 - 4) / 4 = 1 fits. The status is 0 this
  // time, so the black table is read as well and adds the point at 1, 1.
  WriteUInt32(cut.data(), 1000, true);
  x.SetMakerNoteTag(Undefined(1024, cut), 0);
  EXPECT_EQ(x.GetPixelDefects(&list), 0);
  EXPECT_EQ(Row(list, 6), std::vector<int32_t>({5}));
  EXPECT_EQ(Row(list, 1), std::vector<int32_t>({1}));
}

// A developed JPEG keeps tags 2, 3, 4 and 62 consistent with the preview
// bytes after the IFD; exiftool extracts the same bytes. Without a preview
// the tags are gone.
TEST(QonZTiffExifPentax, OutputCarriesThePreview) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("python3, convert or exiftool", "python3 imagemagick libimage-exiftool-perl");
  const std::string dir = MakerNoteFixtureFolder();
  QonZTiffExifPentax x;
  ASSERT_EQ(ReadFile(&x, dir + "/pentax-mm.tif"), 0);
  ASSERT_EQ(std::system(("convert -size 24x16 xc:red -strip '" + dir + "/preview.jpg'").c_str()), 0);
  const std::vector<uint8_t> preview = ReadAll(dir + "/preview.jpg");

  std::unique_ptr<QonZTiffExif> out(
      x.CreateJpegOutputExif(320, 240, 300, 300, 0, 0, nullptr, true, true, true, 1, 0x221));
  ASSERT_TRUE(out);
  // The maker code has to be checked before the static_cast below, which is valid just for an
  // object of the Pentax class.
  ASSERT_EQ(out->GetMakerCode(), 30);
  auto* p = static_cast<QonZTiffExifPentax*>(out.get());
  // The picture fills rows 2 to 13 of the 16, leaving a border of 2 above and 16 - 14 = 2 below.
  // These are the first two bytes expected in tag 62.
  const QonZRect valid(0, 2, 24, 14);
  ASSERT_EQ(p->SetEmbeddedImage(preview.data(), int32_t(preview.size()), 24, 16, &valid), 0);
  QonZBuffer<uint8_t> block;
  ASSERT_EQ(p->WriteToMemory(&block), 0);

  QonZTiffExifPentax back;
  QonZStorageMemBrowse s(block.GetData(), block.GetCount());
  ASSERT_EQ(back.ReadFrom(&s), 0);
  EXPECT_EQ(back.GetColorSpaceUserSelect(), 1) << "Adobe RGB output";
  ASSERT_EQ(back.GetEmbeddedImageSize(), int32_t(preview.size()));
  const int32_t at = back.GetEmbeddedImageOffset();
  ASSERT_GT(at, 0);
  // The range is tested before memcmp reads there, and the sum is formed in 64 bits so that a
  // large offset cannot overflow.
  ASSERT_LE(int64_t{at} + back.GetEmbeddedImageSize(), block.GetCount());
  EXPECT_EQ(0, std::memcmp(block.GetData() + at, preview.data(), preview.size()));
  QonZTiffExifTag t;
  ASSERT_EQ(back.GetMakerNoteTag(&t, 62), 0);
  ASSERT_EQ(t.GetCount(), 4u);
  EXPECT_EQ(t.GetData()[0], 2);
  EXPECT_EQ(t.GetData()[1], 2);
  ASSERT_EQ(back.GetMakerNoteTag(&t, 2), 0);

  const std::string jpg = dir + "/developed.jpg";
  ASSERT_TRUE(qon_test::WriteJpegWithExif(jpg, block));
  // The expected string is built from iterators, so zero bytes inside the JPEG are compared and do
  // not end it.
  EXPECT_EQ(Shell("exiftool -b -PreviewImage '" + jpg + "'"), std::string(preview.begin(), preview.end()));
  const std::string j = Shell("exiftool -j -a -G1 -n '" + jpg + "'");
  EXPECT_EQ(JsonValue(j, "Pentax:PreviewImageSize"), "24 16");
  EXPECT_EQ(JsonValue(j, "Pentax:PreviewImageLength"), std::to_string(preview.size()));

  // Without the preview.
  p->SetEmbeddedImage(nullptr, 0, 0, 0, nullptr);
  ASSERT_EQ(p->WriteToMemory(&block), 0);
  QonZTiffExifPentax plain;
  QonZStorageMemBrowse s2(block.GetData(), block.GetCount());
  ASSERT_EQ(plain.ReadFrom(&s2), 0);
  // A null tag pointer merely asks whether the tag exists; -1 means it does not.
  for (uint16_t id : {2, 3, 4, 62}) EXPECT_EQ(plain.GetMakerNoteTag(nullptr, id), -1) << id;
  EXPECT_GT(plain.GetMakerNoteTagCount(), 20);
}

// The TIFF output records sRGB in tag 55 and lays its strips after the
// structure that the note made longer.
TEST(QonZTiffExifPentax, TiffOutputStripsFollowTheStructure) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("python3, convert or exiftool", "python3 imagemagick libimage-exiftool-perl");
  QonZTiffExifPentax x;
  ASSERT_EQ(ReadFile(&x, MakerNoteFixtureFolder() + "/pentax-ii.tif"), 0);
  // With tag 55 removed from the source, the 0 found below must have been written while the output
  // was created and cannot be a copied value.
  x.DeleteMakerNoteTag(0, 55);
  std::unique_ptr<QonZTiffExif> out(x.CreateTiffOutputExif(8, 4, 8, 3, nullptr, nullptr, 72, 72, 0, 0, nullptr,
                                                          false, true, false, 0x221));
  ASSERT_TRUE(out);
  auto* p = static_cast<QonZTiffExifPentax*>(out.get());
  EXPECT_EQ(p->GetColorSpaceUserSelect(), 0);
  QonZBuffer<uint32_t> offsets;
  ASSERT_EQ(out->GetStripOffsets(&offsets, 0), 0);
  ASSERT_EQ(offsets.GetCount(), 4);
  // The first strip starts where the prepared structure ends. Strips hold one row each, 8 pixels *
  // 3 samples = 24 bytes, so the fourth starts 72 bytes after the first.
  EXPECT_EQ(int64_t{*offsets.At(0)}, out->PrepareIFDs());
  EXPECT_EQ(*offsets.At(3), *offsets.At(0) + 3 * 24);
}

}  // namespace
