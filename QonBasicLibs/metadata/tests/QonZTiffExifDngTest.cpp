// DNG output metadata: the tags of the preview IFD and the raw SubIFD, and
// whole DNG files (structure plus 16-bit CFA rows) opened by dcraw, LibRaw
// and exiftool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifDNGWriteInfo.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Both sides depend on this size: Build declares it for the raw SubIFD and WriteDng writes kH rows
// of kW samples to match. The dcraw check spells it out as "64 x 32", so a new size needs that
// text changed as well.
constexpr int32_t kW = 64, kH = 32;

// Returns the command's standard output; error text is included where the command itself adds
// 2>&1. The exit status is lost because pclose runs as the deleter, so callers have to judge by
// the text. An empty string can mean that popen failed or that nothing was printed.
std::string Shell(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return out;
  // Bytes are appended by count, not as a C string, so zero bytes in the binary PGM output of
  // dcraw survive.
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A source holding IFD0 with Make and Model.
void MakeSource(QonZTiffExif* src) {
  // The object starts empty, so this IFD becomes index 0, which the two SetIfdTag calls rely on.
  src->InsertIfd(QonZTiffExifIFD(), -1);
  QonZTiffExifTag t;
  t.SetAscii(271, "QonCam");
  src->SetIfdTag(t, 0);
  t.SetAscii(272, "Z1");
  src->SetIfdTag(t, 0);
}

// Three bytes per pixel, filled with a ramp that wraps at 256: byte 36 is 252 and byte 37 is 259 -
// 256 = 3.
QonZBuffer<uint8_t> Preview(int32_t w, int32_t h) {
  QonZBuffer<uint8_t> b(3 * w * h, true);
  for (int32_t i = 0; i < b.GetCount(); ++i) *b.At(i) = uint8_t(i * 7);
  return b;
}

// Runs CreateDngOutputExif on a temporary source and owns the result, which is null when the input
// is refused. Null levels are replaced here by black 0 and white 4095, so a test that wants to
// hand over null levels has to call CreateDngOutputExif itself. src and preview end with this
// call, so the result must not point into them.
std::unique_ptr<QonZTiffExif> Build(const QonZTiffExifDNGWriteInfo* info, int32_t spp = 1,
                                    const uint16_t* black = nullptr, const uint16_t* white = nullptr,
                                    bool withPreview = true) {
  QonZTiffExif src;
  MakeSource(&src);
  static const uint16_t b[3] = {0, 0, 0}, w[3] = {4095, 4095, 4095};
  QonZBuffer<uint8_t> preview = Preview(16, 8);
  return std::unique_ptr<QonZTiffExif>(src.CreateDngOutputExif(kW, kH, 16, spp, black ? black : b,
                                                               white ? white : w, 72, 72, withPreview ? 16 : 0, 8,
                                                               withPreview ? &preview : nullptr, false, true, 0x221,
                                                               info));
}

// Reads IFD 0, the preview IFD. A missing tag or a failed array read gives an empty vector, which
// then fails the caller's comparison.
std::vector<int32_t> SRationalNumerators(QonZTiffExif* x, uint16_t id) {
  QonZTiffExifTag t;
  QonZBuffer<QonZTiffSRational> r;
  std::vector<int32_t> out;
  if (x->GetIfdTag(&t, 0, id, nullptr) != 0 || t.GetSRationalArray(&r) != 0) return out;
  for (int32_t k = 0; k < r.GetCount(); ++k) {
    // Matrix values are fixed point over 65536, so callers can compare numerators alone: 1.5 is
    // held as 98304/65536.
    EXPECT_EQ(r.At(k)->denominator, 65536);
    out.push_back(r.At(k)->numerator);
  }
  return out;
}

// Looks in the raw SubIFD instead of IFD 0. Since a missing tag gives an empty vector, comparing
// with an empty vector is how a test asserts that a tag is absent.
std::vector<uint32_t> SubInts(QonZTiffExif* x, uint16_t id) {
  QonZTiffExifTag t;
  QonZBuffer<uint32_t> v;
  std::vector<uint32_t> out;
  if (x->GetSubIfdTag(&t, 0, id, nullptr) != 0 || t.GetIntegerArray(&v) != 0) return out;
  for (int32_t k = 0; k < v.GetCount(); ++k) out.push_back(*v.At(k));
  return out;
}

// The sample at row r, column c of the test mosaic.
uint16_t Sample(int32_t r, int32_t c) { return uint16_t((r * 131 + c * 29 + (r & 1) * 1000 + (c & 1) * 500) % 4096); }

// Writes the structure, then the 16-bit rows in the file's byte order.
bool WriteDng(QonZTiffExif* x, const std::string& path) {
  std::remove(path.c_str());
  QonZStorageFile file(path.c_str());
  // The rows follow without a seek, so WriteTo must leave the file position exactly where the raw
  // strip is declared to begin; otherwise the samples read back would be shifted.
  if (file.Create(QON_FILE_READ_WRITE) != 0 || x->WriteTo(&file) != 0) return false;
  const bool big = x->IsBigEndian();
  std::vector<uint8_t> row(size_t(kW) * 2);
  for (int32_t r = 0; r < kH; ++r) {
    for (int32_t c = 0; c < kW; ++c) {
      uint16_t v = Sample(r, c);
      // Row 1, column 1 holds 131 + 29 + 1000 + 500 = 1660 = 0x067C, stored as 06 7C in a
      // big-endian file and 7C 06 in a little-endian one.
      row[size_t(c) * 2 + (big ? 0 : 1)] = uint8_t(v >> 8);
      row[size_t(c) * 2 + (big ? 1 : 0)] = uint8_t(v);
    }
    if (QonZStorageWriteExact(&file, row.data(), int32_t(row.size())) != 0) return false;
  }
  file.Close();
  return true;
}

// The samples of a 16-bit binary PGM ("P5 ... 65535").
std::vector<uint16_t> PgmSamples(const std::string& pgm, int32_t* w, int32_t* h) {
  std::vector<uint16_t> out;
  int maxval = 0, consumed = 0;
  // %n does not count as a conversion, so a full header match returns 3. It leaves consumed just
  // behind the maximum value, and one more byte, the whitespace that ends the header, is skipped
  // to reach the samples.
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", w, h, &maxval, &consumed) != 3 || maxval != 65535) return out;
  size_t at = size_t(consumed) + 1, n = size_t(*w) * size_t(*h);
  if (pgm.size() < at + 2 * n) return out;
  // PGM stores the high byte first whatever the byte order of the DNG. The uint8_t casts stop a
  // char of 0x80 or more from being sign-extended.
  for (size_t i = 0; i < n; ++i)
    out.push_back(uint16_t((uint8_t(pgm[at + 2 * i]) << 8) | uint8_t(pgm[at + 2 * i + 1])));
  return out;
}

}  // namespace

