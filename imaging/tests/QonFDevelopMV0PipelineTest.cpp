// The MV0 demosaic in the pipeline: the chain of refinements against five
// model passes, PSNR beside LibRaw's dcraw_emu and the pipeline's other
// demosaics on the develop tests' scene and a corpus photo, and the corpus
// raws through the raw-read host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "QonE/develop/tests/DevelopTestDng.h"
#include "QonE/develop/tests/DevelopTestScene.h"
#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopInstall.h"
#include "imaging/tests/QonFDevelopMV0TestSupport.h"
#include "imaging/tests/QonFDevelopPeerSupport.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using C = QonFDevelopStageClass;

// Stands in for the alternation smoothing and keeps every line of the
// demosaic chain that reaches it.
class LineSpy : public QonFBase {
public:
  // The list is static because the pipeline creates the spy and the test never holds it. It only
  // grows here, so a test has to clear it before each run.
  static std::vector<DirectionPixel>& Lines() {
    static std::vector<DirectionPixel> lines;
    return lines;
  }
  int16_t Init(FilterInfo* info) override {
    if (info) *info = FilterInfo{0, 0};
    return 0;
  }
  int16_t SetDefaultParam(void*) override { return 0; }
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription*, FilterLineReader reader,
                  const void*) override {
    width_ = in->width;
    reader_ = reader;
    return 0;
  }
  int16_t ProcessNextLine(void* context, void* out) override {
    // The reader writes straight into the caller's line, so the stages after the spy get the
    // pixels unchanged. A failed read passes its status on and adds nothing to the list, so the
    // list's size counts good lines only.
    const int16_t st = reader_(context, out);
    const auto* p = static_cast<const DirectionPixel*>(out);
    if (st == 0) Lines().insert(Lines().end(), p, p + width_);
    return st;
  }
  int16_t EndRun() override { return 0; }
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t) override { return 0; }

private:
  int32_t width_ = 0;
  FilterLineReader reader_ = nullptr;
};

// The setter hands back the creator it replaces, and the destructor puts that one back even when
// an ASSERT leaves the test early. The object has to exist before the pipeline is set up.
struct SpyScope {
  QonFDevelopStageCreator saved =
      QonFDevelopSetStageCreator(C::kNR, [](C) -> QonFBase* { return new LineSpy; });
  ~SpyScope() { QonFDevelopSetStageCreator(C::kNR, saved); }
};

