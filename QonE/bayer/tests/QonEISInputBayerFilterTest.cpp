// The Bayer input fed by another node, over the colour chart and over a
// plain 48-bit node, opened on a small DNG for its metadata.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QonE/bayer/QonEISInputBayerChart.h"
#include "QonE/bayer/QonEISInputBayerFilter.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

using qontest::BayerTest;
using qontest::PullAll;

// A 48-bit node that is no chart: every sample of line y is `value + y`.
class Plain48 : public QonEISGenerate {
public:
  explicit Plain48(uint16_t value) : value_(value) {}
  int32_t GetClassId() override { return 999; }
  int16_t GetBounds(QonZRect* out) override {
    *out = QonZRect(0, 0, 10, 6);
    return 0;
  }

protected:
  int16_t GenerateLine(uint16_t* line, int32_t, int32_t y, int32_t count) override {
    for (int32_t i = 0; i < 3 * count; ++i) line[i] = static_cast<uint16_t>(value_ + y);
    return 0;
  }

private:
  uint16_t value_;
};

class QonEISInputBayerFilterTest : public BayerTest {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no test here goes on to open a
  // DNG that could not be made.
  void SetUp() override {
    BayerTest::SetUp();
    ASSERT_TRUE(Make("m.dng", "--width 8 --height 8"));
  }
  std::string dng() const { return Path("m.dng"); }
};

TEST_F(QonEISInputBayerFilterTest, LevelsFormatAndRecordOverTheChart) {
  struct Case {
    const char* what;
    bool setLevels;
    // Null has its own meaning: SetLevels(nullptr) takes over the source's levels, while not
    // calling SetLevels at all leaves the white levels at 0, 0, 0, 65535. setLevels tells the two
    // apart.
    const uint16_t* levels;
    uint16_t white[4];
  };
  const uint16_t own[4] = {4095, 4095, 4095, 4095};
  const Case cases[] = {{"manager's levels", true, own, {4095, 4095, 4095, 4095}},
                        {"none: the chart's", true, nullptr, {2047, 2047, 2047, 4095}},
                        {"never set", false, nullptr, {0, 0, 0, 65535}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh chart, because opening the input over it changes the chart's colour
    // matrix, as the end of the loop checks.
    QonZObjRef chart(new QonEISGenerateColorBar());
    const uint16_t chartLevels[4] = {2047, 2047, 2047, 4095};
    // The chart gets its levels before the input opens, so that the null case has 2047, 2047,
    // 2047, 4095 to pick up.
    static_cast<QonEISGenerateColorBar*>(chart.object)->SetLevels(chartLevels);
    QonEISInputBayerFilter input;
    if (c.setLevels) input.SetLevels(c.levels);
    input.SetSource(chart);
    // A refused format leaves the input usable: the same object opens with -2 on the next line,
    // without a Close between them.
    EXPECT_EQ(input.Open(dng().c_str(), 17, 0), -1);
    ASSERT_EQ(input.Open(dng().c_str(), -2, 0), 0);
    EXPECT_EQ(input.GetPixelFormat(), 48);
    EXPECT_EQ(input.GetBayerPattern(), 0);
    uint16_t white[4], black[4];
    input.GetMaxPixel(white);
    input.GetMinPixel(black);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(white[i], c.white[i]) << i;
      EXPECT_EQ(black[i], 0) << i;
    }
    QonZRect bounds, chartBounds;
    input.GetBounds(&bounds);
    static_cast<QonEImageServer*>(chart.object)->GetBounds(&chartBounds);
    // The size comes from the source node and not from the DNG, which is only 8 by 8 and serves
    // for metadata.
    EXPECT_EQ(bounds.right, 1824);
    EXPECT_EQ(bounds.bottom, 1288);
    EXPECT_EQ(chartBounds.right, bounds.right);

    const QonERawInfo* r = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(r, nullptr);
    // Over the chart only the first calibration is filled in. A plain source, tested further down,
    // gets both.
    EXPECT_TRUE(r->calibration1Matrix.set);
    EXPECT_FALSE(r->calibration2Matrix.set);
    EXPECT_NEAR(r->calibration1WB.redGain, 1.052127, 1e-6);
    EXPECT_NEAR(r->calibration1WB.blueGain, 0.918225, 1e-6);
    EXPECT_NEAR(r->calibration1WB.kelvin, 6504, 5);
    EXPECT_EQ(r->asShotWB.redGain, 1.0);
    EXPECT_EQ(r->blackLevels[0], 0);
    // The reversed XYZ-to-sRGB matrix for the equal-energy white: that
    // white comes out grey, and X feeds red most.
    const double e[3] = {1.0, 1.0, 1.0};
    double out[3];
    // MultiplyVector takes the output first and the input second.
    r->calibration1Matrix.matrix.MultiplyVector(out, e);
    EXPECT_NEAR(out[0], out[1], 1e-9);
    EXPECT_NEAR(out[2], out[1], 1e-9);
    const double x[3] = {0.0, 0.0, 1.0};  // Z, Y, X
    // Output runs in reverse order just as the input does, so the red that X feeds is found in
    // out[2].
    r->calibration1Matrix.matrix.MultiplyVector(out, x);
    EXPECT_GT(out[2], 2.0);
    // The chart now passes XYZ: its matrix is the identity.
    const QonZMatrix3& m = static_cast<QonEISGenerateColorBar*>(chart.object)->GetColorMatrix();
    // Compared exactly, since the chart must hold the identity itself and not a product that comes
    // close to it.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], QonZMatrix3::Identity.m[i]);
    input.Close();
  }
}