// A null info selects the defaults. In TIFF and DNG terms the numbers are
// PhotometricInterpretation (262), CFAPattern (33422), CFALayout (50711), CFAPlaneColor (50710),
// DefaultCropSize (50720), ColorMatrix1 and 2 (50721, 50722), BaselineExposure (50730) and the two
// calibration illuminants (50778, 50779).
TEST(QonZTiffExifDng, DefaultDescriptionTags) {
  auto x = Build(nullptr);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->GetIfdCount(), 1);
  EXPECT_EQ(x->GetSubIfdCount(), 1);
  EXPECT_EQ(SubInts(x.get(), 262), std::vector<uint32_t>{34892});
  // Colour codes 0, 1 and 2 are red, green and blue, so this is RG over GB.
  EXPECT_EQ(SubInts(x.get(), 33422), (std::vector<uint32_t>{0, 1, 1, 2}));
  EXPECT_EQ(SubInts(x.get(), 50711), std::vector<uint32_t>{1});
  EXPECT_EQ(SubInts(x.get(), 50710), std::vector<uint32_t>{});
  EXPECT_EQ(SubInts(x.get(), 50720), (std::vector<uint32_t>{kW, kH}));
  const std::vector<int32_t> identity = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  EXPECT_EQ(SRationalNumerators(x.get(), 50721), identity);
  EXPECT_EQ(SRationalNumerators(x.get(), 50722), identity);
  QonZTiffExifTag t;
  QonZBuffer<QonZTiffSRational> bias;
  ASSERT_EQ(x->GetIfdTag(&t, 0, 50730, nullptr), 0);
  ASSERT_EQ(t.GetSRationalArray(&bias), 0);
  // The exposure of -0.5 is expected as -5/10; an equal but reduced fraction would fail.
  EXPECT_EQ(bias.At(0)->numerator, -5);
  EXPECT_EQ(bias.At(0)->denominator, 10);
  int32_t v = 0;
  ASSERT_EQ(x->GetIfdTag(&t, 0, 50778, nullptr), 0);
  t.GetIntegerAt(&v, 0);
  EXPECT_EQ(v, 17);
  ASSERT_EQ(x->GetIfdTag(&t, 0, 50779, nullptr), 0);
  t.GetIntegerAt(&v, 0);
  EXPECT_EQ(v, 21);
  // Make and Model moved to the preview IFD.
  EXPECT_EQ(x->GetIfdTag(nullptr, 0, 271, nullptr), 0);
  // With null for the tag, the return value alone tells whether the tag is present.
  EXPECT_EQ(x->GetIfdTag(nullptr, 0, 272, nullptr), 0);
  EXPECT_NE(x->GetSubIfdTag(nullptr, 0, 271, nullptr), 0);
  EXPECT_NE(x->GetSubIfdTag(nullptr, 0, 34665, nullptr), 0);
}

