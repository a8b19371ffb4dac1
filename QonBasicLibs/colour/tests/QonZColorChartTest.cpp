// Colour charts: definition texts (good, incomplete, corrupted), xyY
// targets, patch windows through the projective mapping, measurement rules,
// and the matching that recovers a known matrix and gains from an image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZColorChart.h"
#include "QonBasicLibs/colour/QonZColorChartMatch.h"
#include "QonBasicLibs/colour/QonZColorMatrix.h"
#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZPlaneMapping.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"

namespace {
constexpr int16_t kFail = int16_t(0xFFFF);

// The size is passed explicitly, so zero bytes inside the text reach the reader instead of ending
// it. The storage lives just as long as the call, and the tests look at the chart after it is
// gone.
int16_t LoadText(QonZColorChart& chart, std::string text) {
  QonZStorageMemory storage(text.data(), int32_t(text.size()));
  return chart.Load(&storage);
}

// Geometry of a columns x rows chart with 100-unit spacing from (50, 50).
std::string Header(int columns, int rows, int patch = 40) {
  // Separators and line ends are mixed on purpose (comma, blank, tab, CR LF and LF), so a chart
  // built from this header also exercises the number parsing. For 4 x 6 the rectangle is 0, 0,
  // 400, 600 and the centres run from (50, 50) to (350, 550).
  return "ChartName=Test chart 1\r\nChartRect=0, 0, " + std::to_string(100 * columns) + ", " +
         std::to_string(100 * rows) + "\r\nPatchCount=" + std::to_string(columns) + " " + std::to_string(rows) +
         "\nPatchCenterTopLeft=50 50\nPatchCenterBottomRight=" + std::to_string(100 * columns - 50) + "\t" +
         std::to_string(100 * rows - 50) + "\nPatchWidthHeight=" + std::to_string(patch) + "," +
         std::to_string(patch) + "\n";
}
std::string GrayLine(int c, int r, double v) {
  return "TargetColor=GRAY " + std::to_string(c) + " " + std::to_string(r) + " " + std::to_string(v) + "\n";
}
std::string ColourLine(int c, int r, double red, double green, double blue, double w = 1.0) {
  char b[160];
  // A colour line starts with its weight where a gray line has the word GRAY, then come column,
  // row, red, green and blue. GetColor returns the components in the opposite order, blue first.
  std::snprintf(b, sizeof b, "TargetColor=%g %d %d %.6f %.6f %.6f\n", w, c, r, red, green, blue);
  return b;
}
// All cells: row 0 grays, the rest colours.
std::string FullChart(int columns, int rows) {
  // In row 0 the grays are 40, 70, 100 and so on. Cell (0, 1) gets 25, 200, 50. The text fills the
  // whole grid, so tests can append or prepend one line and see its effect alone.
  std::string t = Header(columns, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      t += r == 0 ? GrayLine(c, r, 40 + 30 * c) : ColourLine(c, r, 20 + 9 * c + 5 * r, 200 - 17 * c, 30 + 20 * r);
  return t;
}
}  // namespace

TEST(ColorChart, LoadsDefinitionTexts) {
  struct Case {
    const char* what;
    std::string text;
    int16_t status;
  };
  std::string missing = Header(4, 6), full = Header(4, 6);
  for (int i = 0; i < 24; ++i) {
    // Cell 13 is column 1, row 3. Leaving out this single line makes the difference between the
    // failing and the loading chart.
    if (i != 13) missing += GrayLine(i % 4, i / 4, i);
    full += GrayLine(i % 4, i / 4, i);
  }
  // The product 65536 * 65537 is 2^32 + 65536, which 32-bit arithmetic would turn into a harmless
  // looking 65536. The short rectangle comes before a complete, valid chart, so a malformed line
  // must fail the load even when a good one for the same key follows.
  const Case cases[] = {
      {"geometry, no targets", Header(4, 6), kFail},
      {"23 of 24 cells", missing, kFail},
      {"all 24 cells", full, 0},
      {"one column", Header(1, 6) + GrayLine(0, 0, 5), kFail},
      {"three values in the rectangle", "ChartRect=0 0 100\n" + FullChart(2, 2), kFail},
      {"one value in the patch size", Header(2, 2) + "PatchWidthHeight=40\n" + FullChart(2, 2), kFail},
      {"negative centre", Header(2, 2) + "PatchCenterTopLeft=-1 5\n" + GrayLine(0, 0, 1), kFail},
      {"count overflows 32 bits", Header(2, 2) + "PatchCount=65536 65537\n" + GrayLine(0, 0, 1), kFail},
      {"count above the bound", Header(2, 2) + "PatchCount=300 300\n" + GrayLine(0, 0, 1), kFail},
      {"empty text", "", kFail},
      {"only zero bytes", std::string(40, '\0'), kFail},
  };
  for (const Case& c : cases) {
    QonZColorChart chart;
    EXPECT_EQ(LoadText(chart, c.text), c.status) << c.what;
    if (c.status != 0) {
      // The header lines, name and rectangle included, are read before a missing cell can be
      // noticed. A failed load therefore has to clear what it already took over.
      EXPECT_EQ(chart.name.GetLength(), 0) << c.what;
      EXPECT_TRUE(chart.chartRect.IsEmpty()) << c.what;
    }
  }
}

TEST(ColorChart, TargetFormsAndPatchRectangles) {
  // This text checks the tolerant side of the reader: keys and the word GRAY match in either case,
  // commas and tabs separate numbers, and the blanks around the chart name are kept.
  std::string t =
      "ChartName=  My chart  \nChartRect=0 0 80 60\nPatchCount=4,3\nPatchCenterTopLeft=10 10\n"
      "PatchCenterBottomRight=70 50\nPatchWidthHeight=9 7\n";
  t += "targetcolor=gray,0,0,200\n";
  t += "TargetColor=\t1.0 3 0 255 0 0\n";
  // A gray line takes its first value for the three components, so 100 200 gives 100, 100, 100 and
  // not a mean of 150.
  t += "TargetColor=GRAY 1 1 100 200\n";
  t += "TargetColor=Gray 2 2 10 20 30\n";
  t += "TargetColor=0.5 2 2 1 2 3\n";  // a later line for a cell replaces the earlier one
  // Cells 0, 3, 5 and 10 have their own lines above. The other eight need a filler, since a chart
  // with a missing cell does not load.
  for (int i = 0; i < 12; ++i)
    if (i != 0 && i != 3 && i != 5 && i != 10) t += GrayLine(i % 4, i / 4, 1);
  QonZColorChart chart;
  ASSERT_EQ(LoadText(chart, t), 0);
  EXPECT_STREQ(chart.name.GetString(), "  My chart  ");
  EXPECT_EQ(chart.chartRect, QonZRect(0, 0, 80, 60));
  ASSERT_EQ(chart.patches.GetCount(), 12);
  struct Want {
    int index;
    double color[3];
    double weight;
    int gray;
  };
  // Colours are expected blue first, so the red target 255 0 0 of cell 3 reads 0, 0, 255. Cell 10
  // was gray before its second line, which must replace the value and the weight and also clear
  // the gray mark.
  for (const Want& w : {Want{0, {200, 200, 200}, 1, 1}, Want{3, {0, 0, 255}, 1, 0}, Want{5, {100, 100, 100}, 1, 1},
                        Want{10, {3, 2, 1}, 0.5, 0}}) {
    const QonZColorChartPatch& p = *chart.patches.At(w.index);
    double c[3];
    p.GetColor(c);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c[k], w.color[k]) << w.index;
    EXPECT_EQ(p.weight, w.weight) << w.index;
    EXPECT_EQ(p.gray, w.gray) << w.index;
  }
  // Column 1 at x = 30, row 1 at y = 30; width 9 gives left 26 and right 35.
  EXPECT_EQ(chart.patches.At(5)->rect, QonZRect(26, 27, 35, 34));
  // The last cell has its centre at (70, 50). Half of 9 and half of 7 round down to 4 and 3, so
  // the window starts at (66, 47) and ends 9 and 7 further on, at (75, 54).
  EXPECT_EQ(chart.patches.At(11)->rect, QonZRect(66, 47, 75, 54));

