// The Olympus maker note: fixture files (TIFF in both byte orders, an Exif
// JPEG) read against exiftool, gains, matrix, distortion points by macro
// mode, the sub-IFDs behind LONG and IFD pointers (an offset outside the
// file and one met twice are not read), the develop state after reading,
// the built-in tone tables and the dump.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "QonBasicLibs/metadata/tests/MakerNoteFixtures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::JsonValue;
using qon_test::MakerNoteFixtureFolder;
using qon_test::ReadAll;
using qon_test::Shell;

// The bytes and the storage exist only during this call; what the tests ask of x afterwards has to
// come from data it took over while reading.
int16_t ReadFile(QonZTiffExifOlympus* x, const std::string& path) {
  std::vector<uint8_t> bytes = ReadAll(path);
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  return x->ReadFrom(&s);
}

// The callback for Dump, which hands back the pointer it was given as out; here this must be a
// std::string, to which each piece of text is appended.
void AddText(const char* text, void* out) { *static_cast<std::string*>(out) += text; }

// Each TEST_P below runs for every fixture in the instantiation. x_ is read anew for each test, so
// a test may delete or replace tags without disturbing the others.
class OlympusFile : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (MakerNoteFixtureFolder().empty())
      QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
    path_ = MakerNoteFixtureFolder() + "/" + GetParam();
    ASSERT_EQ(ReadFile(&x_, path_), 0);
  }
  std::string path_;
  QonZTiffExifOlympus x_;
};

TEST_P(OlympusFile, ValuesAgainstExiftool) {
  EXPECT_EQ(x_.GetMakerCode(), 20);
  EXPECT_EQ(x_.GetHeaderVersion(), 1);
  double red = 0, blue = 0;
  ASSERT_EQ(x_.GetWBGains(&red, &blue), 0);
  EXPECT_DOUBLE_EQ(red, 2.0);
  EXPECT_DOUBLE_EQ(blue, 1.5);
  uint16_t ob[4];
  x_.GetOBCorrect(ob);
  QonZMatrix3 m;
  x_.GetColorMatrix(&m);
  // Values 256 -32 16 / 8 300 -40 / -4 2 270, taken column-reversed.
  EXPECT_DOUBLE_EQ(m.m[0], 270 / 256.0);
  EXPECT_DOUBLE_EQ(m.m[1], -40 / 256.0);
  EXPECT_DOUBLE_EQ(m.m[2], 16 / 256.0);
  EXPECT_DOUBLE_EQ(m.m[3], 2 / 256.0);
  EXPECT_DOUBLE_EQ(m.m[8], 1.0);
  QonZStringEx2 id, type;
  ASSERT_EQ(x_.GetCameraID(&id), 0);
  EXPECT_STREQ(id.GetString(), "OLYMPUS DIGITAL");
  ASSERT_EQ(x_.GetCameraType(&type), 0);
  EXPECT_EQ(x_.GetScreennailJpegOffset(), 4660);
  double gain = 0;
  ASSERT_EQ(x_.GetGainBase(&gain), 0);
  EXPECT_DOUBLE_EQ(gain, 2.0);

  const std::string j = Shell("exiftool -j -a -G1 -n '" + path_ + "'");
  // A stream prints 2.0 as 2 and 1.5 as 1.5, like the numbers in exiftool's output; std::to_string
  // would give 2.000000.
  auto num = [](double v) {
    std::ostringstream o;
    o << v;
    return o.str();
  };
  EXPECT_EQ(JsonValue(j, "Olympus:RedBalance"), num(red));
  EXPECT_EQ(JsonValue(j, "Olympus:BlueBalance"), num(blue));
  EXPECT_EQ(JsonValue(j, "Olympus:BlackLevel"),
            std::to_string(ob[0]) + " " + std::to_string(ob[1]) + " " + std::to_string(ob[2]) + " " +
                std::to_string(ob[3]));
  EXPECT_EQ(JsonValue(j, "Olympus:ColorMatrix"), "256 -32 16 8 300 -40 -4 2 270");
  EXPECT_EQ(JsonValue(j, "Olympus:CropLeft"), std::to_string(x_.GetStartOffsetX()));
  EXPECT_EQ(JsonValue(j, "Olympus:CropTop"), std::to_string(x_.GetStartOffsetY()));
  // exiftool prints the stored number, the getter divides it by 256: 512 is a gain of 2.0.
  EXPECT_EQ(JsonValue(j, "Olympus:GainBase"), num(gain * 256));
  EXPECT_EQ(JsonValue(j, "Olympus:ValidBits"), std::to_string(x_.GetValidBitsPerPixel()));
  EXPECT_EQ(JsonValue(j, "Olympus:OlympusImageWidth"), std::to_string(x_.GetOutputImageWidth()));
  EXPECT_EQ(JsonValue(j, "Olympus:OlympusImageHeight"), std::to_string(x_.GetOutputImageHeight()));
  EXPECT_EQ(JsonValue(j, "Olympus:LensDistortionParams"), "10 -20 30 40 -50 60");
  EXPECT_EQ(JsonValue(j, "Olympus:CameraType"), type.GetString());
  EXPECT_EQ(JsonValue(j, "Olympus:Macro"), "1");
  EXPECT_EQ(x_.GetNumOfField(), 2);
}

