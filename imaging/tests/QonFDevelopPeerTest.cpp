// The develop pipeline against outside developers and a numpy model of the
// whole nearest-neighbour develop: LibRaw's dcraw_emu at half size (the
// 2 x 2 binning) and at quality 0 (PSNR beside ours), on the develop
// tests' scene and on a corpus photo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QonE/develop/tests/DevelopTestDng.h"
#include "QonE/develop/tests/DevelopTestScene.h"
#include "imaging/QonFDevelop.h"
#include "imaging/tests/QonFDevelopTestSupport.h"

namespace {

using developtest::Geometry;
using developtest::MosaicFeed;
using developtest::PlainParam;

struct Image16 {
  int32_t w = 0, h = 0;
  std::vector<uint16_t> rgb;  // red, green, blue
};

// A binary PPM or PGM of 16-bit samples (big-endian); false when unreadable.
bool ReadPnm(const std::string& path, Image16* out, int32_t* channels = nullptr) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int32_t w = 0, h = 0, max = 0;
  if (!(f >> magic >> w >> h >> max) || (magic != "P6" && magic != "P5") || max != 65535) return false;
  f.get();
  const int32_t ch = magic == "P6" ? 3 : 1;
  std::vector<uint8_t> bytes(size_t(w) * h * ch * 2);
  if (!f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return false;
  out->w = w, out->h = h;
  out->rgb.resize(size_t(w) * h * ch);
  for (size_t i = 0; i < out->rgb.size(); ++i) out->rgb[i] = uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  if (channels) *channels = ch;
  return true;
}

// dcraw_emu with the arguments on a file; its PPM beside the file.
bool RunDcrawEmu(const std::string& args, const std::string& file, Image16* out) {
  const std::string cmd = "dcraw_emu " + args + " '" + file + "' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  return ReadPnm(file + ".ppm", out);
}

// The whole frame developed through ReadLine16 at shrink f.
std::vector<uint16_t> Develop(const std::vector<uint16_t>& mosaic, int32_t w, int32_t h, const QonFDevelopParam& p) {
  const int32_t f = p.shrinkFactor;
  QonFDevelop d;
  d.Init(static_cast<int32_t*>(nullptr));
  MosaicFeed feed{mosaic, w, h};
  const QonBRawRunGeometry g = Geometry(w / f, h / f);
  EXPECT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr), 0);
  int16_t st = 0;
  std::vector<uint16_t> out = developtest::Develop16(d, &feed, w / f, h / f, &st);
  EXPECT_EQ(st, 0);
  return out;
}

// PSNR in the 12-bit range of a developed frame (blue, green, red, x)
// against red, green, blue 16-bit words, above-white words as white, over
// the frame inside a border.
double Psnr(const std::vector<uint16_t>& ours, const std::vector<uint16_t>& ref, int32_t w, int32_t h,
            int32_t oursChannels, bool oursBgr, int32_t border = 2) {
  double se = 0;
  int64_t n = 0;
  for (int32_t y = border; y < h - border; ++y)
    for (int32_t x = border; x < w - border; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = size_t(y) * w + x;
        const int oc = oursBgr ? 2 - c : c;
        const double a = std::min(4095, ours[i * oursChannels + oc] >> 4);
        const double b = std::min(4095, ref[i * 3 + c] >> 4);
        se += (a - b) * (a - b);
        ++n;
      }
  const double mse = se / double(n);
  return mse == 0 ? 99.0 : 10 * std::log10(4095.0 * 4095.0 / mse);
}

std::string Dir() {
  static const std::string dir = developtest::TempDir();
  return dir;
}

bool HaveDcraw() { return developtest::HaveTool("dcraw_emu"); }

QonFDevelopParam LinearParam(int32_t f, int32_t white) {
  QonFDevelopParam p = PlainParam(f);
  for (int c = 0; c < 3; ++c) p.inputScale[c] = white;
  return p;
}