  // A cell outside the grid ends the reading: a later colour-space line is not seen.
  QonZColorChart cut;
  ASSERT_EQ(LoadText(cut, FullChart(3, 2) + GrayLine(3, 0, 5) + "ColorSpace=CIExyY\n"), 0);
  EXPECT_EQ(cut.xyY, 0);
  QonZColorChart early;
  // Here the cell outside the grid comes before the targets. Reading stops with the cells still
  // unfilled, so the load fails, while the chart above was complete when its bad line came.
  EXPECT_EQ(LoadText(early, Header(3, 2) + GrayLine(0, 2, 5) + FullChart(3, 2)), kFail);
}

// Every prefix and many single-byte corruptions of a good text load or
// fail cleanly.
TEST(ColorChart, SurvivesTruncatedAndCorruptedTexts) {
  const std::string good = FullChart(4, 3) + "ColorSpace=RGB\n";
  int loaded = 0;
  // The loop includes the full length, so at least one load must succeed. Without the count below,
  // a reader that refused everything would also pass.
  for (size_t n = 0; n <= good.size(); ++n) {
    QonZColorChart chart;
    const int16_t st = LoadText(chart, good.substr(0, n));
    EXPECT_TRUE(st == 0 || st == kFail);
    loaded += st == 0;
  }
  EXPECT_GE(loaded, 1);
  const char junk[] = {'\0', '\n', '9', '-', ',', 'x', '\xff'};
  for (size_t i = 0; i < good.size(); i += 3)
    for (char j : junk) {
      std::string bad = good;
      bad[i] = j;
      QonZColorChart chart;
      const int16_t st = LoadText(chart, bad);
      EXPECT_TRUE(st == 0 || st == kFail);
      // Patches are looked at just for charts that loaded. A changed digit may give another valid
      // chart, but its windows must still have an area.
      for (int32_t p = 0; st == 0 && p < chart.patches.GetCount(); ++p) EXPECT_FALSE(chart.patches.At(p)->rect.IsEmpty());
    }
}

