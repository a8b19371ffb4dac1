// Raw noise reduction against the numpy model for every Bayer layout and a
// table of levels, the pass-through below 1, other layouts and tiles.
#include "QonE/rawstages/QonEISDevelopNR.h"

#include <gtest/gtest.h>

#include "QonE/rawstages/tests/RawStagesTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;

QonZObjRef MakeNr(const std::vector<uint16_t>& img, int32_t w, int32_t h, int32_t code, int32_t level) {
  auto* stage = new QonEISDevelopNR();
  EXPECT_EQ(stage->SetLevel(level), 0);
  return qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, 17, code)));
}

TEST(QonEISDevelopNR, LevelsAndLayoutsMatchTheModel) {
  qontest::RawModel model;
  if (!model.Ready()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const int32_t w = 19, h = 13;
  for (int32_t code = 0; code <= 3; ++code)
    for (int32_t level : {1, 60, 200, 511, 512, 4000}) {
      const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 20 + code + level, 65535);
      QonZObjRef node = MakeNr(img, w, h, code, level);
      const std::string values = "\"level\":" + std::to_string(level) + ",";
      for (const QonZRect& r : qontest::ModelRects(w, h))
        qontest::ExpectModel(model, qontest::Node(node), "NR", values, img, w, h, code, r);
    }
  model.Check();
}

TEST(QonEISDevelopNR, EdgeLevels) {
  const int32_t w = 10, h = 8;
  const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 2);
  std::vector<uint8_t> out;
  // Below 1 the lines pass unchanged.
  for (int32_t level : {0, -5}) {
    QonZObjRef node = MakeNr(img, w, h, 0, level);
    ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
    EXPECT_EQ(qontest::Words(out), img);
  }
  // A flat area stays flat at every level.
  std::vector<uint16_t> flat(size_t(w) * h, 1234);
  for (int32_t level : {1, 300, 600}) {
    QonZObjRef node = MakeNr(flat, w, h, 1, level);
    ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
    EXPECT_EQ(qontest::Words(out), flat);
  }
  // L = 1 on a spike: (S9 / 9 + 511 Q) / 512; L = 512: the plain mean.
  std::vector<uint16_t> spike(size_t(w) * h, 100);
  spike[4 * w + 4] = 9100;
  const int32_t s9 = 9100 + 8 * 100;
  QonZObjRef l1 = MakeNr(spike, w, h, 0, 1);
  ASSERT_EQ(qontest::PullRect(qontest::Node(l1), nullptr, &out), 0);
  EXPECT_EQ(qontest::Words(out)[4 * w + 4], (s9 / 9 + 511 * 9100) / 512);
  QonZObjRef l512 = MakeNr(spike, w, h, 0, 512);
  ASSERT_EQ(qontest::PullRect(qontest::Node(l512), nullptr, &out), 0);
  EXPECT_EQ(qontest::Words(out)[4 * w + 4], s9 / 9);
}

TEST(QonEISDevelopNR, OtherLayoutsPassTheLineAndTilesJoin) {
  const int32_t w = 26, h = 17;
  const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 9);
  // A four-colour layout is not filtered: the line is copied, not left
  // as whatever the caller's buffer held.
  QonZObjRef other = MakeNr(img, w, h, 6, 100);
  std::vector<uint8_t> out;
  ASSERT_EQ(qontest::PullRect(qontest::Node(other), nullptr, &out), 0);
  EXPECT_EQ(qontest::Words(out), img);
  QonZObjRef node = MakeNr(img, w, h, 3, 150);
  qontest::ExpectTilesEqualWhole(qontest::Node(node));
  // Another format is refused.
  auto* stage = new QonEISDevelopNR();
  QonZObjRef hold(stage);
  EXPECT_NE(stage->Connect(QonZObjRef(new ArraySource(w, h, 48, 6))), 0);
}

}  // namespace
