// After the zoom start-up call the lower layers' entry points run through
// the zoom and turn services: the image server's rotate-and-mirror stage
// zooms with ZoomTccbRect, the thumbnail encoder zooms and turns with
// RenderTccbZoomed and RotateTccb, and the tile store's turn is RotateTccb.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "QonE/inputs/QonEImageServerFilterRotateMirror.h"
#include "QonE/inputs/QonEZoomTccbRect.h"
#include "QonE/inputs/tests/InputTestSupport.h"
#include "codecs/jpeg/JpegThumbnailRender.h"
#include "codecs/jpeg/JpegWriteFacade.h"
#include "imaging/elements/RotateTccb.h"
#include "imaging/filters/QonFZoomPorts.h"
#include "imaging/filters/ZoomedRendering.h"
#include "imaging/filters/tests/TccbPixelsTestSupport.h"

namespace {

using tccbpixels::Read;
using tccbpixels::RectOf;

// Runs an entry point of a lower layer with the zoom ports registered, repeats the work by calling
// the zoom or turn service directly, and expects the same pixels or bytes. The registration is
// state shared by the whole process, so the fixture sets it before a test and clears it
// afterwards. Two tests also clear it midway to reach the built-in renderers, which makes the
// order of calls inside them matter: a result meant to come from the services has to be produced
// while the ports are registered.
class ZoomServicePorts : public qontest::EngineTest {
protected:
  void SetUp() override { RegisterZoomFilterPorts(); }
  void TearDown() override { UnregisterZoomFilterPorts(); }
  // An image of four bytes per pixel without content; the tests release theirs with DeleteSelf.
  static QonZTccb* Fresh() { return QonXTccbHost::GetDefaultSection()->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  static QonZTccb* Smooth(int32_t w, int32_t h) {
    QonZTccb* t = Fresh();
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // The product of sine and cosine stays within -1..1, so v stays within 28..228 and neither
        // v nor 255 - v spills out of its byte into a neighbouring channel.
        const uint32_t v = uint32_t(128 + 100 * std::sin(x * 18.0 / w) * std::cos(y * 12.0 / h));
        px[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | v << 16 | (255 - v) << 8 | uint32_t(x * 255 / w);
      }
    return tccbpixels::Put(t, px, w, h);
  }
  static std::vector<uint8_t> Bytes(const QonZBuffer<uint8_t>& b) {
    return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetCount());
  }
};

TEST_F(ZoomServicePorts, ImageServerStageZoomsThroughZoomTccbRect) {
  EXPECT_EQ(GetEngineZoomTccbRect(), &ZoomTccbRect);
  QonZObjRef src(new qontest::PatternSource(8, 6, 32));
  auto* s = static_cast<qontest::PatternSource*>(src.object);
  QonEImageServerFilterRotateMirror n;
  ASSERT_EQ(n.SetScale(0.5, nullptr), 0);
  ASSERT_EQ(n.Connect(src), 0);
  const std::vector<uint8_t> got = qontest::PullRows(&n);
  // 8 x 6 at half size is 4 x 3 pixels of four bytes, 48 bytes; the memcmp below relies on this
  // length matching the 12 pixels read from the direct zoom.
  ASSERT_EQ(got.size(), size_t(4 * 3 * 4));
  // The same zoom run directly over the source's pixels.
  QonZTccb* whole = Fresh();
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(whole->SetPixel(x, y, s->Pixel(x, y).data()), 0);
  QonZTccb* zoomed = Fresh();
  const QonZRect from(0, 0, 8, 6), to(0, 0, 4, 3);
  int16_t status = -1;
  ASSERT_TRUE(ZoomTccbRect(whole, &from, zoomed, &to, 3, nullptr, nullptr, &status));
  const std::vector<uint32_t> expected = Read(zoomed, to);
  EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size()));
  whole->DeleteSelf();
  zoomed->DeleteSelf();
}