TEST(QonZTiffExifDng, RefusalsGiveNull) {
  EXPECT_FALSE(Build(nullptr, 1, nullptr, nullptr, false)) << "no preview";
  QonZTiffExifDNGWriteInfo bad;
  // One past code 11, which still builds in the four-plane test.
  bad.cfaPattern = 12;
  EXPECT_FALSE(Build(&bad));
  QonZTiffExifDNGWriteInfo nan;
  nan.colorMatrix1.m[4] = std::nan("");
  EXPECT_FALSE(Build(&nan)) << "a NaN cannot be a rational";
  // Strips that would pass 4 GiB.
  QonZTiffExif src;
  MakeSource(&src);
  QonZBuffer<uint8_t> preview = Preview(16, 8);
  // 40000 x 60000 samples of 2 bytes make 4,800,000,000 bytes, above the 4,294,967,296 that 32-bit
  // offsets can reach. The null levels are not the reason for the refusal: the wide-frame test
  // passes them too and gets a result.
  std::unique_ptr<QonZTiffExif> huge(src.CreateDngOutputExif(40000, 60000, 16, 1, nullptr, nullptr, 72, 72, 16, 8,
                                                             &preview, false, true, 0x221, nullptr));
  EXPECT_FALSE(huge);
}

TEST(QonZTiffExifDng, LevelsScalesAndMatrixValues) {
  const uint16_t black[3] = {10, 20, 30}, white[3] = {4000, 4095, 4095};
  auto one = Build(nullptr, 1, black, white);
  ASSERT_TRUE(one);
  // A single plane carries one level of each kind. Here 30 is the highest black and 4000 the
  // lowest white.
  EXPECT_EQ(SubInts(one.get(), 50714), std::vector<uint32_t>{30});
  EXPECT_EQ(SubInts(one.get(), 50717), std::vector<uint32_t>{4000});
  auto three = Build(nullptr, 3, black, white);
  ASSERT_TRUE(three);
  // With three planes the levels are written last to first, so {10, 20, 30} becomes {30, 20, 10}.
  EXPECT_EQ(SubInts(three.get(), 50714), (std::vector<uint32_t>{30, 20, 10}));
  EXPECT_EQ(SubInts(three.get(), 50717), (std::vector<uint32_t>{4095, 4095, 4000}));

  QonZTiffExifDNGWriteInfo info;
  info.cfaLayout = 2;
  info.colorMatrix1 = QonZMatrix3(1.5, -0.25, 0, 0, 1, 0, 0, 0, 1);
  auto x = Build(&info);
  ASSERT_TRUE(x);
  QonZTiffExifTag t;
  QonZBuffer<QonZTiffRational> r;
  ASSERT_EQ(x->GetSubIfdTag(&t, 0, 50718, nullptr), 0);
  ASSERT_EQ(t.GetRationalArray(&r), 0);
  ASSERT_EQ(r.GetCount(), 2);
  // DefaultScale is compared unreduced: 3024/2128 equals 27/19, but writing 27/19 would fail here.
  EXPECT_EQ(r.At(0)->numerator, 3024u);
  EXPECT_EQ(r.At(0)->denominator, 2128u);
  EXPECT_EQ(r.At(1)->denominator, 4256u);
  ASSERT_EQ(x->GetSubIfdTag(&t, 0, 50780, nullptr), 0);
  ASSERT_EQ(t.GetRationalArray(&r), 0);
  EXPECT_EQ(r.At(0)->numerator, 4256u);
  EXPECT_EQ(r.At(0)->denominator, 3024u);
  // Held row by row, written column by column.
  std::vector<int32_t> m = SRationalNumerators(x.get(), 50721);
  ASSERT_EQ(m.size(), 9u);
  EXPECT_EQ(m[0], 98304);
  // Index 3 in column order is row 0, column 1: -0.25 x 65536 = -16384. Row order would put that
  // value at index 1, which is why m[1] is checked to be 0.
  EXPECT_EQ(m[3], -16384);
  EXPECT_EQ(m[1], 0);
}