TEST(ColorChart, XyYTargetsScaleTheReferenceGrayToEqualComponents) {
  // Grays (x, y, Y): the brightest is skipped, the next one is the reference.
  std::string t = Header(3, 2) + "ColorSpace=cieXYY\n";
  t += "TargetColor=GRAY 0 0 0.3127 0.3290 90\n";
  t += "TargetColor=GRAY 1 0 0.3100 0.3300 40\n";
  t += "TargetColor=GRAY 2 0 0.3127 0.3290 10\n";
  t += "TargetColor=1 0 1 0.64 0.33 21\nTargetColor=1 1 1 0.30 0.60 72\nTargetColor=1 2 1 0.15 0.06 7\n";
  QonZColorChart chart;
  ASSERT_EQ(LoadText(chart, t), 0);
  EXPECT_EQ(chart.xyY, 1);
  // The grays have Y = 90, 40 and 10, so cell 1 is the reference. Its three components become 2.55
  // * 40 = 102.
  const double* ref = chart.patches.At(1)->color;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ref[k], 2.55 * 40, 1e-9);
  double w[3];
  const double refxyY[3] = {0.31, 0.33, 40};
  xyYToXYZ(w, refxyY);
  // The white is the XYZ of the reference gray multiplied by 100 / 40 = 2.5, which brings its Y to
  // 100.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(chart.referenceWhite[k], w[k] * 2.5, 1e-9);
  // The inverse scaling takes every target back to its XYZ.
  const double red[3] = {0.64, 0.33, 21};
  double xyz[3], back[3];
  xyYToXYZ(xyz, red);
  chart.whiteScalingInverse.MultiplyVector(back, chart.patches.At(3)->color);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], xyz[k], 1e-9);

  // A reference gray with a zero component, or no gray at all, is refused.
  std::string zero = Header(2, 2) + "ColorSpace=CIExyY\n" + "TargetColor=GRAY 0 0 0 0.5 50\n" +
                     "TargetColor=GRAY 1 0 0.3 0.3 60\nTargetColor=1 0 1 0.3 0.3 5\nTargetColor=1 1 1 0.3 0.3 5\n";
  QonZColorChart bad;
  EXPECT_EQ(LoadText(bad, zero), kFail);
  std::string noGray = Header(2, 2) + "ColorSpace=CIExyY\n";
  for (int i = 0; i < 4; ++i) noGray += ColourLine(i % 2, i / 2, 0.3, 0.3, 5);
  EXPECT_EQ(LoadText(bad, noGray), kFail);
}

