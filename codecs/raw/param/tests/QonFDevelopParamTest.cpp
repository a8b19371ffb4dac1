// Defaults of the develop record and its stage blocks, and the record copy.
#include <gtest/gtest.h>

#include <memory>

#include "codecs/raw/param/QonFDevelopParam.h"

TEST(QonFDevelopParam, SetDefaultParamRestoresEveryGroup) {
  QonFDevelopParam p;
  const QonZVector2 pts[2] = {{0, 0}, {1, 1}};
  ASSERT_EQ(p.toneCurve[1].SetPoints(pts, 2, false), 0);
  p.curvePercent = 50;
  p.inputScale[2] = 4095;
  p.tmcParam.mode = 0;
  p.tmcParam.unused[63] = 9;
  p.stParam.centreX = 10;
  p.stParam.count[1] = 3;
  p.stParam.points[2][63] = {1, 2};
  p.matrixCount = 2;
  p.selectMatrix[15].m[8] = 7;
  p.outCurveTable[2][4087] = 5;
  p.reserved[255] = 1;

  SetDefaultParam(p);
  EXPECT_EQ(p.toneCurve[1].GetCount(), 0);
  EXPECT_EQ(p.curvePercent, 100.0);
  EXPECT_EQ(p.curveRange, 65535.0);
  EXPECT_EQ(p.inputScale[2], 65535);
  EXPECT_EQ(p.tmcParam.mode, 3);
  EXPECT_EQ(p.tmcParam.unused[63], 0);
  EXPECT_EQ(p.stParam.centreX, -100000.0);
  EXPECT_EQ(p.stParam.centreY, -100000.0);
  EXPECT_EQ(p.stParam.count[1], 0);
  EXPECT_EQ(p.stParam.points[2][63].y, 0.0);
  EXPECT_EQ(p.matrixCount, 0);
  EXPECT_EQ(p.selectMatrix[15].m[8], 0.0);
  EXPECT_EQ(p.outCurveTable[2][4087], 0);
  EXPECT_EQ(p.reserved[255], 0);
  EXPECT_EQ(p.nrStrength, 3);
  EXPECT_EQ(p.lumaSharpenOn, 1);
  EXPECT_EQ(p.noiseCutParam[2], 255);
  EXPECT_EQ(p.smartSharpParam[4], -1);
  EXPECT_EQ(p.outGammaValue[2], 1.8);

  TMCParam t;
  t.b = 4;
  SetDefaultParam(t);
  EXPECT_EQ(t.mode, 3);
  EXPECT_EQ(t.b, 0);
  STParam s;
  s.centreY = 1;
  SetDefaultParam(s);
  EXPECT_EQ(s.centreY, -100000.0);
}

TEST(QonFDevelopParam, CopyOwnsItsCurvePoints) {
  auto src = std::make_unique<QonFDevelopParam>();
  const QonZVector2 pts[3] = {{0.5, 0.1}, {0, 0}, {1, 1}};  // unsorted on purpose
  ASSERT_EQ(src->toneCurve[2].SetPoints(pts, 3, false), 0);
  src->matrixCount = 1;
  QonFDevelopParam copy = *src;
  QonFDevelopParam assigned;
  assigned = *src;
  src.reset();
  for (const QonFDevelopParam* p : {&copy, &assigned}) {
    ASSERT_EQ(p->toneCurve[2].GetCount(), 3);
    EXPECT_EQ(p->toneCurve[2].GetPoints()[0].x, 0.5);  // copied without sorting
    EXPECT_EQ(p->matrixCount, 1);
  }
}
