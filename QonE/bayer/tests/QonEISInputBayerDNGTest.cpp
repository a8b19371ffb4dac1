// The DNG Bayer input against dcraw, LibRaw's tools and exiftool, over DNGs
// written by dng_write.py.
#include "QonE/bayer/QonEISInputBayerDNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <iterator>
#include <utility>
#include <regex>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/inputs/tests/InputTestSupport.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::BayerTest;

const char* kMatrix = "--cm1 0.9,-0.3,0.05,-0.4,1.2,0.2,-0.05,0.15,0.6 --illum1 21 --neutral 0.5,1,0.7";

// The layout code of dcraw's "Filter pattern" text.
int32_t PatternCode(const std::string& text) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("Filter pattern: (\\w\\w)/(\\w\\w)"))) return -1;
  const std::string p = m[1].str() + m[2].str();
  const char* codes[4] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  for (int i = 0; i < 4; ++i)
    if (p == codes[i]) return i;
  return -1;
}

std::vector<double> Numbers(const std::string& text, const std::string& label, int count) {
  std::vector<double> v;
  const size_t at = text.find(label);
  if (at == std::string::npos) return v;
  std::istringstream in(text.substr(at + label.size()));
  for (double x; (int)v.size() < count && in >> x;) v.push_back(x);
  return v;
}

// One tile store for the suite: the embedded openers copy their result into
// a tile node.
class QonEISInputBayerDNGTest : public BayerTest {
protected:
  static void SetUpTestSuite() {
    store_ = qontest::MakeTempFolder();
    ASSERT_FALSE(store_.empty());
    ASSERT_EQ(QonXTccbHost::Init(32 * QonXTccbHost::kMB, 16 * QonXTccbHost::kMB, store_.c_str(), false, true,
                                 256 * QonXTccbHost::kMB, 65536),
              0);
  }
  static void TearDownTestSuite() {
    QonXTccbHost::Term();
    std::filesystem::remove_all(store_);
  }
  static inline std::string store_;
};

// Whole frames equal floor(4095 L[v] / WhiteLevel) of LibRaw's unprocessed
// raw, and the layout code and gains agree with dcraw.
TEST_F(QonEISInputBayerDNGTest, LinesMatchLibRawAndLayoutMatchesDcraw) {
  struct Case {
    const char* args;
    int32_t white;  // the file's white level, or its default
  };
  const Case cases[] = {
      {"--width 34 --height 24 --black 256 --white 4000", 4000},
      {"--width 34 --height 24 --order MM --lin 300 --white 4000 --cfa 2", 4000},
      {"--width 36 --height 26 --active 2,1,24,35 --crop 1,1,30,20 --cfa 1 --white 60000", 60000},
      {"--width 35 --height 24 --bits 12 --order MM --rps 5", 4095},
      {"--width 34 --height 25 --bits 12 --cfa 3 --lin 200 --white 4095", 4095},
      {"--width 33 --height 24 --tile 16,16 --white 65535", 65535},
      {"--width 48 --height 32 --tile 16,16 --order MM --lin 500 --white 30000 --cfa 1", 30000},
      // As cameras write them: the raw image in IFD0, lossless JPEG of 10,
      // 12 and 14 bits, stream rows twice as wide as the tile (the frame row
      // narrower than a stream row), a linearisation table, a default crop.
      {"--width 40 --height 24 --in-ifd0 --bits 12 --order MM --tile 20,24 --ljpeg 1,2 --lin 300 --white 4000 "
       "--cfa 1 --black 64 --crop 2,2,34,20",
       4000},
      {"--width 34 --height 24 --bits 14 --tile 16,16 --white 16000 --cfa 2", 16000},
      {"--width 36 --height 26 --in-ifd0 --bits 10 --tile 12,8 --ljpeg 1,1 --white 1023 --cfa 3", 1023},
      {"--width 36 --height 26 --in-ifd0 --black-dim 2,2 --black 10,20,30,40 --white 60000", 60000},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const Case& c : cases) files.emplace_back("f" + std::to_string(files.size()) + ".dng", std::string(c.args) + " " + kMatrix);
  ASSERT_TRUE(MakeAll(files));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.args);
    const std::string dng = Path(files[k].first);
    const std::string unpacked = qontest::ToolText({"unprocessed_raw", dng}, dir_);
    ASSERT_FALSE(unpacked.empty());
    int w = 0, h = 0;
    const std::vector<uint16_t> ref = qontest::ReadPgm16(dng + ".pgm", &w, &h);
    ASSERT_FALSE(ref.empty());

    QonEISInputBayerDNG input;
    ASSERT_EQ(input.Open(dng.c_str(), -2, 0), 0);
    QonZRect bounds;
    input.GetBounds(&bounds);
    ASSERT_EQ(bounds.Width(), w);
    ASSERT_EQ(bounds.Height(), h);
    int16_t st = 0;
    const std::vector<uint16_t> lines = qontest::PullAll(&input, bounds, 1, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(lines.size(), ref.size());
    size_t wrong = 0;
    for (size_t i = 0; i < ref.size(); ++i)
      if (lines[i] != uint16_t(int64_t{4095} * ref[i] / c.white)) ++wrong;
    EXPECT_EQ(wrong, 0u);

    // A rectangle from an odd column and row gives the same samples.
    const QonZRect part(3, 1, w - 2, h - 1);
    const std::vector<uint16_t> inner = qontest::PullAll(&input, part, 1, &st);
    ASSERT_EQ(st, 0);
    wrong = 0;
    for (int y = part.top; y < part.bottom; ++y)
      for (int x = part.left; x < part.right; ++x)
        if (inner[size_t(y - part.top) * part.Width() + (x - part.left)] != lines[size_t(y) * w + x]) ++wrong;
    EXPECT_EQ(wrong, 0u);

    const std::string info = qontest::ToolText({"dcraw", "-i", "-v", dng}, dir_);
    QonZRect visible;
    input.GetRect(&visible);
    std::smatch m;
    int32_t top = 0, left = 0;
    if (std::regex_search(unpacked, m, std::regex("Margins: top=(\\d+), left=(\\d+)"))) {
      top = std::stoi(m[1]);
      left = std::stoi(m[2]);
    }
    EXPECT_EQ(input.GetBayerPattern(), PatternCode(info) ^ (((top & 1) << 1) | (left & 1)));

    const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(record, nullptr);
    const std::vector<double> mul = Numbers(info, "Camera multipliers:", 3);
    ASSERT_EQ(mul.size(), 3u);
    EXPECT_TRUE(record->asShotWB.set);
    EXPECT_NEAR(record->asShotWB.redGain, mul[0] / mul[1], 1e-4);
    EXPECT_NEAR(record->asShotWB.blueGain, mul[2] / mul[1], 1e-4);
    input.Close();
    std::filesystem::remove(dng + ".pgm");
  }
}

