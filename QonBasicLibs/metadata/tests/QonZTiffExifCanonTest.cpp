// Canon metadata: Exif tags from CIFF heaps written by the CiffTestWriter,
// Canon maker notes in TIFF and JPEG files written with python3's struct,
// both checked against exiftool where it is installed; the getters' bounds,
// the 20Da recognition and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"
#include "QonBasicLibs/metadata/tests/CiffTestWriter.h"
#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

using ciff::Bytes;
using ciff::Heap;

// Reads an in-memory file into c and passes on ReadFrom's status, 0 for success. A nonzero at
// moves the storage there first, since ReadFrom starts at the storage's current position and not
// at the beginning of the data.
int16_t Read(QonZTiffExifCanon& c, const Bytes& file, int32_t at = 0) {
  QonZStorageMemBrowse s(file.data(), static_cast<int32_t>(file.size()));
  if (at != 0) QonZStorageSeek(&s, at, QON_SEEK_BEGIN);
  return c.ReadFrom(&s);
}

// What a synthetic CRW carries; raw values as the camera stores them.
struct CrwValues {
  int16_t iso = 160;    // 1/32 EV steps, 160 = ISO 100
  int16_t av = 96;      // 1/32 EV: aperture
  int16_t tv = 192;     // shutter
  int16_t bias = -20;   // exposure compensation
  int16_t near = 150, far = 250;  // focus distances, cm
  int16_t fnumber = 0, time = 0;  // 1/32 EV: measured aperture and exposure time
  size_t exposureWords = 34;        // the shot record's length, its size word included
  uint16_t mode = 3;    // camera exposure mode
  uint16_t flash = 1;
  // Word 0 is the focal type and word 1 the length. With type 2 the length counts 1/32 mm, so 1600
  // stands for 50 mm; with types 0 and 1 the tests expect whole millimetres.
  uint16_t focal[4] = {2, 1600, 0, 0};
  uint32_t rotation = 90;
  // Seconds since 1970-01-01, which come out as 2001:09:09 01:46:40 when no time zone is applied.
  uint32_t seconds = 1000000000;
  // When false, MakeCrw leaves out the 0x180e record, and reading such a file is expected to fail.
  bool withDate = true;
};