TEST(PlaneMapping, FourPointsMapExactly) {
  const QonZVector2 src[4] = {{0, 0}, {600, 0}, {600, 400}, {0, 400}};
  const QonZVector2 dst[4] = {{100, 80}, {700, 100}, {690, 520}, {90, 500}};
  QonZPlaneMapping m;
  QonZVector2 out;
  // A mapping that has not been set returns the point unchanged.
  EXPECT_EQ(m.MapPoint(out, {3, 4}).x, 3);
  ASSERT_EQ(m.SetFourPoints(src, dst), 0);
  EXPECT_EQ(m.mapped, 1);
  for (int i = 0; i < 4; ++i) {
    m.MapPoint(out, src[i]);
    EXPECT_NEAR(out.x, dst[i].x, 1e-9);
    EXPECT_NEAR(out.y, dst[i].y, 1e-9);
  }
  // Straight lines stay straight: the centre is where the diagonals cross.
  QonZVector2 c;
  m.MapPoint(c, {300, 200});
  // This cross product is zero when c lies on the line from corner 0 to corner 2. The middle of
  // the source rectangle must land on that diagonal, though not at its midpoint, because the
  // mapping is projective.
  const double cross = (c.x - dst[0].x) * (dst[2].y - dst[0].y) - (c.y - dst[0].y) * (dst[2].x - dst[0].x);
  EXPECT_NEAR(cross, 0, 1e-6);
  // Three of these points lie on one line, so no projective mapping exists and the call fails with
  // the code that singular matrices give. The earlier mapping must survive the failure.
  const QonZVector2 line[4] = {{0, 0}, {1, 1}, {2, 2}, {0, 5}};
  EXPECT_EQ(m.SetFourPoints(line, dst), -10101);
  m.MapPoint(out, src[1]);
  EXPECT_NEAR(out.x, 700, 1e-9);  // unchanged by the failure
  ASSERT_EQ(m.SetFourPoints(src, src), 0);
  // Equal source and target points give the identity, and the flag drops back to 0 even though the
  // call succeeds.
  EXPECT_EQ(m.mapped, 0);
}