// The visible rectangle is DefaultCrop counted from the ActiveArea's corner.
TEST_F(QonEISInputBayerDNGTest, DefaultCropCountsFromTheActiveArea) {
  const std::string dng = Path("a.dng");
  ASSERT_TRUE(Make("a.dng", std::string("--width 36 --height 26 --active 3,1,25,35 --crop 2,1,30,20 ") + kMatrix));
  QonEISInputBayerDNG input;
  ASSERT_EQ(input.Open(dng.c_str(), -2, 0), 0);
  QonZRect visible;
  input.GetRect(&visible);
  EXPECT_EQ(visible, QonZRect(3, 4, 33, 24));
  // dcraw -D -4 crops to the ActiveArea; our raw rectangle is the frame.
  const std::string identify = qontest::ToolText({"dcraw", "-i", "-v", dng}, dir_);
  const std::vector<double> size = Numbers(identify, "Image size:", 1);
  ASSERT_FALSE(size.empty());
  EXPECT_EQ(size[0], 34);
}

// Gains equal exiftool's AsShotNeutral; black levels equal raw-identify's,
// scaled into 4095; the calibration matrix equals LibRaw's camera-to-sRGB.
TEST_F(QonEISInputBayerDNGTest, RecordMatchesExiftoolAndLibRaw) {
  const std::string dng = Path("r.dng");
  ASSERT_TRUE(Make("r.dng", std::string("--width 34 --height 24 --black 1024 --white 16383 ") + kMatrix));
  QonEISInputBayerDNG input;
  ASSERT_EQ(input.Open(dng.c_str(), -2, 0), 0);
  const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
  ASSERT_NE(record, nullptr);

  const std::string neutral = qontest::ToolText({"exiftool", "-s3", "-AsShotNeutral", dng}, dir_);
  std::istringstream in(neutral);
  double r = 0, g = 0, b = 0;
  ASSERT_TRUE(in >> r >> g >> b);
  EXPECT_NEAR(record->asShotWB.redGain, g / r, 1e-4);
  EXPECT_NEAR(record->asShotWB.blueGain, g / b, 1e-4);
  EXPECT_EQ(record->asShotWB2.redGain, record->asShotWB.redGain);

  const std::string identify = qontest::ToolText({"raw-identify", "-v", dng}, dir_);
  const std::vector<double> black = Numbers(identify, "black:", 1);
  ASSERT_EQ(black.size(), 1u);
  ASSERT_TRUE(record->blackLevelSet);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(record->blackLevels[i], std::floor(black[0] * 4095 / 16383 + 0.5));

  const std::vector<double> cam = Numbers(identify, "Camera2RGB matrix (mode: 1):", 9);
  ASSERT_EQ(cam.size(), 9u);
  ASSERT_TRUE(record->calibration1Matrix.set);
  QonZMatrix3 rgb;
  record->calibration1Matrix.matrix.Reversed(rgb);
  // The stored rows are the columns of the column-vector matrix.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(rgb.m[3 * col + row], cam[size_t(3 * row + col)], 1e-3);
  EXPECT_GT(record->calibration1WB.kelvin, 6400);
  EXPECT_LT(record->calibration1WB.kelvin, 6600);
}