TEST(QonFDevelopRefine, PipelineChainsItsPassesEachWithItsOwnWindow) {
  SpyScope spy;
  demosaictest::ModelBatch batch;
  struct Case {
    int32_t refineCount, passes, outlier;
  };
  uint32_t seed = 40;
  // A count of 7 must come down to 5 passes, 3 and 1 stay as asked, and 0 leaves the demosaic
  // without refinement. Four cases by three mosaic kinds make twelve frames.
  for (const Case c : {Case{7, 5, 0}, Case{3, 3, 4}, Case{1, 1, 0}, Case{0, 0, 0}})
    for (const int kind : {1, 2, 0}) {
      const int32_t w = 22, h = 13;
      const demosaictest::PixelFeed m = mv0test::Mosaic(kind, w, h, seed++);
      std::vector<uint16_t> mosaic;
      for (const auto& p : m.px) mosaic.push_back(p.green);
      QonFDevelopParam p = developtest::PlainParam(1);
      p.demosaicMethod = 4;
      p.refineCount = c.refineCount;
      p.mv0Param2 = c.outlier;
      p.nrStrength = 1;  // the spy's place
      QonFDevelop d;
      d.Init(static_cast<int32_t*>(nullptr));
      developtest::MosaicFeed feed{mosaic, w, h};
      const QonBRawRunGeometry g = developtest::Geometry(w, h);
      ASSERT_EQ(d.Build(&g, nullptr, developtest::MosaicFeed::Read, &p, nullptr, nullptr), 0);
      EXPECT_EQ(d.GetRefineCount(), c.passes);
      // The direction stage's input: the mosaic through the input tables.
      demosaictest::PixelFeed in{{}, w, h, 48};
      // The model starts after this lookup, one table for each of blue, green and red, so the
      // comparison covers the chain of direction, demosaic and refinement and not the tables.
      for (const uint16_t v : mosaic)
        in.px.push_back(DirectionPixel{d.GetInputTable(0)[v], d.GetInputTable(1)[v], d.GetInputTable(2)[v], 0, 0,
                                       0, 0, {}});
      LineSpy::Lines().clear();
      int16_t st = 0;
      developtest::Develop16(d, &feed, w, h, &st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(LineSpy::Lines().size(), size_t(w) * h);
      // The block's values: strength 200, robust tolerance 100.
      batch.Add(demosaictest::Json("chain", in,
                                   ",\"strength\":200,\"robust\":100,\"outlier\":" + std::to_string(c.outlier) +
                                       ",\"passes\":" + std::to_string(c.passes)),
                LineSpy::Lines(), w, "refine count " + std::to_string(c.refineCount));
    }
  if (!mv0test::CheckBatch(batch)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
}

// ---- figures beside LibRaw ----

using developtest::Image16;
using developtest::Psnr;
using developtest::RunDcrawEmu;

// Develops the mosaic in a pipeline of its own, so no state passes from one figure to the next.
// ASSERT cannot be used in a function that returns a value; after a failed EXPECT it still hands
// back what came out.
std::vector<uint16_t> Develop(const std::vector<uint16_t>& mosaic, int32_t w, int32_t h, int32_t white,
                              int32_t method, int32_t refine) {
  QonFDevelopParam p = developtest::PlainParam(1);
  for (int c = 0; c < 3; ++c) p.inputScale[c] = white;
  p.demosaicMethod = method;
  p.refineCount = refine;
  // The smoothing runs with method 0 alone, whose figure is printed as directional + NR. The
  // others go without it, so their figures show the demosaic and its refinements by themselves.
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

// Both developers start from the same sensor values, the pipeline from memory and dcraw_emu from a
// DNG written here. A failed ASSERT ends this function but not the test that called it, so the
// caller still removes its directory.
void Measure(const std::vector<uint16_t>& mosaic, int32_t w, int32_t h, int32_t white,
             const std::vector<uint16_t>& reference, const std::string& name, const std::string& dir,
             int32_t maxRefine) {
  const std::string dng = dir + "/" + name + ".dng";
  ASSERT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, 0, uint32_t(white))));
  // These options leave dcraw_emu little to do but the demosaic: linear 16-bit output, raw colour,
  // unit multipliers, black 0 and the given white. Otherwise the PSNR would measure colour and
  // tone as well.
  const std::string levels = " -4 -o 0 -r 1 1 1 1 -k 0 -S " + std::to_string(white);
  Image16 q0, q3;
  ASSERT_TRUE(RunDcrawEmu("-q 0" + levels, dng, &q0));
  ASSERT_TRUE(RunDcrawEmu("-q 3" + levels, dng, &q3));
  const double p0 = Psnr(q0.rgb, reference, w, h, 3, false), p3 = Psnr(q3.rgb, reference, w, h, 3, false);
  const double rd = Psnr(Develop(mosaic, w, h, white, 0, 0), reference, w, h, 4, true);
  const double nn = Psnr(Develop(mosaic, w, h, white, 3, 0), reference, w, h, 4, true);
  std::vector<double> mv0;
  // Entry r holds the figure after r refinements, entry 0 the plain demosaic. That needs maxRefine
  // at 5 or less, as the pipeline runs no more than five passes.
  for (int32_t r = 0; r <= maxRefine; ++r)
    mv0.push_back(Psnr(Develop(mosaic, w, h, white, 4, r), reference, w, h, 4, true));
  std::string passes;
  for (size_t r = 1; r < mv0.size(); ++r) passes += " " + std::to_string(mv0[r]).substr(0, 5);
  std::printf(
      "[ figures ] %s PSNR (12-bit): MV0 %.2f dB, with 1..%d refinements%s dB; directional + NR %.2f dB, "
      "nearest neighbour %.2f dB; dcraw_emu -q 0 %.2f dB, -q 3 %.2f dB\n",
      name.c_str(), mv0[0], int(maxRefine), passes.c_str(), rd, nn, p0, p3);
  EXPECT_GT(mv0[0], nn);
  // Each pass may move the figure either way, but by less than 1 dB. The LibRaw figures are
  // printed and not enforced.
  for (size_t r = 1; r < mv0.size(); ++r) EXPECT_LT(std::abs(mv0[r] - mv0[r - 1]), 1.0) << r << " passes";
}

TEST(QonFDevelopMV0, PsnrOfTheSceneBesideLibRaw) {
  if (!developtest::HaveTool("dcraw_emu")) QON_SKIP_WITHOUT_TOOL("dcraw_emu", "libraw-bin");
  const int32_t w = 384, h = 256;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  std::vector<uint16_t> truth(scene.rgb.size());
  // The 12-bit levels go to the 16-bit scale of the developed pictures: 4095 becomes 65535, and
  // 1000 becomes 16003.66, rounded to 16004.
  for (size_t i = 0; i < truth.size(); ++i) truth[i] = uint16_t(std::lround(scene.rgb[i] * 65535.0 / 4095.0));
  const std::string dir = developtest::TempDir();
  Measure(qontest::MakeMosaic(scene, 0), w, h, 4095, truth, "scene", dir, 5);
  std::filesystem::remove_all(dir);
}

