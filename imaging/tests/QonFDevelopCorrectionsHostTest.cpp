// The corrections of the mosaic through the raw-read host on a corpus raw:
// all four built from the record the host hands the pipeline, and the
// whole frame developed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "imaging/QonFDevelop.h"

namespace {

// Names of the correction stages found after the latest Build, separated by blanks. It is a global
// because the host gets its pipeline from the factory, so the test holds no pointer to ask.
std::string gMade;

// The pipeline with the four corrections switched on in the host's record.
class CorrectingPipeline : public QonFDevelop {
public:
  int16_t Build(const QonBRawRunGeometry* desc, QonBRawRunGeometry* outDesc, QonBRawLineSource source,
                const QonFDevelopParam* param, DefectMapSwitches* map, const DefectShotRecord* shot) override {
    // Static, so the block whose address goes to the base Build outlives this call. The copy
    // leaves the host's own record unchanged.
    static QonFDevelopParam p;
    p = *param;
    p.tmcParam.mode = 4, p.tmcParam.coefficient = 1, p.tmcParam.a = 800, p.tmcParam.b = 600;
    // A centre of -100000 stands for the centre of the image.
    p.stParam.centreX = -100000.0;
    for (int c = 0; c < 3; ++c) {
      // Two points make the gain linear in the squared radius, from 1.0 at the centre to 1.6 at
      // the corner.
      p.stParam.count[c] = 2;
      p.stParam.points[c][0] = QonZVector2(0.0, 1.0);
      p.stParam.points[c][1] = QonZVector2(1.0, 1.6);
    }
    p.rsScale[0] = 1.0008, p.rsScale[1] = 0.9994;
    p.hotPixels.count = 1;
    p.pixelPoints.Init(desc->fullWidth, desc->fullHeight, 64);
    // The remainders keep the points inside the frame and scatter them: i = 1 gives (97, 61) on a
    // frame larger than that.
    for (int32_t i = 0; i < 64; ++i) p.pixelPoints.AddPoint((i * 97) % desc->fullWidth, (i * 61) % desc->fullHeight);
    p.pixelPoints.SortAndIndex();
    const int16_t st = QonFDevelop::Build(desc, outDesc, source, &p, map, shot);
    gMade.clear();
    // The order of this list fixes the order of the names in gMade; it says nothing about the
    // order in which the stages run.
    for (const auto c : {QonFDevelopStageClass::kTMC, QonFDevelopStageClass::kST, QonFDevelopStageClass::kRS,
                         QonFDevelopStageClass::kDefectQON})
      if (GetStage(c)) gMade += std::string(gMade.empty() ? "" : " ") + QonFDevelopStageClassName(c);
    return st;
  }
};

TEST(QonFDevelopTMC, CorrectionsOfTheCorpusRawsThroughTheHost) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const char* f : {"CRW/digicam_corpus_G2_CRW_0313.CRW", "NEF/immich-edit_Nikon_D2H_lossy.nef"})
    if (fs::exists(fs::path(QON_TEST_CORPUS_DIR) / f)) files.push_back(fs::path(QON_TEST_CORPUS_DIR) / f);
  if (files.empty()) GTEST_SKIP() << "no camera raws in the corpus";
  files.resize(1);  // one photo keeps the test short
  // The installed factory is global state, so the former one is kept and put back at the end.
  const QonBRawDevelopPipelineFactory previous =
      QonBRawInstallDevelopPipelineFactory([]() -> QonBRawDevelopPipeline* { return new CorrectingPipeline; });
  for (const fs::path& file : files) {
    QonBRawReadParam param;
    param.sharpMode = 0;
    param.daMode = 0;  // bilinear: the corrections' cost shows
    QonBRawReadHost host;
    int32_t w = 0, h = 0;
    const int16_t st = host.ReadRawFile(file.c_str(), &param, -1, &w, &h, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_EQ(st, 0) << file;
    EXPECT_EQ(gMade, "QonFDevelopTMC QonFDevelopST QonFDevelopRS QonFDevelopDefectQON");
    int32_t lines = 0;
    double sum = 0;
    for (; lines < h; ++lines) {
      const uint8_t* line = host.ReadLine64();
      // A null line ends the loop early and leaves lines below h, which the check after the loop
      // reports.
      if (!line) break;
      // A pixel is four 16-bit words, and word 1 is green; for w = 100 this reads word 201.
      sum += reinterpret_cast<const uint16_t*>(line)[4 * (w / 2) + 1];
    }
    EXPECT_EQ(lines, h) << file;
    std::printf("[ corpus ] %-40s %s: size %5d x %-5d lines %5d mean green (middle column) %6.0f\n",
                file.filename().c_str(), gMade.c_str(), w, h, lines, lines ? sum / lines : 0.0);
    host.Release();
  }
  QonBRawInstallDevelopPipelineFactory(previous);
}

}  // namespace
