// Defect-list interpolation and the hot-pixel pass against the numpy model
// for every Bayer layout and level, the threshold and allowance cases, the
// list taken from the raw information, and tiles.
#include "QonE/rawstages/QonEISDevelopDefects.h"

#include <gtest/gtest.h>

#include <climits>

#include "QonE/rawstages/QonERawDefectInfo.h"
#include "QonE/rawstages/tests/RawStagesTestTools.h"
#include "QonE/server/QonEImageInfo.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;

struct Pt {
  int32_t x, y;
};

// Makes a list with room for exactly these points. Init takes the largest coordinates rather than
// the sizes, so a 22 by 15 image passes 21 and 14. A failing Init is reported with EXPECT because
// ASSERT cannot be used in a function that returns a value.
PixelPointList MakeList(int32_t w, int32_t h, const std::vector<Pt>& pts) {
  PixelPointList list;
  // The limits of the raw file, wider than the points the test adds at will.
  EXPECT_EQ(list.Init(w - 1, h - 1, int32_t(pts.size())), 0);
  for (const Pt& p : pts) list.AddPoint(p.x, p.y);
  return list;
}

// Gives a fragment, not a whole JSON object: the closing comma lets HotJson's text follow
// directly. For 22 by 15 and the points (7, 6) and (0, 0) it is
// "largest":[21,14],"points":[[7,6],[0,0]], and no points give an empty array.
std::string ListJson(int32_t w, int32_t h, const std::vector<Pt>& pts) {
  std::string s = "\"largest\":[" + std::to_string(w - 1) + "," + std::to_string(h - 1) + "],\"points\":[";
  for (size_t i = 0; i < pts.size(); ++i)
    s += (i ? ",[" : "[") + std::to_string(pts[i].x) + "," + std::to_string(pts[i].y) + "]";
  return s + "],";
}

// The stream writes six significant digits, enough for the fractions used here; a longer one would
// reach the model rounded while the stage works with the full value.
std::string HotJson(int32_t level, double black, double white, double allowance, int32_t W) {
  std::ostringstream s;
  s << "\"level\":" << level << ",\"black_fraction\":" << black << ",\"white_fraction\":" << white
    << ",\"allowance\":" << allowance << ",\"white\":" << W << ",";
  return s.str();
}

// Listed points out of order, in clusters (a pixel whose near sites are all
// listed takes far sites), at the corners and along the borders.
std::vector<Pt> TestPoints(int32_t w, int32_t h) {
  // The eight sites two apart from (3, 3) are all listed, which forces the far sites wherever (3,
  // 3) is red or blue. (10, 9) to (12, 9) form a run of direct neighbours. The fixed points need
  // an image of at least 13 by 10.
  std::vector<Pt> p = {{7, 6}, {0, 0}, {w - 1, h - 1}, {3, 3}, {1, 3}, {5, 3}, {3, 1}, {3, 5}, {1, 1},
                       {5, 1}, {1, 5}, {5, 5}, {w - 2, 0}, {0, h - 2}, {10, 9}, {11, 9}, {12, 9}, {w / 2, h - 1}};
  return p;
}

TEST(QonEISDevelopDefects, ListedPixelsMatchTheModel) {
  qontest::RawModel model;
  if (!model.Ready()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const int32_t w = 22, h = 15;
  const std::vector<Pt> pts = TestPoints(w, h);
  const PixelPointList list = MakeList(w, h, pts);
  for (int32_t code = 0; code <= 3; ++code) {
    const std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 70 + code);
    auto* stage = new QonEISDevelopDefects();
    ASSERT_EQ(stage->SetDefectList(&list), 0);
    QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, 17, code)));
    // The stage keeps its hot-pixel pass off here, so the model is told level 0 and any difference
    // comes from the list interpolation alone.
    const std::string values = ListJson(w, h, pts) + HotJson(0, -1, -1, 0.5, 4095);
    for (const QonZRect& r : qontest::ModelRects(w, h))
      qontest::ExpectModel(model, qontest::Node(node), "Defects", values, img, w, h, code, r);
  }
  model.Check();
}