TEST(QonFDevelop, BinningAgreesWithDcrawEmuHalfSize) {
  if (!HaveDcraw()) GTEST_SKIP() << "dcraw_emu not installed";
  const int32_t w = 240, h = 160;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  const std::vector<uint16_t> mosaic = qontest::MakeMosaic(scene, 0);
  const std::string dng = Dir() + "/scene_bin.dng";
  ASSERT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, 0, 4095)));
  Image16 peer;
  ASSERT_TRUE(RunDcrawEmu("-h -4 -o 0 -r 1 1 1 1 -k 0 -S 4095", dng, &peer));
  ASSERT_EQ(peer.w, w / 2);
  ASSERT_EQ(peer.h, h / 2);
  const std::vector<uint16_t> ours = Develop(mosaic, w, h, LinearParam(2, 4095));
  int32_t worst = 0;
  for (int32_t i = 0; i < peer.w * peer.h; ++i)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(ours[4 * i + 2 - c]) - int(peer.rgb[3 * i + c])));
  std::printf("[ figures ] binning at F = 2 against dcraw_emu -h: largest difference %d of 65535\n", worst);
  EXPECT_LE(worst, 16);
}

TEST(QonFDevelop, NearestNeighbourDevelopEqualsTheModel) {
  const int32_t w = 64, h = 48;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  std::vector<uint16_t> mosaic = qontest::MakeMosaic(scene, 0);
  const std::vector<uint16_t> noise = developtest::RandomValues(mosaic.size(), 4, 0, 60);
  for (size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = uint16_t(std::min(4095, mosaic[i] + noise[i]));
  for (double gammaB : {1.0, 2.2}) {
    SCOPED_TRACE(gammaB);
    QonFDevelopParam p = LinearParam(1, 4095);
    p.black[0] = 40, p.black[1] = 30, p.black[2] = 50;
    p.saturation[0] = p.saturation[1] = p.saturation[2] = 4000;
    p.matrixCount = 1;
    p.colourMatrix[0] = QonZMatrix3(1.4, -0.2, -0.1, -0.3, 1.25, -0.35, -0.1, -0.05, 1.45);
    p.gammaBValue = gammaB;
    for (double& g : p.outGammaValue) g = 1.8;
    const std::vector<uint16_t> ours = Develop(mosaic, w, h, p);
    std::vector<std::vector<int64_t>> model;
    if (!developtest::RunModel("develop", developtest::JsonOfDevelop(p, mosaic, w, h), &model))
      GTEST_SKIP() << "python3 with numpy not available";
    ASSERT_EQ(model.size(), size_t(w) * h);
    int bad = 0;
    for (size_t i = 0; i < model.size(); ++i)
      for (int c = 0; c < 3; ++c)
        if (ours[4 * i + c] != model[i][c] && bad++ < 4)
          ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << ours[4 * i + c] << " vs " << model[i][c];
    EXPECT_EQ(bad, 0);
  }
}

// The nearest-neighbour develop (ours) and dcraw_emu -q 0 of one mosaic,
// each against a reference; the mosaic read one column off (every site
// swapped) as the control.
struct PsnrFigures {
  double ours = 0, peer = 0, swapped = 0;
};

PsnrFigures MeasurePsnr(const std::vector<uint16_t>& mosaic, int32_t w, int32_t h, int32_t white,
                        const std::vector<uint16_t>& reference, const std::string& name) {
  PsnrFigures f;
  const std::string dng = Dir() + "/" + name + ".dng";
  EXPECT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, 0, uint32_t(white))));
  Image16 peer;
  const std::string levels = " -k 0 -S " + std::to_string(white);
  EXPECT_TRUE(RunDcrawEmu("-q 0 -4 -o 0 -r 1 1 1 1" + levels, dng, &peer));
  EXPECT_EQ(peer.w, w);
  const QonFDevelopParam p = LinearParam(1, white);
  const std::vector<uint16_t> ours = Develop(mosaic, w, h, p);
  f.ours = Psnr(ours, reference, w, h, 4, true);
  f.peer = Psnr(peer.rgb, reference, w, h, 3, false);
  // One column off: the same frame with every site read as its neighbour.
  std::vector<uint16_t> shifted(mosaic.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) shifted[size_t(y) * w + x] = mosaic[size_t(y) * w + std::min(x + 1, w - 1)];
  std::vector<uint16_t> wrong = Develop(shifted, w, h, p);
  // Put it back in place so that only the sites are wrong.
  std::vector<uint16_t> aligned(wrong.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        aligned[(size_t(y) * w + x) * 4 + c] = wrong[(size_t(y) * w + std::max(x - 1, 0)) * 4 + c];
  f.swapped = Psnr(aligned, reference, w, h, 4, true);
  std::printf("[ figures ] %s PSNR (12-bit): nearest neighbour %.2f dB, dcraw_emu -q 0 %.2f dB, swapped site %.2f dB\n",
              name.c_str(), f.ours, f.peer, f.swapped);
  return f;
}