TEST(ColorChart, MeasurementRules) {
  // A 2 x 2 chart of 4-unit patches at (2, 2) .. (12, 12), measured on an
  // image at half size: windows of 2 x 2 become 3 x 3.
  std::string t = "ChartRect=0 0 14 14\nPatchCount=2 2\nPatchCenterTopLeft=2 2\nPatchCenterBottomRight=12 12\n"
                  "PatchWidthHeight=4 4\n" +
                  GrayLine(0, 0, 100) + GrayLine(1, 0, 100) + GrayLine(0, 1, 100) + GrayLine(1, 1, 100);
  QonZColorChart chart;
  ASSERT_EQ(LoadText(chart, t), 0);
  // Corners run from the top left clockwise: top right, bottom right, bottom left. Chart corner
  // (14, 14) goes to image point (7, 7), so chart distances are halved.
  const QonZVector2 half[4] = {{0, 0}, {7, 0}, {7, 7}, {0, 7}};
  const QonZRect scanned(0, 0, 7, 7);
  // Pixel size 24 is refused and must leave no half-started measurement behind. The sizes accepted
  // in these tests are 32, with four 8-bit channels, and 64, with four 16-bit channels.
  EXPECT_EQ(chart.BeginMeasurement(scanned, half, 24, nullptr), kFail);
  EXPECT_EQ(chart.measurements.GetCount(), 0);
  EXPECT_EQ(chart.pixelSize, 0);
  ASSERT_EQ(chart.BeginMeasurement(scanned, half, 32, nullptr), 0);
  ASSERT_EQ(chart.measurements.GetCount(), 4);
  EXPECT_EQ(chart.measurements.At(0)->patch.rect, QonZRect(0, 0, 3, 3));
  // Centre (12, 12) maps to (6, 6): the window reaches past the right edge.
  EXPECT_EQ(chart.measurements.At(3)->patch.rect, QonZRect(5, 5, 8, 8));

  // Pixels: 10 everywhere except one with a channel at the threshold 255.
  std::vector<uint8_t> line(7 * 4, 10);
  for (int y = 0; y < 7; ++y) {
    std::vector<uint8_t> l = line;
    // Pixel (1, 1) lies inside the first window. One channel at the threshold rejects the whole
    // pixel, so channel 1 adds up 8 * 10 = 80 and not 90.
    if (y == 1) l[4 * 1 + 2] = 255;
    const std::vector<uint8_t> before = l;
    ASSERT_EQ(chart.AccumulateLine(l.data()), 0);
    EXPECT_EQ(l, before);  // the caller's line is not converted
  }
  EXPECT_EQ(chart.currentLine, 7);
  QonZColorChartMeasurement m;
  ASSERT_EQ(chart.GetMeasurement(m, 0), 0);
  EXPECT_EQ(m.accepted, 8);
  EXPECT_EQ(m.rejected, 1);
  EXPECT_EQ(m.sums[1], 80);
  chart.GetMeasurement(m, 3);
  EXPECT_EQ(m.accepted, 4);  // 2 x 2 of the 3 x 3 window lie in the image
  EXPECT_EQ(chart.GetMeasurement(m, 4), kFail);
  EXPECT_EQ(chart.GetMeasurement(m, -1), kFail);
  chart.DropSparsePatches();
  EXPECT_EQ(chart.measurements.At(0)->accepted, 8);  // 8 >= 81 / 10
  // A sparse patch keeps its entry and has its count set to zero, so the indexes of the others
  // still match the chart.
  EXPECT_EQ(chart.measurements.At(3)->accepted, 0);

  QonZColorChart empty;
  // A chart without a running measurement refuses lines, and one without patches cannot start a
  // measurement.
  EXPECT_EQ(empty.AccumulateLine(line.data()), kFail);
  EXPECT_EQ(empty.BeginMeasurement(scanned, half, 32, nullptr), kFail);
}

TEST(ColorChartMatch, GainsAndPatchCountRules) {
  struct Case {
    const char* what;
    int colours;
    double grayMean;
    int16_t status;
    double green;
  };
  for (const Case& c : {Case{"one gray, no colours", 0, 50, 0, 2.0}, Case{"two colours", 2, 50, kFail, 2.0},
                        Case{"dark gray", 0, 0.5, 0, 1.0}}) {
    QonZColorChart chart;
    // The measurements are filled in by hand, without text or image, so the matching rules can be
    // checked with exact numbers.
    chart.measurements.Alloc(1 + c.colours, true);
    QonZColorChartMeasurement& g = *chart.measurements.At(0);
    g.patch.gray = 1;
    g.patch.weight = 1;
    SetVector3(g.patch.color, 100, 100, 100);
    // With 10 accepted pixels and grayMean 50 the means are 20, 50 and 25. The target is 100, so
    // the gains are 5, 2 and 4. In the dark case the means are 0.5 or less, too dark to divide by,
    // and the gains stay 1.
    SetVector3(g.sums, c.grayMean * 4, c.grayMean * 10, c.grayMean * 5);
    g.accepted = 10;
    for (int i = 1; i <= c.colours; ++i) {
      QonZColorChartMeasurement& m = *chart.measurements.At(i);
      m.patch.weight = 1;
      SetVector3(m.patch.color, 10 * i, 20, 30);
      SetVector3(m.sums, 10 * i, 20, 30);
      m.accepted = 1;
    }
    QonZColorMatrix fitter;
    QonZColorMatchTarget settings;
    settings.fitter = &fitter;
    QonZColorConversionBlock out;
    ASSERT_EQ(settings.MatchChartToConversion(out, chart, true, 255, 0), c.status) << c.what;
    // Two colours beside the gray are refused although no colours at all are accepted. After a
    // refusal the output block is not looked at.
    if (c.status != 0) continue;
    EXPECT_DOUBLE_EQ(out.gains[1], c.green) << c.what;
    EXPECT_DOUBLE_EQ(out.gains[0], c.green == 1 ? 1 : 5.0) << c.what;
    EXPECT_DOUBLE_EQ(out.gains[2], c.green == 1 ? 1 : 4.0) << c.what;
    EXPECT_EQ(out.matrix.m[1], 0);
    EXPECT_EQ(out.curveSet1Enabled, 0);  // one gray gives no curves
  }
  QonZColorMatchTarget settings;
  QonZColorChart none;
  QonZColorConversionBlock out;
  EXPECT_EQ(settings.MatchChartToConversion(out, none, false, 255, 100), kFail);
}