// The properties heap of a camera: image properties holding the shot and
// settings records and an Exif-information heap with make, model, focal
// record, camera record, sensor record and the time stamp.
Bytes MakeCrw(const ciff::Writer& w, const CrwValues& v) {
  // Both records are built as arrays of words whose word 0 is the record's own length in bytes: 34
  // words give 68, 48 words give 96. The getters drop that word, so word n here is element n - 1
  // of GetExposureInfo or GetShotInfo.
  std::vector<uint32_t> exposure(34, 0), shot(48, 0);
  exposure[0] = 68;
  // The cast keeps the 16-bit two's complement pattern of negative settings in the wider vector; a
  // bias of -20 is held as 0xFFEC.
  exposure[2] = uint16_t(v.iso);
  exposure[4] = uint16_t(v.av);
  exposure[5] = uint16_t(v.tv);
  exposure[6] = uint16_t(v.bias);
  exposure[19] = uint16_t(v.near);
  exposure[20] = uint16_t(v.far);
  exposure[21] = uint16_t(v.fnumber);
  exposure[22] = uint16_t(v.time);
  // Shortening comes after the fields are filled, so every index above is valid whatever
  // exposureWords says. 23 words are the shortest length that keeps the time at index 22; 22 words
  // keep the F-number at index 21 and drop the time. Word 0 must then be written again to match
  // the new length.
  exposure.resize(v.exposureWords);
  exposure[0] = uint32_t(2 * v.exposureWords);
  shot[0] = 96;
  shot[20] = v.mode;
  shot[29] = v.flash;
  auto shorts = [&](const std::vector<uint32_t>& s) {
    Bytes b;
    for (uint32_t x : s) w.Put16(b, x);
    return b;
  };
  // Two strings back to back, each with its own terminator. The literal adds one more NUL, which
  // the sizeof - 1 below cuts off, leaving 6 + 14 = 20 bytes.
  const char makeModel[] = "Canon\0Canon EOS D60\0";
  auto info = std::make_shared<Heap>();
  // A record is a tag, its data and a nested heap; plain records pass nullptr for the heap, and
  // the heap records 0x3004 and 0x300a further down pass empty data instead.
  info->records.push_back({0x080a, Bytes(makeModel, makeModel + sizeof makeModel - 1), nullptr});
  info->records.push_back({0x5029, w.Shorts({v.focal[0], v.focal[1], v.focal[2], v.focal[3]}), nullptr});
  info->records.push_back({0x5834, w.Longs({0x1140000, 0}), nullptr});
  // 17 words, so the leading size word is 34. The width 3152 and height 2068 after it are what
  // GetSensorWidth and GetSensorHeight must return.
  info->records.push_back({0x1031, w.Shorts({34, 3152, 2068, 0, 0, 3151, 2067, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), nullptr});
  if (v.withDate) info->records.push_back({0x180e, w.Longs({v.seconds, 0, 0}), nullptr});
  auto props = std::make_shared<Heap>();
  props->records.push_back({0x102a, shorts(exposure), nullptr});
  props->records.push_back({0x102d, shorts(shot), nullptr});
  props->records.push_back({0x1810, w.Longs({3072, 2048, 0x3f800000, v.rotation, 12, 12, 1}), nullptr});
  props->records.push_back({0x3004, {}, info});
  Heap root;
  root.records.push_back({0x300a, {}, props});
  // The two payloads are filled with different bytes, so a test can look at the byte at a returned
  // offset and tell the embedded JPEG (0xAB) from the raw data (0x11).
  root.records.push_back({0x2007, Bytes(64, 0xAB), nullptr});
  root.records.push_back({0x2005, Bytes(32, 0x11), nullptr});
  return w.File(root);
}

std::string MainText(QonZTiffExifCanon& c, uint16_t id) {
  QonZTiffExifTag t;
  QonZStringEx2 s;
  if (c.GetIfdTag(&t, 0, id, nullptr) != 0 || t.GetAscii(&s) != 0) return "<none>";
  return s.GetString();
}

std::string ExifText(QonZTiffExifCanon& c, uint16_t id) {
  QonZTiffExifTag t;
  QonZStringEx2 s;
  if (c.GetExifTag(&t, 0, id, nullptr) != 0 || t.GetAscii(&s) != 0) return "<none>";
  return s.GetString();
}

// A failed lookup gives -99999, even if the getter had already written to v. None of the values
// expected in these tests comes near that number.
int32_t ExifInt(QonZTiffExifCanon& c, uint16_t id) {
  int32_t v = -99999;
  return c.GetExifIntegerTag(&v, 0, id) == 0 ? v : -99999;
}

// Numerator and denominator of a (S)RATIONAL Exif tag.
std::pair<int32_t, int32_t> ExifRational(QonZTiffExifCanon& c, uint16_t id) {
  QonZTiffExifTag t;
  // An absent tag, or one that is not exactly two 32-bit values, gives {0, 0}. A denominator of 0
  // is therefore the sign for "no value" that the comparison with exiftool relies on.
  if (c.GetExifTag(&t, 0, id, nullptr) != 0 || t.GetDataSize() != 8) return {0, 0};
  int32_t v[2];
  std::memcpy(v, t.GetData(), 8);
  return {v[0], v[1]};
}

// ---- conversions --------------------------------------------------------------------

TEST(QonZTiffExifCanon, ConvertCanonEvUnitsSnapsToEighthsAndThirds) {
  // Input is in 1/32 EV and output in 1/72 EV. 44 is 1 EV plus 12, and 12 is Canon's code for a
  // third, so the result is 72 + 24 = 96; 20 codes two thirds and gives 48. Other remainders go to
  // the nearest eighth of an EV: 63 becomes 2 EV = 144 and 1 becomes 0. The sign is mirrored, and
  // INT32_MIN stops at -INT32_MAX instead of overflowing.
  const std::pair<int32_t, int32_t> cases[] = {{32, 72},  {44, 96},  {48, 108},   {63, 144},  {-20, -48},
                                               {1, 0},    {0, 0},    {12, 24},    {20, 48},   {31, 72},
                                               {160, 360}, {-64, -144}, {INT32_MIN, INT32_MIN + 1}};
  for (auto [in, out] : cases) EXPECT_EQ(ConvertCanonEvUnits(in), out) << in;
}

TEST(QonZTiffExifCanon, WhiteBalanceRecordIndexByModel) {
  struct Case {
    int32_t mode;
    uint32_t model;
    int32_t index;
  };
  // The index depends on the model as well as the mode: mode 7 is record 7 for 0x1668000 but has
  // no record for 0x1140000. -1 means no record, which is also the answer for a negative mode. A
  // large mode can pass through unchanged, as 500 does for 0x80000001, so a caller has to check
  // the index against its table's length.
  const Case cases[] = {{7, 0x80000175, -1}, {9, 0x80000168, 8},  {3, 0x1110000, 4},  {5, 0x1234, -1},
                        {-1, 0x80000175, -1}, {1, 0x80000175, 2}, {10, 0x80000175, -1}, {12, 0x80000174, 26},
                        {13, 0x80000188, -1}, {6, 0x80000168, 7}, {7, 0x80000168, -1}, {500, 0x80000001, 500},
                        {17, 0x1400000, 8},   {18, 0x1390000, -1}, {14, 0x1310000, 3}, {6, 0x1140000, 6},
                        {7, 0x1140000, -1},   {7, 0x1668000, 7},  {8, 0x1668000, -1}};
  // The mode is streamed before std::hex takes effect, so a failure shows the mode in decimal and
  // the model id in hex.
  for (const Case& c : cases)
    EXPECT_EQ(CanonWhiteBalanceRecordIndex(c.mode, c.model), c.index) << c.mode << " " << std::hex << c.model;
}

// ---- CRW files --------------------------------------------------------------------------

TEST(QonZTiffExifCanon, CrwFillsTheExifTags) {
  // Both byte orders must give the same results, so the expectations below do not depend on big.
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    ciff::Writer w(big);
    Bytes file = MakeCrw(w, CrwValues());
    QonZTiffExifCanon c;
    ASSERT_EQ(Read(c, file), 0);
    EXPECT_TRUE(c.HasCiff());
    EXPECT_EQ(c.GetMakerCode(), 80);
    // A CRW keeps its Canon data in the heap, so there are no maker-note tags, and the getters at
    // the end of this test have nothing else to answer from.
    EXPECT_EQ(c.GetMakerNoteTagCount(), 0);
    // IFD0
    EXPECT_EQ(MainText(c, 271), "Canon");
    EXPECT_EQ(MainText(c, 272), "Canon EOS D60");
    EXPECT_EQ(MainText(c, 306), "2001:09:09 01:46:40");
    EXPECT_EQ(c.GetImageWidth(0), 3072);
    EXPECT_EQ(c.GetImageLength(0), 2048);
    EXPECT_EQ(c.GetBitsPerSample(0), 12);
    // A rotation of 90 degrees is Exif orientation 6.
    EXPECT_EQ(c.GetOrientation(0), 6);
    // Exif IFD 0
    EXPECT_EQ(ExifInt(c, 34855), 100);
    // The shutter value 192 is 6 EV, or 6 * 72 = 432 units of 1/72. In the same way aperture 96 is
    // 3 EV = 216, and the bias of -20 is minus two thirds of an EV = -48.
    EXPECT_EQ(ExifRational(c, 37377), std::make_pair(432, 72));
    EXPECT_EQ(ExifRational(c, 37378), std::make_pair(216, 72));
    EXPECT_EQ(ExifRational(c, 37380), std::make_pair(-48, 72));
    // The near distance of 150 cm becomes 150/100 m; the far distance of 250 does not show up
    // here.
    EXPECT_EQ(ExifRational(c, 37382), std::make_pair(150, 100));
    EXPECT_EQ(ExifText(c, 36867), "2001:09:09 01:46:40");
    EXPECT_EQ(ExifText(c, 36868), "2001:09:09 01:46:40");
    EXPECT_EQ(ExifInt(c, 34850), 3);
    EXPECT_EQ(ExifInt(c, 37385), 1);
    // Focal type 2 keeps the stored 1/32 mm as the denominator, so 1600/32 is 50 mm.
    EXPECT_EQ(ExifRational(c, 37386), std::make_pair(1600, 32));
    // The getters answer from the heap.
    EXPECT_EQ(file[size_t(c.GetRawDataOffset())], 0x11);
    EXPECT_EQ(file[size_t(c.GetScreennailJpegOffset())], 0xAB);
    // MakeCrw writes no thumbnail record, and the getter reports that as -1.
    EXPECT_EQ(c.GetThumbnailJpegOffset(), -1);
    EXPECT_EQ(c.GetSensorWidth(), 3152);
    EXPECT_EQ(c.GetSensorHeight(), 2068);
    int32_t iw = 0, ih = 0;
    ASSERT_EQ(c.GetImageSize(&iw, &ih), 0);
    EXPECT_EQ(iw, 3072);
    EXPECT_EQ(ih, 2048);
    uint32_t info[2];
    ASSERT_EQ(c.GetCameraInfo(info), 0);
    EXPECT_EQ(info[0], 0x1140000u);
    uint16_t ex[32];
    ASSERT_EQ(c.GetExposureInfo(ex), 0);
    // ISO sits at word 2 of the record and at element 1 here, because the getter leaves the size
    // word out. The exposure mode below moves from word 20 to element 19 for the same reason.
    EXPECT_EQ(ex[1], 160);
    int16_t shot[46];
    ASSERT_EQ(c.GetShotInfo(shot), 0);
    EXPECT_EQ(shot[19], 3);
  }
}