TEST(QonEISDevelopDefects, HotPixelLevelsMatchTheModel) {
  qontest::RawModel model;
  if (!model.Ready()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const int32_t w = 20, h = 14;
  struct Case {
    int32_t level;
    double black, white, allowance;
  };
  // A negative fraction switches off one side: black -1 gives a dark threshold of -1 and white -1
  // a bright one of INT32_MAX, which no 16-bit sample reaches. The allowance of 200 lies beyond
  // the cap that the fixed-point form sets just below 128.
  const Case cases[] = {{11, 0.05, 0.8, 0.5}, {12, 0.2, 0.6, 0.0},  {22, -1, 0.5, 0.25},
                        {23, 0.3, -1, 1.0},   {33, 0.1, 0.4, 200.0}, {22, 0.0, 1.0, 0.5}};
  const std::vector<Pt> pts = {{4, 4}, {9, 7}, {9, 8}};
  for (int32_t code = 0; code <= 3; ++code)
    for (const Case& k : cases) {
      std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 90 + code + k.level);
      // Every seventh word is replaced, by 0 and 4095 in turn: index 0 gets 0, 7 gets 4095, 14
      // gets 0. As 7 does not divide the width of 20, the columns shift from line to line and the
      // spots fall on sites of every colour.
      for (size_t i = 0; i < img.size(); i += 7) img[i] = (i / 7) % 2 ? 4095 : 0;  // hot and dead pixels
      auto* stage = new QonEISDevelopDefects();
      const PixelPointList list = MakeList(w, h, pts);
      stage->SetDefectList(&list);
      stage->SetHotPixelParams(k.level, k.black, k.white, k.allowance);
      QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, 17, code)));
      const std::string values = ListJson(w, h, pts) + HotJson(k.level, k.black, k.white, k.allowance, 4095);
      for (const QonZRect& r : qontest::ModelRects(w, h))
        qontest::ExpectModel(model, qontest::Node(node), "Defects", values, img, w, h, code, r);
    }
  model.Check();
}

TEST(QonEISDevelopDefects, ThresholdsAndAllowanceFromTheParameters) {
  struct Case {
    int32_t level;
    double black, white, allowance;
    // Thresholds are fraction * 4095 rounded to nearest: 0.1 gives 409.5 and so 410, 0.9 gives
    // 3685.5 and so 3686. The allowance is held in 1/256 steps: 127.99 * 256 = 32765.44 becomes
    // 32765, while 128 * 256 = 32768 is cut to 32767. Negative allowances become 0.
    int32_t storedLevel, dark, bright, fixed;
  };
  // W = 4095 (the source's first white level).
  const Case cases[] = {
      {22, 0.0, 1.0, 0.5, 22, 0, 4095, 128},          // only 0 and 4095 are candidates
      {22, -1, -1, 0.5, 0, -1, INT32_MAX, 128},       // both negative: pass off
      {11, -0.5, 0.5, 0.0, 11, -1, 2048, 0},          // allowance 0
      {33, 0.1, -2, 127.99, 33, 410, INT32_MAX, 32765},
      {33, 0.1, 0.9, 128.0, 33, 410, 3686, 32767},    // the cap
      {33, 0.1, 0.9, 1e300, 33, 410, 3686, 32767},    // beyond int32
      {12, 0.1, 0.9, -3.0, 12, 410, 3686, 0},
      {12, 0.1, 1e12, 0.5, 12, 410, INT32_MAX, 128},  // threshold saturates
  };
  const int32_t w = 8, h = 6;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.allowance);
    auto* stage = new QonEISDevelopDefects();
    stage->SetHotPixelParams(k.level, k.black, k.white, k.allowance);
    QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(qontest::MakeRawImage(w, h, 1), w, h, 17)));
    EXPECT_EQ(stage->GetLevel(), k.storedLevel);
    EXPECT_EQ(stage->GetAllowanceFixed(), k.fixed);
    // Level and allowance are known as soon as they are set, but the thresholds also depend on the
    // source's white level, so they are read while a rectangle is open.
    ASSERT_EQ(stage->BeginRect(nullptr, nullptr), 0);
    // With the pass off the thresholds are not compared, so the dark and bright values of that row
    // are not checked.
    if (k.storedLevel != 0) {
      EXPECT_EQ(stage->GetDarkThreshold(), k.dark);
      EXPECT_EQ(stage->GetBrightThreshold(), k.bright);
    }
    stage->EndRect();
  }
}

