// Whole develops with the directional (method 0, with the alternation
// smoothing) and the bilinear (method 1) demosaics beside the pipeline's
// nearest neighbour and LibRaw's dcraw_emu -q 0 and -q 3, on the develop
// tests' scene and on a corpus photo (PSNR in the 12-bit range); and the
// corpus raws through the raw-read host with the default settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonE/develop/tests/DevelopTestDng.h"
#include "QonE/develop/tests/DevelopTestScene.h"
#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopInstall.h"
#include "imaging/tests/QonFDevelopPeerSupport.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using developtest::Image16;
using developtest::Psnr;
using developtest::RunDcrawEmu;

// The whole frame at full size with the demosaic method (NR mode 3 with
// method 0), no mosaic sharpening, linear levels up to white.
std::vector<uint16_t> Develop(const std::vector<uint16_t>& mosaic, int32_t w, int32_t h, int32_t white,
                              int32_t method) {
  QonFDevelopParam p = developtest::PlainParam(1);
  for (int c = 0; c < 3; ++c) p.inputScale[c] = white;
  p.demosaicMethod = method;
  p.nrStrength = method == 0 ? 3 : 0;
  QonFDevelop d;
  d.Init(static_cast<int32_t*>(nullptr));
  developtest::MosaicFeed feed{mosaic, w, h};
  const QonBRawRunGeometry g = developtest::Geometry(w, h);
  EXPECT_EQ(d.Build(&g, nullptr, developtest::MosaicFeed::Read, &p, nullptr, nullptr), 0);
  int16_t st = 0;
  std::vector<uint16_t> out = developtest::Develop16(d, &feed, w, h, &st);
  EXPECT_EQ(st, 0);
  return out;
}

struct Figures {
  double rd = 0, bl = 0, nn = 0, q0 = 0, q3 = 0;
};

Figures Measure(const std::vector<uint16_t>& mosaic, int32_t w, int32_t h, int32_t white,
                const std::vector<uint16_t>& reference, const std::string& name, const std::string& dir) {
  Figures f;
  const std::string dng = dir + "/" + name + ".dng";
  EXPECT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, 0, uint32_t(white))));
  const std::string levels = " -4 -o 0 -r 1 1 1 1 -k 0 -S " + std::to_string(white);
  Image16 q0, q3;
  EXPECT_TRUE(RunDcrawEmu("-q 0" + levels, dng, &q0));
  f.q0 = Psnr(q0.rgb, reference, w, h, 3, false);
  EXPECT_TRUE(RunDcrawEmu("-q 3" + levels, dng, &q3));
  f.q3 = Psnr(q3.rgb, reference, w, h, 3, false);
  f.rd = Psnr(Develop(mosaic, w, h, white, 0), reference, w, h, 4, true);
  f.bl = Psnr(Develop(mosaic, w, h, white, 1), reference, w, h, 4, true);
  f.nn = Psnr(Develop(mosaic, w, h, white, 3), reference, w, h, 4, true);
  std::printf(
      "[ figures ] %s PSNR (12-bit): directional + NR %.2f dB, bilinear %.2f dB, nearest neighbour %.2f dB; "
      "dcraw_emu -q 0 %.2f dB, -q 3 %.2f dB\n",
      name.c_str(), f.rd, f.bl, f.nn, f.q0, f.q3);
  return f;
}

TEST(QonFDevelopRD, PsnrOfTheSceneBesideLibRaw) {
  if (!developtest::HaveTool("dcraw_emu")) QON_SKIP_WITHOUT_TOOL("dcraw_emu", "libraw-bin");
  const int32_t w = 384, h = 256;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  std::vector<uint16_t> truth(scene.rgb.size());
  for (size_t i = 0; i < truth.size(); ++i) truth[i] = uint16_t(std::lround(scene.rgb[i] * 65535.0 / 4095.0));
  const std::string dir = developtest::TempDir();
  const Figures f = Measure(qontest::MakeMosaic(scene, 0), w, h, 4095, truth, "scene", dir);
  std::filesystem::remove_all(dir);
  EXPECT_GT(f.rd, f.nn);
  EXPECT_NEAR(f.bl, f.q0, 0.5);
}

