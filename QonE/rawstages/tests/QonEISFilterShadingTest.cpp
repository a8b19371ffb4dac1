// Shading gains against the numpy model on raw data of every Bayer layout
// and on RGB, the corner cases of the gain, the brightness points without
// an inverse, the squared radius of very wide frames, and tiles.
#include "QonE/rawstages/QonEISFilterShading.h"

#include <gtest/gtest.h>

#include <cmath>

#include "QonE/rawstages/tests/RawStagesTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;

using Points = std::vector<QonZVector2>;

QonZSplineCurve Curve(const Points& p) {
  QonZSplineCurve c;
  EXPECT_EQ(c.SetPoints(p.data(), int32_t(p.size()), true), 0);
  return c;
}

std::string CurveJson(const Points* p) {
  std::ostringstream s;
  s << "[";
  if (p)
    for (size_t i = 0; i < p->size(); ++i) s << (i ? "," : "") << "[" << (*p)[i].x << "," << (*p)[i].y << "]";
  s << "]";
  return s.str();
}

struct CurveSet {
  const char* name;
  Points first;
  const Points* second;
  const Points* third;
};

const Points kGreen = {{0, 1.0}, {0.5, 0.9}, {1.0, 0.6}, {1.2, 0.5}};
const Points kRed = {{0, 0.95}, {0.7, 0.8}, {1.1, 0.45}};

TEST(QonEISFilterShading, CurveSetsMatchTheModel) {
  qontest::RawModel model;
  if (!model.Ready()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const int32_t w = 24, h = 17;
  const CurveSet sets[] = {
      {"shared", {{0, 1.0}, {0.4, 0.95}, {1.0, 0.5}}, nullptr, nullptr},
      {"three", {{0, 1.0}, {1.0, 0.7}}, &kGreen, &kRed},
      {"second only", {{0, 1.0}, {0.8, 0.85}, {1.0, 0.6}}, &kGreen, nullptr},
      // Brightness 0 and below have no inverse: those points count as 1.
      {"no inverse", {{0, 1.0}, {0.5, 0.0}, {0.8, -0.3}, {1.0, 0.5}}, &kGreen, &kRed},
  };
  for (const CurveSet& s : sets)
    for (double strength : {1.0, 0.5, 1.7}) {
      SCOPED_TRACE(testing::Message() << s.name << " strength " << strength);
      const QonZSplineCurve c1 = Curve(s.first);
      const QonZSplineCurve c2 = s.second ? Curve(*s.second) : QonZSplineCurve();
      const QonZSplineCurve c3 = s.third ? Curve(*s.third) : QonZSplineCurve();
      std::ostringstream values;
      values << "\"strength\":" << strength << ",\"curves\":[" << CurveJson(&s.first);
      if (s.second || s.third) values << "," << CurveJson(s.second) << "," << CurveJson(s.third);
      values << "],";
      for (int32_t code = 0; code <= 4; ++code) {
        const bool rgb = code == 4;
        const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 50 + code, 65535, rgb ? 3 : 1);
        auto* stage = new QonEISFilterShading();
        QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, rgb ? 48 : 17, code)));
        ASSERT_EQ(stage->SetShadingCurves(strength, &c1, s.second ? &c2 : nullptr, s.third ? &c3 : nullptr), 0);
        for (const QonZRect& r : qontest::ModelRects(w, h))
          qontest::ExpectModel(model, qontest::Node(node), "Shading", values.str(), img, w, h, rgb ? 0 : code, r);
      }
    }
  model.Check();
}

TEST(QonEISFilterShading, GainCases) {
  const int32_t w = 40, h = 30;
  std::vector<uint16_t> img(size_t(w) * h, 1000);
  img[0] = 60000;
  auto* stage = new QonEISFilterShading();
  QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, 17, 0)));
  // Corner radius: pixel (0, 0) from the centre (20, 15).
  const int64_t corner = 20 * 20 + 15 * 15;
  std::vector<uint8_t> out;

  // A cos^4 curve whose corner brightness is 0.1, at strength 7: gain 64;
  // the corner's 60000 goes to 65535.
  ASSERT_EQ(stage->MakeCos4Curve(3.0, 2 * std::acos(std::pow(0.1, 0.25))), 0);
  EXPECT_TRUE(stage->IsShared());
  ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
  EXPECT_NEAR(stage->GainAt(0, corner), 64 * 4096, 64 * 4096 / 200);
  EXPECT_EQ(qontest::Words(out)[0], 65535);

  // y = 0.5 at the corner: strength 1 about doubles, 0.5 gives 1.5.
  const QonZSplineCurve half = Curve({{0, 1.0}, {1.0, 0.5}});
  struct Case {
    double strength;
    double gain;
  };
  for (Case k : {Case{1.0, 2.0}, Case{0.5, 1.5}}) {
    ASSERT_EQ(stage->SetShadingCurves(k.strength, &half, nullptr, nullptr), 0);
    ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
    EXPECT_NEAR(stage->GainAt(0, corner), k.gain * 4096, 4);
    // Pixel (39, 0) lies a little inside the corner radius.
    EXPECT_EQ(qontest::Words(out)[w - 1], (1000 * stage->GainAt(0, 19 * 19 + 15 * 15) + 2048) / 4096);
    EXPECT_NEAR(qontest::Words(out)[w - 1], 1000 * k.gain, 1000 * (k.gain - 1) * 0.08);
    // The centre takes the first point's gain, 1.
    EXPECT_EQ(qontest::Words(out)[15 * w + 20], 1000);
  }
  // Beyond the last point the last segment goes on.
  EXPECT_GT(stage->GainAt(0, 4 * corner), stage->GainAt(0, corner));

  // Strength 0 passes every line.
  ASSERT_EQ(stage->SetShadingCurves(1e-11, &half, &half, &half), 0);
  ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
  EXPECT_FALSE(stage->IsActive());
  EXPECT_EQ(qontest::Words(out), img);
}

