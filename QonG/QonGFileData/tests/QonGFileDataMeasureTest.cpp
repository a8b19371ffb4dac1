// Measurements on a picked area of flat raw frames: the developed colour,
// the grey-point gains, the white-point bias and the failures of empty or
// black areas.
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/geometry/QonEZoomPortPlain.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGImageInfo.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"
#include "QonG/QonGFileData/QonGFileDataMeasureInternal.h"
#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonE/server/QonEImageServerFilter.h"
#include "QonE/devchain/QonEDevelopChainFrame.h"
#include <new>

namespace {

class QonGFileDataMeasure : public qontest::FileDataTest {
protected:
  // The engine start puts the chain's stages, its zoom and the library's
  // image information in place; these tests run without it.
  void SetUp() override {
    qontest::FileDataTest::SetUp();
    previousTable_ = GetDefaultStageTable();
    SetDefaultStageTable(MakeDevelopStageTable());
    SetImageInfoPrototype(new QonGImageInfo());
    ownZoom_ = RegisterPlainFZoomIfNone();
  }
  void TearDown() override {
    SetDefaultStageTable(previousTable_);
    SetImageInfoPrototype(nullptr);
    if (ownZoom_) UnregisterPlainFZoom();
    qontest::FileDataTest::TearDown();
  }
  // A stand-in raw frame of w x h whose red, green and blue cells hold the
  // given samples (red at the top left of each 2 x 2 block).
  void MakeFlat(const std::string& name, int32_t w, int32_t h, uint16_t r, uint16_t g, uint16_t b) {
    qontest::DumpInput::width = w;
    qontest::DumpInput::height = h;
    std::ofstream f(Path(name), std::ios::binary);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint16_t v = (y & 1) == 0 ? ((x & 1) == 0 ? r : g) : ((x & 1) == 0 ? g : b);
        f.put(static_cast<char>(v & 0xFF));
        f.put(static_cast<char>(v >> 8));
      }
  }

  std::shared_ptr<const QonEDevelopStageTable> previousTable_;
  bool ownZoom_ = false;
};

TEST_F(QonGFileDataMeasure, FlatFrameGivesOneColourEverywhere) {
  MakeFlat("f.nef", 64, 48, 1000, 2000, 700);
  QonGFileData record;
  Open(record, {"f.nef"});
  double centre[3], corner[3];
  ASSERT_EQ(record.CalcPixel2Color(centre, 30, 20, 31, 21, true), 0);
  // A point at the corner: the box is clipped with the rest.
  ASSERT_EQ(record.CalcPixel2Color(corner, 0, 0, 1, 1, true), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(centre[i], 0.0);
    EXPECT_LE(centre[i], 1.0);
    EXPECT_NEAR(centre[i], corner[i], 1e-3);
  }
  QonZRect measured;
  double rgb[3];
  ASSERT_EQ(record.ScanDevelopedArea(rgb, QonZRect(-10, -10, 5, 4), 1, nullptr, &measured, nullptr), 0);
  EXPECT_EQ(measured, QonZRect(0, 0, 5, 4));
  // Outside the image nothing is measured.
  EXPECT_EQ(record.ScanDevelopedArea(rgb, QonZRect(100, 100, 110, 110), 1, nullptr, nullptr, nullptr), QON_FD_FAIL);
}

TEST_F(QonGFileDataMeasure, GreyPointGainsAreGreenOverRedAndBlue) {
  struct Case {
    uint16_t r, g, b;
  };
  const Case cases[] = {{1000, 2000, 500}, {1500, 1500, 1500}, {3000, 1200, 2400}};
  for (const Case& c : cases) {
    MakeFlat("g.nef", 32, 32, c.r, c.g, c.b);
    QonGFileData record;
    Open(record, {"g.nef"});
    double red = 0, blue = 0, rgb[3] = {0, 0, 0};
    ASSERT_EQ(record.CalcGrayPoint2WB(&red, &blue, 10, 10, 12, 12, rgb, nullptr, false), 0) << c.r;
    EXPECT_NEAR(red, rgb[1] / rgb[0], 1e-12);
    EXPECT_NEAR(blue, rgb[1] / rgb[2], 1e-12);
    // Equal raw samples develop with gains 1.0 to an equal colour.
    EXPECT_NEAR(red, double(c.g) / double(c.r), 0.05 * double(c.g) / double(c.r)) << c.r;
    EXPECT_NEAR(blue, double(c.g) / double(c.b), 0.05 * double(c.g) / double(c.b)) << c.b;
    // Measuring only: no gains asked.
    double again[3] = {0, 0, 0};
    ASSERT_EQ(record.CalcGrayPoint2WB(nullptr, nullptr, 10, 10, 12, 12, again, nullptr, false), 0);
    EXPECT_EQ(again[1], rgb[1]);
  }
}

