// The image-correction functions: reset and the test for a non-neutral
// record, the colour and PGE parameter blocks, the measurement and the
// colour run against the numpy model of the colour filter (cmy3_model.py of
// the filter tests), the progress stop, and the album's correction services
// over a BMP that ImageMagick wrote.
#include "browser/QonNImageCorrection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "browser/QonNAlbumAccess.h"
#include "browser/tests/SideFileTestTools.h"
#include "imaging/filters/QonFCMY3.h"
#include "imaging/filters/QonFPGE7.h"
#include "imaging/filters/tests/CMY3TestSupport.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The colour filter's model, beside the filter tests.
bool RunColourModel(const std::string& input, std::vector<std::vector<int64_t>>* out) {
  // Names of this process's own: tests run side by side (and other trees'
  // runs share the folder).
  const std::string base = testing::TempDir() + "/qon-correction-" + std::to_string(::getpid());
  const std::string in = base + "-in.txt", res = base + "-out.txt";
  qon_test::WriteBytes(in, input);
  const std::string cmd = qon_test::Python() + " '" + std::string(QON_BROWSER_SOURCE_DIR) +
                          "/../imaging/filters/tests/cmy3_model.py' < '" + in + "' > '" + res + "' 2>/dev/null";
  const bool ok = std::system(cmd.c_str()) == 0;
  std::istringstream lines(qon_test::ReadFileText(res));
  out->clear();
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream values(line);
    out->emplace_back();
    int64_t v = 0;
    while (values >> v) out->back().push_back(v);
  }
  return ok;
}

class CorrectionImages : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(1024);
  }
  template <class F>
  QonZTccb* Image(int32_t w, int32_t h, F pick, int32_t bytes = 4) {
    QonZTccb* t = sec->CreateTccb(bytes, nullptr, 0, -1, 0, "image");
    std::vector<uint32_t> px(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = pick(x, y);
    if (bytes == 4) {
      EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    }
    return t;
  }
  static std::vector<uint32_t> Pixels(QonZTccb* t, int32_t w, int32_t h) {
    std::vector<uint32_t> px(size_t(w) * h);
    EXPECT_EQ(t->CopyRectPixels(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return px;
  }
  // A warm, dim gradient the measurement corrects.
  QonZTccb* Warm(int32_t w, int32_t h) {
    return Image(w, h, [](int32_t x, int32_t y) {
      const uint32_t v = uint32_t(40 + x * 2 + (y % 7) * 3);
      return 0xFF000000u | (v + 10) << 16 | v << 8 | (v + 25);
    });
  }
};

using QonNAlbumCorrectionImages = CorrectionImages;

}  // namespace

TEST(QonNAlbumCorrection, OnlyColourAndBrightnessValuesMakeACorrection) {
  QonNAlbumCorrection r;
  for (int32_t& f : r.further) f = 7;
  r.cyan = 5, r.pgeEnable = 1, r.skinNoise = 3;
  ResetCorrection(&r);
  EXPECT_EQ(std::vector<int32_t>(r.further, r.further + 19),
            (std::vector<int32_t>{0, 0, -1, -1, 7, 7, 7, 7, 7, 7, 128, 30, 128, 0, 0, 0, -1, -1, 0}));
  EXPECT_EQ(r.cyan, 0);
  EXPECT_EQ(r.pgeEnable, 0);
  EXPECT_EQ(r.skinNoise, 25);
  EXPECT_FALSE(HasColorCorrection(&r));
  struct Case {
    int32_t QonNAlbumCorrection::*field;
    int32_t value;
    bool corrects;
  };
  const Case cases[] = {
      {&QonNAlbumCorrection::autoCyan, 10, false},     {&QonNAlbumCorrection::autoMagenta, -3, false},
      {&QonNAlbumCorrection::autoYellow, 8, false},    {&QonNAlbumCorrection::saturation, 40, false},
      {&QonNAlbumCorrection::brightOffset, 9, false},  {&QonNAlbumCorrection::correct, 1, true},
      {&QonNAlbumCorrection::cyan, 1, true},           {&QonNAlbumCorrection::magenta, -1, true},
      {&QonNAlbumCorrection::yellow, 2, true},         {&QonNAlbumCorrection::bright, 3, true},
      {&QonNAlbumCorrection::contrast, 255, true},     {&QonNAlbumCorrection::center, 2000, true},
      {&QonNAlbumCorrection::autoContrast, 300, true}, {&QonNAlbumCorrection::autoBright, -4, true},
  };
  for (const Case& c : cases) {
    QonNAlbumCorrection one;
    ResetCorrection(&one);
    one.*c.field = c.value;
    EXPECT_EQ(HasColorCorrection(&one), c.corrects) << c.value;
  }
  EXPECT_FALSE(HasColorCorrection(nullptr));
}

TEST(QonNAlbumCorrection, ColourBlocksAddTheAutomaticValuesOnlyWhenSwitchedOnAndValid) {
  struct Case {
    int32_t correct, valid, contrast, autoContrast;
    std::vector<int32_t> words;  // 0 to 6
  };
  // Combined contrasts from python3's math: tan(atan(c/256) + (atan(a/256) - pi/4) / 2) x 256.
  const Case cases[] = {
      {1, 0, 256, 512, {10, 20, 30, 40, 256, 2043, 0}},
      {0, 1, 256, 512, {10, 20, 30, 40, 256, 2043, 0}},
      {1, 1, 256, 512, {11, 18, 33, 44, 355, 2043, 0}},
      {1, 1, 300, 200, {11, 18, 33, 44, 265, 2043, 0}},
      {1, 1, 128, 384, {11, 18, 33, 44, 161, 2043, 0}},
      {1, 1, 256, 128, {11, 18, 33, 44, 184, 2043, 0}},
      {1, 1, 300, 0, {11, 18, 33, 44, 300, 2043, 0}},
  };
  for (const Case& c : cases) {
    QonNAlbumCorrection r;
    ResetCorrection(&r);
    r.cyan = 10, r.magenta = 20, r.yellow = 30, r.bright = 40, r.contrast = c.contrast, r.center = 1000;
    r.brightOffset = 77;
    r.autoCyan = 1, r.autoMagenta = -2, r.autoYellow = 3, r.autoBright = 4, r.autoContrast = c.autoContrast;
    r.correct = c.correct, r.autoValidParam = c.valid;
    CMY3Param block;
    std::memset(&block, 0x55, sizeof block);
    ASSERT_EQ(CorrectionToColorParams(&r, &block), 1);
    EXPECT_EQ((std::vector<int32_t>{block.cyan, block.magenta, block.yellow, block.brightness, block.contrastGain,
                                    block.contrastCentre, block.levelOffset}),
              c.words)
        << c.correct << c.valid << " " << c.contrast << "/" << c.autoContrast;
  }
}

TEST(QonNAlbumCorrection, PgeBlocksTakeTheStrengthsAndKeepTheRest) {
  PGE7Param block;
  std::memset(&block, 0xAA, sizeof block);
  ResetPgeParams(&block);
  EXPECT_EQ(std::vector<uint16_t>(block.strength, block.strength + 7),
            (std::vector<uint16_t>{255, 0, 0, 255, 255, 255, 255}));
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(block.path[i][0], 0);
    EXPECT_EQ(uint8_t(block.path[i][1]), 0xAA);
  }
  EXPECT_EQ(block.reserved[0], 0xAA);
  QonNAlbumCorrection r;
  for (int i = 0; i < 7; ++i) r.pge[i] = uint16_t(100 + i);
  ASSERT_EQ(CorrectionToPgeParams(&r, &block), 1);
  EXPECT_EQ(std::vector<uint16_t>(block.strength, block.strength + 7),
            (std::vector<uint16_t>{100, 101, 102, 103, 104, 105, 106}));
  EXPECT_EQ(CorrectionToPgeParams(nullptr, &block), 0);
  EXPECT_EQ(CorrectionToPgeParams(&r, nullptr), 0);
}