TEST(QonFDevelop, NearestNeighbourPsnrBesideDcrawEmu) {
  if (!HaveDcraw()) GTEST_SKIP() << "dcraw_emu not installed";
  const int32_t w = 384, h = 256;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  std::vector<uint16_t> truth(scene.rgb.size());
  for (size_t i = 0; i < truth.size(); ++i) truth[i] = uint16_t(std::lround(scene.rgb[i] * 65535.0 / 4095.0));
  const PsnrFigures f = MeasurePsnr(qontest::MakeMosaic(scene, 0), w, h, 4095, truth, "scene");
  EXPECT_GE(f.ours, f.peer - 6.0);
  EXPECT_LE(f.ours, f.peer + 0.5);
  EXPECT_LT(f.swapped, f.ours - 6.0);
}

TEST(QonFDevelop, NearestNeighbourPsnrOnACorpusPhoto) {
  namespace fs = std::filesystem;
  const fs::path nef = fs::path(QON_TEST_CORPUS_DIR) / "NEF" / "immich-edit_Nikon_D2H_lossy.nef";
  if (!fs::exists(nef)) GTEST_SKIP() << "corpus photo absent";
  if (!HaveDcraw() || !developtest::HaveTool("unprocessed_raw")) GTEST_SKIP() << "LibRaw tools not installed";
  // The sensor data through LibRaw's sample, beside a link to the photo.
  const std::string link = Dir() + "/photo.nef";
  fs::remove(link);
  fs::create_symlink(nef, link);
  ASSERT_EQ(std::system(("unprocessed_raw -q '" + link + "' > /dev/null 2>&1").c_str()), 0);
  Image16 raw;
  int32_t ch = 0;
  ASSERT_TRUE(ReadPnm(link + ".pgm", &raw, &ch));
  ASSERT_EQ(ch, 1);
  // The whole frame from its second row, so that it reads red, green /
  // green, blue for the pattern this camera has; the levels up to its peak.
  const int32_t x0 = 0, y0 = 1, w = raw.w & ~1, h = (raw.h - 1) & ~1;
  ASSERT_GE(raw.w, x0 + w);
  ASSERT_GE(raw.h, y0 + h);
  std::vector<uint16_t> mosaic(size_t(w) * h);
  int32_t white = 1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t v = raw.rgb[size_t(y0 + y) * raw.w + x0 + x];
      mosaic[size_t(y) * w + x] = v;
      white = std::max<int32_t>(white, v);
    }
  // The reference: LibRaw's best interpolation of the same crop.
  const std::string dng = Dir() + "/photo_ref.dng";
  ASSERT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, 0, uint32_t(white))));
  Image16 ref;
  ASSERT_TRUE(RunDcrawEmu("-q 3 -4 -o 0 -r 1 1 1 1 -k 0 -S " + std::to_string(white), dng, &ref));
  const PsnrFigures f = MeasurePsnr(mosaic, w, h, white, ref.rgb, "corpus photo");
  EXPECT_GE(f.ours, f.peer - 6.0);
  EXPECT_LT(f.swapped, f.ours - 3.0);
}

}  // namespace