// Value tables of the conversion, each on its own CRW.
TEST(QonZTiffExifCanon, CrwConversionTables) {
  ciff::Writer w;
  // Each call builds a new file from v. The loops below also pass a new object each time, so no
  // tag from one case can stand in for a missing one in the next.
  auto convert = [&](const CrwValues& v, QonZTiffExifCanon& c) { return Read(c, MakeCrw(w, v)); };
  // ISO: the nearest multiple of 5, with 64, 32 and 24 kept; a huge file
  // value saturates at the SHORT range instead of overflowing.
  const std::pair<int16_t, int32_t> isos[] = {{160, 100}, {224, 400}, {128, 50},     {139, 64},  {107, 32},
                                              {94, 24},   {129, 50},  {32767, 65535}, {-32768, 0}, {165, 110}};
  // ISO is 100 * 2^((raw - 160) / 32). 224 is 2 EV above 160 and gives 400; 165 gives about 111,
  // which rounds to 110; 107 gives about 31.7, where 32 is kept instead of rounding to 30.
  for (auto [raw, iso] : isos) {
    CrwValues v;
    v.iso = raw;
    QonZTiffExifCanon c;
    ASSERT_EQ(convert(v, c), 0);
    EXPECT_EQ(ExifInt(c, 34855), iso) << raw;
  }
  // Aperture 5 EV reads back as F5.6; none below 0 EV.
  const std::pair<int16_t, int32_t> apertures[] = {{160, 357}, {96, 216}, {44, 96}, {-32, 0}};
  // Raw 160 is exactly 5 EV, which would be 360 units or F5.66. The expected 357 stands for the
  // nominal F5.6, as 2 * log2(5.6) * 72 is about 357.9. The negative raw value -32 ends at 0.
  for (auto [raw, units] : apertures) {
    CrwValues v;
    v.av = raw;
    QonZTiffExifCanon c;
    ASSERT_EQ(convert(v, c), 0);
    EXPECT_EQ(ExifRational(c, 37378), std::make_pair(units, 72)) << raw;
  }
  struct Focal {
    uint16_t type, length;
    std::pair<int32_t, int32_t> out;
  };
  for (Focal f : {Focal{2, 1600, {1600, 32}}, Focal{1, 50, {50, 1}}, Focal{0, 35, {35, 1}}}) {
    CrwValues v;
    v.focal[0] = f.type;
    v.focal[1] = f.length;
    QonZTiffExifCanon c;
    ASSERT_EQ(convert(v, c), 0);
    EXPECT_EQ(ExifRational(c, 37386), f.out) << f.type;
  }
  const std::pair<uint16_t, int32_t> programs[] = {{0, 2}, {1, 2}, {2, 4}, {3, 3}, {4, 1}, {5, 5}, {6, 0}};
  for (auto [mode, program] : programs) {
    CrwValues v;
    v.mode = mode;
    // Takes the lowest bit of the mode, so both flash states occur over the seven modes without a
    // loop of their own.
    v.flash = mode & 1;
    QonZTiffExifCanon c;
    ASSERT_EQ(convert(v, c), 0);
    EXPECT_EQ(ExifInt(c, 34850), program) << mode;
    EXPECT_EQ(ExifInt(c, 37385), mode & 1);
  }
  // A rotation that is no quarter turn leaves Orientation out.
  const std::pair<uint32_t, int32_t> rotations[] = {{0, 1}, {180, 3}, {270, 8}, {uint32_t(-90), 8}, {45, -1}};
  // -90 goes into the unsigned field as its two's complement pattern and must be read back as
  // signed, which makes it the same turn as 270. For 45 the expected -1 is what GetOrientation
  // returns without a tag.
  for (auto [rotation, code] : rotations) {
    CrwValues v;
    v.rotation = rotation;
    QonZTiffExifCanon c;
    ASSERT_EQ(convert(v, c), 0);
    EXPECT_EQ(c.GetOrientation(0), code) << int32_t(rotation);
  }
  // Subject distance only when both distances are above 0.
  CrwValues v;
  v.near = 0;
  QonZTiffExifCanon c;
  ASSERT_EQ(convert(v, c), 0);
  // The null output asks only whether the tag exists; a nonzero status means it does not.
  EXPECT_NE(c.GetExifTag(nullptr, 0, 37382, nullptr), 0);
}

// The capture time is the camera's clock: the same text in every time zone.
TEST(QonZTiffExifCanon, CrwDateIsNotShiftedByTheTimeZone) {
  const char* old = std::getenv("TZ");
  // The text is copied before the first setenv, because setenv may invalidate the pointer that
  // getenv returned. Afterwards old serves only as the note of whether TZ was set at all.
  std::string saved = old ? old : "";
  ciff::Writer w;
  for (const char* zone : {"UTC0", "JST-9", "EST5EDT"}) {
    setenv("TZ", zone, 1);
    // The C library takes up a changed TZ reliably only after tzset, so each setenv is followed by
    // one, as is the restore at the end.
    tzset();
    QonZTiffExifCanon c;
    ASSERT_EQ(Read(c, MakeCrw(w, CrwValues())), 0);
    EXPECT_EQ(ExifText(c, 36867), "2001:09:09 01:46:40") << zone;
  }
  // A TZ that was unset must be unset again, since an empty TZ is not the same thing as none.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(QonZTiffExifCanon, CrwWithoutDateFailsAndOtherFilesFallBackToTiff) {
  ciff::Writer w;
  CrwValues v;
  v.withDate = false;
  QonZTiffExifCanon c;
  // The missing time stamp makes ReadFrom return an error, but it does not roll back what it has
  // already filled in.
  EXPECT_NE(Read(c, MakeCrw(w, v)), 0);
  EXPECT_EQ(MainText(c, 272), "Canon EOS D60") << "tags before the date stay";

  // Not a CIFF heap: the TIFF is read from the storage's position.
  QonZTiffExifCanon src;
  // A fresh object needs an IFD before the model can be set in IFD 0.
  src.InsertIfd(QonZTiffExifIFD(), -1);
  src.SetModel("Canon EOS 10D", 0);
  QonZBuffer<uint8_t> block;
  ASSERT_EQ(src.WriteToMemory(&block), 0);
  // Ten filler bytes stand before the TIFF, so a reader that began at the start of the file would
  // find no header, and offsets inside the TIFF have to count from byte 10.
  Bytes file(10 + size_t(block.GetCount()), 0x55);
  std::memcpy(file.data() + 10, block.GetData(), size_t(block.GetCount()));
  QonZTiffExifCanon t;
  ASSERT_EQ(Read(t, file, 10), 0);
  EXPECT_FALSE(t.HasCiff());
  EXPECT_EQ(MainText(t, 272), "Canon EOS 10D");
  // Forty zero bytes are neither a CIFF heap nor a TIFF, so both attempts fail and the error comes
  // through.
  EXPECT_NE(Read(t, Bytes(40, 0)), 0);
}