TEST_F(QonNAlbumCorrectionImages, PgeDefaultsFillTheValuesAndLeaveTheSwitch) {
  QonZTccb* image = Warm(8, 8);
  for (int32_t enable : {0, 1}) {
    QonNAlbumCorrection r;
    r.pgeEnable = enable;
    ASSERT_EQ(SetDefaultPgeValues(image, &r), 1);
    EXPECT_EQ(std::vector<uint16_t>(r.pge, r.pge + 7), (std::vector<uint16_t>{255, 0, 0, 255, 255, 255, 255}));
    EXPECT_EQ(r.pgeValidParam, 1);
    EXPECT_EQ(r.pgeEnable, enable);
  }
  QonNAlbumCorrection r;
  EXPECT_EQ(SetDefaultPgeValues(nullptr, &r), 0);
  EXPECT_EQ(r.pgeValidParam, 0);
  EXPECT_EQ(SetDefaultPgeValues(image, nullptr), 0);
}

TEST_F(QonNAlbumCorrectionImages, TheMeasurementTakesTheModelsRecordOrLeavesTheRecord) {
  constexpr int32_t W = 64, H = 48;
  QonZTccb* image = Warm(W, H);
  std::ostringstream in;
  in << "prescan8 " << W << ' ' << H << " 1 1 300 300" << cmy3test::SettingsWords(CMY3CorrectionSettings::Defaults());
  for (uint32_t p : Pixels(image, W, H))
    for (int c = 0; c < 4; ++c) in << ' ' << ((p >> (8 * c)) & 0xFF);
  in << '\n';
  std::vector<std::vector<int64_t>> model;
  if (!RunColourModel(in.str(), &model) || model.size() != 2)
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  QonNAlbumCorrection r;
  r.correct = 0, r.cyan = 5;
  ASSERT_EQ(MeasureAutoCorrection(image, &r), 1);
  EXPECT_EQ((std::vector<int64_t>{r.autoCyan, r.autoMagenta, r.autoYellow, r.autoBright, r.autoContrast, r.center}),
            std::vector<int64_t>(model[0].begin(), model[0].begin() + 6));
  EXPECT_NE(r.autoBright, 0);  // the dim image is brightened
  EXPECT_EQ(r.autoValidParam, 1);
  EXPECT_EQ(r.correct, 0);
  EXPECT_EQ(r.cyan, 5);
  // An image the measurement cannot read leaves the record as it was.
  QonZTccb* grey = Image(W, H, [](int32_t, int32_t) { return 0u; }, 1);
  QonNAlbumCorrection before;
  before.autoCyan = 3;
  QonNAlbumCorrection after = before;
  EXPECT_EQ(MeasureAutoCorrection(grey, &after), 0);
  EXPECT_EQ(after.autoValidParam, 0);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
  EXPECT_EQ(MeasureAutoCorrection(nullptr, &after), 0);
}