TEST(QonFDevelopMV0, PsnrOfACorpusPhotoBesideLibRaw) {
  namespace fs = std::filesystem;
  const fs::path nef = fs::path(QON_TEST_CORPUS_DIR) / "NEF" / "immich-edit_Nikon_D2H_lossy.nef";
  if (!fs::exists(nef)) GTEST_SKIP() << "corpus photo absent";
  if (!developtest::HaveTool("dcraw_emu") || !developtest::HaveTool("unprocessed_raw"))
    QON_SKIP_WITHOUT_TOOL("dcraw_emu or unprocessed_raw", "libraw-bin");
  const std::string dir = developtest::TempDir();
  std::vector<uint16_t> mosaic;
  int32_t w = 0, h = 0, white = 1;
  ASSERT_EQ(developtest::ReadSensorMosaic(nef, dir + "/photo.nef", &mosaic, &w, &h, &white), "");
  const std::string dng = dir + "/photo_ref.dng";
  ASSERT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, 0, uint32_t(white))));
  Image16 ref;
  // A photo has no true picture to compare with, so LibRaw's -q 3 development serves as the
  // reference. Measure runs the same options on the same mosaic, so its -q 3 figure sets that
  // picture against itself; the other figures tell how close each method comes to it.
  ASSERT_TRUE(RunDcrawEmu("-q 3 -4 -o 0 -r 1 1 1 1 -k 0 -S " + std::to_string(white), dng, &ref));
  Measure(mosaic, w, h, white, ref.rgb, "corpus photo", dir, 1);
  fs::remove_all(dir);
}

// ---- the raw-read host ----

int32_t gRefine = 0;
// The refinement count is put in here, in a copy because the parameters come as const. gRefine is
// read at Build, so it has to be set before the host reads the file.
class RefiningPipeline : public QonFDevelop {
public:
  int16_t Build(const QonBRawRunGeometry* desc, QonBRawRunGeometry* outDesc, QonBRawLineSource source,
                const QonFDevelopParam* param, DefectMapSwitches* map, const DefectShotRecord* shot) override {
    QonFDevelopParam p = *param;
    p.refineCount = gRefine;
    return QonFDevelop::Build(desc, outDesc, source, &p, map, shot);
  }
};

// The factory lambda captures nothing and takes no argument, which is why the count travels in
// gRefine. The destructor reinstalls the former factory.
struct FactoryScope {
  QonBRawDevelopPipelineFactory previous =
      QonBRawInstallDevelopPipelineFactory([]() -> QonBRawDevelopPipeline* { return new RefiningPipeline; });
  ~FactoryScope() { QonBRawInstallDevelopPipelineFactory(previous); }
};

// The camera raws of the corpus by method 4 (read mode 200) through the
// host, without and with refinements, at full size.
TEST(QonFDevelopMV0, CorpusRawsThroughTheHost) {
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
  int developed = 0;
  // Without refinement on the first raw, with two on the second (and on
  // the first when it is the only one): both paths on real frames.
  for (size_t n = 0; n < std::max<size_t>(files.size(), 2); ++n) {
    const fs::path& file = files[n % files.size()];
    {
      const int32_t refine = n % 2 ? 2 : 0;
      gRefine = refine;
      QonBRawReadParam param;
      param.daMode = 200;
      param.sharpMode = 0;
      QonBRawReadHost host;
      int32_t w = 0, h = 0;
      // A raw that the host refuses does not fail the test: its status is printed, and the check
      // at the end asks for at least one developed file.
      const int16_t st = host.ReadRawFile(file.c_str(), &param, -1, &w, &h, nullptr, 0, 0, nullptr, nullptr);
      int32_t lines = 0;
      double sum = 0;
      if (st == 0)
        for (; lines < h; ++lines) {
          const uint8_t* line = host.ReadLine64();
          if (!line) break;
          const uint16_t* v = reinterpret_cast<const uint16_t*>(line);
          // Samples the green of every seventh pixel, the second of four values. The mean divides
          // by (w + 6) / 7 samples a line: a width of 15 takes x = 0, 7 and 14, and 21 / 7 = 3.
          for (int32_t x = 0; x < w; x += 7) sum += v[4 * x + 1];
        }
      if (st == 0) {
        EXPECT_EQ(lines, h) << file;
        ++developed;
      }
      std::printf("[ corpus ] %-40s MV0, %d refinements: status %6d size %5d x %-5d lines %5d mean green %6.0f\n",
                  file.filename().c_str(), int(refine), int(st), w, h, lines,
                  lines ? sum / (double(lines) * ((w + 6) / 7)) : 0.0);
      host.Release();
    }
  }
  EXPECT_GT(developed, 0);
  gRefine = 0;
}

}  // namespace