// exiftool's decoding of the same shot record: BaseISO, target aperture and
// exposure time, exposure compensation.
class QonZTiffExifCanonTool : public TestTempFolder {};

TEST_F(QonZTiffExifCanonTool, CrwValuesAgreeWithExiftool) {
  if (!qon_test::HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  struct Case {
    int16_t iso, av, tv, bias;
  };
  const Case cases[] = {{160, 96, 192, -20}, {224, 160, 256, 12}, {128, 44, -64, 0}};
  ciff::Writer w;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.iso);
    CrwValues v;
    v.iso = k.iso;
    v.av = k.av;
    v.tv = k.tv;
    v.bias = k.bias;
    std::string path = dir + "/shot.crw";
    qon_test::WriteAll(path, MakeCrw(w, v));
    QonZTiffExifCanon c;
    Bytes file = qon_test::ReadAll(path);
    ASSERT_EQ(Read(c, file), 0);
    std::string json =
        qon_test::Shell("exiftool -j -n -BaseISO -TargetAperture -TargetExposureTime -ExposureCompensation '" + path + "'");
    // An empty value means that exiftool did not decode the record. Stopping here shows its
    // output, where std::stod on an empty string would throw.
    ASSERT_FALSE(qon_test::JsonValue(json, "BaseISO").empty()) << json;
    EXPECT_EQ(std::lround(std::stod(qon_test::JsonValue(json, "BaseISO"))), ExifInt(c, 34855));
    auto av = ExifRational(c, 37378);
    // The APEX aperture is 2 * log2(F), so F is 2 to half the EV value: 216/72 = 3 EV gives 2^1.5,
    // about F2.83.
    double fnumber = std::pow(2.0, av.first / 72.0 / 2);
    double toolF = std::stod(qon_test::JsonValue(json, "TargetAperture"));
    // For 5 EV the two sides differ on purpose: exiftool gives the exact 2^2.5, about 5.657, while
    // the conversion stores the nominal stop, 2^(357/144), about 5.575. That case is compared with
    // 5.6 itself.
    if (k.av == 160)
      EXPECT_NEAR(fnumber, 5.6, 0.05) << "F5.6 where exiftool gives " << toolF;
    else
      EXPECT_NEAR(fnumber, toolF, 1e-3);
    auto tv = ExifRational(c, 37377);
    // APEX time runs the other way: more EV is a shorter exposure, so 432/72 = 6 EV is 1/64 s and
    // the case with -64 is 4 s.
    EXPECT_NEAR(std::pow(2.0, -tv.first / 72.0), std::stod(qon_test::JsonValue(json, "TargetExposureTime")), 1e-6);
    auto bias = ExifRational(c, 37380);
    EXPECT_NEAR(bias.first / 72.0, std::stod(qon_test::JsonValue(json, "ExposureCompensation")), 1e-3);
  }
}

// The measured F-number and exposure time of the shot record, as exiftool
// prints them (1/n below a quarter second, else tenths; the F-number to two
// digits), and none where the record holds 0.
TEST_F(QonZTiffExifCanonTool, CrwMeasuredExposureAsExiftoolPrintsIt) {
  if (!qon_test::HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  struct Case {
    int16_t fnumber, time;
    size_t words;
  };
  // A G2 frame (F3.9, 1/52), a D30 one (F11, 1/203), thirds codes, long
  // exposures, zeros (no F-number; one second), and records that end
  // before the time or before both.
  const Case cases[] = {{126, 182, 34}, {221, 245, 34}, {108, 116, 34}, {44, -32, 34},
                        {20, -52, 34},  {0, 0, 34},     {300, 1, 34},   {126, 182, 23},
                        {126, 182, 22}};
  ciff::Writer w;
  // Turns exiftool's text into a number, whether it is a fraction such as "1/52" or a plain
  // decimal. std::stod stops at the slash, so the first call yields the numerator.
  auto number = [](const std::string& text) {
    const size_t slash = text.find('/');
    return slash == std::string::npos ? std::stod(text) : std::stod(text) / std::stod(text.substr(slash + 1));
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.fnumber) + " " + std::to_string(k.time) + " " + std::to_string(k.words));
    CrwValues v;
    v.fnumber = k.fnumber;
    v.time = k.time;
    v.exposureWords = k.words;
    const std::string path = dir + "/measured.crw";
    qon_test::WriteAll(path, MakeCrw(w, v));
    QonZTiffExifCanon c;
    ASSERT_EQ(Read(c, qon_test::ReadAll(path)), 0);
    const std::string json = qon_test::Shell("exiftool -j -FNumber -ExposureTime '" + path + "'");
    for (auto [id, name] : {std::pair<uint16_t, const char*>{33437, "FNumber"}, {33434, "ExposureTime"}}) {
      const std::string theirs = qon_test::JsonValue(json, name);
      const auto ours = ExifRational(c, id);
      // Where exiftool prints nothing, the tag must be absent, which ExifRational shows as a
      // denominator of 0.
      if (theirs.empty()) {
        EXPECT_EQ(ours.second, 0) << name << " " << ours.first << "/" << ours.second;
      } else {
        ASSERT_NE(ours.second, 0) << name << " absent where exiftool reads " << theirs;
        // The comparison is for equal doubles, not for nearness, so the stored rational has to
        // carry the rounded figure that is printed. Raw 126 is 3.9375 EV or about F3.914, and must
        // be stored as 3.9.
        EXPECT_DOUBLE_EQ(double(ours.first) / ours.second, number(theirs)) << name << " " << theirs;
      }
    }
  }
}

// ---- maker notes --------------------------------------------------------------------

// A TIFF or JPEG file whose Exif IFD holds a Canon maker note with the tags
// 1, 2, 4, 6, 16, 129, 164, 166 and 16385, written with python3's struct.
const char kMakeNote[] = R"PY(
import struct, sys
out, order, kind, ratio = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
e = '<' if order == 'II' else '>'
p = lambda f, *v: struct.pack(e + f, *v)
def ifd(entries, at):
    va = at + 2 + 12 * len(entries) + 4
    ent, vals = b'', b''
    for tag, typ, count, v in sorted(entries):
        if len(v) <= 4:
            ent += p('HHI', tag, typ, count) + v.ljust(4, b'\0')
        else:
            ent += p('HHII', tag, typ, count, va + len(vals))
            vals += v + (b'\0' if len(v) % 2 else b'')
    return p('H', len(entries)) + ent + p('I', 0) + vals
