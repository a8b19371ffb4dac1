// The colour lines of the develop pipeline: matrices, gamma table B,
// luminance, Y Cb Cr and the way back, against a numpy model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "imaging/QonFDevelop.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using developtest::Geometry;
using developtest::MosaicFeed;
using developtest::PlainParam;
using C = QonFDevelopStageClass;

// A stage that passes nothing: enough for the colour line to see it built.
class IdleStage : public QonFBase {
public:
  int16_t Init(FilterInfo*) override { return 0; }
  int16_t SetDefaultParam(void*) override { return 0; }
  int16_t Execute(const FilterRunDescription*, FilterRunDescription*, FilterLineReader, const void*) override {
    return 0;
  }
  // Pulling a line through this stage would fail; the tests hand their pixels straight to
  // ConvertColourLine and never ask the pipeline for a line.
  int16_t ProcessNextLine(void*, void*) override { return -1; }
  int16_t EndRun() override { return 0; }
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t) override { return 0; }
};
QonFBase* CreateIdle(QonFDevelopStageClass) { return new IdleStage; }

// A built pipeline at F = 2 whose colour line has the given setting: the
// luminance stages (for AVGC's sample 3) and the sharpening after the
// colour correction (for luminance mode) are idle stand-ins.
struct ColourRig {
  QonFDevelopStageCreator saved[4];
  const C classes[4] = {C::kDGC, C::kAVGC, C::kSharp, C::kSmartSharp};
  QonFDevelop d;
  ColourRig() {
    // The setter returns the creator it replaces. The swap is done in the constructor so that it
    // precedes Build, and the destructor puts the old creators back for the tests that follow.
    for (int i = 0; i < 4; ++i) saved[i] = QonFDevelopSetStageCreator(classes[i], CreateIdle);
  }
  ~ColourRig() {
    for (int i = 0; i < 4; ++i) QonFDevelopSetStageCreator(classes[i], saved[i]);
  }
  // The record is taken by value, so the switches set here do not leak into the caller's copy,
  // which some tests reuse for a later rig.
  void Build(QonFDevelopParam p, bool avgc, bool luma) {
    p.dgcOn = avgc;
    p.sharpOutStrength = luma ? -5 : 0;
    p.lumaSharpenOn = luma;
    // The width of 4 does not limit the tests: ConvertColourLine is given its own pixel count, up
    // to 500 below.
    const QonBRawRunGeometry g = Geometry(4, 1);
    ASSERT_EQ(d.Build(&g, nullptr, MosaicFeed::Read, &p, nullptr, nullptr), 0);
    // Reading the mode back makes sure that the pipeline really took the luminance setting, or
    // really left it off, before any sample is judged.
    ASSERT_EQ(d.GetLumaSharpen(), luma);
  }
};

TEST(QonFDevelopColourLine, PlainCases) {
  QonFDevelopParam p = PlainParam(2);
  {
    // No matrix, no AVGC: samples pass, sample 3 keeps what it held.
    ColourRig r;
    r.Build(p, false, false);
    uint16_t px[4] = {100, 200, 300, 77};
    r.d.ConvertColourLine(px, 1);
    EXPECT_EQ(px[0], 100);
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(px[2], 300);
    EXPECT_EQ(px[3], 77);
  }
  {
    // The identity matrix with AVGC: luminance (900 + 1200 + 100) / 10.
    p.matrixCount = 1;
    p.colourMatrix[0] = QonZMatrix3::Identity;
    ColourRig r;
    r.Build(p, true, false);
    uint16_t px[4] = {100, 200, 300, 77};
    r.d.ConvertColourLine(px, 1);
    EXPECT_EQ(px[0], 100);
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(px[2], 300);
    // The weights are 1, 6 and 3 tenths for samples 0, 1 and 2. Taken in the opposite order they
    // would give (300 + 1200 + 300) / 10 = 180, so the value also pins the channel order.
    EXPECT_EQ(px[3], 220);
  }
  {
    // Three matrices, no selection qualifies: black.
    p.matrixCount = 3;
    for (int i = 0; i < 3; ++i) {
      // With the identity in all three places, picking any one of them would return 100, 200, 300;
      // zeros can only mean that none was picked.
      p.colourMatrix[i] = QonZMatrix3::Identity;
      // The only nonzero entries are -1, so positive samples cannot produce a positive result in
      // any row.
      p.selectMatrix[i] = QonZMatrix3(0, -1, 0, 0, 0, -1, 0, 0, 0);
    }
    ColourRig r;
    r.Build(p, false, false);
    uint16_t px[4] = {100, 200, 300, 77};
    r.d.ConvertColourLine(px, 1);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
  }
}

TEST(QonFDevelopColourLine, YCbCrThereAndBack) {
  // The count chooses the arithmetic and not the colours: 0 takes the rounded path, 1 the
  // fixed-point path with a matrix that changes nothing.
  for (int32_t matrices : {0, 1}) {
    SCOPED_TRACE(matrices);
    QonFDevelopParam p = PlainParam(2);
    p.matrixCount = matrices;
    p.colourMatrix[0] = QonZMatrix3::Identity;
    ColourRig r;
    r.Build(p, false, true);
    const std::vector<uint16_t> v = developtest::RandomValues(300, 5, 0, 4087);
    std::vector<uint16_t> px(400);
    for (int i = 0; i < 100; ++i) {
      for (int c = 0; c < 3; ++c) px[4 * i + c] = v[3 * i + c];
      // Sample 3 starts at 0, so the luminance found there afterwards was put there by the
      // conversion.
      px[4 * i + 3] = 0;
    }
    r.d.ConvertColourLine(px.data(), 100);
    std::vector<uint16_t> y(100);
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(px[4 * i], px[4 * i + 3]);
      // Y is kept aside because the way back works in place: it overwrites sample 0 with a colour
      // but has to leave sample 3 alone.
      y[i] = px[4 * i + 3];
    }
    QonFDevelop::YCbCrToRgb(px.data(), 100);
    for (int i = 0; i < 100; ++i) {
      // The fixed-point path truncates Y, Cb and Cr toward zero, which the
      // way back can double; the rounded path stays within one step.
      const int bound = matrices == 1 ? 2 : 1;
      for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(int(px[4 * i + c]) - int(v[3 * i + c])), bound) << i << " " << c;
      EXPECT_EQ(px[4 * i + 3], y[i]);
    }
  }
}

