// Red/blue plane shifts against the numpy model (raw bilinear and six-tap,
// RGB bilinear) on every Bayer layout, the identity and method cases, the
// six-tap switch, a plane shift made in Python brought back onto green, the
// line that leaves its window, and tiles.
#include "QonE/rawstages/QonEISFilterRB.h"

#include <gtest/gtest.h>

#include <cmath>

#include "QonE/rawstages/QonERawSixTap.h"
#include "QonE/rawstages/tests/RawStagesTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;

QonEISFilterRB* MakeRb(QonZObjRef* node, const std::vector<uint16_t>& img, int32_t w, int32_t h, int32_t format,
                       int32_t code, int32_t method, double r, double b) {
  auto* stage = new QonEISFilterRB();
  stage->SetMethod(method);
  *node = qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, format, code)));
  EXPECT_EQ(stage->SetConstantShift(r, b), 0);
  return stage;
}

std::string RbJson(int32_t method, double r, double b) {
  std::ostringstream s;
  s.precision(17);
  s << "\"method\":" << method << ",\"r\":" << r << ",\"b\":" << b << ",";
  return s.str();
}

TEST(QonEISFilterRB, RawAndRgbMatchTheModel) {
  qontest::RawModel model;
  if (!model.Ready()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const int32_t w = 30, h = 22;
  struct Shift {
    double r, b;
  };
  for (Shift s : {Shift{0.01, -0.007}, Shift{-0.03, 0.045}})
    for (int32_t code = 0; code <= 4; ++code) {
      const bool rgb = code == 4;
      // Sharp steps so that the six-tap path takes its cubic.
      const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 60 + code, 65535, rgb ? 3 : 1);
      for (int32_t method : rgb ? std::vector<int32_t>{3} : std::vector<int32_t>{3, 5}) {
        QonZObjRef node;
        MakeRb(&node, img, w, h, rgb ? 48 : 17, code, method, s.r, s.b);
        for (const QonZRect& r : qontest::ModelRects(w, h))
          qontest::ExpectModel(model, qontest::Node(node), "RB", RbJson(method, s.r, s.b), img, w, h, rgb ? 0 : code,
                               r);
      }
    }
  model.Check();
}

TEST(QonEISFilterRB, IdentityMethodFourAndExactSites) {
  const int32_t w = 20, h = 16;
  const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 8);
  const std::vector<uint16_t> rgb = qontest::MakeRawImage(w, h, 9, 4095, 3);
  std::vector<uint8_t> out, out4;
  // Mappings that move nothing give the line back, raw and RGB.
  for (int32_t method : {3, 4, 5}) {
    QonZObjRef node;
    MakeRb(&node, img, w, h, 17, 2, method, 0.0, 0.0);
    ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
    EXPECT_EQ(qontest::Words(out), img) << method;
  }
  QonZObjRef rgbNode;
  MakeRb(&rgbNode, rgb, w, h, 48, 0, 3, 0.0, 0.0);
  ASSERT_EQ(qontest::PullRect(qontest::Node(rgbNode), nullptr, &out), 0);
  EXPECT_EQ(qontest::Words(out), rgb);

  // Method 4 is method 3 with margins 4 larger.
  QonZObjRef n3, n4;
  QonEISFilterRB* s3 = MakeRb(&n3, img, w, h, 17, 1, 3, 0.02, -0.02);
  QonEISFilterRB* s4 = MakeRb(&n4, img, w, h, 17, 1, 4, 0.02, -0.02);
  ASSERT_EQ(qontest::PullRect(qontest::Node(n3), nullptr, &out), 0);
  ASSERT_EQ(qontest::PullRect(qontest::Node(n4), nullptr, &out4), 0);
  EXPECT_EQ(out, out4);
  EXPECT_EQ(s4->GetShiftMarginX(), s3->GetShiftMarginX() + 4);
  EXPECT_EQ(s4->GetShiftMarginY(), s3->GetShiftMarginY() + 4);

  // Scale 2 about the even centre (10, 8): a red site (code 0, even x and
  // y) maps onto the red site twice as far out and takes its value; greens
  // stay.
  QonZObjRef n2;
  MakeRb(&n2, img, w, h, 17, 0, 3, 0.5, 0.0);
  ASSERT_EQ(qontest::PullRect(qontest::Node(n2), nullptr, &out), 0);
  const std::vector<uint16_t> got = qontest::Words(out);
  for (int32_t y = 6; y <= 10; y += 2)
    for (int32_t x = 8; x <= 12; x += 2) {
      EXPECT_EQ(got[size_t(y) * w + x], img[size_t(2 * y - 8) * w + (2 * x - 10)]) << x << "," << y;
      EXPECT_EQ(got[size_t(y) * w + x + 1], img[size_t(y) * w + x + 1]);
    }
}