TEST_F(QonGFileDataMeasure, GreyPointOnPureRedFails) {
  MakeFlat("r.nef", 32, 32, 4000, 0, 0);
  QonGFileData record;
  Open(record, {"r.nef"});
  double red = -5, blue = -5;
  EXPECT_EQ(record.CalcGrayPoint2WB(&red, &blue, 10, 10, 12, 12, nullptr, nullptr, false), QON_FD_FAIL);
  EXPECT_EQ(red, -5);
  EXPECT_EQ(blue, -5);
}

TEST_F(QonGFileDataMeasure, WhitePointBiasFollowsTheBrightestChannel) {
  MakeFlat("w.nef", 64, 48, 1000, 2000, 700);
  QonGFileData record;
  Open(record, {"w.nef"});
  // The brightest channel as the white point's own measurement sees it.
  QonGDevelopParam set(*record.GetDevelopParam());
  ASSERT_EQ(set.SetBiasEV(-1.0), 0);
  ASSERT_EQ(set.SetToneLinear(), 0);
  ASSERT_EQ(set.SetUserToneOff(), 0);
  ASSERT_EQ(set.SetSharpOff(), 0);
  ASSERT_EQ(set.SetSatOff(), 0);
  ASSERT_EQ(set.SetCMForCalc(), 0);
  double rgb[3];
  ASSERT_EQ(record.ScanDevelopedArea(rgb, QonZRect(14, 9, 17, 12), 2, &set, nullptr, nullptr), 0);
  const double m = std::fmax(rgb[0], std::fmax(rgb[1], rgb[2]));
  ASSERT_GT(m, 1.0 / 64.0);
  for (int32_t target : {95, 50, 20, 100}) {
    double bias = 99;
    ASSERT_EQ(record.CalcWhitePoint2BiasEV(&bias, 30, 20, 31, 21, target), 0);
    double want = std::log2(target / m * 0.01) - 1.0;
    want = std::round(std::fmax(-2.0, std::fmin(2.0, want)) * 100.0) / 100.0;
    EXPECT_DOUBLE_EQ(bias, want) << target;
    EXPECT_DOUBLE_EQ(bias * 100.0, std::round(bias * 100.0));
  }
  double settings = 0, ninetyFive = 1;
  ASSERT_EQ(record.CalcWhitePoint2BiasEV(&settings, 30, 20, 31, 21, 0), 0);
  ASSERT_EQ(record.CalcWhitePoint2BiasEV(&ninetyFive, 30, 20, 31, 21, 95), 0);
  EXPECT_EQ(settings, ninetyFive);
}

TEST_F(QonGFileDataMeasure, WhitePointOnBlackLeavesTheBias) {
  MakeFlat("b.nef", 32, 32, 0, 0, 0);
  QonGFileData record;
  Open(record, {"b.nef"});
  double bias = 7.0;
  EXPECT_EQ(record.CalcWhitePoint2BiasEV(&bias, 10, 10, 11, 11, 95), QON_FD_FAIL);
  EXPECT_EQ(bias, 7.0);
}

TEST_F(QonGFileDataMeasure, NotRawFails) {
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "16x16", "xc:gray", Path("a.jpg")}));
  QonGFileData record;
  Open(record, {"a.jpg"});
  double out[3], bias = 0, red = 0, blue = 0;
  EXPECT_EQ(record.CalcPixel2Color(out, 1, 1, 2, 2, true), QON_FD_FAIL);
  EXPECT_EQ(record.CalcWhitePoint2BiasEV(&bias, 1, 1, 2, 2, 95), QON_FD_FAIL);
  EXPECT_EQ(record.CalcGrayPoint2WB(&red, &blue, 1, 1, 2, 2, nullptr, nullptr, false), QON_FD_FAIL);
}

}  // namespace