TEST(QonEISDevelopDefects, ClampsIntoTheNeighboursRange) {
  // Code 0, red site (4, 4) among reds of 1000..1700 (eight neighbours, two
  // apart); a pixel of 4095 with rank 1 and allowance 0 becomes 1700, with
  // allowance 0.5 1700 + 350; rank 2 takes the second largest.
  const int32_t w = 10, h = 10;
  // The background of 1200 lies between the dark threshold 0 and the bright one 3686, as do the
  // reds set below, so (4, 4) is the one candidate in the image.
  std::vector<uint16_t> img(size_t(w) * h, 1200);
  const Pt around[8] = {{2, 2}, {4, 2}, {6, 2}, {2, 4}, {6, 4}, {2, 6}, {4, 6}, {6, 6}};
  for (int32_t i = 0; i < 8; ++i) img[size_t(around[i].y) * w + around[i].x] = uint16_t(1000 + 100 * i);
  img[4 * w + 4] = 4095;
  struct Case {
    int32_t level;
    double allowance;
    int32_t want;
  };
  // The allowance is a share of the neighbours' spread: 1700 - 1000 = 700, and half of it is 350.
  // Level 33 takes the third largest, 1500. With allowance 9 the limit is 1700 + 6300 = 8000,
  // above the pixel, so 4095 stays.
  const Case cases[] = {{11, 0.0, 1700}, {11, 0.5, 1700 + 350}, {22, 0.0, 1600}, {33, 0.0, 1500}, {11, 9.0, 4095}};
  for (const Case& k : cases) {
    auto* stage = new QonEISDevelopDefects();
    stage->SetHotPixelParams(k.level, 0.0, 0.9, k.allowance);
    QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, 17, 0)));
    std::vector<uint8_t> out;
    ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
    EXPECT_EQ(qontest::Words(out)[4 * w + 4], k.want) << k.level << " " << k.allowance;
  }
}

TEST(QonEISDevelopDefects, ListFromMakerNotesIsCleanedAndSorted) {
  PixelPointList list;
  ASSERT_EQ(list.Init(9, 9, 8), 0);
  // Stored unsorted, as a maker note gives them.
  for (Pt p : std::vector<Pt>{{5, 5}, {1, 2}, {9, 0}, {3, 2}, {0, 9}}) list.AddPoint(p.x, p.y);
  QonEISDevelopDefects stage;
  ASSERT_EQ(stage.SetDefectList(&list), 0);
  EXPECT_FALSE(stage.IsAutoDefectList());
  const PixelPointList& held = stage.GetDefectList();
  ASSERT_EQ(held.GetCount(), 5);
  // A strict comparison, so equal neighbours in the list would fail too.
  for (int32_t i = 1; i < held.GetCount(); ++i)
    EXPECT_LT(ComparePixelPoints(held.GetPoint(i - 1), held.GetPoint(i)), 0);
  // The line number leads the order: (9, 0) comes first although its x is the largest.
  EXPECT_EQ(held.GetPoint(0).x, 9);
  EXPECT_EQ(held.GetPoint(0).y, 0);
  // A null list is accepted and empties the one held.
  ASSERT_EQ(stage.SetDefectList(nullptr), 0);
  EXPECT_EQ(stage.GetDefectList().GetCount(), 0);
}