TEST(QonZTiffExifDng, FourPlanePatternsWriteTheFixedMatrix) {
  // Four planes by three columns give twelve values over 65536. Had the info's matrix been used,
  // 131072 (2 x 65536) would appear instead.
  const std::vector<int32_t> numerators = {-8521, 38638, 32927, 60645, -26973, 32809,
                                           -18663, 67482, 15293, 35127, 24614, 7712};
  for (int code : {4, 11}) {
    QonZTiffExifDNGWriteInfo info;
    info.cfaPattern = code;
    info.colorMatrix1 = QonZMatrix3(2, 0, 0, 0, 2, 0, 0, 0, 2);  // not used for four planes
    auto x = Build(&info);
    ASSERT_TRUE(x) << code;
    EXPECT_EQ(SRationalNumerators(x.get(), 50721), numerators) << code;
    EXPECT_EQ(SRationalNumerators(x.get(), 50722), numerators) << code;
    EXPECT_EQ(SubInts(x.get(), 50710), (std::vector<uint32_t>{1, 4, 3, 5}));
    QonZTiffExifTag t;
    // AnalogBalance needs one value per colour plane, hence four.
    ASSERT_EQ(x->GetIfdTag(&t, 0, 50727, nullptr), 0);
    EXPECT_EQ(t.GetCount(), 4u);
  }
}

TEST(QonZTiffExifDng, WideFramesWriteTheCropSizeAsLong) {
  QonZTiffExif src;
  MakeSource(&src);
  QonZBuffer<uint8_t> preview = Preview(16, 8);
  std::unique_ptr<QonZTiffExif> x(src.CreateDngOutputExif(70000, 2, 16, 1, nullptr, nullptr, 72, 72, 16, 8, &preview,
                                                          false, true, 0x221, nullptr));
  ASSERT_TRUE(x);
  QonZTiffExifTag t;
  ASSERT_EQ(x->GetSubIfdTag(&t, 0, 50720, nullptr), 0);
  // 70000 does not fit a SHORT and would wrap to 4464. A tag has one type for all its values, so
  // the height of 2 becomes LONG as well.
  EXPECT_EQ(t.GetType(), QON_TIFF_LONG);
  EXPECT_EQ(SubInts(x.get(), 50720), (std::vector<uint32_t>{70000, 2}));
}