namespace {

TEST_F(QonGFileDataMeasure, TargetEqualToSourceKeepsTheGains) {
  QonGDevelopParam set;
  set.isRaw = 1;
  set.cm.SetMethod(QonGDPSetCM::kPresetSRGB);
  QonGFileData record;
  const double points[][2] = {{0.1978, 0.4683}, {0.2200, 0.4900}, {0.1800, 0.4500}};
  for (const auto& uv : points) {
    double red = 0, blue = 0;
    ASSERT_EQ(record.CalcTargetWB(&red, &blue, uv, uv, &set), 0);
    EXPECT_NEAR(red, 1.0, 1e-12);
    EXPECT_NEAR(blue, 1.0, 1e-12);
  }
  // A warmer target asks for more red and less blue.
  double red = 0, blue = 0;
  ASSERT_EQ(record.CalcTargetWB(&red, &blue, points[0], points[1], &set), 0);
  EXPECT_NE(red, 1.0);
  EXPECT_NE(blue, 1.0);
}

}  // namespace

namespace {

// What the skin point's one pass gives for a measured colour when the
// preset's matrix does not depend on the gains: gains and exposure E.
struct SkinPass {
  double red, blue, e;
};
SkinPass OnePass(const QonGDPSetCM& cm, const double rgb[3]) {
  QonZMatrix3 m, inv;
  EXPECT_EQ(qonfd::CalcMatrixReversed(cm, &m, QonGDPSetCM::kPresetSRGB, nullptr), 0);
  EXPECT_EQ(m.Invert(inv), 0);
  double t[3], c[3];
  EXPECT_EQ(SRGBChromaticityToRGB(t, QonZVector2(0.38265, 0.357061)), 0);
  inv.MultiplyVector(c, t);
  // Starting gains and results alike within 0 .. 9.9.
  auto limit = [](double v) { return std::fmax(0.0, std::fmin(9.9, v)); };
  return {limit(limit(rgb[1] / rgb[0]) * c[0] / c[1]), limit(limit(rgb[1] / rgb[2]) * c[2] / c[1]),
          std::log2(3.0 * c[1] * 0.36095062 / rgb[1]) - 1.0};
}

TEST_F(QonGFileDataMeasure, SkinPointGainsAndBias) {
  struct Case {
    uint16_t r, g, b;
  };
  // A near-neutral patch, and a very warm one whose gains lie below 2500 K.
  const Case cases[] = {{1500, 2000, 1000}, {1800, 2000, 1700}, {3600, 1500, 150}};
  for (const Case& c : cases) {
    MakeFlat("s.nef", 32, 32, c.r, c.g, c.b);
    QonGFileData record;
    Open(record, {"s.nef"});
    const QonGDevelopParam* own = record.GetDevelopParam();
    ASSERT_NE(own, nullptr);
    // The colour the skin point's own measurement sees.
    QonGDevelopParam set(*own);
    ASSERT_EQ(qonfd::Neutralise(set, {qonfd::kBias, qonfd::kWBManual, qonfd::kToneLinear, qonfd::kUserToneOff,
                                      qonfd::kSharpOff, qonfd::kCMForCalc, qonfd::kSatOff},
                                false, -1.0),
              0);
    double rgb[3];
    ASSERT_EQ(record.ScanDevelopedArea(rgb, QonZRect(8, 8, 13, 13), 1, &set, nullptr, nullptr), 0);
    // The preset holds no references: its matrix is the same for all gains,
    // so the second pass finds the first one's gains and stops.
    ASSERT_EQ(own->cm.GetAt(QonGDPSetCM::kPresetSRGB)->refCount, 0);
    const SkinPass pass = OnePass(own->cm, rgb);
    double kelvin = 0, deviation = 0;
    ASSERT_EQ(own->cm.WBToKelvin(&kelvin, pass.red, pass.blue, &deviation), 0);
    double wantRed = pass.red, wantBlue = pass.blue;
    const bool inRange = kelvin >= 2500 && kelvin <= 18000 && std::fabs(deviation) <= 0.045;
    if (!inRange) {
      ASSERT_EQ(own->cm.KelvinToWB(&wantRed, &wantBlue, std::fmax(2500.0, std::fmin(18000.0, kelvin)),
                                   std::fmax(-0.045, std::fmin(0.045, deviation))),
                0);
    }
    double red = 0, blue = 0, bias = 99;
    ASSERT_EQ(record.CalcSkinPoint2WBBrightness(&red, &blue, &bias, 10, 10, 11, 11), 0) << c.r;
    EXPECT_NEAR(red, wantRed, 1e-9) << c.r;
    EXPECT_NEAR(blue, wantBlue, 1e-9) << c.r;
    // The frame's bias (0) held within E - 1 .. E + 0.3.
    EXPECT_NEAR(bias, std::fmax(pass.e - 1.0, std::fmin(pass.e + 0.3, 0.0)), 1e-12) << c.r;
    if (c.b == 150) {
      // The warm patch: raised to 2500 K.
      EXPECT_LT(kelvin, 2500.0);
      double k = 0, d = 0;
      ASSERT_EQ(own->cm.WBToKelvin(&k, red, blue, &d), 0);
      EXPECT_NEAR(k, 2500.0, 1.0);
    } else {
      EXPECT_TRUE(inRange) << kelvin << " " << deviation;
    }
  }
}

TEST_F(QonGFileDataMeasure, SkinPointOnBlackFails) {
  MakeFlat("k.nef", 32, 32, 0, 0, 0);
  QonGFileData record;
  Open(record, {"k.nef"});
  double red = 5, blue = 5, bias = 5;
  EXPECT_EQ(record.CalcSkinPoint2WBBrightness(&red, &blue, &bias, 10, 10, 11, 11), QON_FD_FAIL);
  EXPECT_EQ(red, 5);
  EXPECT_EQ(bias, 5);
}

TEST_F(QonGFileDataMeasure, DevelopedPixelIsTheEightBitColour) {
  MakeFlat("p.nef", 32, 32, 1500, 2000, 1000);
  QonGFileData record;
  Open(record, {"p.nef"});
  uint8_t px[4] = {1, 2, 3, 4};
  double bgr[3];
  ASSERT_EQ(record.CalcPixel2Color(bgr, 5, 5, 6, 6, false), 0);
  ASSERT_EQ(record.GetDevelopedPixel(px, QonZPoint{5, 5}), 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[i], bgr[i] * 255.0, 1.0) << i;
  EXPECT_EQ(px[3], 255);
  QonZRect valid;
  record.GetMainImageValidRect(&valid, false);
  const QonZPoint outside[] = {{valid.right, 0}, {0, valid.bottom}, {-1, 3}, {3, -1}};
  for (const QonZPoint& p : outside) {
    uint8_t keep[4] = {9, 9, 9, 9};
    EXPECT_EQ(record.GetDevelopedPixel(keep, p), QON_FD_FAIL);
    EXPECT_EQ(keep[0], 9);
  }
}

// The last node of the chain: every pixel's alpha 0.
class ClearAlpha : public QonEImageServerFilter {
public:
  int32_t GetClassId() override { return 9901; }
  static inline int32_t lines = 0;
  int16_t ReadLine(void* line) override {
    ++lines;
    const int16_t r = QonEImageServerFilter::ReadLine(line);
    QonZRect rect;
    if (r != 0 || GetRequestedRect(&rect) != 0) return r;
    auto* p = static_cast<uint16_t*>(line);
    if (GetBytesPerPixel() == 8)
      for (int32_t x = 0; x < rect.Width(); ++x) p[size_t(x) * 4 + 3] = 0;
    return r;
  }
};

TEST_F(QonGFileDataMeasure, AllTransparentAreaFailsWithoutNaN) {
  auto table = std::make_shared<QonEDevelopStageTable>(*MakeDevelopStageTable());
  table->push_back(MakeStageEntry([](QonEDevelopChainBuild& b) -> int16_t {
    return b.PlaceStage(
        warningNode, MakeStageValues(1), [] { return new (std::nothrow) ClearAlpha(); },
        [](QonEImageServerFilter*) -> int16_t { return 0; });
  }));
  SetDefaultStageTable(table);
  MakeFlat("t.nef", 32, 32, 1500, 2000, 1000);
  QonGFileData record;
  Open(record, {"t.nef"});
  double out[3] = {7, 7, 7};
  EXPECT_EQ(record.ScanDevelopedArea(out, QonZRect(4, 4, 9, 9), 1, nullptr, nullptr, nullptr), QON_FD_FAIL);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(record.CalcPixel2Color(out, 4, 4, 5, 5, true), QON_FD_FAIL);
  double red = 7, blue = 7, bias = 7;
  EXPECT_EQ(record.CalcGrayPoint2WB(&red, &blue, 4, 4, 5, 5, nullptr, nullptr, false), QON_FD_FAIL);
  EXPECT_EQ(record.CalcWhitePoint2BiasEV(&bias, 4, 4, 5, 5, 95), QON_FD_FAIL);
  EXPECT_EQ(record.CalcSkinPoint2WBBrightness(&red, &blue, &bias, 4, 4, 5, 5), QON_FD_FAIL);
  EXPECT_EQ(red, 7);
  EXPECT_EQ(blue, 7);
  EXPECT_EQ(bias, 7);
  EXPECT_FALSE(std::isnan(out[0]));
  // The chain did run: the lines were read and found transparent.
  EXPECT_GT(ClearAlpha::lines, 0);
}

}  // namespace

