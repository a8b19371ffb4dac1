// Whole-file raw reads through the raw-read host with the classic develop
// pipeline installed: every camera raw of the shared corpus, at shrink
// factors 2 and 1, with the default develop settings and with the
// nearest-neighbour demosaic.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopInstall.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "QonBasicLibs/colour/GammaDecodeTable.h"
#include "QonE/develop/tests/DevelopTestDng.h"
#include "QonE/develop/tests/DevelopTestScene.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Forwards every stage creation to the installed creator and remembers the
// classes that had none.
QonFDevelopStageCreator gSaved[int32_t(QonFDevelopStageClass::kCount)];
std::string gMissing;
QonFBase* Forward(QonFDevelopStageClass c) {
  QonFDevelopStageCreator f = gSaved[int32_t(c)];
  QonFBase* made = f ? f(c) : nullptr;
  if (!made) gMissing += std::string(gMissing.empty() ? "" : ",") + QonFDevelopStageClassName(c);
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

TEST(QonFDevelop, CorpusRawsThroughTheHost) {
  namespace fs = std::filesystem;
  const fs::path corpus = QON_TEST_CORPUS_DIR;
  std::vector<fs::path> files;
  for (const char* kind : {"CRW", "NEF", "RW2", "KDC", "DNG"}) {
    const fs::path dir = corpus / kind;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  if (files.empty()) GTEST_SKIP() << "no camera raws in " << corpus;
  FactoryScope factory;
  ForwardScope forward;
  struct Setting {
    const char* what;
    int32_t shrink;
    bool nearest;
  };
  const Setting settings[] = {{"defaults F=2", 2, false}, {"NN F=2", 2, true}, {"NN F=1", 1, true}};
  for (const fs::path& file : files) {
    for (const Setting& s : settings) {
      QonBRawReadParam param;
      param.shrinkFactor = s.shrink;
      if (s.nearest) {
        param.daMode = 10;  // nearest neighbour
        param.dcMode = 0;   // no alternation smoothing
        param.sharpMode = 0;  // no sharpening after the colour correction
      }
      QonBRawReadHost host;
      gMissing.clear();
      int32_t w = 0, h = 0;
      const int16_t st = host.ReadRawFile(file.c_str(), &param, -1, &w, &h, nullptr, 0, 0, nullptr, nullptr);
      int32_t lines = 0;
      uint64_t sum = 0;
      // QON_DEVELOP_DUMP=folder keeps each developed frame as a 16-bit PPM
      // for a look.
      const char* dump = std::getenv("QON_DEVELOP_DUMP");
      std::vector<uint8_t> image;
      if (st == 0) {
        for (int32_t y = 0; y < h; ++y) {
          const uint8_t* line = host.ReadLine64();
          if (!line) break;
          const uint16_t* v = reinterpret_cast<const uint16_t*>(line);
          for (int32_t x = 0; x < w; x += 7) sum += v[4 * x + 1];
          if (dump)
            for (int32_t x = 0; x < w; ++x)
              for (int c = 2; c >= 0; --c) image.push_back(uint8_t(v[4 * x + c] >> 8)), image.push_back(uint8_t(v[4 * x + c]));
          ++lines;
        }
        EXPECT_EQ(lines, h) << file << " " << s.what;
        if (dump && lines == h) {
          const std::string out = std::string(dump) + "/" + file.stem().string() + "_" + std::to_string(s.shrink) +
                                  (s.nearest ? "nn" : "") + ".ppm";
          if (FILE* f = std::fopen(out.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n65535\n", w, h);
            std::fwrite(image.data(), 1, image.size(), f);
            std::fclose(f);
          }
        }
      }
      // Every stage class a block asks for exists: a file of a kind the host
      // reads develops.
      EXPECT_EQ(gMissing, "") << file << " " << s.what;
      if (st != -10007) {
        EXPECT_EQ(st, 0) << file << " " << s.what;
      }
      std::printf("[ corpus ] %-40s %-13s status %6d size %5d x %-5d lines %5d mean green %6.0f%s%s\n",
                  file.filename().c_str(), s.what, int(st), w, h, lines,
                  lines ? double(sum) / (double(lines) * ((w + 6) / 7)) : 0.0, gMissing.empty() ? "" : " missing ",
                  gMissing.c_str());
      host.Release();
    }
  }
}

}  // namespace

namespace {

// Method 3 end to end through the host: a dump of 8-bit pixels read by the
// RGB reader (its first byte per pixel, through its gamma table), the
// host's develop record for that kind with the nearest-neighbour settings,
// against the numpy model of tables, NN, matrix, highlights and curve.
TEST(QonFDevelop, NearestNeighbourThroughTheHostEqualsTheModel) {
  const int32_t w = 352, h = 287;  // the dump size of the RGB reader
  const qontest::Scene scene = qontest::MakeScene(w, h);
  const std::vector<uint16_t> mosaic12 = qontest::MakeMosaic(scene, 0);
  std::vector<uint8_t> dump(size_t(w) * h * 3);
  for (size_t i = 0; i < mosaic12.size(); ++i) {
    dump[3 * i] = uint8_t(mosaic12[i] >> 4);
    dump[3 * i + 1] = uint8_t(i * 7);
    dump[3 * i + 2] = uint8_t(i * 13);
  }
  const std::string dir = developtest::TempDir();
  const std::string file = dir + "/frame.rgb";
  ASSERT_TRUE(qontest::WriteFileBytes(file, dump));

  QonBRawReadParam param;
  param.daMode = 10;
  param.dcMode = 0;
  param.sharpMode = 0;
  FactoryScope factory;
  QonBRawReadHost host;
  int32_t hw = 0, hh = 0;
  ASSERT_EQ(host.ReadRawFile(file.c_str(), &param, -1, &hw, &hh, nullptr, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(hw, w);
  ASSERT_EQ(hh, h);
  std::vector<uint16_t> ours;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* line = host.ReadLine64();
    ASSERT_NE(line, nullptr) << y;
    const uint16_t* v = reinterpret_cast<const uint16_t*>(line);
    ours.insert(ours.end(), v, v + 4 * w);
  }
  host.Release();

  // The record the host makes for the kind, and the reader's samples.
  QonFDevelopParam record;
  record.shrinkFactor = 1;
  ASSERT_EQ(host.SetKindDefaults(&record, 1.0, 1.0, 1.0, 1000), 0);
  ASSERT_EQ(param.SetToDevelopRecord(&record), 0);
  ASSERT_EQ(record.demosaicMethod, 3);
  GammaDecodeTable table;
  table.Init(1.0, 1.0, 1.0, 255, 255, 255, 0);
  std::vector<uint16_t> samples(mosaic12.size());
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = table.Get(0, dump[3 * i]);
  std::vector<std::vector<int64_t>> model;
  if (!developtest::RunModel("develop", developtest::JsonOfDevelop(record, samples, w, h), &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), size_t(w) * h);
  int bad = 0;
  for (size_t i = 0; i < model.size(); ++i)
    for (int c = 0; c < 3; ++c)
      if (ours[4 * i + c] != model[i][c] && bad++ < 4)
        ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << ours[4 * i + c] << " vs " << model[i][c];
  EXPECT_EQ(bad, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