TEST(QonEISFilterRB, LineLeavingItsWindowTakesTheSourceValues) {
  // Method 5 needs 4 more pixels of window than the method the rectangle
  // was opened with: the first line fails at its first red or blue site and
  // hands on the source's pixels from there, not the buffer's old bytes.
  const int32_t w = 20, h = 16;
  const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 11);
  QonZObjRef node;
  QonEISFilterRB* stage = MakeRb(&node, img, w, h, 17, 0, 3, 0.01, 0.01);
  ASSERT_EQ(stage->BeginRect(nullptr, nullptr), 0);
  stage->SetMethod(5);
  std::vector<uint16_t> line(w, 0xEEEE);
  EXPECT_NE(stage->ReadLine(line.data()), 0);
  stage->EndRect();
  EXPECT_EQ(line, std::vector<uint16_t>(img.begin(), img.begin() + w));
}

TEST(QonEISFilterRB, TilesEqualTheWholeImage) {
  const int32_t w = 36, h = 26;
  for (int32_t method : {3, 5}) {
    QonZObjRef node;
    MakeRb(&node, qontest::MakeRawImage(w, h, 13, 65535), w, h, 17, 3, method, 0.03, -0.02);
    qontest::ExpectTilesEqualWhole(qontest::Node(node));
  }
  QonZObjRef rgb;
  MakeRb(&rgb, qontest::MakeRawImage(w, h, 14, 65535, 3), w, h, 48, 0, 3, -0.01, 0.02);
  qontest::ExpectTilesEqualWhole(qontest::Node(rgb));
}

TEST(QonEISFilterRB, ShiftCurvesNeedASourceAndLinearCurves) {
  QonEISFilterRB stage;
  // Without a source the mappings cannot be made: curves and factors go.
  EXPECT_NE(stage.SetConstantShift(0.1, 0.1), 0);
  QonZSplineCurve c;
  EXPECT_EQ(stage.MakeLinearCurve(&c, 3.0), 0);
  ASSERT_EQ(c.GetCount(), 3);
  EXPECT_DOUBLE_EQ(c.GetPoints()[2].y, 0.06);
  EXPECT_NE(stage.MakeLinearCurve(nullptr, 3.0), 0);
  // Linear shifts of 1 % and -2 % per unit radius: the red mapping at the
  // corner scales by 1.01, the blue by 0.98 (factor 1).
  const int32_t w = 40, h = 30;
  auto* lin = new QonEISFilterRB();
  QonZObjRef node = qontest::Link(lin, QonZObjRef(new ArraySource(qontest::MakeRawImage(w, h, 3), w, h, 17)));
  const double red = 1.0, blue = -2.0;
  ASSERT_EQ(lin->SetLinearShift(1.0, 1.0, &red, &blue), 0);
  int32_t hint = -1;
  EXPECT_NEAR(lin->GetConverter(0).LookupFactorFixed(20 * 20 + 15 * 15, &hint) / 65536.0, 1.01, 1e-4);
  EXPECT_NEAR(lin->GetConverter(1).LookupFactorFixed(20 * 20 + 15 * 15, &hint) / 65536.0, 0.98, 1e-4);
  // None: no shift.
  ASSERT_EQ(lin->SetLinearShift(1.0, 1.0, nullptr, nullptr), 0);
  EXPECT_NEAR(lin->GetConverter(0).LookupFactorFixed(625, &hint) / 65536.0, 1.0, 1e-9);
  // Other formats are refused.
  auto* rb = new QonEISFilterRB();
  QonZObjRef hold(rb);
  EXPECT_NE(rb->Connect(QonZObjRef(new ArraySource(8, 8, 4010, 14))), 0);
}

// The green plane made in Python (a smooth pattern), red and blue the green
// plane scaled about the centre by 1 + 2r and 1 + 2b; the stage with the
// same constant shifts brings both back onto green. Errors (largest
// difference to green, away from the edges, 16-bit words) are printed.
constexpr const char* kPlanesPy = R"PY(
import sys
import numpy as np
w, h, r, b = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
cx, cy = np.floor(w * 0.5 + 0.5), np.floor(h * 0.5 + 0.5)
def green(x, y):
    return 30000 + 12000 * np.sin(x / 7.0) * np.cos(y / 9.0) + 8000 * np.sin((x + y) / 13.0)
y, x = np.mgrid[0:h, 0:w].astype(np.float64)
planes = [green(cx + (x - cx) / (1 + 2 * b), cy + (y - cy) / (1 + 2 * b)), green(x, y),
          green(cx + (x - cx) / (1 + 2 * r), cy + (y - cy) / (1 + 2 * r))]
rgb = np.stack(planes, axis=-1)
np.round(rgb).astype('<u2').tofile(sys.argv[5])
)PY";