TEST_F(ZoomServicePorts, JpegThumbnailZoomsAndTurnsThroughTheServices) {
  EXPECT_EQ(GetJpegZoomRenderer(), &ZoomPortJpegZoom);
  EXPECT_EQ(GetJpegRotateRenderer(), &ZoomPortJpegRotate);
  QonZTccb* t = Smooth(400, 300);
  QonZBuffer<uint8_t> ours;
  ASSERT_EQ(EncodeTccbThumbnailToBuffer(t, &ours, 90, nullptr, 0, 0, 0, true, true, 72, 72, 85), 0);
  // The services by hand: half size, then a quarter turn clockwise (270).
  const QonZScaleOffset scale(0.5, QonZPoint(0, 0));
  QonZTccb* zoomed = Fresh();
  ASSERT_EQ(RenderTccbZoomed(t, zoomed, QonZRect(0, 0, 200, 150), &scale, 0, 3, nullptr), 0);
  QonZTccb* turned = Fresh();
  const QonZRect into(0, 0, 150, 200);
  // The encoder's turn of 90 corresponds to 270 here, since the two count in opposite directions.
  // The 200 x 150 picture becomes 150 x 200, and (75, 100) is the middle of that destination.
  ASSERT_TRUE(RotateTccb(zoomed, nullptr, 0, 0, turned, &into, 75, 100, 270.0, 1, nullptr, nullptr, nullptr));
  const QonZPoint size(150, 200);
  QonZBuffer<uint8_t> expected;
  // The picture is already turned and at its final size, so this call passes turn 0 and the size
  // 150 x 200; the remaining settings must equal those of the first call for the bytes to match.
  ASSERT_EQ(EncodeTccbThumbnailToBuffer(turned, &expected, 0, &size, 0, 0, 0, true, true, 72, 72, 85), 0);
  EXPECT_EQ(Bytes(ours), Bytes(expected));
  // The built-in renderers make another picture.
  UnregisterZoomFilterPorts();
  QonZBuffer<uint8_t> builtIn;
  ASSERT_EQ(EncodeTccbThumbnailToBuffer(t, &builtIn, 90, nullptr, 0, 0, 0, true, true, 72, 72, 85), 0);
  // Shows that the equality above means something: if registering had no effect on the encoder,
  // both results would be the same.
  EXPECT_NE(Bytes(ours), Bytes(builtIn));
  for (QonZTccb* x : {t, zoomed, turned}) x->DeleteSelf();
}

TEST_F(ZoomServicePorts, TileStoreTurnIsRotateTccb) {
  QonZTccb* src = Smooth(37, 23);
  const QonZRect s(0, 0, 37, 23), quarter(0, 0, 23, 37);
  // A quarter turn: the same pixels as the tile store's own.
  QonZTccb* ours = Fresh();
  // Has to run before the ports are unregistered, or both sides of the comparison would come from
  // the built-in turn.
  ASSERT_EQ(RotateTccbArea(src, s, ours, quarter, 90.0, 1), 0);
  UnregisterZoomFilterPorts();
  QonZTccb* builtIn = Fresh();
  ASSERT_EQ(RotateTccbArea(src, s, builtIn, quarter, 90.0, 1), 0);
  EXPECT_EQ(Read(ours, quarter), Read(builtIn, quarter));
  // Any other angle: the built-in one refuses, the service turns.
  QonZTccb* none = Fresh();
  // The diagonal of 37 x 23 is about 43.6, so a square of 44 holds the picture at whatever angle
  // it is turned.
  const QonZRect box(0, 0, 44, 44);
  EXPECT_EQ(RotateTccbArea(src, s, none, box, 30.0, 1), -1);
  RegisterZoomFilterPorts();
  QonZTccb* turned = Fresh();
  ASSERT_EQ(RotateTccbArea(src, s, turned, box, 30.0, 1), 0);
  QonZTccb* direct = Fresh();
  // RotateTccbArea takes no centres. The match shows that it lays the middle of the source, (37 /
  // 2, 23 / 2), on the middle of the box, (44 / 2, 44 / 2).
  ASSERT_TRUE(RotateTccb(src, &s, 18.5, 11.5, direct, &box, 22, 22, 30.0, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(Read(turned, box), Read(direct, box));
  for (QonZTccb* x : {src, ours, builtIn, none, turned, direct}) x->DeleteSelf();
}

}  // namespace