// Edge cases of the header and the record.
TEST_F(QonEISInputBayerDNGTest, HeaderCasesAndFaults) {
  struct Case {
    const char* args;
    int16_t open;
    int32_t doubling;
  };
  const Case cases[] = {
      {"--width 34 --height 24 --crop none", 0, 0},
      {"--width 34 --height 24 --cm1 1,2,3,2,4,6,0,0,1", -1, 0},  // singular
      {"--width 34 --height 24 --white 0", -1, 0},
      {"--width 34 --height 24 --scale 1,2", 0, 1},
      {"--width 34 --height 24 --scale 0.5,1", 0, 1},
      {"--width 34 --height 24 --scale 1,1", 0, 0},
      // Unusual but valid: names padded with NULs and bytes after their
      // end, trailing spaces, UTF-8; levels as SHORT, one BitsPerSample
      // value for three samples, a repeat pattern as LONG, four white levels
      // of linear data, deltas of the active area's width and height.
      {"--width 34 --height 24 --tag ifd0:272:2:84,101,115,116,0,0,0,200,1,7", 0, 0},
      {"--width 34 --height 24 --tag ifd0:271:2:81,111,110,32,32,0", 0, 0},
      {"--width 34 --height 24 --tag ifd0:50708:2:81,195,182,110,0", 0, 0},
      {"--width 34 --height 24 --tag raw:50717:3:4000 --tag raw:50714:3:64", 0, 0},
      {"--width 34 --height 24 --linear --tag raw:258:3:16", 0, 0},
      {"--width 34 --height 24 --tag raw:50713:4:2,2 --black 1,2,3,4", 0, 0},
      {"--width 34 --height 24 --linear --tag raw:50717:4:4000,4000,4000,4000", 0, 0},
      {"--width 34 --height 24 --active 2,2,24,34 --crop 0,0,32,22 "
       "--tag raw:50715:5:1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1 "
       "--tag raw:50716:5:2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2",
       0, 0},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const Case& c : cases) files.emplace_back("e" + std::to_string(files.size()) + ".dng", c.args);
  files.emplace_back("e.dng", "--width 34 --height 24");
  files.emplace_back("t.dng", "--width 33 --height 24 --tile 16,16");
  files.emplace_back("big.dng", "--width 34 --height 24 --lin 64 --lin-top 65535 --white 100");
  ASSERT_TRUE(MakeAll(files));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.args);
    QonEISInputBayerDNG input;
    EXPECT_EQ(input.Open(Path(files[k].first).c_str(), -2, 0), c.open);
    EXPECT_EQ(input.IsOpen(), c.open == 0);
    if (c.open == 0) {
      EXPECT_EQ(input.NeedsVerticalDoubling(), c.doubling);
    }
  }
  QonEISInputBayerDNG input;
  EXPECT_EQ(input.Open(Path("e.dng").c_str(), 24, 0), -1);
  EXPECT_EQ(input.Open(Path("e.dng").c_str(), 48, 0), -1);
  EXPECT_EQ(input.Open(Path("e.dng").c_str(), 16, 0), 0);
  EXPECT_EQ(input.GetPixelFormat(), 16);
  EXPECT_FALSE(input.IsCostlySource());
  input.Close();
  EXPECT_EQ(input.Open(Path("t.dng").c_str(), -2, 0), 0);
  EXPECT_TRUE(input.IsCostlySource());
  input.Close();
  // Table entries far above the white level clamp at 65535 instead of
  // wrapping.
  ASSERT_EQ(input.Open(Path("big.dng").c_str(), -2, 0), 0);
  QonZRect bounds;
  input.GetBounds(&bounds);
  int16_t st = 0;
  const std::vector<uint16_t> lines = qontest::PullAll(&input, bounds, 1, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(*std::max_element(lines.begin(), lines.end()), 65535);
  size_t small = 0;  // raw values of 2 and more map far above 4095 x 2 / 100
  for (uint16_t v : lines) small += v > 0 && v < 100;
  EXPECT_EQ(small, 0u);
}

// A 2 x 2 BlackLevel names the cells of the layout; an exposure gain of 2
// lowers the white levels to 3481 and leaves 1.7 in the record; a 14-bit
// black level of 1024 is scaled into 4095.
TEST_F(QonEISInputBayerDNGTest, BlackLevelsAndExposure) {
  ASSERT_TRUE(MakeAll({{"b.dng", "--width 34 --height 24 --cfa 1 --black-dim 2,2 --black 256,257,258,259 "
                                 "--white 4095 --baseline 0.5"},
                       {"c.dng", "--width 34 --height 24 --black 1024 --white 16383"}}));
  QonEISInputBayerDNG input;
  ASSERT_EQ(input.Open(Path("b.dng").c_str(), -2, 0), 0);
  const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->blackLevels[0], 257);
  EXPECT_EQ(record->blackLevels[1], 256);
  EXPECT_EQ(record->blackLevels[2], 259);
  EXPECT_EQ(record->blackLevels[3], 258);
  uint16_t white[4];
  input.GetMaxPixel(white);
  for (uint16_t w : white) EXPECT_EQ(w, 3481);
  EXPECT_NEAR(record->asShotBrightness.value, 1.7, 1e-12);
  input.Close();

  ASSERT_EQ(input.Open(Path("c.dng").c_str(), -2, 0), 0);
  record = input.GetImageInfo()->GetRawInfo();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(record->blackLevels[i], 256);
  uint16_t same[4];
  input.GetMaxPixel(same);
  EXPECT_EQ(same[0], 4095);  // no baseline exposure: no change
}

