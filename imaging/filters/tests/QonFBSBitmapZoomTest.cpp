// The filter bitmap surface after the start-up call: modes 2 and 3 under a
// scaling placement resample through the zoom filter, every other mode is
// point sampled as the plain bitmap surface does, and a clone keeps the
// resampling.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "imaging/filters/QonFZoomPorts.h"
#include "imaging/filters/ZoomedRendering.h"
#include "imaging/filters/tests/TccbPixelsTestSupport.h"

namespace {

using tccbpixels::Read;
using tccbpixels::RectOf;

// Each case renders one random 40 by 30 source through a bitmap surface and compares the pixels in
// a fixed rectangle with those of a direct transfer call or of another surface. SetUp registers
// the zoom ports and fills the source, and Through gives each render its own destination, so no
// result can cover another. TearDown takes the registration back.
class QonFBSBitmapZoomTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(1024, 512, 8192);
    RegisterZoomFilterPorts();
    // The fixed seed gives the same pixels on each run, and the OR sets the top byte of every word
    // to 0xFF.
    std::mt19937 rng(21);
    std::vector<uint32_t> px(40 * 30);
    for (uint32_t& v : px) v = uint32_t(rng()) | 0xFF000000u;
    source = Fresh();
    ASSERT_EQ(source->CopyBlocksFrom(QonZRect(0, 0, 40, 30), QonZRect(0, 0, 40, 30), px.data(), 40, 30), 0);
  }
  void TearDown() override {
    UnregisterZoomFilterPorts();
    TccbTest::TearDown();
  }
  QonZTccb* Fresh() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  // What the surface renders into a fresh image.
  std::vector<uint32_t> Through(QonZBSBitmap& surface, int32_t mode) {
    QonZTccb* d = Fresh();
    // EXPECT is needed here because a gtest ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_EQ(surface.TransferTccb(source, d, rect, half, mode), 0);
    return Read(d, rect);
  }

  QonZTccb* source = nullptr;
  const QonZRect rect{1, 2, 19, 14};
  const QonZScaleOffset half{0.5, QonZVector2(0.5, 0.25)};
};

TEST_F(QonFBSBitmapZoomTest, InterpolatingModesResampleUnderScaling) {
  QonFBSBitmap filtered;
  QonZBSBitmap plain;
  for (int32_t mode : {2, 3}) {
    QonZTccb* expected = Fresh();
    ASSERT_EQ(RenderTccbZoomed(source, expected, rect, &half, 0, mode, nullptr), 0);
    const std::vector<uint32_t> got = Through(filtered, mode);
    EXPECT_EQ(got, Read(expected, rect)) << "mode " << mode;
    // Random neighbours make a blend differ from a picked pixel; on a flat source both surfaces
    // would agree and this check would fail.
    EXPECT_NE(got, Through(plain, mode)) << "the plain surface picks nearest pixels";
  }
}

TEST_F(QonFBSBitmapZoomTest, OtherModesArePointSampled) {
  QonFBSBitmap filtered;
  QonZTccb* nearest = Fresh();
  ASSERT_EQ(TccbTransferRectZoomed(source, nearest, rect, &half, 0, false, nullptr), 0);
  // The values 1 and 4 border the interpolating pair.
  for (int32_t mode : {0, 1, 4, 1000}) EXPECT_EQ(Through(filtered, mode), Read(nearest, rect)) << "mode " << mode;
}

TEST_F(QonFBSBitmapZoomTest, CloneStillResamples) {
  QonFBSBitmap filtered;
  std::unique_ptr<QonZBSBase> clone(filtered.Clone());
  auto* bitmap = dynamic_cast<QonFBSBitmap*>(clone.get());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(Through(*bitmap, 2), Through(filtered, 2));
}

}  // namespace