arr = lambda f, vals: b''.join(p(f, v) for v in vals)
settings = [96] + list(range(1, 48))
settings[20], settings[29] = 3, 1
shot = [68, 0, 160, 0, 96, 192, -20 & 0xFFFF] + list(range(7, 34))
wb = [(i * 7) % 1000 for i in range(264)]
cm = [(i * 3) % 500 for i in range(90)]
cd = [(i * 11) % 4000 for i in range(582)]
cd[35], cd[36] = int(1000 * ratio), 1000
note = [(1, 8, len(settings), arr('h', settings)), (2, 3, 4, arr('H', [2, 1600, 3, 4])),
        (4, 3, len(shot), arr('H', shot)), (6, 2, 18, b'Canon EOS 20D Raw\0'),
        (16, 4, 1, p('I', 0x80000175)), (129, 4, 1, p('I', 123456)),
        (164, 3, len(wb), arr('H', wb)), (166, 3, len(cm), arr('H', cm)), (16385, 3, len(cd), arr('H', cd))]
main = lambda exif_at: [(256, 3, 1, p('H', 640)), (257, 3, 1, p('H', 480)), (259, 3, 1, p('H', 6)),
                        (271, 2, 6, b'Canon\0'), (272, 2, 14, b'Canon EOS 20D\0'), (273, 4, 1, p('I', 4242)),
                        (34665, 4, 1, p('I', exif_at))]
exif_at = 8 + len(ifd(main(0), 0))
note_at = exif_at + 2 + 12 * 4 + 4
mn = ifd(note, note_at)
exif = [(37500, 7, len(mn), mn), (40961, 3, 1, p('H', 1)), (40962, 4, 1, p('I', 3504)), (40963, 4, 1, p('I', 2336))]
tiff = order.encode() + p('H', 42) + p('I', 8) + ifd(main(exif_at), 8) + ifd(exif, exif_at)
assert tiff[note_at:note_at + len(mn)] == mn
if kind == 'jpg':
    body = b'Exif\0\0' + tiff
    scan = b'\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00'
    tiff = b'\xff\xd8\xff\xe1' + struct.pack('>H', len(body) + 2) + body + scan + b'\xff\xd9'
open(out, 'wb').write(tiff)
)PY";

class QonZTiffExifCanonNote : public TestTempFolder {
protected:
  // The file's path, or empty without python3.
  std::string Make(const std::string& name, const char* order, const char* kind, double ratio) {
    if (!qon_test::HaveTool("python3")) return "";
    std::string script = dir + "/make_note.py", path = dir + "/" + name;
    // sizeof counts the literal's terminating NUL, which must not end up in the script file.
    qon_test::WriteAll(script, Bytes(kMakeNote, kMakeNote + sizeof kMakeNote - 1));
    std::string cmd =
        QON_TEST_PYTHON " '" + script + "' '" + path + "' " + order + " " + kind + " " + std::to_string(ratio);
    // A script that exits with an error also gives an empty path, so callers skip in that case
    // just as they do without python3.
    return std::system(cmd.c_str()) == 0 ? path : "";
  }
};

