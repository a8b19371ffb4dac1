// Green balance against the numpy model for every Bayer layout, the 12-bit
// top rule, clamping, width 1 and tiles.
#include "QonE/rawstages/QonEISDevelopTMC.h"

#include <gtest/gtest.h>

#include "QonE/rawstages/tests/RawStagesTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;

QonZObjRef MakeTmc(const std::vector<uint16_t>& img, int32_t w, int32_t h, int32_t code, int32_t first,
                   int32_t second) {
  auto* stage = new QonEISDevelopTMC();
  EXPECT_EQ(stage->SetFactors(first, second), 0);
  return qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, 17, code)));
}

TEST(QonEISDevelopTMC, EveryLayoutMatchesTheModel) {
  qontest::RawModel model;
  if (!model.Ready()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const int32_t w = 21, h = 15;
  struct Factors {
    int32_t first, second;
  };
  for (int32_t code = 0; code <= 3; ++code)
    for (Factors f : {Factors{300, 120}, Factors{0, 999}, Factors{5000, 16000}}) {
      // 13 bits so that some greens and sums cross the 12-bit top.
      const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 10 + code, 8191);
      QonZObjRef node = MakeTmc(img, w, h, code, f.first, f.second);
      const std::string values =
          "\"first\":" + std::to_string(f.first) + ",\"second\":" + std::to_string(f.second) + ",";
      for (const QonZRect& r : qontest::ModelRects(w, h))
        qontest::ExpectModel(model, qontest::Node(node), "TMC", values, img, w, h, code, r);
    }
  model.Check();
}

TEST(QonEISDevelopTMC, TopOfTwelveBitsTakesTheMeanWithTheUpperLeftGreen) {
  // Code 1 (G R / B G): (2, 2) is a green of a red row, (1, 1) its upper-left
  // green. Each row sets one of the four values at or just below its limit.
  struct Case {
    int32_t c, d, h, v;
    bool mean;
  };
  const Case cases[] = {
      {4064, 100, 0, 0, true}, {4063, 100, 0, 0, false}, {100, 4064, 0, 0, true},  {100, 100, 8127, 0, true},
      {100, 100, 8126, 0, false}, {100, 100, 0, 8127, true}, {100, 100, 0, 8126, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c << " " << k.d << " " << k.h << " " << k.v);
    const int32_t w = 6, h = 6;
    std::vector<uint16_t> img(size_t(w) * h, 0);
    auto at = [&](int32_t x, int32_t y) -> uint16_t& { return img[size_t(y) * w + x]; };
    at(2, 2) = uint16_t(k.c);
    at(1, 1) = uint16_t(k.d);
    at(1, 2) = uint16_t(k.h / 2), at(3, 2) = uint16_t(k.h - k.h / 2);
    at(2, 1) = uint16_t(k.v / 2), at(2, 3) = uint16_t(k.v - k.v / 2);
    QonZObjRef node = MakeTmc(img, w, h, 1, 0, 0);
    static_cast<QonEISDevelopTMC*>(node.object)->SetFactors(1, 1);
    std::vector<uint8_t> out;
    ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
    const int32_t got = qontest::Words(out)[2 * w + 2];
    if (k.mean)
      EXPECT_EQ(got, (k.c + k.d) / 2);
    else
      EXPECT_EQ(got, k.c + (k.h - k.v) / 16384);
  }
}

TEST(QonEISDevelopTMC, FactorsAndEdgeCases) {
  QonEISDevelopTMC stage;
  EXPECT_NE(stage.SetFactors(-1, 5), 0);
  EXPECT_NE(stage.SetFactors(5, -1), 0);
  EXPECT_EQ(stage.GetFirstFactor(), 0);
  EXPECT_EQ(stage.SetFactors(7, 9), 0);
  EXPECT_EQ(stage.GetSecondFactor(), 9);

  // Both factors 0: the line passes and no margins are set.
  const int32_t w = 9, h = 7;
  const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 3);
  QonZObjRef pass = MakeTmc(img, w, h, 0, 0, 0);
  std::vector<uint8_t> out;
  ASSERT_EQ(qontest::PullRect(qontest::Node(pass), nullptr, &out), 0);
  EXPECT_EQ(qontest::Words(out), img);
  EXPECT_EQ(static_cast<QonEISDevelopTMC*>(pass.object)->GetMarginX(), 0);

  // A negative correction larger than the green gives 0: the green at
  // (1, 2) of a red row (code 0) under blues of 4000 above and below.
  std::vector<uint16_t> dark(size_t(w) * h, 10);
  dark[size_t(1) * w + 1] = 4000, dark[size_t(3) * w + 1] = 4000;
  QonZObjRef low = MakeTmc(dark, w, h, 0, 16383, 0);
  ASSERT_EQ(qontest::PullRect(qontest::Node(low), nullptr, &out), 0);
  EXPECT_EQ(qontest::Words(out)[2 * w + 1], 0);

  // Width 1: a red start stays, a green start is corrected.
  const QonZRect red(2, 2, 3, 5), green(3, 2, 4, 5);
  QonZObjRef one = MakeTmc(img, w, h, 0, 900, 900);
  ASSERT_EQ(qontest::PullRect(qontest::Node(one), &red, &out), 0);
  EXPECT_EQ(qontest::Words(out)[0], img[size_t(2) * w + 2]);
  ASSERT_EQ(qontest::PullRect(qontest::Node(one), &green, &out), 0);
  const int32_t c = img[2 * w + 3], hs = img[2 * w + 2] + img[2 * w + 4], vs = img[1 * w + 3] + img[3 * w + 3];
  EXPECT_EQ(qontest::Words(out)[0], c + (900 * hs - 900 * vs) / 16384);
}

TEST(QonEISDevelopTMC, TilesEqualTheWholeImage) {
  const int32_t w = 31, h = 22;
  QonZObjRef node = MakeTmc(qontest::MakeRawImage(w, h, 5), w, h, 2, 400, 250);
  qontest::ExpectTilesEqualWhole(qontest::Node(node));
}

}  // namespace