// Macro mode 1 picks points A; without the mode tag points B.
TEST_P(OlympusFile, DistortionByMacroMode) {
  QonZSplineCurve curve;
  ASSERT_EQ(x_.GetDistortionCurve(&curve), 0);
  ASSERT_EQ(curve.GetCount(), 3);
  // The y values are the tag's numbers over 10000. Its six numbers 10 -20 30 40 -50 60 are two
  // sets of three: points A give 0.001 and -0.002 here, points B 0.004 and -0.005 after the mode
  // tag is deleted. The x values run from 0.6 to 1.0.
  EXPECT_DOUBLE_EQ(curve.GetPoints()[0].x, 0.6);
  EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 0.001);
  EXPECT_DOUBLE_EQ(curve.GetPoints()[1].y, -0.002);
  EXPECT_DOUBLE_EQ(curve.GetPoints()[2].x, 1.0);
  // Tag 514 is the macro mode; deleting it from x_ changes only this test's object.
  x_.DeleteMakerNoteTag(0, 514);
  ASSERT_EQ(x_.GetDistortionCurve(&curve), 0);
  ASSERT_EQ(curve.GetCount(), 3);
  EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 0.004);
  EXPECT_DOUBLE_EQ(curve.GetPoints()[1].y, -0.005);
  // Five values give no points.
  QonZTiffExifTag five;
  // A big-endian IFD entry: tag 0x0206 = 518, type 8 (signed 16-bit), count 5. Its ten value bytes
  // don't fit into the entry's last four, so these stay 0 and the values are set separately.
  uint8_t entry[12] = {0x02, 0x06, 0x00, 0x08, 0, 0, 0, 5, 0, 0, 0, 0};
  const uint8_t values[10] = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5};
  ASSERT_EQ(five.ReadEntry(entry, 0, true), 0);
  ASSERT_EQ(five.SetValueBytes(values, true), 0);
  x_.SetMakerNoteTag(five, 0);
  // Both start at 9 to show that the call sets them to 0. Too few values are no error: the status
  // is 0 with no points.
  int32_t na = 9, nb = 9;
  EXPECT_EQ(x_.GetDistortionPoints(nullptr, &na, nullptr, &nb), 0);
  EXPECT_EQ(na + nb, 0);
  EXPECT_EQ(x_.GetDistortionCurve(&curve), 0);
  // The curve still held three points from the calls above, so it must be emptied and not just
  // left alone.
  EXPECT_EQ(curve.GetCount(), 0);
}

// The camera-mode and image-processor sub-IFDs are read; the application
// mode points outside the file and the hardware pointer repeats the camera
// mode's offset: both stay empty.
TEST_P(OlympusFile, SubIfdsAndDump) {
  EXPECT_EQ(x_.GetSubIfdOf(QonZTiffExifOlympus::kCameraMode)->GetTagCount(), 2);
  EXPECT_EQ(x_.GetSubIfdOf(QonZTiffExifOlympus::kImageProcessor)->GetTagCount(), 4);
  EXPECT_EQ(x_.GetSubIfdOf(QonZTiffExifOlympus::kApplicationMode)->GetTagCount(), 0);
  EXPECT_EQ(x_.GetSubIfdOf(QonZTiffExifOlympus::kHardware)->GetTagCount(), 0);
  std::string dump;
  ASSERT_EQ(x_.Dump(&AddText, &dump), 0);
  EXPECT_NE(dump.find("MakerNote IFD [Olympus]"), std::string::npos);
  // The name is spelled the way Dump prints it; an empty sub-IFD still gets its heading, with a
  // count of 0.
  EXPECT_NE(dump.find("AppricationMode IFD (Tag Count = 0)\n"), std::string::npos);
  EXPECT_NE(dump.find("CameraMode IFD (Tag Count = 2)\n"), std::string::npos);
  EXPECT_NE(dump.find("ImageProcessor IFD (Tag Count = 4)\n"), std::string::npos);
  EXPECT_NE(dump.find("StartOffsetX"), std::string::npos);
  EXPECT_NE(dump.find("WBColorTemperature"), std::string::npos);

  QonZTiffExifOlympus copy(x_), assigned;
  assigned.Assign(x_);
  // Copy constructor and Assign must both carry over the tags as well as the header version, which
  // is kept apart from them.
  for (QonZTiffExifOlympus* c : {&copy, &assigned}) {
    EXPECT_EQ(c->GetStartOffsetY(), 16);
    EXPECT_EQ(c->GetHeaderVersion(), 1);
  }
}