TEST_F(QonZTiffExifCanonNote, EveryGetterAnswersTheStoredValues) {
  // Covers both byte orders and both containers. The third case writes note.tif again over the
  // first one's, which does no harm as each file is read within its own pass.
  for (auto [order, kind] : {std::pair{"II", "tif"}, std::pair{"MM", "jpg"}, std::pair{"MM", "tif"}}) {
    SCOPED_TRACE(std::string(order) + "." + kind);
    std::string path = Make(std::string("note.") + kind, order, kind, 1.7);
    if (path.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    Bytes file = qon_test::ReadAll(path);
    QonZTiffExifCanon c;
    ASSERT_EQ(Read(c, file), 0);
    EXPECT_FALSE(c.HasCiff());
    ASSERT_EQ(c.GetMakerNoteTagCount(), 9);
    // Both offset getters answer from tag 129, the only place where the script stores 123456.
    EXPECT_EQ(c.GetRawDataOffset(), 123456);
    EXPECT_EQ(c.GetLosslessJpegRawOffset(), 123456);
    EXPECT_EQ(std::string(c.GetModelText().GetString()), "Canon EOS 20D Raw");
    // Preset to 9 to show that the second element is really written: tag 16 holds a single value,
    // so info[1] has to become 0.
    uint32_t info[2] = {9, 9};
    ASSERT_EQ(c.GetCameraInfo(info), 0);
    EXPECT_EQ(info[0], 0x80000175u);
    EXPECT_EQ(info[1], 0u);
    int16_t shot[46];
    ASSERT_EQ(c.GetShotInfo(shot), 0);
    // The script fills each record with its own word numbers apart from a few set values. Element
    // 0 is therefore word 1 and element 45 is word 46, which proves both the shift by the size
    // word and the end of the copy.
    EXPECT_EQ(shot[0], 1);
    EXPECT_EQ(shot[19], 3);
    EXPECT_EQ(shot[28], 1);
    EXPECT_EQ(shot[45], 46);
    uint16_t ex[32];
    ASSERT_EQ(c.GetExposureInfo(ex), 0);
    EXPECT_EQ(ex[1], 160);
    EXPECT_EQ(ex[3], 96);
    EXPECT_EQ(ex[4], 192);
    EXPECT_EQ(int16_t(ex[5]), -20);
    EXPECT_EQ(ex[31], 32);
    uint16_t focal[4];
    ASSERT_EQ(c.GetFocalInfo(focal), 0);
    EXPECT_EQ(focal[0], 2);
    EXPECT_EQ(focal[1], 1600);
    EXPECT_EQ(focal[3], 4);
    QonZBuffer<QonZCanonWBTableRecord> wb;
    ASSERT_EQ(c.GetWhiteBalanceTable(&wb), 0);
    // 264 values make 11 records of 24, so the last value of the last record is number 10 * 24 +
    // 23 = 263. The color matrix works the same way with 18 values to a record: 90 / 18 = 5, and
    // the last is number 89.
    ASSERT_EQ(wb.GetCount(), 11);
    EXPECT_EQ(wb.At(10)->v[23], (263 * 7) % 1000);
    QonZBuffer<QonZCanonColorMatrixRecord> cm;
    ASSERT_EQ(c.GetColorMatrix(&cm), 0);
    ASSERT_EQ(cm.GetCount(), 5);
    EXPECT_EQ(cm.At(4)->v[17], (89 * 3) % 500);
    QonZBuffer<QonZCanonCr2WBRecord> cr2;
    ASSERT_EQ(c.GetCr2WhiteBalanceTable(&cr2), 0);
    ASSERT_EQ(cr2.GetCount(), 28);
    EXPECT_EQ(cr2.At(0)->v[0], (25 * 11) % 4000) << "the 20D's table starts at value 25";
    // Records have five values, so record 2 begins at 25 + 2 * 5 = 35. There the script stored
    // int(1000 * 1.7) = 1700, followed by 1000 at 36; this is the daylight record that the
    // exiftool check below also reads.
    EXPECT_EQ(cr2.At(2)->v[0], 1700);
    EXPECT_EQ(cr2.At(2)->v[1], 1000);
    // The size comes from Exif tags 40962 and 40963, not from IFD0, whose 640 x 480 belongs to the
    // embedded JPEG.
    EXPECT_EQ(c.GetSensorWidth(), 3504);
    EXPECT_EQ(c.GetSensorHeight(), 2336);
    int32_t w = 0, h = 0;
    ASSERT_EQ(c.GetImageSize(&w, &h), 0);
    EXPECT_EQ(w, 3504);
    EXPECT_EQ(h, 2336);
    uint16_t space = 0;
    ASSERT_EQ(c.GetColorSpace(&space), 0);
    EXPECT_EQ(space, 1);
    // IFD0 has compression 6, a width of 640 and a single strip offset, so that offset is taken
    // for the large JPEG.
    EXPECT_EQ(c.GetScreennailJpegOffset(), 4242);
    EXPECT_EQ(c.GetThumbnailJpegOffset(), -1);
    QonZBuffer<uint8_t> table;
    // Without a heap this getter succeeds with an empty table, while the getters below report -1.
    EXPECT_EQ(c.GetDecoderTable(&table), 0);
    EXPECT_EQ(table.GetCount(), 0);
    uint16_t d30[40], gain;
    QonZBuffer<QonZCiffWBRecord> levels;
    uint16_t sensor[74];
    EXPECT_EQ(c.GetWhiteBalanceD30(d30), -1);
    EXPECT_EQ(c.GetWhiteBalanceG2(&levels), -1);
    EXPECT_EQ(c.GetWhiteBalance(&levels), -1);
    EXPECT_EQ(c.GetGainBase(&gain), -1);
    EXPECT_EQ(c.GetCensorProperty(sensor), -1);
    EXPECT_EQ(c.GetCensorInfo(sensor), -1);

    // Without exiftool only the comparison is left out; the loop still checks the stored values
    // for the remaining files.
    if (!qon_test_tools::ToolPresent(qon_test::HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) continue;
    // exiftool lists the same maker-note tags with the same counts...
    std::string verbose = qon_test::Shell("exiftool -v2 '" + path + "'");
    std::set<std::pair<int, int>> listed;
    // Captures the tag id in hex, the byte size and, in square brackets, the element count. Only
    // the id and the count go into the set.
    std::regex entry(R"(Tag 0x([0-9a-f]{4}) \((\d+) bytes, \w+\[(\d+)\])");
    for (std::sregex_iterator it(verbose.begin(), verbose.end(), entry), end; it != end; ++it)
      listed.insert({std::stoi((*it)[1].str(), nullptr, 16), std::stoi((*it)[3].str())});
    QonZTiffExifTag t;
    for (int32_t i = 0; i < c.GetMakerNoteTagCount(); ++i) {
      ASSERT_EQ(c.GetMakerNoteTagAt(&t, i), 0);
      EXPECT_TRUE(listed.count({t.GetId(), int(t.GetCount())})) << "tag " << t.GetId() << " count " << t.GetCount();
    }
    // ...and the same values.
    std::string names = qon_test::Shell("exiftool -a -H -u '" + path + "'");
    EXPECT_NE(names.find("0x0010 Canon Model ID                  : EOS 20D"), std::string::npos) << names;
    EXPECT_NE(names.find("0x0081 Raw Data Offset                 : 123456"), std::string::npos);
    EXPECT_NE(names.find("0x0006 Canon Image Type                : Canon EOS 20D Raw"), std::string::npos);
    EXPECT_NE(names.find("0x0014 Canon Exposure Mode             : Aperture-priority AE"), std::string::npos);
    std::string json = qon_test::Shell("exiftool -j -n -a -u -BaseISO -TargetAperture -TargetExposureTime "
                                       "-ExposureCompensation -WB_RGGBLevelsDaylight -FocalType '" + path + "'");
    EXPECT_EQ(std::lround(std::stod(qon_test::JsonValue(json, "BaseISO"))), 100) << json;
    EXPECT_NEAR(std::stod(qon_test::JsonValue(json, "TargetAperture")), std::pow(2.0, ConvertCanonEvUnits(96) / 144.0), 1e-3);
    EXPECT_NEAR(std::stod(qon_test::JsonValue(json, "TargetExposureTime")), std::pow(2.0, -ConvertCanonEvUnits(192) / 72.0), 1e-6);
    EXPECT_NEAR(std::stod(qon_test::JsonValue(json, "ExposureCompensation")), ConvertCanonEvUnits(-20) / 72.0, 1e-3);
    // rfind with position 0 can match only at the start of the string, so this tests for the
    // prefix.
    EXPECT_EQ(qon_test::JsonValue(json, "WB_RGGBLevelsDaylight").rfind("1700 1000 ", 0), 0u) << json;
    EXPECT_EQ(qon_test::JsonValue(json, "FocalType"), "2");
  }
}

// The 20Da has the 20D's model id and a daylight record whose red over
// green is below 1.6; the switch off, nothing changes.
TEST_F(QonZTiffExifCanonNote, Recognises20DaOnlyWithTheSwitchOn) {
  struct Case {
    bool on;
    double ratio;
    const char* model;
  };
  // 1.6 itself is still a 20D, as the limit is exclusive: the script stores 1600 over 1000 for it
  // and 1500 over 1000 for 1.5.
  const Case cases[] = {{true, 1.5, "Canon EOS 20Da"}, {true, 1.6, "Canon EOS 20D"}, {false, 1.5, "Canon EOS 20D"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.on) + " " + std::to_string(k.ratio));
    std::string path = Make("da.tif", "II", "tif", k.ratio);
    if (path.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    // The switch is shared by the whole process, so it is on only around the read and goes back to
    // 0 before the results are checked. The read itself uses EXPECT and not ASSERT, because an
    // ASSERT would leave the test with the switch still on.
    Canon20DaDetection.store(k.on ? 1 : 0, std::memory_order_relaxed);
    QonZTiffExifCanon c;
    EXPECT_EQ(Read(c, qon_test::ReadAll(path)), 0);
    Canon20DaDetection.store(0, std::memory_order_relaxed);
    // The switch is off again by now, so the recognition must have taken place during the read and
    // been kept in the object.
    EXPECT_EQ(MainText(c, 272), k.model);
    EXPECT_EQ(c.Is20Da(), std::string(k.model) == "Canon EOS 20Da");
  }
}

// Maker-note tags set in memory: the tables' bounds and type checks.
TEST(QonZTiffExifCanon, TableGettersCheckCountsAndTypes) {
  // Builds a tag whose value at index i is i, so that a value found in a record tells which index
  // it was read from. The LONG form holds the same numbers and serves to check that the type is
  // refused.
  auto shorts = [](uint16_t id, int32_t n, uint32_t type = QON_TIFF_SHORT) {
    QonZTiffExifTag t;
    std::vector<uint16_t> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[size_t(i)] = uint16_t(i);
    if (type == QON_TIFF_SHORT) {
      t.SetShortArray(id, v.data(), n);
    } else {
      std::vector<uint32_t> l(v.begin(), v.end());
      t.SetLongArray(id, l.data(), n);
    }
    return t;
  };
  struct Case {
    uint16_t id;
    int32_t count;
    uint32_t type;
    uint32_t model;  // 0: no tag 16
    int16_t status;
    int32_t records;
  };
  // The counts stand on both sides of each limit: 264 for tag 164 and 90 for tag 166. Tag 16385
  // needs 165 values, or 166 for model 0x80000189, whose table begins one value later. Tag 164 has
  // no fixed number of records: 2400 values give 100.
  const Case cases[] = {
      {164, 263, QON_TIFF_SHORT, 0, -1, 0},        {164, 264, QON_TIFF_SHORT, 0, 0, 11},
      {164, 264, QON_TIFF_LONG, 0, -1, 0},         {164, 2400, QON_TIFF_SHORT, 0, 0, 100},
      {166, 89, QON_TIFF_SHORT, 0, -1, 0},         {166, 90, QON_TIFF_SHORT, 0, 0, 5},
      {16385, 164, QON_TIFF_SHORT, 0, -1, 0},      {16385, 165, QON_TIFF_SHORT, 0, 0, 28},
      {16385, 165, QON_TIFF_SHORT, 0x80000189, -1, 0}, {16385, 166, QON_TIFF_SHORT, 0x80000189, 0, 28},
      {16385, 165, QON_TIFF_SHORT, 0x80000174, 0, 28}, {16385, 600, QON_TIFF_LONG, 0, -1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.id) + " x " + std::to_string(k.count));
    QonZTiffExifCanon c;
    ASSERT_EQ(c.SetMakerNoteTag(shorts(k.id, k.count, k.type), 0), 0);
    if (k.model) {
      QonZTiffExifTag m;
      m.SetLong(16, k.model);
      c.SetMakerNoteTag(m, 0);
    }
    int32_t got = 0;
    int16_t st;
    if (k.id == 164) {
      QonZBuffer<QonZCanonWBTableRecord> b;
      st = c.GetWhiteBalanceTable(&b);
      got = b.GetCount();
      if (got) {
        EXPECT_EQ(b.At(got - 1)->v[23], 24 * got - 1);
      }
    } else if (k.id == 166) {
      QonZBuffer<QonZCanonColorMatrixRecord> b;
      st = c.GetColorMatrix(&b);
      got = b.GetCount();
      if (got) {
        EXPECT_EQ(b.At(got - 1)->v[17], 18 * got - 1);
      }
    } else {
      QonZBuffer<QonZCanonCr2WBRecord> b;
      st = c.GetCr2WhiteBalanceTable(&b);
      got = b.GetCount();
      // The start is the index of the table's first value. 28 records of five values follow, so
      // the last value of record 27 is at start + 139: 163 for start 24 and 164 for start 25.
      int32_t start = (k.model == 0x80000189) ? 25 : 24;
      if (got) {
        EXPECT_EQ(b.At(27)->v[4], start + 139);
      }
    }
    EXPECT_EQ(st, k.status);
    EXPECT_EQ(got, k.records);
  }

  // Shot and exposure records: tag 1 only as SSHORT, tag 4 only as SHORT;
  // the arrays are cleared only when the tag was found.
  QonZTiffExifCanon c;
  int16_t shot[46];
  uint16_t ex[32];
  // Fills both arrays with a pattern the tags do not contain, so 0x7F7F after a failed call proves
  // that the getter left the array alone.
  std::memset(shot, 0x7F, sizeof shot);
  std::memset(ex, 0x7F, sizeof ex);
  // The helper writes SHORT, which is the wrong type for tag 1, and the LONG below is wrong for
  // tag 4.
  c.SetMakerNoteTag(shorts(1, 5), 0);
  c.SetMakerNoteTag(shorts(4, 5, QON_TIFF_LONG), 0);
  EXPECT_EQ(c.GetShotInfo(shot), -1);
  EXPECT_EQ(c.GetExposureInfo(ex), -1);
  EXPECT_EQ(shot[0], 0x7F7F);
  EXPECT_EQ(ex[0], 0x7F7F);
  c.SetMakerNoteTag(shorts(4, 40), 0);
  ASSERT_EQ(c.GetExposureInfo(ex), 0);
  EXPECT_EQ(ex[0], 1);
  EXPECT_EQ(ex[31], 32);
  // Three words are the size word and two values, so only ex[0] and ex[1] are filled. The 40 words
  // read just before have left larger values in the rest, which the getter must clear.
  c.SetMakerNoteTag(shorts(4, 3), 0);
  ASSERT_EQ(c.GetExposureInfo(ex), 0);
  EXPECT_EQ(ex[1], 2);
  EXPECT_EQ(ex[2], 0) << "cleared beyond the tag";
}

TEST(QonZTiffExifCanon, TiffGettersWithoutTheirTags) {
  QonZTiffExifCanon c;
  EXPECT_EQ(c.GetRawDataOffset(), -1);
  // The two offset getters differ in how they report a missing tag: -1 above, INT32_MIN here. A
  // caller testing for one of them would miss the other.
  EXPECT_EQ(c.GetLosslessJpegRawOffset(), INT32_MIN);
  EXPECT_EQ(c.GetModelText().GetLength(), 0);
  EXPECT_EQ(c.GetSensorWidth(), INT32_MIN);
  int32_t w = 7, h = 7;
  EXPECT_EQ(c.GetImageSize(&w, &h), int16_t(0xFFFF));
  EXPECT_EQ(w, 7);
  uint16_t space = 9;
  EXPECT_EQ(c.GetColorSpace(&space), -1);
  EXPECT_EQ(space, 9);
  // A failed camera-info read is not retried.
  EXPECT_EQ(c.GetCameraInfo(nullptr), -1);
  QonZTiffExifTag m;
  m.SetLong(16, 0x80000175);
  c.SetMakerNoteTag(m, 0);
  // Tag 16 is there by now, but the first failure is remembered by the object. Tags must be set
  // before the first GetCameraInfo call, as the fresh object below shows.
  EXPECT_EQ(c.GetCameraInfo(nullptr), -1);
  QonZTiffExifCanon fresh;
  fresh.SetMakerNoteTag(m, 0);
  EXPECT_EQ(fresh.GetCameraInfo(nullptr), 0);

  // The large embedded JPEG of a TIFF: IFD0 compressed as JPEG, at least
  // 640 pixels wide, one strip.
  struct Case {
    uint16_t compression, width;
    int strips;
    int32_t offset;
  };
  // The width limit is inclusive, so 640 passes and 639 does not. Compression 7 and a second strip
  // each rule the image out on their own.
  const Case cases[] = {{6, 640, 1, 5000}, {6, 639, 1, -1}, {7, 640, 1, -1}, {6, 640, 2, -1}, {6, 4000, 1, 5000}};
  for (const Case& k : cases) {
    QonZTiffExifCanon t;
    t.InsertIfd(QonZTiffExifIFD(), -1);
    QonZTiffExifTag tag;
    tag.SetShort(259, k.compression);
    t.SetIfdTag(tag, 0);
    tag.SetShort(256, k.width);
    t.SetIfdTag(tag, 0);
    const uint32_t strips[2] = {5000, 6000};
    tag.SetLongArray(273, strips, k.strips);
    t.SetIfdTag(tag, 0);
    EXPECT_EQ(t.GetScreennailJpegOffset(), k.offset) << k.compression << " " << k.width << " " << k.strips;
  }
}

// ---- copies and dumps -----------------------------------------------------------------

TEST(QonZTiffExifCanon, CopiesHoldTheirOwnHeap) {
  ciff::Writer w;
  Bytes file = MakeCrw(w, CrwValues());
  auto original = std::make_unique<QonZTiffExifCanon>();
  ASSERT_EQ(Read(*original, file), 0);
  // Loads the camera info before anything is copied, so the copies come from an object that has
  // already answered once, and they must still give the same id below.
  ASSERT_EQ(original->GetCameraInfo(nullptr), 0);
  QonZObjRef mine;
  // GetCiff hands out a counted reference, which keeps the heap alive for as long as mine exists.
  original->GetCiff(&mine);
  ASSERT_NE(mine.object, nullptr);
  EXPECT_EQ(mine.object->Count(), 2) << "the object's and ours";

  // Four ways to copy: the constructor, Clone through the base class, AssignCanon and operator=.
  // Each has to clone the heap, because the original is destroyed before any of them is checked.
  QonZTiffExifCanon copied(*original);
  std::unique_ptr<QonZTiffExif> cloned(original->Clone());
  QonZTiffExifCanon assigned;
  ASSERT_EQ(assigned.AssignCanon(*original), 0);
  QonZTiffExifCanon operatorCopy;
  operatorCopy = *original;
  original.reset();
  // The held reference outlives the object that gave it.
  EXPECT_EQ(std::string(static_cast<QonZCRW*>(mine.object)->GetModel().GetString()), "Canon EOS D60");
  // Only our reference is left, so none of the four copies has taken one on the original's heap.
  EXPECT_EQ(mine.object->Count(), 1);
  for (QonZTiffExifCanon* c : {&copied, static_cast<QonZTiffExifCanon*>(cloned.get()), &assigned, &operatorCopy}) {
    ASSERT_TRUE(c->HasCiff());
    QonZObjRef theirs;
    c->GetCiff(&theirs);
    EXPECT_NE(theirs.object, mine.object) << "a clone, never shared";
    EXPECT_EQ(c->GetSensorWidth(), 3152);
    EXPECT_EQ(MainText(*c, 272), "Canon EOS D60");
    uint32_t info[2];
    ASSERT_EQ(c->GetCameraInfo(info), 0);
    EXPECT_EQ(info[0], 0x1140000u);
  }
  // Assigning a heapless object lets the heap go; a new read forgets the last.
  assigned.AssignCanon(QonZTiffExifCanon());
  EXPECT_FALSE(assigned.HasCiff());
  // The failed read has to drop the old heap too; otherwise the getters would go on answering for
  // the previous file.
  EXPECT_NE(Read(copied, Bytes(40, 0)), 0);
  EXPECT_FALSE(copied.HasCiff());
}

// Dump's callback; the context is the std::string that collects the pieces of text.
void Collect(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

TEST(QonZTiffExifCanon, DumpAddsTheHeapOrTheNamedMakerNote) {
  ciff::Writer w;
  QonZTiffExifCanon crw;
  ASSERT_EQ(Read(crw, MakeCrw(w, CrwValues())), 0);
  std::string text;
  ASSERT_EQ(crw.Dump(&Collect, &text), 0);
  // The search string has to match the dump's own spelling letter for letter.
  EXPECT_NE(text.find("Indean = Little"), std::string::npos) << text;
  EXPECT_NE(text.find("SUB-IFD: ImageProperties"), std::string::npos);
  // The maker-note section is printed even when it has no tags.
  EXPECT_NE(text.find("MakerNote IFD [Canon] (Tag Count = 0)"), std::string::npos);

  QonZTiffExifCanon note;
  QonZTiffExifTag t;
  // 129 has an entry in the Canon name table and 300 has none, so one dump shows both a named tag
  // and the UNKNOWN text.
  t.SetLong(129, 77);
  note.SetMakerNoteTag(t, 0);
  t.SetLong(300, 1);
  note.SetMakerNoteTag(t, 0);
  text.clear();
  ASSERT_EQ(note.Dump(&Collect, &text), 0);
  EXPECT_NE(text.find("LosslessJpegRawOffset"), std::string::npos) << text;
  EXPECT_NE(text.find("UNKNOWN"), std::string::npos);
  EXPECT_EQ(text.find("SUB-IFD"), std::string::npos);
  // Null restores the Canon names.
  note.SetMakerNoteTagNames(g_QonZTiffExifDefaultTagNames);
  EXPECT_EQ(note.GetMakerNoteTagNames(), g_QonZTiffExifDefaultTagNames);
  note.SetMakerNoteTagNames(nullptr);
  EXPECT_NE(note.GetMakerNoteTagNames(), nullptr);
  // The first entry of the Canon table has id 1, which shows that null brought back that table and
  // not just some non-null one.
  EXPECT_EQ(note.GetMakerNoteTagNames()[0].id, 1);
}

}  // namespace
