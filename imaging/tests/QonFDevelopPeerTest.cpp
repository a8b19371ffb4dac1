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
#include "imaging/tests/QonFDevelopPeerSupport.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using developtest::Geometry;
using developtest::MosaicFeed;
using developtest::PlainParam;

using developtest::Image16;
using developtest::Psnr;
using developtest::RunDcrawEmu;

// The whole frame developed through ReadLine16 at shrink f.
std::vector<uint16_t> Develop(const std::vector<uint16_t>& mosaic, int32_t w, int32_t h, const QonFDevelopParam& p) {
  // The output frame is w / f by h / f in integer division, so callers pass sizes that f divides.
  const int32_t f = p.shrinkFactor;
  QonFDevelop d;
  d.Init(static_cast<int32_t*>(nullptr));
  MosaicFeed feed{mosaic, w, h};
  const QonBRawRunGeometry g = Geometry(w / f, h / f);
  // A function that returns a value can't use ASSERT, so a failed Build is recorded here and the
  // function carries on.
  EXPECT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr), 0);
  int16_t st = 0;
  std::vector<uint16_t> out = developtest::Develop16(d, &feed, w / f, h / f, &st);
  EXPECT_EQ(st, 0);
  return out;
}

// The directory is made on the first call and then shared by all tests of the process, so each
// test needs file names of its own.
std::string Dir() {
  static const std::string dir = developtest::TempDir();
  return dir;
}

bool HaveDcraw() { return developtest::HaveTool("dcraw_emu"); }

// The same white goes to dcraw_emu as -S, so both developers scale by one level and their figures
// can be compared.
QonFDevelopParam LinearParam(int32_t f, int32_t white) {
  QonFDevelopParam p = PlainParam(f);
  for (int c = 0; c < 3; ++c) p.inputScale[c] = white;
  return p;
}

TEST(QonFDevelop, BinningAgreesWithDcrawEmuHalfSize) {
  if (!HaveDcraw()) QON_SKIP_WITHOUT_TOOL("dcraw_emu", "libraw-bin");
  const int32_t w = 240, h = 160;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  const std::vector<uint16_t> mosaic = qontest::MakeMosaic(scene, 0);
  const std::string dng = Dir() + "/scene_bin.dng";
  ASSERT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, 0, 4095)));
  Image16 peer;
  // -h makes one pixel of each 2 x 2 cell, -4 writes linear 16-bit samples, -o 0 keeps the raw
  // colours, -r 1 1 1 1 turns white balance off, and -k 0 with -S 4095 fixes black and white.
  // Without these the peer would apply steps that our linear parameters leave out.
  ASSERT_TRUE(RunDcrawEmu("-h -4 -o 0 -r 1 1 1 1 -k 0 -S 4095", dng, &peer));
  // The sizes are asserted first because the loop below indexes our frame by the peer's size.
  ASSERT_EQ(peer.w, w / 2);
  ASSERT_EQ(peer.h, h / 2);
  const std::vector<uint16_t> ours = Develop(mosaic, w, h, LinearParam(2, 4095));
  int32_t worst = 0;
  // Our pixels are blue, green, red and a fourth sample, the peer's red, green, blue; index 2 - c
  // pairs the same colours.
  for (int32_t i = 0; i < peer.w * peer.h; ++i)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(ours[4 * i + 2 - c]) - int(peer.rgb[3 * i + c])));
  std::printf("[ figures ] binning at F = 2 against dcraw_emu -h: largest difference %d of 65535\n", worst);
  // 16 is about one step of the 12-bit input, since 65535 / 4095 is just over 16.
  EXPECT_LE(worst, 16);
}