// A strip shorter than its rows is refused; a truncated file fails its lines.
TEST_F(QonEISInputBayerDNGTest, DamagedStripsFail) {
  ASSERT_TRUE(Make("s.dng", "--width 34 --height 24 --rps 8"));
  std::vector<uint8_t> bytes = qontest::ReadAll(Path("s.dng"));
  QonZTiffExif exif;
  ASSERT_EQ(exif.ReadFromFile(Path("s.dng").c_str()), 0);
  QonZTiffExifIFD raw;
  ASSERT_EQ(exif.GetSubIfd(&raw, 0), 0);
  QonZTiffExifTag counts;
  ASSERT_EQ(raw.FindTag(&counts, 279, nullptr), 0);
  // The second strip count sits in the value area: halve it.
  const uint32_t at = counts.GetValueOffset() + 4;
  bytes[at] = static_cast<uint8_t>((34 * 8 * 2 / 2) & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>((34 * 8 * 2 / 2) >> 8);
  std::ofstream(Path("short.dng"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  QonEISInputBayerDNG input;
  EXPECT_EQ(input.Open(Path("short.dng").c_str(), -2, 0), kBayerRefusedDamaged);
  EXPECT_FALSE(input.IsOpen());
}

TEST_F(QonEISInputBayerDNGTest, KindProbeAndLinearRaw) {
  ASSERT_TRUE(Make("l.dng", "--width 24 --height 24 --linear --white 4000 --expect " + Path("l.u16")));
  QonZTiffExif exif;
  ASSERT_EQ(exif.ReadFromFile(Path("l.dng").c_str()), 0);
  int32_t linear = -1;
  EXPECT_EQ(QonEISInputBayerDNG::GetDngKind(&exif, &linear), 0);
  EXPECT_EQ(linear, 1);
  const std::vector<uint16_t> stored = qontest::ReadU16File(Path("l.u16"));
  QonEISInputBayerDNG input;
  ASSERT_EQ(input.Open(Path("l.dng").c_str(), -2, 0), 0);
  EXPECT_EQ(input.GetPixelFormat(), 48);
  QonZRect bounds;
  input.GetBounds(&bounds);
  int16_t st = 0;
  const std::vector<uint16_t> lines = qontest::PullAll(&input, bounds, 3, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(lines.size(), stored.size());
  size_t wrong = 0;
  for (size_t i = 0; i < stored.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      if (lines[i + c] != 4095 * stored[i + 2 - c] / 4000) ++wrong;  // blue, green, red
  EXPECT_EQ(wrong, 0u);
}

// The preview is IFD0's 8 x 8 RGB image (bytes 0, 1, 2, ...), served by a TIFF
// input node with the file's orientation; no selector bits, no node.
TEST_F(QonEISInputBayerDNGTest, PreviewServesIfd0Image) {
  ASSERT_TRUE(Make("p.dng", "--width 24 --height 24"));
  QonZTiffExif exif;
  ASSERT_EQ(exif.ReadFromFile(Path("p.dng").c_str()), 0);
  std::ifstream f(Path("p.dng"), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  QonZStorageMemBrowse storage(bytes.data(), static_cast<int32_t>(bytes.size()));
  QonEISInputBayerDNG input;
  QonZObjRef none;
  ASSERT_EQ(input.OpenEmbeddedImage(&none, &storage, &exif, 0, -1), 0);
  EXPECT_EQ(none.object, nullptr);
  QonZObjRef out;
  ASSERT_EQ(input.OpenEmbeddedImage(&out, &storage, &exif, 0x1, -1), 0);
  auto* node = static_cast<QonEImageServer*>(out.object);
  ASSERT_NE(node, nullptr);
  QonZRect b;
  node->GetBounds(&b);
  ASSERT_EQ(b, QonZRect(0, 0, 8, 8));
  ASSERT_NE(node->GetImageInfo(), nullptr);
  EXPECT_EQ(node->GetImageInfo()->GetOrientation(), 1);
  ASSERT_EQ(node->BeginRect(&b, nullptr), 0);
  std::vector<uint8_t> line(8 * 4);
  for (int y = 0; y < 8; ++y) {
    ASSERT_EQ(node->ReadLine(line.data()), 0);
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c)  // blue, green, red, alpha
        ASSERT_EQ(line[4 * x + c], (3 * (8 * y + x) + 2 - c) & 0xFF) << x << "," << y;
  }
  node->EndRect();
}

// The two preview kinds: 0xF00F1 asks for the preview IFD, 0xF00700 (its
// bits 0xF00000) for the largest reduced image after IFD0, which may be a
// JPEG-compressed SubIFD; IFD0's thumbnail alone, the maker-note bits 0x700
// alone and a DNG of no reduced image give nothing for it. A JPEG rendition decodes as djpeg decodes what exiftool extracts
// as the file's preview.
TEST_F(QonEISInputBayerDNGTest, PreviewKindsChooseTheirImage) {
  if (!qontest::RunTool({"sh", "-c", "command -v cjpeg && command -v djpeg && command -v exiftool"}))
    QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg or djpeg", "libimage-exiftool-perl libjpeg-turbo-progs");
  qontest::WritePpm(Path("p.ppm"), 48, 32);
  ASSERT_TRUE(qontest::RunTool({"cjpeg", "-quality", "90", "-sample", "1x1", "-outfile", Path("p.jpg"), Path("p.ppm")}));
  ASSERT_TRUE(MakeAll({{"s.dng", "--width 24 --height 24"},
                       {"j.dng", "--width 24 --height 24 --jpeg-preview " + Path("p.jpg")},
                       {"ji.dng", "--width 24 --height 24 --in-ifd0 --jpeg-preview " + Path("p.jpg")},
                       {"i.dng", "--width 24 --height 24 --in-ifd0"}}));
  struct Case {
    const char* file;
    uint32_t flags;
    int32_t width;  // 0: no node; 48: the JPEG rendition
  };
  const Case cases[] = {
      {"s.dng", 0xF00F1, 8},  {"s.dng", 0xF00700, 0},  {"s.dng", 0xF00000, 0},  {"s.dng", 0x700, 0},
      {"j.dng", 0xF00F1, 8},  {"j.dng", 0xF00700, 48}, {"j.dng", 0xF00000, 48}, {"j.dng", 0x700, 0},
      {"ji.dng", 0xF00F1, 48}, {"ji.dng", 0xF00700, 48}, {"i.dng", 0xF00F1, 0},  {"i.dng", 0xF00700, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " flags " + std::to_string(c.flags));
    QonZTiffExif exif;
    ASSERT_EQ(exif.ReadFromFile(Path(c.file).c_str()), 0);
    std::vector<uint8_t> bytes = qontest::ReadAll(Path(c.file));
    QonZStorageMemBrowse storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    QonEISInputBayerDNG input;
    QonZObjRef out;
    ASSERT_EQ(input.OpenEmbeddedImage(&out, &storage, &exif, c.flags, -1), 0);
    auto* node = static_cast<QonEImageServer*>(out.object);
    if (c.width == 0) {
      EXPECT_EQ(node, nullptr);
      continue;
    }
    ASSERT_NE(node, nullptr);
    QonZRect b;
    node->GetBounds(&b);
    EXPECT_EQ(b.Width(), c.width);
    if (c.width != 48) continue;
    ASSERT_EQ(b, QonZRect(0, 0, 48, 32));
    // The bytes exiftool names the preview, decoded by djpeg.
    const std::string theirs = Path(std::string(c.file) + ".preview.jpg");
    ASSERT_TRUE(qontest::RunTool({"exiftool", "-b", "-PreviewImage", Path(c.file)}, theirs));
    ASSERT_EQ(qontest::ReadAll(theirs), qontest::ReadAll(Path("p.jpg")));
    ASSERT_TRUE(qontest::RunTool({"djpeg", "-outfile", theirs + ".ppm", theirs}));
    const qontest::Rgb ref = qontest::ReadPnm(theirs + ".ppm");
    int16_t st = -1;
    const std::vector<uint8_t> ours = qontest::PullRows(node, nullptr, &st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(qontest::CloseToDecode(ours, node->GetBytesPerPixel(), ref));
  }
}

// The large preview through the develop manager's raw opening, written as a
// JPEG with the file's Exif data: djpeg decodes what exiftool extracts as
// the preview and our file alike, and exiftool reads the frame's Make in it.
// The corpus DNG, of no preview, opens nothing.
TEST_F(QonEISInputBayerDNGTest, LargePreviewOpensThroughTheManagerAndWrites) {
  if (!qontest::RunTool({"sh", "-c", "command -v cjpeg && command -v djpeg && command -v exiftool"}))
    QON_SKIP_WITHOUT_TOOL("exiftool, cjpeg or djpeg", "libimage-exiftool-perl libjpeg-turbo-progs");
  {
    // Smooth ramps: the output's 4:2:2 chroma keeps them.
    std::ofstream f(Path("p.ppm"), std::ios::binary);
    f << "P6\n64 40\n255\n";
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) f << char(x * 4) << char(y * 6) << char(40 + x + y * 2);
  }
  ASSERT_TRUE(qontest::RunTool({"cjpeg", "-quality", "95", "-sample", "1x1", "-outfile", Path("p.jpg"), Path("p.ppm")}));
  ASSERT_TRUE(Make("j.dng", "--width 24 --height 24 --jpeg-preview " + Path("p.jpg")));
  QonYPathSpecA path;
  ASSERT_EQ(path.SetPath(Path("j.dng").c_str()), 0);
  // The engine's prototypes of the information record and the Exif object,
  // which the embedded opener copies.
  struct Prototypes {
    Prototypes() {
      SetImageInfoPrototype(new QonEImageInfo());
      SetTiffExifPrototype(new QonZTiffExif());
    }
    ~Prototypes() {
      SetImageInfoPrototype(nullptr);
      SetTiffExifPrototype(nullptr);
    }
  } prototypes;
  QonEDevelopISManager manager;
  QonZObjRef image;
  ASSERT_EQ(manager.OpenRawStorage(&image, path, nullptr, 0xF00700, -1, false, 1), 0);
  auto* server = static_cast<QonEImageServer*>(image.object);
  ASSERT_NE(server, nullptr);
  QonYPathSpecA out;
  ASSERT_EQ(out.SetPath(Path("out.jpg").c_str()), 0);
  ASSERT_EQ(CreateImageOutput({.outputPath = out, .kind = kImageOutputJpeg, .outputFormat = 29,
                               .exifKind = 3, .thumbnailMode = 2, .jpegForced = 0, .jpegQuality = 93,
                               .jpegMode = 2, .previewMode = 0, .exifVersion = 0x0221},
                              server),
            0);
  ASSERT_TRUE(qontest::RunTool({"exiftool", "-b", "-PreviewImage", Path("j.dng")}, Path("theirs.jpg")));
  ASSERT_TRUE(qontest::RunTool({"djpeg", "-outfile", Path("theirs.ppm"), Path("theirs.jpg")}));
  ASSERT_TRUE(qontest::RunTool({"djpeg", "-outfile", Path("ours.ppm"), Path("out.jpg")}));
  const qontest::Rgb theirs = qontest::ReadPnm(Path("theirs.ppm")), ours = qontest::ReadPnm(Path("ours.ppm"));
  ASSERT_EQ(ours.width, 64);
  ASSERT_EQ(ours.height, 40);
  ASSERT_EQ(ours.px.size(), theirs.px.size());
  // A second encoding at quality 93, 4:2:2, of our decode of the same bytes.
  int most = 0;
  double sum = 0;
  for (size_t i = 0; i < ours.px.size(); ++i) {
    const int d = std::abs(int(ours.px[i]) - int(theirs.px[i]));
    most = std::max(most, d);
    sum += d;
  }
  EXPECT_LE(most, 12);
  EXPECT_LE(sum / double(ours.px.size()), 2.0);
  EXPECT_EQ(qontest::ToolText({"exiftool", "-s3", "-Make", Path("out.jpg")}, dir_), "Qon\n");

  const std::string dng = qontest::CorpusFile("DNG/twelvemonkeys_test_BMPCC.dng");
  if (dng.empty()) GTEST_SKIP() << "the corpus DNG is absent";
  QonYPathSpecA camera;
  ASSERT_EQ(camera.SetPath(dng.c_str()), 0);
  QonZObjRef none;
  EXPECT_NE(manager.OpenRawStorage(&none, camera, nullptr, 0xF00700, -1, false, 1), 0);
  EXPECT_EQ(none.object, nullptr);
}

// A camera's DNG of a raw image in IFD0 and no other image has no preview of
// either kind.
TEST_F(QonEISInputBayerDNGTest, CameraDngWithoutPreviewGivesNone) {
  const std::string dng = qontest::CorpusFile("DNG/twelvemonkeys_test_BMPCC.dng");
  if (dng.empty()) GTEST_SKIP() << "the corpus DNG is absent";
  QonZTiffExif exif;
  ASSERT_EQ(exif.ReadFromFile(dng.c_str()), 0);
  std::vector<uint8_t> bytes = qontest::ReadAll(dng);
  QonZStorageMemBrowse storage(bytes.data(), static_cast<int32_t>(bytes.size()));
  for (uint32_t flags : {0xF00F1u, 0xF00700u}) {
    QonEISInputBayerDNG input;
    QonZObjRef out;
    EXPECT_EQ(input.OpenEmbeddedImage(&out, &storage, &exif, flags, -1), 0);
    EXPECT_EQ(out.object, nullptr) << flags;
  }
  uint32_t hp = 0;
  EXPECT_EQ(QonEISInputBayerDNG::FindLargestRendition(&exif, exif.GetIfdPointer(0, &hp)), nullptr);
}

// A DNG the develop cannot take is refused with a status that names the
// cause: four-colour and unreadable filter patterns, black-level patterns off
// the 2 x 2 cell, other compressions and depths, and tags that contradict
// the data (lists of strips or tiles that miss some, byte counts past the
// file's end, a stream deeper than BitsPerSample, a pattern value no colour
// has, a crop or active area past the sensor's edge, levels and bit depths
// that are not one a sample or a pattern cell, camera names that are not
// text). Nothing is read past the file's end.
TEST_F(QonEISInputBayerDNGTest, RefusalsNameTheirCause) {
  struct Case {
    const char* args;
    int16_t status;
  };
  const Case cases[] = {
      {"--width 34 --height 24 --pattern 3,4,5,1", kBayerRefusedFourColour},  // cyan, magenta, yellow, green
      {"--width 34 --height 24 --pattern 0,1,3,2", kBayerRefusedFourColour},  // a fourth colour in a green's place
      {"--width 34 --height 24 --pattern 0,0,1,2", kBayerRefusedFilterPattern},
      {"--width 34 --height 24 --pattern 0,1,128,2", kBayerDamagedFilterPattern},  // no colour's code
      {"--width 34 --height 24 --crop 0,0,40,24", kBayerDamagedCrop},             // past the sensor's edge
      {"--width 34 --height 24 --active 0,0,24,40", kBayerDamagedCrop},
      {"--width 34 --height 24 --black-dim 3,3 --black 1,2,3,4,5,6,7,8,9", kBayerRefusedBlackLevel},
      // Counts the samples, the repeat pattern or the frame do not give.
      {"--width 34 --height 24 --black-dim 2,2 --black 1,2,3", kBayerDamagedTable},
      {"--width 34 --height 24 --black 1,2", kBayerDamagedTable},
      {"--width 34 --height 24 --linear --black 1,2,3,4", kBayerDamagedTable},
      {"--width 34 --height 24 --tag raw:50713:3:0,2 --black 1,2", kBayerDamagedTable},
      {"--width 34 --height 24 --tag raw:50713:3:2 --black 1,2", kBayerDamagedTable},
      {"--width 34 --height 24 --tag raw:50717:3:4095,4095", kBayerDamagedTable},
      {"--width 34 --height 24 --linear --tag raw:50717:3:4095,4095", kBayerDamagedTable},
      {"--width 34 --height 24 --tag raw:50715:5:1,2,3", kBayerDamagedTable},
      {"--width 34 --height 24 --tag raw:50716:5:1,2,3", kBayerDamagedTable},
      {"--width 34 --height 24 --tag raw:258:3:16,16", kBayerRefusedDamaged},
      {"--width 34 --height 24 --linear --tag raw:258:3:16,16", kBayerRefusedDamaged},
      // Camera names that are not text: control bytes, a byte that is no
      // UTF-8, a UTF-8 sequence cut short by the name's end.
      {"--width 34 --height 24 --tag ifd0:50708:2:84,1,2,0", kBayerDamagedCameraName},
      {"--width 34 --height 24 --tag ifd0:272:2:84,227,91,119,0", kBayerDamagedCameraName},
      {"--width 34 --height 24 --tag ifd0:271:2:81,195", kBayerDamagedCameraName},
      {"--width 34 --height 24 --in-ifd0 --tag ifd0:271:2:27,91,0", kBayerDamagedCameraName},
      {"--width 34 --height 24 --bits 12 --linear", kBayerRefusedSampleLayout},
      {"--width 34 --height 24 --rps 8 --bad blocks", kBayerRefusedDamaged},
      {"--width 34 --height 24 --tile 16,16 --bad blocks", kBayerRefusedDamaged},
      {"--width 34 --height 24 --tile 16,16 --bad count", kBayerRefusedDamaged},
      {"--width 34 --height 24 --in-ifd0 --tile 16,16 --bits 14 --bad bits", kBayerRefusedDamaged},
      {"--width 34 --height 24 --crop 0,0,0,10", kBayerRefusedDamaged},
      {"--width 34 --height 24 --tile 16,16 --plain-tiles", kBayerRefusedUncompressedTiles},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const Case& c : cases) files.emplace_back("r" + std::to_string(files.size()) + ".dng", c.args);
  ASSERT_TRUE(MakeAll(files));
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].args);
    QonEISInputBayerDNG input;
    const int16_t st = input.Open(Path(files[k].first).c_str(), -2, 0);
    // A bad stream depth is found as the tile decodes.
    if (cases[k].status == kBayerRefusedDamaged && std::string(cases[k].args).find("bits") != std::string::npos) {
      ASSERT_EQ(st, 0);
      QonZRect bounds;
      input.GetBounds(&bounds);
      int16_t pulled = 0;
      qontest::PullAll(&input, bounds, 1, &pulled);
      EXPECT_EQ(pulled, kBayerRefusedDamaged);
      continue;
    }
    EXPECT_EQ(st, cases[k].status);
    EXPECT_FALSE(input.IsOpen());
    EXPECT_NE(QonEBayerRefusalText(st), nullptr);
  }
  EXPECT_STREQ(QonEBayerRefusalText(kBayerRefusedFourColour), "this camera's four-colour sensor is not supported");
  EXPECT_EQ(QonEBayerRefusalText(-1), nullptr);
}

// The raw IFD: a full-size image of raw data in IFD0 or a SubIFD; IFD0's
// raw image has no preview unless a reduced image follows; a DNG of no raw
// data is refused by the kind probe with the cause.
TEST_F(QonEISInputBayerDNGTest, RawImageInIfd0) {
  ASSERT_TRUE(MakeAll({{"i.dng", "--width 24 --height 24 --in-ifd0"}, {"s.dng", "--width 24 --height 24"}}));
  QonZTiffExif exif;
  ASSERT_EQ(exif.ReadFromFile(Path("i.dng").c_str()), 0);
  QonZTiffExifIFD* raw = nullptr;
  QonZTiffExifIFD* preview = reinterpret_cast<QonZTiffExifIFD*>(1);
  ASSERT_EQ(QonEISInputBayerDNG::FindRawIfd(&exif, &raw, &preview), 0);
  uint32_t hp = 0;
  EXPECT_EQ(raw, exif.GetIfdPointer(0, &hp));
  EXPECT_EQ(preview, nullptr);
  QonEISInputBayerDNG input;
  ASSERT_EQ(input.Open(Path("i.dng").c_str(), -2, 0), 0);
  QonZObjRef none;
  std::vector<uint8_t> bytes = qontest::ReadAll(Path("i.dng"));
  QonZStorageMemBrowse storage(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(input.OpenEmbeddedImage(&none, &storage, &exif, 0x1, -1), 0);
  EXPECT_EQ(none.object, nullptr);
  input.Close();

  // The SubIFD form keeps IFD0 as its preview.
  QonZTiffExif sub;
  ASSERT_EQ(sub.ReadFromFile(Path("s.dng").c_str()), 0);
  ASSERT_EQ(QonEISInputBayerDNG::FindRawIfd(&sub, &raw, &preview), 0);
  EXPECT_EQ(preview, sub.GetIfdPointer(0, &hp));
  EXPECT_NE(raw, preview);

  int32_t linear = -1;
  EXPECT_EQ(QonEISInputBayerDNG::GetDngKind(&sub, &linear), 0);
  EXPECT_EQ(linear, 0);

  // A TIFF of an RGB image only holds no raw IFD.
  if (!qontest::RunTool({"convert", "-size", "8x8", "xc:gray", Path("rgb.tif")}))
    QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  QonZTiffExif rgb;
  ASSERT_EQ(rgb.ReadFromFile(Path("rgb.tif").c_str()), 0);
  EXPECT_EQ(QonEISInputBayerDNG::GetDngKind(&rgb, &linear), kBayerRefusedNoRawImage);
  EXPECT_EQ(input.Open(Path("rgb.tif").c_str(), -2, 0), kBayerRefusedNoRawImage);
}

// A camera's own DNG (raw image in IFD0, 12-bit lossless JPEG tiles whose
// stream rows are two tile rows, a linearisation table, BlackLevel, WhiteLevel
// and DefaultCrop): its whole mosaic equals LibRaw's unpacked raw on the
// white-level scale, its visible area is the default crop, its layout is
// dcraw's, and the file's own colour data fill the record.
TEST_F(QonEISInputBayerDNGTest, CameraDngEqualsLibRaw) {
  const std::string dng = qontest::CorpusFile("DNG/twelvemonkeys_test_BMPCC.dng");
  if (dng.empty()) GTEST_SKIP() << "the corpus DNG is absent";
  QonEISInputBayerDNG input;
  ASSERT_EQ(input.Open(dng.c_str(), -2, 0), 0);
  EXPECT_TRUE(input.IsCostlySource());
  QonZRect bounds, visible;
  input.GetBounds(&bounds);
  input.GetRect(&visible);
  EXPECT_EQ(bounds, QonZRect(0, 0, 1952, 1112));
  EXPECT_EQ(visible, QonZRect(16, 16, 1936, 1096));
  const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
  ASSERT_NE(record, nullptr);
  // BlackLevel 256 of WhiteLevel 51080 on the 4095 scale.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(record->blackLevels[i], 21);
  EXPECT_TRUE(record->calibration1Matrix.set);
  EXPECT_TRUE(record->calibration2Matrix.set);
  EXPECT_TRUE(record->asShotWB.set);
  EXPECT_NEAR(record->asShotWB.redGain, 1 / 0.8722, 1e-4);
  EXPECT_NEAR(record->asShotWB.blueGain, 1 / 0.5928, 1e-4);
  int16_t st = 0;
  const std::vector<uint16_t> ours = qontest::PullAll(&input, bounds, 1, &st);
  ASSERT_EQ(st, 0);
  int w = 0, h = 0;
  const std::vector<uint16_t> theirs = qontest::UnprocessedRaw(dng, dir_, &w, &h);
  if (theirs.empty()) QON_SKIP_WITHOUT_TOOL("unprocessed_raw", "libraw-bin");
  ASSERT_EQ(w, bounds.Width());
  ASSERT_EQ(h, bounds.Height());
  size_t wrong = 0;
  for (size_t i = 0; i < theirs.size(); ++i)
    if (ours[i] != uint16_t(int64_t{4095} * theirs[i] / 51080)) ++wrong;
  EXPECT_EQ(wrong, 0u);
  const std::string info = qontest::ToolText({"dcraw", "-i", "-v", dng}, dir_);
  if (!info.empty()) {
    EXPECT_EQ(input.GetBayerPattern(), PatternCode(info));
  }
}

}  // namespace