TEST(QonFDevelopRD, PsnrOfACorpusPhotoBesideLibRaw) {
  namespace fs = std::filesystem;
  const fs::path nef = fs::path(QON_TEST_CORPUS_DIR) / "NEF" / "immich-edit_Nikon_D2H_lossy.nef";
  if (!fs::exists(nef)) GTEST_SKIP() << "corpus photo absent";
  if (!developtest::HaveTool("dcraw_emu") || !developtest::HaveTool("unprocessed_raw"))
    QON_SKIP_WITHOUT_TOOL("dcraw_emu or unprocessed_raw", "libraw-bin");
  const std::string dir = developtest::TempDir();
  // The sensor data through LibRaw's sample, beside a link to the photo.
  std::vector<uint16_t> mosaic;
  int32_t w = 0, h = 0, white = 1;
  ASSERT_EQ(developtest::ReadSensorMosaic(nef, dir + "/photo.nef", &mosaic, &w, &h, &white), "");
  // The reference: LibRaw's AHD of the same frame.
  const std::string dng = dir + "/photo_ref.dng";
  ASSERT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, 0, uint32_t(white))));
  Image16 ref;
  ASSERT_TRUE(RunDcrawEmu("-q 3 -4 -o 0 -r 1 1 1 1 -k 0 -S " + std::to_string(white), dng, &ref));
  const Figures f = Measure(mosaic, w, h, white, ref.rgb, "corpus photo", dir);
  fs::remove_all(dir);
  EXPECT_GT(f.rd, f.nn);
  EXPECT_NEAR(f.bl, f.q0, 0.5);
}

// Forwards every stage creation to the installed creator and names the
// classes made (and, with a '!', those that had no creator).
QonFDevelopStageCreator gSaved[int32_t(QonFDevelopStageClass::kCount)];
std::string gMade;
QonFBase* Forward(QonFDevelopStageClass c) {
  QonFDevelopStageCreator f = gSaved[int32_t(c)];
  QonFBase* made = f ? f(c) : nullptr;
  gMade += std::string(gMade.empty() ? "" : " ") + (made ? "" : "!") + QonFDevelopStageClassName(c);
  return made;
}
struct ForwardScope {
  ForwardScope() {
    for (int32_t i = 0; i < int32_t(QonFDevelopStageClass::kCount); ++i)
      gSaved[i] = QonFDevelopSetStageCreator(QonFDevelopStageClass(i), Forward);
  }
  ~ForwardScope() {
    for (int32_t i = 0; i < int32_t(QonFDevelopStageClass::kCount); ++i)
      QonFDevelopSetStageCreator(QonFDevelopStageClass(i), gSaved[i]);
  }
};

struct FactoryScope {
  QonBRawDevelopPipelineFactory previous = QonFDevelopInstallPipelineFactory();
  ~FactoryScope() { QonBRawInstallDevelopPipelineFactory(previous); }
};

// Every camera raw of the corpus through the raw-read host: at full size
// with the default settings, and with them but no sharpening after the
// colour correction (so the default directional block with its
// alternation smoothing develops); at shrink 2 with the bilinear demosaic.
TEST(QonFDevelopRD, CorpusRawsThroughTheHostWithDefaults) {
  namespace fs = std::filesystem;
  const fs::path corpus = QON_TEST_CORPUS_DIR;
  std::vector<fs::path> files;
  for (const char* kind : {"CRW", "NEF", "RW2", "KDC", "DNG"}) {
    if (!fs::is_directory(corpus / kind)) continue;
    for (const auto& e : fs::directory_iterator(corpus / kind))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  if (files.empty()) GTEST_SKIP() << "no camera raws in " << corpus;
  FactoryScope factory;
  ForwardScope forward;
  struct Setting {
    const char* what;
    int32_t daMode;  // -1 the default
    bool sharp;
    int32_t shrink;
  };
  const Setting settings[] = {{"defaults", -1, true, 1}, {"defaults, no sharpening", -1, false, 1},
                              {"bilinear, no sharpening", 0, false, 2}};
  for (const fs::path& file : files)
    for (const Setting& s : settings) {
      QonBRawReadParam param;
      param.shrinkFactor = s.shrink;
      gMade.clear();
      if (s.daMode >= 0) param.daMode = s.daMode;
      if (!s.sharp) param.sharpMode = 0;
      QonBRawReadHost host;
      int32_t w = 0, h = 0;
      const int16_t st = host.ReadRawFile(file.c_str(), &param, -1, &w, &h, nullptr, 0, 0, nullptr, nullptr);
      int32_t lines = 0;
      double sum = 0;
      if (st == 0)
        for (; lines < h; ++lines) {
          const uint8_t* line = host.ReadLine64();
          if (!line) break;
          const uint16_t* v = reinterpret_cast<const uint16_t*>(line);
          for (int32_t x = 0; x < w; x += 7) sum += v[4 * x + 1];
        }
      if (st == 0) {
        EXPECT_EQ(lines, h) << file << " " << s.what;
      }
      std::printf("[ corpus ] %-40s %-24s F=%d status %6d size %5d x %-5d lines %5d mean green %6.0f stages %s\n",
                  file.filename().c_str(), s.what, int(s.shrink), int(st), w, h, lines,
                  lines ? sum / (double(lines) * ((w + 6) / 7)) : 0.0, gMade.c_str());
      host.Release();
    }
}

}  // namespace