TEST_F(QonNAlbumCorrectionImages, TheColourRunMapsPixelsAsTheModelDoesAndProgressCanStop) {
  constexpr int32_t W = 40, H = 36;
  std::mt19937 rng(11);
  QonZTccb* image = Image(W, H, [&](int32_t, int32_t) { return uint32_t(rng()); });
  const auto before = Pixels(image, W, H);
  QonNAlbumCorrection r;
  r.cyan = -120, r.magenta = 40, r.yellow = 220, r.bright = 350, r.contrast = 330;
  CMY3Param block;
  ASSERT_EQ(CorrectionToColorParams(&r, &block), 1);
  std::ostringstream in;
  in << "lut8";
  for (int i = 0; i < 10; ++i) in << ' ' << cmy3test::AllWords(block)[size_t(i)];
  in << '\n';
  std::vector<std::vector<int64_t>> model;
  if (!RunColourModel(in.str(), &model) || model.size() != 1 || model[0].size() != 768)
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(ApplyColorCorrection(image, &block, false), 1);
  const auto after = Pixels(image, W, H);
  for (size_t i = 0; i < after.size(); ++i) {
    uint32_t want = before[i] & 0xFF000000u;
    for (int c = 0; c < 3; ++c) want |= uint32_t(model[0][size_t(256 * c + ((before[i] >> (8 * c)) & 0xFF))]) << (8 * c);
    ASSERT_EQ(after[i], want) << i;
  }
  // Both filters with a progress function that stops the run.
  struct Stop {
    int calls = 0;
    static int16_t Call(void* c, const QonZRect&, const QonZRect&) { return ++static_cast<Stop*>(c)->calls, 1; }
  } stop;
  PGE7Param pge;
  ResetPgeParams(&pge);
  EXPECT_EQ(ApplyCorrections(image, &block, &pge, &Stop::Call, &stop), 0);
  EXPECT_GE(stop.calls, 1);
  EXPECT_EQ(ApplyCorrections(image, &block, &pge, nullptr, nullptr), 1);
  EXPECT_EQ(ApplyCorrections(nullptr, &block, &pge, nullptr, nullptr), 0);
  EXPECT_EQ(ApplyColorCorrection(nullptr, &block, false), 0);
}

TEST_F(QonNAlbumCorrectionImages, TheAlbumsServicesFillInSizeMeasurementAndPge) {
  if (!qon_test::HaveProgram("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string folder = dir;
  std::string out;
  ASSERT_EQ(qon_test::RunCommand("convert -size 37x23 xc:'#405060' 'BMP3:" + folder + "/a.bmp'", &out), 0) << out;
  QonZTccb* image = Warm(64, 48);
  InstallImageCorrectionServices();
  QonNAlbumCorrection r;
  ASSERT_TRUE(::QonNAlbumAccess::CreateAlbumFile(folder.c_str()));
  ::QonNAlbumAccess::SetStringOf(folder.c_str(), "a.bmp", "COMMENT", "x");
  const int32_t st = ::QonNAlbumAccess::CompleteCorrection(folder.c_str(), "a.bmp", &r, true, true, image, true,
                                                            nullptr);
  ::QonNAlbumAccess::SetCorrectionServices(nullptr);
  EXPECT_NE(st, 0);
  EXPECT_EQ(r.size[0], 37);
  EXPECT_EQ(r.size[1], 23);
  EXPECT_EQ(r.autoValidParam, 1);
  EXPECT_EQ(r.correct, 1);
  EXPECT_EQ(r.pgeValidParam, 1);
  EXPECT_EQ(r.pgeEnable, 1);
  QonNAlbumCorrection stored;
  ::QonNAlbumAccess a;
  ASSERT_EQ(a.Open(folder.c_str()), 0);
  a.ReadCorrection("a.bmp", &stored);
  EXPECT_EQ(stored.autoValidParam, 1);
  EXPECT_EQ(stored.autoBright, r.autoBright);
  EXPECT_EQ(stored.pge[0], 255);
}