TEST(QonFDevelop, NearestNeighbourDevelopEqualsTheModel) {
  const int32_t w = 64, h = 48;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  std::vector<uint16_t> mosaic = qontest::MakeMosaic(scene, 0);
  const std::vector<uint16_t> noise = developtest::RandomValues(mosaic.size(), 4, 0, 60);
  // The noise makes neighbouring sites differ even in smooth areas, so a sample taken from the
  // wrong site shows; the cap keeps the sum within 12 bits.
  for (size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = uint16_t(std::min(4095, mosaic[i] + noise[i]));
  for (double gammaB : {1.0, 2.2}) {
    SCOPED_TRACE(gammaB);
    QonFDevelopParam p = LinearParam(1, 4095);
    // Three different black levels, so that a level applied to the wrong channel changes the
    // result.
    p.black[0] = 40, p.black[1] = 30, p.black[2] = 50;
    p.saturation[0] = p.saturation[1] = p.saturation[2] = 4000;
    p.matrixCount = 1;
    // The matrix is not symmetric and its rows sum to 1.1, 0.6 and 1.3, so swapped rows or a
    // transposed matrix can't pass. Its negative terms can also push strongly coloured pixels
    // below zero, which brings the clipping into the comparison.
    p.colourMatrix[0] = QonZMatrix3(1.4, -0.2, -0.1, -0.3, 1.25, -0.35, -0.1, -0.05, 1.45);
    p.gammaBValue = gammaB;
    for (double& g : p.outGammaValue) g = 1.8;
    const std::vector<uint16_t> ours = Develop(mosaic, w, h, p);
    std::vector<std::vector<int64_t>> model;
    if (!developtest::RunModel("develop", developtest::JsonOfDevelop(p, mosaic, w, h), &model))
      QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
    ASSERT_EQ(model.size(), size_t(w) * h);
    // Every mismatch is counted, but only the first four are printed: the count rises only when
    // the samples differ, and the message depends on its value before the rise. The final check
    // then reports the total.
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

// The reference holds red, green, blue in 16 bits at the mosaic's own size. The name becomes the
// DNG's file name and the label of the printed line.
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
  // The flags describe each layout: ours has four samples with blue first, the peer's three with
  // red first.
  f.ours = Psnr(ours, reference, w, h, 4, true);
  f.peer = Psnr(peer.rgb, reference, w, h, 3, false);
  // One column off: the same frame with every site read as its neighbour.
  std::vector<uint16_t> shifted(mosaic.size());
  // Each site takes the value of its right neighbour and the last column repeats itself, so column
  // 0 of a red row now holds a green sample where the pipeline expects red.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) shifted[size_t(y) * w + x] = mosaic[size_t(y) * w + std::min(x + 1, w - 1)];
  std::vector<uint16_t> wrong = Develop(shifted, w, h, p);
  // Put it back in place so that only the sites are wrong.
  std::vector<uint16_t> aligned(wrong.size());
  // Pixel x of the shifted develop shows scene column x + 1, so it moves one column right again.
  // Without this the figure would also count the displacement of the picture. The repeated edge
  // columns fall inside the border of 2 that Psnr leaves out.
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
  if (!HaveDcraw()) QON_SKIP_WITHOUT_TOOL("dcraw_emu", "libraw-bin");
  const int32_t w = 384, h = 256;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  std::vector<uint16_t> truth(scene.rgb.size());
  // Brings the scene from 12 to 16 bits, 4095 becoming 65535. Psnr shifts the words back by four
  // bits: 2048 becomes about 32776, and 32776 >> 4 is 2048 again.
  for (size_t i = 0; i < truth.size(); ++i) truth[i] = uint16_t(std::lround(scene.rgb[i] * 65535.0 / 4095.0));
  const PsnrFigures f = MeasurePsnr(qontest::MakeMosaic(scene, 0), w, h, 4095, truth, "scene");
  // Nearest neighbour may lose up to 6 dB, about four times the squared error, to the
  // interpolation of -q 0. The upper bound guards the measurement itself: a clear lead over the
  // peer would be suspicious.
  EXPECT_GE(f.ours, f.peer - 6.0);
  EXPECT_LE(f.ours, f.peer + 0.5);
  // The control shows that the figure reacts to a wrong site; if it scored close to ours, the
  // bounds above would prove little.
  EXPECT_LT(f.swapped, f.ours - 6.0);
}

TEST(QonFDevelop, NearestNeighbourPsnrOnACorpusPhoto) {
  namespace fs = std::filesystem;
  const fs::path nef = fs::path(QON_TEST_CORPUS_DIR) / "NEF" / "immich-edit_Nikon_D2H_lossy.nef";
  if (!fs::exists(nef)) GTEST_SKIP() << "corpus photo absent";
  if (!HaveDcraw() || !developtest::HaveTool("unprocessed_raw"))
    QON_SKIP_WITHOUT_TOOL("dcraw_emu or unprocessed_raw", "libraw-bin");
  // The sensor data through LibRaw's sample, beside a link to the photo.
  std::vector<uint16_t> mosaic;
  int32_t w = 0, h = 0, white = 1;
  // An empty string means success, so on failure the assertion prints the reason. The link puts
  // the extracted PGM into the temporary directory instead of beside the corpus photo.
  ASSERT_EQ(developtest::ReadSensorMosaic(nef, Dir() + "/photo.nef", &mosaic, &w, &h, &white), "");
  // The reference: LibRaw's best interpolation of the same crop.
  const std::string dng = Dir() + "/photo_ref.dng";
  ASSERT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, 0, uint32_t(white))));
  Image16 ref;
  // A photo has no known truth, so the -q 3 result stands in for it, made with the same levels and
  // raw colours as the two developers under comparison.
  ASSERT_TRUE(RunDcrawEmu("-q 3 -4 -o 0 -r 1 1 1 1 -k 0 -S " + std::to_string(white), dng, &ref));
  const PsnrFigures f = MeasurePsnr(mosaic, w, h, white, ref.rgb, "corpus photo");
  // There is no upper bound here, and the control needs a gap of only 3 dB, because the reference
  // is itself an interpolation and not the true scene.
  EXPECT_GE(f.ours, f.peer - 6.0);
  EXPECT_LT(f.swapped, f.ours - 3.0);
}

}  // namespace