std::string Mat(const QonZMatrix3& m) {
  std::ostringstream o;
  // Seventeen significant digits carry a double through text without loss, so the model multiplies
  // by exactly the same coefficients.
  o.precision(17);
  o << "[";
  for (int i = 0; i < 9; ++i) o << (i ? "," : "") << m.m[i];
  o << "]";
  return o.str();
}

TEST(QonFDevelopColourLine, MatrixPathsEqualTheModel) {
  // The negative entries push some results below zero, and 1.6 x 4500 = 7200 lies well above the
  // input range, so both ends of the output range are reached.
  const QonZMatrix3 a(1.6, -0.2, -0.1, -0.4, 1.3, -0.5, -0.2, -0.1, 1.6);
  const QonZMatrix3 b(0.9, 0.1, 0.0, 0.05, 0.95, 0.0, 0.0, 0.2, 0.8);
  const QonZMatrix3 sel1(1, -1, 1, 0, 1, -1, 0, 0, 0), sel2(0, 1, 0, 1, 0, 1, 0, 0, 0);
  struct Case {
    const char* what;
    int32_t count;
    double gammaB;
    bool avgc, luma;
  };
  // One matrix with a gamma B of 1.0 is the fixed-point case; another gamma or another count
  // leaves that path. AVGC and luminance mode are never on together here.
  const Case cases[] = {
      {"fixed point", 1, 1.0, false, false},      {"fixed point, AVGC", 1, 1.0, true, false},
      {"fixed point, luminance", 1, 1.0, false, true}, {"one matrix, gamma B", 1, 2.2, true, false},
      {"selected matrices", 3, 1.0, true, false}, {"selected, gamma B, luminance", 3, 1.8, false, true},
      {"no matrix, gamma B", 0, 2.0, true, false},
  };
  // The range goes past the 4087 used in the round trip above, so the matrices and gamma table B
  // also meet larger samples.
  const std::vector<uint16_t> v = developtest::RandomValues(3 * 500, 9, 0, 4500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QonFDevelopParam p = PlainParam(2);
    p.matrixCount = c.count;
    p.colourMatrix[0] = a, p.colourMatrix[1] = b, p.colourMatrix[2] = QonZMatrix3::Identity;
    p.selectMatrix[0] = sel1, p.selectMatrix[1] = sel2, p.selectMatrix[2] = QonZMatrix3::Identity;
    p.gammaBValue = c.gammaB;
    ColourRig r;
    r.Build(p, c.avgc, c.luma);
    std::vector<uint16_t> px(4 * 500);
    std::ostringstream in;
    in << "{\"luma\":" << (c.luma ? "true" : "false") << ",\"avgc\":" << (c.avgc ? "true" : "false")
       << ",\"gammaB\":" << c.gammaB << ",\"matrices\":[";
    // These must stay in the order of the record filled above. The record holds three of each in
    // every case, while the model is sent only the first c.count, none at all for a count of 0.
    const QonZMatrix3 mats[3] = {a, b, QonZMatrix3::Identity}, sels[3] = {sel1, sel2, QonZMatrix3::Identity};
    for (int i = 0; i < c.count; ++i) in << (i ? "," : "") << Mat(mats[i]);
    in << "],\"selects\":[";
    for (int i = 0; i < c.count; ++i) in << (i ? "," : "") << Mat(sels[i]);
    in << "],\"pixels\":[";
    for (int i = 0; i < 500; ++i) {
      for (int k = 0; k < 3; ++k) px[4 * i + k] = v[3 * i + k];
      // The model gets the same 5, so a case that writes no luminance is still checked for leaving
      // sample 3 as it was.
      px[4 * i + 3] = 5;
      in << (i ? "," : "") << "[" << v[3 * i] << "," << v[3 * i + 1] << "," << v[3 * i + 2] << ",5]";
    }
    in << "]}";
    r.d.ConvertColourLine(px.data(), 500);
    std::vector<std::vector<int64_t>> model;
    if (!developtest::RunModel("colour", in.str(), &model))
      QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
    // The loop below indexes the model by pixel, so a short answer has to stop the test here.
    ASSERT_EQ(model.size(), 500u);
    int bad = 0;
    for (int i = 0; i < 500; ++i)
      for (int k = 0; k < 4; ++k) {
        // In luminance mode samples 1 and 2 hold signed Cb and Cr in unsigned storage: -5 is
        // stored as 65531 and must go through int16_t to compare as -5. Y and sample 3 stay
        // unsigned.
        const int64_t want = c.luma && (k == 1 || k == 2) ? int64_t(int16_t(px[4 * i + k])) : int64_t(px[4 * i + k]);
        if (want != model[i][k] && bad++ < 4) ADD_FAILURE() << i << " " << k << ": " << want << " vs " << model[i][k];
      }
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace
