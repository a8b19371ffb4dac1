// The generated colour chart against numbers computed here from the sRGB
// standard (IEC 61966-2-1: its XYZ-to-RGB matrix and D65 white) and the
// CIE lightness formula: sizes, the matrix, every flat patch pixel, the
// background between rows and left of the margin, and the sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "QonE/bayer/QonEISInputBayerChart.h"

namespace {

// IEC 61966-2-1, XYZ (Y of white 1) to linear RGB, and its inverse.
constexpr double kIec[3][3] = {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
constexpr double kIecInverse[3][3] = {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
// The chart's white has Y = 3 x 0.3290.
constexpr double kWhiteY = 3.0 * 0.3290;

constexpr double kBuiltIn[24][3] = {
    {0.03269, 0.028912, 0.018042},   {0.113628, 0.10603, 0.077293},  {0.053211, 0.056855, 0.102928},
    {0.03012, 0.038692, 0.019944},   {0.076972, 0.072651, 0.135081}, {0.093203, 0.127325, 0.13323},
    {0.108656, 0.087386, 0.017602},  {0.03998, 0.035034, 0.110963},  {0.084801, 0.057292, 0.040979},
    {0.025867, 0.019437, 0.043778},  {0.098924, 0.130096, 0.033353}, {0.137619, 0.128515, 0.025103},
    {0.025066, 0.018565, 0.08941},   {0.04321, 0.070235, 0.028367},  {0.060119, 0.035237, 0.015493},
    {0.167007, 0.177707, 0.028466},  {0.087656, 0.057416, 0.090246}, {0.043136, 0.059199, 0.117801},
    {0.25071, 0.264376, 0.284367},   {0.165519, 0.173975, 0.188969}, {0.101476, 0.106727, 0.116378},
    {0.05754, 0.060505, 0.066021},   {0.026156, 0.027589, 0.030514}, {0.009495, 0.009997, 0.011371}};

double R(double v) { return std::clamp(std::floor(v + 0.5), 0.0, 65535.0); }

// Pixels (blue, green, red) of one line of the chart.
std::vector<uint16_t> Line(QonEISGenerateColorBar& chart, int32_t left, int32_t y, int32_t width) {
  const QonZRect r(left, y, left + width, y + 1);
  std::vector<uint16_t> px(size_t(width) * 3);
  if (chart.BeginRect(&r, nullptr) != 0) return {};
  const int16_t st = chart.ReadLine(px.data());
  chart.EndRect();
  return st == 0 ? px : std::vector<uint16_t>{};
}

// CIE L* of a chart pixel at upper level 4095, through the inverse matrix.
double Lightness(const uint16_t* px) {
  const double rgb[3] = {px[2] / 4095.0, px[1] / 4095.0, px[0] / 4095.0};
  double y = 0.0;
  for (int k = 0; k < 3; ++k) y += kIecInverse[1][k] * rgb[k];
  const double t = y;  // the matrix maps the chart's white to 1
  return t > 216.0 / 24389.0 ? 116.0 * std::cbrt(t) - 16.0 : t * 24389.0 / 27.0;
}

TEST(QonEISGenerateColorBar, SizesOfTheDefaultAndTheGradationLayouts) {
  struct Case {
    int32_t patches, perRow, w, h, width, height;
  } cases[] = {{24, 6, 256, 256, 1824, 1288}, {19, 3, 512, 128, 1704, 1280}, {30, 6, 256, 256, 1824, 1288}};
  for (const Case& c : cases) {
    QonEISGenerateColorBar chart;
    EXPECT_EQ(chart.SetPatchColours(nullptr, c.patches), 0);
    chart.SetLayout(44, 72, 44, 72, 40, c.w, c.h, c.perRow);
    QonZRect r;
    ASSERT_EQ(chart.GetRect(&r), 0);
    EXPECT_EQ(r, QonZRect(0, 0, c.width, c.height)) << c.patches;
  }
  QonEISGenerateColorBar chart;
  EXPECT_EQ(chart.SetPatchColours(nullptr, 30), 0);
  EXPECT_EQ(chart.GetPatchCount(), 24);
  // No patches: refused, and the chart has nothing to draw.
  EXPECT_EQ(chart.SetPatchColours(nullptr, 0), int16_t(0xFFFF));
  EXPECT_EQ(chart.GetPatchCount(), 0);
  const QonZRect one(0, 0, 1, 1);
  EXPECT_EQ(chart.BeginRect(&one, nullptr), int16_t(0xFFFF));
}

TEST(QonEISGenerateColorBar, HeldListIsKeptWhenGivenBack) {
  QonEISGenerateColorBar chart;
  const double (*held)[3] = chart.GetPatchColours();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(chart.SetPatchColours(held, 24), 0);
  EXPECT_EQ(chart.GetPatchCount(), 24);
  EXPECT_DOUBLE_EQ(chart.GetPatchColours()[23][1], kBuiltIn[23][1] * 3.0);
  EXPECT_EQ(chart.SetPatchColours(chart.GetPatchColours(), 5), int16_t(0xFFFF));
  EXPECT_EQ(chart.GetPatchCount(), 24);
  const double two[2][3] = {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}};
  EXPECT_EQ(chart.SetPatchColours(two, 2), 0);
  EXPECT_EQ(chart.GetPatchCount(), 2);
  EXPECT_EQ(chart.SetPatchColours(two, 0), int16_t(0xFFFF));
}

TEST(QonEISGenerateColorBar, MatrixIsTheStandardOneForTheScaledWhite) {
  QonEISGenerateColorBar chart;
  const QonZMatrix3& m = chart.GetColorMatrix();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[c * 3 + r], kIec[r][c] / kWhiteY, 5e-4) << r << "," << c;
  EXPECT_DOUBLE_EQ(chart.GetLightnessScale(), 100.0);
}

TEST(QonEISGenerateColorBar, EveryFlatPatchIsItsColourThroughTheStandard) {
  QonEISGenerateColorBar chart;
  for (int32_t i = 0; i < 24; ++i) {
    const QonZRect p = chart.GetPatchRect(i);
    const std::vector<uint16_t> px = Line(chart, p.left, (p.top + p.bottom) / 2, p.Width());
    ASSERT_EQ(px.size(), size_t(p.Width()) * 3);
    double rgb[3];
    for (int r = 0; r < 3; ++r) {
      rgb[r] = 0.0;
      for (int c = 0; c < 3; ++c) rgb[r] += kIec[r][c] / kWhiteY * kBuiltIn[i][c] * 3.0;
    }
    for (int32_t x : {0, p.Width() - 1})
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(px[size_t(x) * 3 + ch], R(4095.0 * rgb[2 - ch]), 1.0) << "patch " << i + 1 << " ch " << ch;
  }
}

TEST(QonEISGenerateColorBar, GapRowsAndTheLeftMarginAreBackground) {
  QonEISGenerateColorBar chart;
  const std::vector<uint16_t> top = Line(chart, 0, 0, 1824);
  ASSERT_FALSE(top.empty());
  const uint16_t bg[3] = {top[0], top[1], top[2]};
  // The D65 white at 0.05 of the chart's white: 0.05 x 4095 on each channel.
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(bg[ch], 0.05 * 4095.0, 1.0);
  struct Case {
    int32_t left, y, width;
  } cases[] = {{0, 72 + 256 + 5, 1824}, {0, 72 + 256 + 39, 1824}, {0, 1288 - 1, 1824}, {100, 71, 300}};
  for (const Case& c : cases) {
    const std::vector<uint16_t> px = Line(chart, c.left, c.y, c.width);
    ASSERT_FALSE(px.empty());
    for (int32_t x = 0; x < c.width; ++x)
      for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(px[size_t(x) * 3 + ch], bg[ch]) << "y " << c.y << " x " << x;
  }
  // A run from x = 10 over the first patch row: background up to the margin
  // and in the gaps, patches between.
  const std::vector<uint16_t> row = Line(chart, 10, 200, 600);
  const std::vector<uint16_t> patch = Line(chart, 44, 200, 1);
  for (int32_t x = 10; x < 610; ++x) {
    const bool inPatch = (x >= 44 && x < 300) || (x >= 340 && x < 596);
    const uint16_t* p = &row[size_t(x - 10) * 3];
    if (!inPatch) {
      EXPECT_TRUE(p[0] == bg[0] && p[1] == bg[1] && p[2] == bg[2]) << x;
    } else if (x < 300) {
      EXPECT_TRUE(p[0] == patch[0] && p[1] == patch[1] && p[2] == patch[2]) << x;
    }
  }
}

TEST(QonEISGenerateColorBar, SweepsRunAsTheirFormulas) {
  QonEISGenerateColorBar chart;
  const int32_t w = 256;
  // Patch 19 (near white), first column of the fourth row.
  const QonZRect p = chart.GetPatchRect(18);
  const int32_t y = (p.top + p.bottom) / 2;
  chart.SetPattern(0);
  const std::vector<uint16_t> flat = Line(chart, p.left, y, 1);

  chart.SetPattern(1);
  std::vector<uint16_t> s = Line(chart, p.left, y, w);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0] + s[1] + s[2], 0);  // black at the left edge
  // Towards the right the brightest channel nears twice the upper level.
  const uint16_t top = std::max({s[3 * (w - 1)], s[3 * (w - 1) + 1], s[3 * (w - 1) + 2]});
  const double t = (w - 1) * 100.0 / w, f = std::pow((t + 16.0) / 116.0, 3.0);
  EXPECT_NEAR(top, 2.0 * 4095.0 * f, 2.0);
  EXPECT_GT(top, 0.95 * 2 * 4095);

  chart.SetPattern(2);
  s = Line(chart, p.left, y, w);
  const double grey = (double(flat[0]) + flat[1] + flat[2]) / 3.0;
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_NEAR(s[ch], R(grey), 0.5);
    const double a = (w - 1) * 1.2 / w;
    EXPECT_NEAR(s[3 * (w - 1) + ch], R(flat[ch] * a + (1 - a) * grey), 0.5);
  }

  // The L*u*v* and L*a*b* lightness sweeps run L* from 0 to the top.
  for (int32_t pattern : {3, 5}) {
    chart.SetPattern(pattern);
    s = Line(chart, p.left, y, w);
    ASSERT_FALSE(s.empty());
    EXPECT_LE(s[0] + s[1] + s[2], 3) << pattern;
    for (int32_t x : {64, 128, w - 1}) EXPECT_NEAR(Lightness(&s[3 * x]), x * 100.0 / w, 0.6) << pattern << " " << x;
  }
  // The saturation sweeps keep the lightness of the patch.
  for (int32_t pattern : {4, 6}) {
    chart.SetPattern(pattern);
    s = Line(chart, p.left, y, w);
    for (int32_t x : {0, w / 2}) EXPECT_NEAR(Lightness(&s[3 * x]), Lightness(flat.data()), 0.6) << pattern;
  }
  // Any other code draws flat patches.
  chart.SetPattern(9);
  s = Line(chart, p.left, y, 2);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(s[3 + ch], flat[ch]);
}

}  // namespace