TEST(QonEISDevelopDefects, TakesTheListOfTheRawInformation) {
  const int32_t w = 8, h = 8;
  std::vector<uint16_t> img(size_t(w) * h, 500);
  // The hot-pixel pass is not switched on in this test, so the 9000 can change only through the
  // list.
  img[4 * w + 4] = 9000;
  auto* src = new ArraySource(img, w, h, 17, 0);
  QonZObjRef hold(src);
  QonERawInfoWithDefects raw;
  raw.defectList = MakeList(w, h, {{4, 4}});
  raw.defectListSet = 1;
  QonEImageInfo info;
  ASSERT_EQ(info.SetRawInfo(&raw), 0);
  // Must come before the link: the stage is expected to hold the list right after it, with no
  // rectangle opened yet.
  ASSERT_EQ(src->SetImageInfo(&info), 0);

  auto* stage = new QonEISDevelopDefects();
  QonZObjRef node = qontest::Link(stage, hold);
  EXPECT_TRUE(stage->IsAutoDefectList());
  EXPECT_EQ(stage->GetDefectList().GetCount(), 1);
  std::vector<uint8_t> out;
  ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
  EXPECT_EQ(qontest::Words(out)[4 * w + 4], 500);

  // An explicit list turns the loading off; a record without a list clears.
  auto* own = new QonEISDevelopDefects();
  // Even a null list counts as explicit, so the point that the source still carries is not loaded.
  own->SetDefectList(nullptr);
  QonZObjRef n2 = qontest::Link(own, hold);
  EXPECT_EQ(own->GetDefectList().GetCount(), 0);
  // The list in the record still holds (4, 4); the flag alone decides whether it is used. Both
  // setters are called again to bring the change to the source.
  raw.defectListSet = 0;
  ASSERT_EQ(info.SetRawInfo(&raw), 0);
  ASSERT_EQ(src->SetImageInfo(&info), 0);
  auto* again = new QonEISDevelopDefects();
  QonZObjRef n3 = qontest::Link(again, hold);
  EXPECT_EQ(again->GetDefectList().GetCount(), 0);
}

TEST(QonEISDevelopDefects, OtherLayoutsInterpolateButSkipHotPixels) {
  const int32_t w = 10, h = 8;
  std::vector<uint16_t> img(size_t(w) * h, 300);
  img[1 * w + 8] = 4095;  // a hot pixel the pass would clamp, not near (4, 4)
  img[4 * w + 4] = 9;     // listed
  auto* stage = new QonEISDevelopDefects();
  const PixelPointList list = MakeList(w, h, {{4, 4}});
  stage->SetDefectList(&list);
  // The bright threshold is 2048 and the allowance 0, so on a Bayer layout the 4095 would be cut
  // to the surrounding 300. Layout 5 has four colours, and the value must survive.
  stage->SetHotPixelParams(11, 0.0, 0.5, 0.0);
  QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, 17, 5)));
  std::vector<uint8_t> out;
  ASSERT_EQ(qontest::PullRect(qontest::Node(node), nullptr, &out), 0);
  const std::vector<uint16_t> got = qontest::Words(out);
  EXPECT_EQ(got[4 * w + 4], 300);
  EXPECT_EQ(got[1 * w + 8], 4095);
}

TEST(QonEISDevelopDefects, TilesEqualTheWholeImage) {
  // Listed points well inside the tiles (the near sites lie in every
  // window); the hot-pixel pass never depends on the tile.
  const int32_t w = 32, h = 21;
  std::vector<uint16_t> img = qontest::MakeRawImage(w, h, 12);
  // Index 99 is the listed point (3, 3), as 3 * 32 + 3 = 9 * 11, so one listed pixel is itself a
  // bright spot. The other two listed points keep their generated values.
  for (size_t i = 0; i < img.size(); i += 11) img[i] = 4095;
  auto* stage = new QonEISDevelopDefects();
  const PixelPointList list = MakeList(w, h, {{3, 3}, {12, 10}, {20, 16}});
  stage->SetDefectList(&list);
  stage->SetHotPixelParams(22, 0.02, 0.9, 0.5);
  QonZObjRef node = qontest::Link(stage, QonZObjRef(new ArraySource(img, w, h, 17, 1)));
  qontest::ExpectTilesEqualWhole(qontest::Node(node));
}

}  // namespace
