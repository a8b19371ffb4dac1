// Progress bars: range, position, steps that start over and the filled
// part drawn.
#include "ui/ProgressBar.h"

#include <gtest/gtest.h>

#include "ui/SystemColors.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;

// Sending kPbmSetRange returns the old limits packed in one value, while kPbmSetPos and
// kPbmSetStep return the previous number, so each line depends on the ones before it.
TEST(ProgressBar, MessagesKeepThePositionInRangeAndStepAround) {
  plat_test::LayerScope scope;
  plat_test::Probe parent;
  ASSERT_TRUE(parent.Create(0, "p", kWsVisible, Rect{0, 0, 300, 100}, {}));
  ProgressBar pb;
  ASSERT_TRUE(pb.Create(0, "", kWsChild | kWsVisible, Rect{10, 10, 214, 30}, parent.Handle(), 3));
  EXPECT_EQ(pb.SendMessage(kPbmSetRange, 0, MakeLParam(0, 50)), LResult(MakeLParam(0, 100)));
  EXPECT_EQ(pb.SendMessage(kPbmSetPos, 60), 0);
  EXPECT_EQ(pb.Pos(), 50);
  EXPECT_EQ(pb.SendMessage(kPbmSetStep, 20), 10);
  pb.SendMessage(kPbmSetPos, 40);
  pb.SendMessage(kPbmStepIt);
  // 40 + 20 = 60 wraps over the 51 positions 0 to 50, and 60 - 51 = 9.
  EXPECT_EQ(pb.Pos(), 9);  // past 50 starts again from 0
  // A delta clamps at the low end, where a step would wrap.
  pb.SendMessage(kPbmDeltaPos, WParam(-100));
  EXPECT_EQ(pb.Pos(), 0);
  pb.SendMessage(kPbmSetRange32, WParam(-1000), 1000);
  ProgressRange r;
  EXPECT_EQ(pb.SendMessage(kPbmGetRange, 1, LParam(&r)), -1000);
  EXPECT_EQ(r.high, 1000);
  pb.SendMessage(kPbmSetPos, 0);
  EXPECT_EQ(pb.FilledWidth(), 100);  // half of the 200 pixels inside
  pb.SendMessage(kPbmSetBarColor, 0, LParam(Rgb(0, 160, 0)));
  plat_test::Pump();
  auto img = parent.Compose();
  Point o = parent.ScreenToClient(pb.ClientToScreen({0, 0}));
  // The fill covers inner columns 0 to 99 behind a 2-pixel edge, so column 100 is the first one
  // still in the background colour.
  EXPECT_EQ(img->GetPixel(o.x + 2 + 99, o.y + 10), Rgb(0, 160, 0));
  EXPECT_EQ(img->GetPixel(o.x + 2 + 100, o.y + 10), GetSysColor(kColorButtonFace));
}

}  // namespace