TEST(QonEISFilterRB, BringsScaledPlanesBackOntoGreen) {
  qontest::RawModel probe;
  if (!probe.Ready()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const std::string python = probe.Python();
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qonRbPlanes" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string script = (dir / "planes.py").string(), data = (dir / "planes.bin").string();
  std::ofstream(script) << kPlanesPy;
  const int32_t w = 160, h = 120;
  const double r = 0.004, b = -0.003;  // 0.8 % larger red, 0.6 % smaller blue
  ASSERT_EQ(qontest::RunProgram(
                {python, script, std::to_string(w), std::to_string(h), std::to_string(r), std::to_string(b), data}),
            0);
  std::vector<uint16_t> rgb(size_t(w) * h * 3);
  std::ifstream(data, std::ios::binary).read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size() * 2));
  fs::remove_all(dir);
  auto g = [&](int32_t x, int32_t y) { return int32_t(rgb[(size_t(y) * w + x) * 3 + 1]); };
  const int32_t edge = 8;

  // Before: the planes are apart by up to several hundred words.
  int32_t before = 0;
  for (int32_t y = edge; y < h - edge; ++y)
    for (int32_t x = edge; x < w - edge; ++x)
      before = std::max(before, std::abs(int32_t(rgb[(size_t(y) * w + x) * 3 + 2]) - g(x, y)));

  // RGB, bilinear.
  QonZObjRef node;
  MakeRb(&node, rgb, w, h, 48, 0, 3, r, b);
  std::vector<uint8_t> out;
  ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
  const std::vector<uint16_t> got = qontest::Words(out);
  int32_t rgbError = 0;
  for (int32_t y = edge; y < h - edge; ++y)
    for (int32_t x = edge; x < w - edge; ++x)
      for (int32_t c : {0, 2})
        rgbError = std::max(rgbError, std::abs(int32_t(got[(size_t(y) * w + x) * 3 + c]) - g(x, y)));

  // Raw: the Bayer samples of the same planes (code 0), bilinear and six-tap.
  std::vector<uint16_t> mosaic(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t p = ((y & 1) << 1) | (x & 1);
      mosaic[size_t(y) * w + x] = rgb[(size_t(y) * w + x) * 3 + (p == 0 ? 2 : (p == 3 ? 0 : 1))];
    }
  int32_t rawError[2] = {0, 0};
  for (int32_t k = 0; k < 2; ++k) {
    QonZObjRef raw;
    MakeRb(&raw, mosaic, w, h, 17, 0, k == 0 ? 3 : 5, r, b);
    ASSERT_EQ(qontest::PullRect(qontest::Node(raw), nullptr, &out), 0);
    const std::vector<uint16_t> m = qontest::Words(out);
    for (int32_t y = edge; y < h - edge; ++y)
      for (int32_t x = edge; x < w - edge; ++x) {
        const int32_t p = ((y & 1) << 1) | (x & 1);
        if (p == 0 || p == 3) rawError[k] = std::max(rawError[k], std::abs(int32_t(m[size_t(y) * w + x]) - g(x, y)));
      }
  }
  std::printf("RB plane error (words): before %d, RGB bilinear %d, raw bilinear %d, raw six-tap %d\n", before, rgbError,
              rawError[0], rawError[1]);
  EXPECT_GT(before, 300);
  EXPECT_LE(rgbError, 100);
  EXPECT_LE(rawError[0], 250);
  EXPECT_LE(rawError[1], 100);
}

}  // namespace

TEST(QonERawSixTapCubic, StepOf32StaysLinearAnd33GoesCubic) {
  struct Case {
    int32_t s[6];
    bool smooth;
  };
  const Case cases[] = {
      {{100, 100, 100, 100, 100, 100}, true}, {{0, 16, 32, 48, 64, 80}, true},  // second neighbours 32 apart
      {{0, 17, 34, 51, 68, 85}, false},                                         // second neighbours 34 apart
      {{0, 0, 0, 32, 32, 32}, true},          {{0, 0, 0, 33, 33, 33}, false},
      {{0, 0, 16, 32, 32, 32}, true},         {{0, 0, 17, 33, 33, 33}, false},  // second neighbours 33 apart
  };
  for (const Case& k : cases) EXPECT_EQ(QonERawSixTapSmooth(k.s), k.smooth) << k.s[2] << " " << k.s[3];
  // The cubic runs from the third sample to the fourth.
  const int32_t step[6] = {0, 0, 0, 1000, 1000, 1000};
  QonERawSixTapCubic c;
  c.Fit(step);
  EXPECT_EQ(c.Evaluate(0), 0);
  EXPECT_EQ(c.Evaluate(128), 1000);
  EXPECT_GT(c.Evaluate(64), 300);
  EXPECT_LT(c.Evaluate(64), 700);
}