// Whole files: the four three-colour patterns and a four-colour one, read
// by dcraw, LibRaw and exiftool.
TEST(QonZTiffExifDngTools, RawConvertersReadTheWrittenSamples) {
  if (!Have("dcraw") || !Have("unprocessed_raw") || !Have("exiftool"))
    QON_SKIP_WITHOUT_TOOL("dcraw, unprocessed_raw or exiftool", "dcraw libraw-bin libimage-exiftool-perl");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const char* names[4] = {"RG/GB", "GR/BG", "GB/RG", "BG/GR"};
  const char* libraw[4] = {"RGGBRGGB", "GRBGGRBG", "GBRGGBRG", "BGGRBGGR"};
  // The three blacks are equal, so the value LibRaw reports does not depend on which one is chosen
  // for the single plane.
  const uint16_t black[3] = {64, 64, 64};
  for (int code = 0; code < 5; ++code) {
    QonZTiffExifDNGWriteInfo info;
    info.cfaPattern = code;
    // Set explicitly because under the default, linear raw, LibRaw reports a single raw colour and
    // the pattern check below would fail.
    info.photometric = 32803;
    auto x = Build(&info, 1, black);
    ASSERT_TRUE(x);
    std::string path = dir.File("f" + std::to_string(code) + ".dng");
    ASSERT_TRUE(WriteDng(x.get(), path));
    std::string id = Shell("dcraw -i -v '" + path + "' 2>&1");
    EXPECT_NE(id.find("Full size:     64 x 32"), std::string::npos) << id;
    if (code < 4) {
      EXPECT_NE(id.find(std::string("Filter pattern: ") + names[code]), std::string::npos) << code << id;
    } else {
      EXPECT_NE(id.find("Raw colors: 4"), std::string::npos) << id;
    }
    // raw-identify is optional here: without it these checks are left out but the test still runs.
    if (code < 4 && Have("raw-identify")) {
      std::string lid = Shell("raw-identify -v '" + path + "' 2>&1");
      EXPECT_NE(lid.find(std::string("Filter pattern: ") + libraw[code]), std::string::npos) << lid;
      EXPECT_NE(lid.find("\nblack: 64"), std::string::npos) << lid;
    }
    std::string validate = Shell("exiftool -validate -warning -a '" + path + "' 2>&1");
    EXPECT_NE(validate.find(": OK"), std::string::npos) << code << validate;
    int32_t w = 0, h = 0;
    // -D asks dcraw for the raw values without scaling or interpolation, -4 for 16-bit output and
    // -c for standard output. Messages go to /dev/null, so the PGM stays unmixed.
    std::vector<uint16_t> d = PgmSamples(Shell("dcraw -D -4 -c '" + path + "' 2>/dev/null"), &w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // The tool writes its result beside the input as path + ".pgm". Its exit status is not looked
    // at; a failed run leaves lw at 0 and stops at the size check.
    Shell("cd '" + dir.Path() + "' && unprocessed_raw '" + path + "' >/dev/null 2>&1");
    std::ifstream pgm(path + ".pgm", std::ios::binary);
    std::string lr((std::istreambuf_iterator<char>(pgm)), {});
    int32_t lw = 0, lh = 0;
    std::vector<uint16_t> l = PgmSamples(lr, &lw, &lh);
    ASSERT_EQ(lw, kW) << lr.substr(0, 20);
    ASSERT_EQ(lh, kH);
    for (int32_t r = 0; r < kH; ++r)
      for (int32_t c = 0; c < kW; ++c) {
        // ASSERT ends the test at the first wrong sample instead of reporting up to 2048 of them
        // per file.
        ASSERT_EQ(d[size_t(r * kW + c)], Sample(r, c)) << "dcraw " << r << "," << c;
        ASSERT_EQ(l[size_t(r * kW + c)], Sample(r, c)) << "LibRaw " << r << "," << c;
      }
  }
}

// The default photometric interpretation (linear raw) keeps the pattern for
// dcraw, while LibRaw then sees a single raw colour; the engine's DNG output
// sets the CFA interpretation itself.
TEST(QonZTiffExifDngTools, DefaultPhotometricAsTheToolsSeeIt) {
  if (!Have("dcraw") || !Have("raw-identify")) QON_SKIP_WITHOUT_TOOL("dcraw or raw-identify", "dcraw libraw-bin");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  auto x = Build(nullptr);
  ASSERT_TRUE(x);
  std::string path = dir.File("linear.dng");
  ASSERT_TRUE(WriteDng(x.get(), path));
  // The file differs from the code 0 file above in its photometric value and black level, yet
  // dcraw must still name the same pattern.
  EXPECT_NE(Shell("dcraw -i -v '" + path + "' 2>&1").find("Filter pattern: RG/GB"), std::string::npos);
  EXPECT_NE(Shell("raw-identify -v '" + path + "' 2>&1").find("Raw colors: 1"), std::string::npos);
}