// An image of a chart, made with a known matrix and known gains and seen in
// perspective, is measured; the matching recovers the matrix and the gains.
TEST(ColorChartMatch, RecoversAKnownMatrixAndGains) {
  const int columns = 6, rows = 4;
  // Rows and columns both sum to 1, so a gray passes through the matrix unchanged. The gray
  // patches then depend on the gains alone, which is what lets gains and matrix be told apart.
  const QonZMatrix3 m0(0.82, 0.12, 0.06, 0.1, 0.78, 0.12, 0.08, 0.1, 0.82);  // rows sum to white
  const double g0[3] = {1.4, 0.9, 1.9};                                       // blue, green, red
  std::string text = Header(columns, rows);
  std::vector<std::array<double, 3>> targets(columns * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      std::array<double, 3>& t = targets[r * columns + c];  // system order
      // The last row holds six grays from 3000 to 38000. They determine the gains and later the
      // gray curves.
      if (r == 3) {
        t = {3000.0 + 7000 * c, 3000.0 + 7000 * c, 3000.0 + 7000 * c};
        text += GrayLine(c, r, t[0]);
      } else {
        t = {6000.0 + 5000 * ((c + 2 * r) % 5), 8000.0 + 6000 * ((3 * c + r) % 4), 7000.0 + 4500 * ((c * r + c) % 6)};
        // The targets are held blue first while the text wants red first, hence the reversed
        // indexes.
        text += ColourLine(c, r, t[2], t[1], t[0]);
      }
    }
  QonZColorChart chart;
  ASSERT_EQ(LoadText(chart, text), 0);

  // Camera colours: the targets before the matrix and the gains.
  QonZMatrix3 inverse;
  ASSERT_EQ(m0.Invert(inverse), 0);
  std::vector<std::array<uint16_t, 4>> camera(targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    double v[3];
    // The conversion applies gains first and the matrix second, so the way back takes the inverse
    // matrix first and divides by the gains after it. Gray 3000 becomes 2143, 3333 and 1579.
    inverse.MultiplyVector(v, targets[i].data());
    for (int k = 0; k < 3; ++k) {
      const double x = std::floor(v[k] / g0[k] + 0.5);
      // A camera value cut off at 0 or 65535 would no longer follow the matrix and the gains, and
      // the recovery could not be exact. The test stops here if the targets are changed to such
      // values.
      ASSERT_TRUE(x > 0 && x < 65535) << i;
      camera[i][k] = uint16_t(x);
    }
    camera[i][3] = 0;
  }
  const int width = 800, height = 600;
  const QonZVector2 chartCorners[4] = {{0, 0}, {600, 0}, {600, 400}, {0, 400}};
  const QonZVector2 imageCorners[4] = {{100, 80}, {700, 100}, {690, 520}, {90, 500}};
  QonZPlaneMapping back;
  // Source and target are swapped against the measurement, because the image is painted by asking
  // for each pixel which chart cell it shows. Pixels outside the chart stay 0.
  ASSERT_EQ(back.SetFourPoints(imageCorners, chartCorners), 0);
  std::vector<uint16_t> image(size_t(width) * height * 4, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      QonZVector2 p;
      back.MapPoint(p, {double(x), double(y)});
      if (p.x < 0 || p.y < 0 || p.x >= 600 || p.y >= 400) continue;
      const int c = std::clamp(int(p.x / 100), 0, columns - 1), r = std::clamp(int(p.y / 100), 0, rows - 1);
      for (int k = 0; k < 4; ++k) image[(size_t(y) * width + x) * 4 + k] = camera[r * columns + c][k];
    }

  QonZColorConversionBlock neutral16;
  neutral16.SetToneRange(65535);
  ASSERT_EQ(chart.BeginMeasurement(QonZRect(0, 0, width, height), imageCorners, 64, &neutral16), 0);
  for (int y = 0; y < height; ++y) ASSERT_EQ(chart.AccumulateLine(image.data() + size_t(y) * width * 4), 0);
  chart.DropSparsePatches();
  for (int32_t i = 0; i < chart.measurements.GetCount(); ++i) {
    const QonZColorChartMeasurement& m = *chart.measurements.At(i);
    // A patch is 40 x 40 chart units and the perspective stays near full size, so a window holds
    // roughly 1600 pixels. Well over 1000 must remain after the sparse patches are dropped.
    ASSERT_GT(m.accepted, 1000) << i;
    EXPECT_EQ(m.rejected, 0);
    EXPECT_EQ(m.sums[0], double(camera[i][0]) * m.accepted) << i;  // the window lies inside its cell
  }

  QonZColorMatrix fitter;
  // The limit follows the 16-bit data, like the tone range of the block and the maximum handed to
  // the matching below. These three numbers belong together.
  fitter.clampLimit = 65535;
  fitter.generationLimit = 200;
  QonZColorMatchTarget settings;
  settings.fitter = &fitter;
  QonZColorConversionBlock out;
  out.SetToneRange(65535);
  ASSERT_EQ(settings.MatchChartToConversion(out, chart, false, 65535, 100), 0);
  // Pixel rounding is at most 0.5 in several thousand: a few 1e-4 relative.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.gains[k] / g0[k], 1.0, 5e-4) << k;
  for (int e = 0; e < 9; ++e) EXPECT_NEAR(out.matrix.m[e], m0.m[e], 2e-3) << e;
  EXPECT_LT(settings.fitError, 10.0);
  // The report's corrected colour of every patch meets its target.
  for (size_t i = 0; i < targets.size(); ++i) {
    const QonZColorChartMeasurement& m = *chart.measurements.At(int32_t(i));
    double mean[3], corrected[3];
    for (int k = 0; k < 3; ++k) mean[k] = m.sums[k] / m.accepted;
    // ConvertColor runs gains and matrix in one go, so this checks that the two results work
    // together and not just that they are close one by one.
    out.ConvertColor(corrected, mean);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(corrected[k], targets[i][k], 2e-3 * targets[i][k]) << i << " " << k;
  }

  // With gray curves the gray patches land on their targets through curve set 1.
  ASSERT_EQ(settings.MatchChartToConversion(out, chart, true, 65535, 100), 0);
  EXPECT_EQ(out.curveSet1Enabled, 1);
  EXPECT_EQ(out.curveSet1.range, 65535);
}
