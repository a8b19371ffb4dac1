// The RAW information record: defaults and independent copies.
#include "QonE/chain/QonERawInfo.h"

#include <gtest/gtest.h>

#include <memory>

// Checks that a new record has every tested flag clear and neutral values behind it, and that a
// clone shares nothing with its source. The second test fills a few items, clones the record,
// reads them back from the clone and then changes the clone to see that the source keeps its
// contents.
TEST(QonERawInfoTest, DefaultsLeaveEveryFlagUnset) {
  const QonERawInfo r;
  EXPECT_FALSE(r.defectList.set);
  EXPECT_EQ(r.defectList.points.GetCount(), 0);
  EXPECT_FALSE(r.tmc.set);
  EXPECT_FALSE(r.asShotBrightness.set);
  EXPECT_EQ(r.asShotBrightness.value, 1.0);
  for (const QonERawBalanceItem* b : {&r.asShotWB, &r.asShotWB2, &r.calibration1WB, &r.calibration2WB, &r.presetWB[10]}) {
    EXPECT_FALSE(b->set);
    EXPECT_EQ(b->redGain, 1.0);
    EXPECT_EQ(b->blueGain, 1.0);
    EXPECT_EQ(b->kelvin, 0.0);
    EXPECT_EQ(b->tint, -10.0);
  }
  EXPECT_FALSE(r.blackLevelSet);
  EXPECT_EQ(r.colourSpace.value, -1);
  // Elements 4 and 8 lie on the diagonal, so 1.0 fits the identity default.
  EXPECT_EQ(r.cameraMatrix[9].matrix.m[4], 1.0);
  EXPECT_EQ(r.furtherMatrix[2].matrix.m[8], 1.0);
  EXPECT_EQ(r.toneCurve.curve.GetCount(), 0);
  EXPECT_EQ(r.curveSet[2].curves.scale, 100.0);
  EXPECT_EQ(r.curveSet[2].curves.range, 65535.0);
  EXPECT_FALSE(r.shadingCurves.set);
  EXPECT_FALSE(r.lateralColourCurves.set);
  EXPECT_TRUE(r.distortionTables.tables[1].empty());
  // This item is initialised to 0 in the record, unlike the other number items, which start at -1.
  EXPECT_EQ(r.chromaNoiseLevel.value, 0);
  EXPECT_FALSE(r.chromaNoiseLevel.set);
  EXPECT_EQ(r.defectCorrection.mode, 0);
  EXPECT_EQ(r.defectCorrection.values[0], 1.0);
  EXPECT_EQ(r.defectCorrection.values[1], 0.0);
  EXPECT_EQ(r.pictureSetting3.value, -1);
}

TEST(QonERawInfoTest, CopiesAreIndependent) {
  QonERawInfo a;
  a.headerWord = 7;
  a.defectList.set = 1;
  ASSERT_EQ(a.defectList.points.Init(100, 100, 8), 0);
  // Adds (30, 47), (10, 49) and (20, 48), which are not in row order, so SortAndIndex has to
  // reorder them before rows can be looked up.
  for (int i : {3, 1, 2}) a.defectList.points.AddPoint(i * 10, 50 - i);
  ASSERT_EQ(a.defectList.points.SortAndIndex(), 0);
  const QonZVector2 pts[2] = {{0, 0}, {1, 1}};
  a.toneCurve.curve.SetPoints(pts, 2, false);
  a.distortionTables.tables[0] = {{1, 2}, {3, 4}};
  a.blackLevels[2] = 64;

  std::unique_ptr<QonERawInfo> b(a.Clone());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->headerWord, 7);
  EXPECT_EQ(b->blackLevels[2], 64);
  EXPECT_EQ(b->toneCurve.curve.GetCount(), 2);
  EXPECT_EQ(b->distortionTables.tables[0].size(), 2u);
  ASSERT_EQ(b->defectList.points.GetCount(), 3);
  EXPECT_TRUE(b->defectList.points.HasRowIndex());
  int32_t xs[4];
  // Row 47 holds just the point with x = 30; finding it shows that the clone's row index works on
  // its own points.
  EXPECT_EQ(b->defectList.points.GetRowXs(47, xs), 1);
  EXPECT_EQ(xs[0], 30);
  // Changing the copy leaves the source as it was.
  b->defectList.points.AddPoint(5, 5);
  b->defectList.points.SortAndIndex();
  b->distortionTables.tables[0].clear();
  EXPECT_EQ(a.defectList.points.GetCount(), 3);
  // Row 5 was filled only in the clone, so the source must find nothing there.
  EXPECT_EQ(a.defectList.points.GetRowXs(5, nullptr), 0);
  EXPECT_EQ(a.distortionTables.tables[0].size(), 2u);
}
