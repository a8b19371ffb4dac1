// The GDI drawing object's geometry, options and record.
#include "QonBasicLibs/drawing/QonZBSGDI.h"

#include <gtest/gtest.h>

#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

class QonZBSGDITest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(4096);
  }
  QonZTccb* Cache() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
};

TEST_F(QonZBSGDITest, AnglesAndRectangles) {
  QonZBSGDI g(Cache());
  QonZRect r;
  g.GetRect(&r);
  // Without any rectangle set, the object's extent is empty.
  EXPECT_TRUE(r.IsEmpty());
  struct {
    double angle;
    // Right angles are accepted and others are refused with -10002; the angle ends at 180, the
    // last one accepted.
    int16_t status;
  } angles[] = {{45.0, -10002}, {270.0, 0}, {90.5, -10002}, {180.0, 0}};
  for (const auto& a : angles) {
    EXPECT_EQ(g.SetAngle(a.angle), a.status) << a.angle;
  }
  EXPECT_EQ(g.GetAngle(), 180.0);

  const QonZRect at(100, 50, 300, 250);
  // The rectangle is split into a size at the origin and an offset: (100, 50, 300, 250) becomes
  // (0, 0, 200, 200) placed at (100, 50).
  ASSERT_EQ(g.SetPrimaryRectAt(&at, nullptr), 0);
  g.GetRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 200, 200));
  EXPECT_EQ(g.GetOffset().x, 100);
  EXPECT_EQ(g.GetOffset().y, 50);
  EXPECT_EQ(g.GetScale(), 1.0);
  QonZRect placed;
  g.GetPlacedRect(&placed, nullptr);
  EXPECT_EQ(placed, at);

  const QonZRect over(1, 2, 3, 4);
  // An override rectangle takes precedence over the primary one, which stays stored and returns
  // once the override is set to null.
  g.SetOverrideRect(&over, 640, 480, 0);
  g.GetRect(&r);
  EXPECT_EQ(r, over);
  g.SetOverrideRect(nullptr, 0, 0, 1);
  g.GetRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 200, 200));
}

}  // namespace