// Tone mode 0 loads table 0 as the base curve; the colour matrix of tag
// 4113 becomes the output matrix with its inverse as input.
TEST_P(OlympusFile, DevelopStateAfterReading) {
  const QonZColorConversionBlock* state = x_.GetDevelopState();
  // This has to hold before the points are indexed up to 1000 below, hence the assertion that ends
  // the test.
  ASSERT_EQ(state->baseCurve.GetCount(), 1024);
  for (int i : {1, 16, 64, 256, 1000})
    EXPECT_DOUBLE_EQ(state->baseCurve.GetPoints()[i].y, OlympusToneCurveTables[0][i] / 65535.0) << i;
  QonZMatrix3 m, product;
  x_.GetColorMatrix(&m);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(state->outputMatrix.m[i], m.m[i]);
  // A matrix times its inverse is the identity. The inverse is calculated in floating point, so
  // the product is compared with a tolerance, while the output matrix above must agree with the
  // note's to the usual few last digits.
  state->inputMatrix.Multiply(product, state->outputMatrix);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(product.m[i], QonZMatrix3::Identity.m[i], 1e-12);
}

INSTANTIATE_TEST_SUITE_P(QonZTiffExifOlympus, OlympusFile,
                         ::testing::Values("olympus-ii.tif", "olympus-mm.tif", "olympus.jpg"),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in the name of a
                           // parameterised test, so "olympus-ii.tif" becomes "olympus_ii_tif". Two
                           // files whose names differ just in these characters would clash.
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-' || c == '.') c = '_';
                           return n;
                         });

// The built-in tables hold the camera's levels at the given inputs, start at
// 0, end at 65535 and never decrease; an index outside 0..2 gives table 1.
TEST(QonZTiffExifOlympus, ToneTables) {
  // The inputs at which the levels are compared; the k-th column of levels belongs to at[k].
  const int32_t at[] = {1, 16, 64, 256, 512, 768, 1000, 1023};
  const uint16_t levels[3][8] = {{0, 94, 1983, 23829, 45025, 57352, 65535, 65535},
                                 {0, 200, 3131, 23504, 43654, 56306, 65159, 65535},
                                 {6, 713, 5115, 23504, 41862, 55270, 64971, 65535}};
  for (int t = 0; t < 3; ++t) {
    int32_t count = 0, largest = 0;
    const uint16_t* table = GetOlympusToneCurveTable(&count, &largest, t);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(largest, 65535);
    EXPECT_EQ(table[0], 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(table[at[k]], levels[t][k]) << t << " " << at[k];
    // An assertion, so that a faulty table ends the test at its first descent instead of reporting
    // up to a thousand. Equal neighbours are allowed, as the tables reach 65535 before their end:
    // table 0 has it at 1000 already.
    for (int i = 1; i < 1024; ++i) ASSERT_LE(table[i - 1], table[i]) << t << " " << i;
  }
  // The pointers themselves are compared: the function returns the built-in array and not a copy.
  // Count and largest value may be left out with null.
  EXPECT_EQ(GetOlympusToneCurveTable(nullptr, nullptr, 5), OlympusToneCurveTables[1]);
  EXPECT_EQ(GetOlympusToneCurveTable(nullptr, nullptr, -1), OlympusToneCurveTables[1]);
}

// Without tag 4137 table 1 is the curve; tone mode 7 is lowered to table 2.
TEST(QonZTiffExifOlympus, ToneCurveByMode) {
  QonZTiffExifOlympus x;
  QonZSplineCurve curve;
  ASSERT_EQ(x.GetMakerToneCurve(&curve), 0);
  // Point 16 tells the tables apart: 94 in table 0, 200 in table 1 and 713 in table 2. So 200 here
  // and 713 below show which table was taken.
  EXPECT_DOUBLE_EQ(curve.GetPoints()[16].y, 200 / 65535.0);
  QonZTiffExifTag mode;
  mode.SetShort(4137, 7);
  x.SetMakerNoteTag(mode, 0);
  ASSERT_EQ(x.GetMakerToneCurve(&curve), 0);
  EXPECT_DOUBLE_EQ(curve.GetPoints()[16].y, 713 / 65535.0);
  // Defaults without tags.
  QonZTiffExifOlympus empty;
  double red = 0, blue = 0;
  empty.GetWBGains(&red, &blue);
  // Without the gain tags both factors are 1.0, and without the matrix tag the diagonal is that of
  // the identity, with the sum 3.0.
  EXPECT_EQ(red + blue, 2.0);
  QonZMatrix3 m;
  empty.GetColorMatrix(&m);
  EXPECT_EQ(m.m[0] + m.m[4] + m.m[8], 3.0);
  EXPECT_EQ(empty.GetScreennailJpegOffset(), -1);
  double gain = 7;
  EXPECT_EQ(empty.GetGainBase(&gain), -1);
  // On failure the output keeps its value, so a caller can set its default beforehand.
  EXPECT_EQ(gain, 7);
  uint16_t macro = 0;
  EXPECT_EQ(empty.GetMacroMode(&macro), -1);
  // The name, a zero, the version in byte 6 and one more byte make up the 8-byte header. Seven
  // bytes are too few and give -1, even though the version would already be there.
  const uint8_t header[8] = {'O', 'L', 'Y', 'M', 'P', 0, 3, 0};
  uint8_t version = 0;
  EXPECT_EQ(TestOlympusMakerNoteHeader(header, 8, &version), 8);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(TestOlympusMakerNoteHeader(header, 7, nullptr), -1);
}

}  // namespace