namespace {

// The same measurements on flat CFA DNGs (dcraw reads their samples back
// as written), with a plain sRGB parameter set.
TEST_F(QonGFileDataMeasure, FlatDngPatches) {
  struct Case {
    int r, g, b;
  };
  const Case cases[] = {{1000, 2000, 700}, {1800, 1600, 1500}};
  for (const Case& c : cases) {
    const std::string script = qontest::SourceRoot() + "/QonG/QonGFileData/tests/cfa_dng.py";
    ASSERT_TRUE(qontest::RunTool({QON_TEST_PYTHON, script, "--flat", Path("f.dng"), "40", "32", std::to_string(c.r),
                                  std::to_string(c.g), std::to_string(c.b)}));
    QonGFileData record;
    Open(record, {"f.dng"});
    auto* set = new QonGDevelopParam();
    set->isRaw = 1;
    set->cm.SetMethod(QonGDPSetCM::kPresetSRGB);
    record.DevelopParam.SetLocked(set);
    double red = 0, blue = 0, rgb[3] = {0, 0, 0};
    ASSERT_EQ(record.CalcGrayPoint2WB(&red, &blue, 18, 14, 20, 16, rgb, nullptr, false), 0) << c.r;
    EXPECT_NEAR(red, rgb[1] / rgb[0], 1e-12);
    EXPECT_NEAR(blue, rgb[1] / rgb[2], 1e-12);
    EXPECT_NEAR(red, double(c.g) / c.r, 0.05 * c.g / c.r) << c.r;
    EXPECT_NEAR(blue, double(c.g) / c.b, 0.05 * c.g / c.b) << c.b;
    double bias = 9;
    ASSERT_EQ(record.CalcWhitePoint2BiasEV(&bias, 18, 14, 20, 16, 95), 0);
    EXPECT_GE(bias, -2.0);
    EXPECT_LE(bias, 2.0);
    EXPECT_DOUBLE_EQ(bias * 100.0, std::round(bias * 100.0));
    double skinRed = 0, skinBlue = 0, skinBias = 9;
    // The plain set's sRGB preset names no colour space: the skin point
    // fails after writing its starting gains, the flat patch's grey gains.
    ASSERT_EQ(set->cm.GetAt(QonGDPSetCM::kPresetSRGB)->colorSpace, -1);
    EXPECT_EQ(record.CalcSkinPoint2WBBrightness(&skinRed, &skinBlue, &skinBias, 18, 14, 20, 16), QON_FD_FAIL);
    EXPECT_NEAR(skinRed, red, 1e-9);
    EXPECT_NEAR(skinBlue, blue, 1e-9);
    EXPECT_EQ(skinBias, 9);
  }
}

}  // namespace