TEST_F(QonEISInputBayerFilterTest, PlainSourceLinesAndCalibrations) {
  QonEISInputBayerFilter input;
  QonZObjRef none;
  EXPECT_EQ(input.GetSource(&none), -1);
  // Any nonzero result will do here, while the calls around it must return exactly -1.
  EXPECT_NE(input.Open(dng().c_str(), -2, 0), 0);  // no source
  EXPECT_EQ(input.BeginRect(nullptr, nullptr), -1);
  EXPECT_TRUE(input.IsCostlySource());

  QonZObjRef first(new Plain48(100));
  input.SetSource(first);
  // Format 48 is accepted as well as the -2 used elsewhere.
  ASSERT_EQ(input.Open(dng().c_str(), 48, 0), 0);
  const QonERawInfo* r = input.GetImageInfo()->GetRawInfo();
  ASSERT_NE(r, nullptr);
  // A source that is no chart gets fixed calibrations: 5200 K for the first, and 3000 K with gains
  // 0.5 and 2.0 for the second.
  EXPECT_EQ(r->calibration1WB.kelvin, 5200.0);
  EXPECT_EQ(r->calibration2WB.kelvin, 3000.0);
  EXPECT_EQ(r->calibration2WB.redGain, 0.5);
  EXPECT_EQ(r->calibration2WB.blueGain, 2.0);

  const QonZRect rect(0, 0, 10, 6);
  int16_t st = 0;
  std::vector<uint16_t> lines = PullAll(&input, rect, 3, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(lines.size(), 10u * 6 * 3);
  // A line has 10 pixels of 3 samples, so y * 30 is its start and + 4 is the middle sample of the
  // second pixel. For y = 2 that is index 64 with the value 102.
  for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(lines[size_t(y) * 30 + 4], 100 + y);

  // A new source changes later lines, not the rectangles fixed at open.
  QonZObjRef held;
  ASSERT_EQ(input.GetSource(&held), 0);
  EXPECT_EQ(held.object, first.object);
  // The reference passed in is a temporary, so from here on the input's own reference is what
  // keeps the new node alive.
  input.SetSource(QonZObjRef(new Plain48(500)));
  lines = PullAll(&input, rect, 3, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(lines[0], 500);
  QonZRect bounds;
  input.GetBounds(&bounds);
  EXPECT_EQ(bounds.Width(), 10);
  input.Close();
}

TEST_F(QonEISInputBayerFilterTest, ARectangleKeepsItsSourceWhenItIsReplaced) {
  QonEISInputBayerFilter input;
  input.SetSource(QonZObjRef(new Plain48(100)));
  ASSERT_EQ(input.Open(dng().c_str(), -2, 0), 0);
  const QonZRect rect(0, 0, 10, 6);
  // The source is fixed for the rectangle at this call. Replacing it later affects the next
  // BeginRect, not the lines still to come from this one.
  ASSERT_EQ(input.BeginRect(&rect, nullptr), 0);
  std::vector<uint16_t> line(30);
  ASSERT_EQ(input.ReadLine(line.data()), 0);
  // The old source is released by the holder but pulled to the end.
  input.SetSource(QonZObjRef(new Plain48(900)));
  ASSERT_EQ(input.ReadLine(line.data()), 0);
  // The second line of the old source is 100 + 1. The new source would have given 901 here.
  EXPECT_EQ(line[0], 101);
  EXPECT_EQ(input.EndRect(), 0);
  input.Close();
}

TEST(QonEISInputBayerFilterChart, NamesAndPatches) {
  struct Case {
    const char* path;
    int32_t mode;
  };
  // The name must start with @ and end in .dng, in either letter case, or the result is -1. The
  // plain chart gives -2. A gradient name gives 0 when its suffix is absent or not matched in
  // full, as with RGB-Lx, which must not pass for RGB-L.
  const Case cases[] = {{"/x/@macbeth.dng", -2},
                        {"/x/@MACBETH-GRAD-lab-s.DNG", 6},
                        {"/x/@macbeth-grad-RGB-L.dng", 1},
                        {"/x/@Macbeth-Grad-luv-s.Dng", 4},
                        {"/x/@macbeth-grad-RGB-Lx.dng", 0},
                        {"/x/@macbeth-grad.dng", 0},
                        {"/x/macbeth.dng", -1},
                        {"/x/@macbeth.tif", -1}};
  for (const Case& c : cases) EXPECT_EQ(ChartModeForPath(c.path), c.mode) << c.path;

  // The default chart: patch 19 (the white) is grey, its pixel from the
  // patch's XYZ through the sRGB matrix.
  QonEISGenerateColorBar chart;
  QonZRect bounds;
  chart.GetBounds(&bounds);
  // Patches are counted from 0, so 18 is patch 19.
  const QonZRect p = chart.GetPatchRect(18);
  // One line, taken 10 below the top of the patch to stay clear of its edge.
  const QonZRect row(p.left, p.top + 10, p.right, p.top + 11);
  int16_t st = 0;
  const std::vector<uint16_t> line = PullAll(&chart, row, 3, &st);
  ASSERT_EQ(st, 0);
  EXPECT_NEAR(line[0] / double(line[1]), 1.0, 0.03);
  EXPECT_NEAR(line[2] / double(line[1]), 1.0, 0.03);
  // The expected value is about 3248 and the tolerance about 123, which is 3 percent of full scale
  // and not of the value.
  EXPECT_NEAR(line[1], 4095 * 0.264376 * 3, 4095 * 0.03);  // Y of the white
  const QonZRect empty(0, 0, 0, 4);
  // 0xFFFF as a signed 16-bit value is -1, the refusal given for a rectangle of zero width.
  EXPECT_EQ(chart.BeginRect(&empty, nullptr), static_cast<int16_t>(0xFFFF));
}

}  // namespace