TEST(QonEISFilterShading, OtherLayoutsTakeOnlyTheSharedCurve) {
  const int32_t w = 16, h = 12;
  std::vector<uint16_t> img(size_t(w) * h, 2000);
  const QonZSplineCurve a = Curve({{0, 1.0}, {1.0, 0.5}}), b = Curve({{0, 1.0}, {1.0, 0.8}});
  std::vector<uint8_t> out;
  auto* split = new QonEISFilterShading();
  QonZObjRef n1 = qontest::Link(split, QonZObjRef(new ArraySource(img, w, h, 17, 7)));
  split->SetShadingCurves(1.0, &a, &b, &b);
  ASSERT_EQ(qontest::PullRect(qontest::Node(n1), nullptr, &out), 0);
  EXPECT_EQ(qontest::Words(out), img);
  auto* shared = new QonEISFilterShading();
  QonZObjRef n2 = qontest::Link(shared, QonZObjRef(new ArraySource(img, w, h, 17, 7)));
  shared->SetShadingCurves(1.0, &a, nullptr, nullptr);
  ASSERT_EQ(qontest::PullRect(qontest::Node(n2), nullptr, &out), 0);
  EXPECT_GT(qontest::Words(out)[0], 3500);
  // Another pixel format is refused.
  auto* other = new QonEISFilterShading();
  QonZObjRef hold(other);
  EXPECT_NE(other->Connect(QonZObjRef(new ArraySource(w, h, 4010, 14))), 0);
}

TEST(QonEISFilterShading, VeryWideFrameKeepsItsCornerGain) {
  // 100000 columns: the squared radius at the left end (50000^2) leaves 32
  // bits. It saturates beyond the last point rather than wrapping to a
  // small or negative radius near the centre's gain.
  const int32_t w = 100000, h = 4;
  std::vector<uint16_t> img(size_t(w) * h, 1000);
  auto* stage = new QonEISFilterShading();
  QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, 17, 0)));
  const QonZSplineCurve c = Curve({{0, 1.0}, {0.5, 0.8}, {2.0, 0.5}});
  ASSERT_EQ(stage->SetShadingCurves(1.0, &c, nullptr, nullptr), 0);
  const QonZRect r(0, 0, 8, 4);
  std::vector<uint8_t> out;
  ASSERT_EQ(qontest::PullRect(qontest::Node(node), &r, &out), 0);
  // Beyond the point at 0.5 the slope per squared pixel rounds to 0 in
  // 16.16, so the gain stays at that point's 1.25; a wrapped radius would
  // give the centre's 1.0.
  EXPECT_EQ(stage->GainAt(0, INT32_MAX), 5120);
  EXPECT_EQ(qontest::Words(out)[0], 1250);
}

TEST(QonEISFilterShading, LensValuesGiveTheCos4CurveOfTheirAngle) {
  // A 43.2 mm diagonal behind a 35 mm lens: 2 atan(21.6 / 35).
  QonEISFilterShading a, b;
  ASSERT_EQ(a.SetCos4FromLens(1.0, 43.2, 35.0), 0);
  ASSERT_EQ(b.MakeCos4Curve(1.0, 2 * std::atan(21.6 / 35.0)), 0);
  ASSERT_EQ(a.GetCurve(0).GetCount(), 64);
  EXPECT_TRUE(a.GetCurve(0).IsEqual(b.GetCurve(0)));
  EXPECT_TRUE(a.IsShared());
  // Strength 2^1 - 1 = 1: the corner keeps the cos^4 value itself.
  const double c = std::cos(std::atan(21.6 / 35.0));
  EXPECT_NEAR(a.GetCurve(0).GetPoints()[63].y, c * c * c * c, 1e-12);
}

TEST(QonEISFilterShading, TilesEqualTheWholeImage) {
  const int32_t w = 30, h = 21;
  auto* stage = new QonEISFilterShading();
  QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(qontest::MakeRawImage(w, h, 4), w, h, 17, 3)));
  const QonZSplineCurve g = Curve(kGreen), r = Curve(kRed);
  stage->SetShadingCurves(0.8, &r, &g, &r);
  qontest::ExpectTilesEqualWhole(qontest::Node(node));
}

}  // namespace
