// The four-colour layouts 4..11 turned into Bayer data, against the numpy
// model, on rectangles at the borders and on odd starts, and read in tiles.
#include "QonE/rawstages/QonEISDevelopDemosaic43A.h"

#include <gtest/gtest.h>

#include "QonE/rawstages/tests/RawStagesTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;

TEST(QonEISDevelopDemosaic43A, EveryLayoutMatchesTheModelAndReportsItsBayerCode) {
  qontest::RawModel model;
  if (!model.Ready()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const int32_t w = 23, h = 17;
  const int32_t reported[8] = {1, 0, 3, 2, 2, 3, 0, 1};
  for (int32_t code = 4; code <= 11; ++code) {
    const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 40 + code);
    QonZObjRef node = qontest::Link(new QonEISDevelopDemosaic43A(), QonZObjRef(new ArraySource(img, w, h, 17, code)));
    EXPECT_EQ(qontest::Node(node)->GetBayerPattern(), reported[code - 4]);
    for (const QonZRect& r : qontest::ModelRects(w, h))
      qontest::ExpectModel(model, qontest::Node(node), "43A", "", img, w, h, code, r);
  }
  model.Check();
}

TEST(QonEISDevelopDemosaic43A, TilesEqualTheWholeImage) {
  const int32_t w = 29, h = 19;
  QonZObjRef node = qontest::Link(new QonEISDevelopDemosaic43A(),
                                  QonZObjRef(new ArraySource(qontest::MakeRawImage(w, h, 7), w, h, 17, 9)));
  qontest::ExpectTilesEqualWhole(qontest::Node(node));
}

TEST(QonEISDevelopDemosaic43A, UniformAreaKeepsItsValueAndDiagonalEdgeFollowsItsGreens) {
  // Layout 4: the extra colour at even lines and columns. A NW-SE ridge of
  // greens 3000 through a field of 1000: the extra site on the ridge takes
  // the ridge's value, weighted 513 against about 1.
  const int32_t w = 12, h = 12;
  std::vector<uint16_t> flat(size_t(w) * h, 777);
  QonZObjRef a = qontest::Link(new QonEISDevelopDemosaic43A(), QonZObjRef(new ArraySource(flat, w, h, 17, 4)));
  std::vector<uint8_t> out;
  ASSERT_EQ(qontest::PullRect(qontest::Node(a), nullptr, &out), 0);
  for (uint16_t v : qontest::Words(out)) ASSERT_EQ(v, 777);

  std::vector<uint16_t> ridge(size_t(w) * h, 1000);
  for (int32_t i = 0; i < w; ++i) ridge[size_t(i) * w + i] = 3000;
  QonZObjRef b = qontest::Link(new QonEISDevelopDemosaic43A(), QonZObjRef(new ArraySource(ridge, w, h, 17, 4)));
  ASSERT_EQ(qontest::PullRect(qontest::Node(b), nullptr, &out), 0);
  const std::vector<uint16_t> got = qontest::Words(out);
  // wNW = wSE = 513, wNE = wSW = 512 / 2001 + 1 = 1.
  EXPECT_EQ(got[6 * w + 6], (3000 * 513 * 2 + 1000 * 2) / (513 * 2 + 2));
}

TEST(QonEISDevelopDemosaic43A, BayerSourceOpensNoRectangle) {
  const int32_t w = 8, h = 8;
  for (int32_t code : {0, 3, 12, -1}) {
    QonZObjRef node = qontest::Link(new QonEISDevelopDemosaic43A(),
                                    QonZObjRef(new ArraySource(qontest::MakeRawImage(w, h, 1), w, h, 17, code)));
    EXPECT_EQ(qontest::Node(node)->GetBayerPattern(), -1);
    EXPECT_NE(qontest::Node(node)->BeginRect(nullptr, nullptr), 0);
  }
  // A source of another format is refused.
  auto* stage = new QonEISDevelopDemosaic43A();
  QonZObjRef hold(stage);
  EXPECT_NE(stage->Connect(QonZObjRef(new ArraySource(w, h, 48, 6, 4))), 0);
}

}  // namespace
