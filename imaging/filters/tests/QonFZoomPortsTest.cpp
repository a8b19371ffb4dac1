// After the start-up call, the engine's FZoom stage and the thumbnail
// shrinker resize through the zoom filter: their lines equal those of a
// QonFZoom driven directly over the same pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/develop/tests/DevelopTestNodes.h"
#include "QonE/geometry/QonEISFilterFZoom.h"
#include "codecs/formats/codec/QonB_Thumbnail.h"
#include "codecs/raw/cpu/QonZCpuFeatures.h"
#include "imaging/filters/QonFZoomPorts.h"
#include "imaging/filters/tests/ZoomTestSupport.h"

namespace {

using zoomtest::Config;
using zoomtest::Image;

// A direct run takes the forms the processor gives, as the adapters do.
Config ProcessorConfig() {
  // The results are compared sample for sample with no tolerance, so the direct run must use the
  // same mmx and sse forms as the adapters on whatever processor runs the test.
  Config s;
  s.mmx = (GetCpuFeatures() & 0x800) != 0;
  s.sse = (GetCpuFeatures() & 0x1000) != 0;
  return s;
}

// Ties the registration to a scope, so the ports are removed even when an ASSERT leaves the test
// early. It is declared first in each test and is therefore destroyed last, after the stage or
// shrinker that uses a port.
struct Registered {
  Registered() { RegisterZoomFilterPorts(); }
  ~Registered() { UnregisterZoomFilterPorts(); }
};

TEST(QonFZoomEnginePort, FZoomStageEqualsTheFilter) {
  Registered ports;
  // Two reductions and one enlargement.
  for (double scale : {0.5, 0.3, 1.75}) {
    const Image im = zoomtest::Picture(40, 30, 48, 7);
    auto* src = new qontest::ArraySource(40, 30, 48, 6);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        for (int c = 0; c < 3; ++c) {
          // The picture holds its samples row by row, three per pixel, while the source is
          // addressed in bytes: sample c starts 2 * c bytes into the pixel.
          const uint16_t v = uint16_t(im.samples[(size_t(y) * 40 + x) * 3 + c]);
          std::memcpy(src->Pixel(x, y) + 2 * c, &v, 2);
        }
    QonZObjRef source(src);
    QonZObjRef hold(new QonEISFilterFZoom());
    auto* stage = static_cast<QonEISFilterFZoom*>(hold.object);
    ASSERT_EQ(stage->Connect(source), 0);
    // Proves that the stage really holds the registered port. Otherwise the comparison below might
    // be testing some other zoom.
    ASSERT_NE(dynamic_cast<QonFZoomEnginePort*>(stage->GetZoom()), nullptr);
    ASSERT_EQ(stage->SetScale(scale), 0);
    QonZRect bounds;
    // The bounds depend on the scale, so they are read after SetScale; they also give the direct
    // run its destination size.
    stage->GetBounds(&bounds);
    std::vector<uint8_t> out;
    ASSERT_EQ(qontest::PullRect(stage, &bounds, &out), 0) << scale;
    const std::vector<uint16_t> got = qontest::Words(out);

    // The same run on the filter: the stage's source rectangle, its steps.
    const QonEZoomPortParam& p = stage->GetZoomParam();
    Image part;
    part.width = p.sourceRect.Width();
    part.height = p.sourceRect.Height();
    part.bits = 48;
    // Copies just the stage's source rectangle, whose right and bottom edges are exclusive,
    // because the direct run sees its input as a whole image starting at 0, 0.
    for (int32_t y = p.sourceRect.top; y < p.sourceRect.bottom; ++y)
      for (int32_t x = p.sourceRect.left; x < p.sourceRect.right; ++x)
        for (int c = 0; c < 3; ++c) part.samples.push_back(im.samples[(size_t(y) * 40 + x) * 3 + c]);
    Config s = ProcessorConfig();
    s.destWidth = bounds.Width();
    s.destHeight = bounds.Height();
    s.stepX = p.stepX;
    s.stepY = p.stepY;
    const zoomtest::Result direct = zoomtest::Zoom(part, s);
    ASSERT_EQ(direct.status, 0);
    // The lengths must match before the loop indexes both arrays.
    ASSERT_EQ(got.size(), direct.samples.size()) << scale;
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], direct.samples[i]) << scale << " sample " << i;
  }
}

TEST(QonFZoomThumbnailPort, ShrinkerEqualsTheFilter) {
  Registered ports;
  struct Size {
    int32_t sw, sh, dw, dh;
  };
  // An exact half, two uneven ratios, a reduction to a single pixel, and a case where only the
  // width shrinks.
  for (const Size& z : {Size{64, 48, 32, 24}, Size{61, 47, 20, 13}, Size{9, 9, 1, 1}, Size{50, 10, 7, 10}}) {
    const Image im = zoomtest::Picture(z.sw, z.sh, 24, 11);
    QonB_Thumbnail shrinker;
    ASSERT_GT(shrinker.Begin(z.sw, z.sh, z.dw, z.dh), 0u);
    std::vector<uint8_t> line(size_t(z.sw) * 3);
    for (int32_t y = 0; y < z.sh; ++y) {
      // The picture's samples are stored in a wider type, so each is narrowed to the single byte
      // the shrinker expects.
      for (int32_t i = 0; i < z.sw * 3; ++i) line[size_t(i)] = uint8_t(im.samples[size_t(y) * z.sw * 3 + i]);
      ASSERT_EQ(shrinker.PutLine(line.data()), 0) << y;
    }
    const int32_t rowBytes = shrinker.GetOutputRowBytes();
    // End passes ownership of the finished picture to the caller, who must release it with
    // std::free; the deleter does so even when an assertion fails.
    std::unique_ptr<uint8_t, decltype(&std::free)> picture(shrinker.End(), &std::free);
    ASSERT_NE(picture, nullptr);
    Config s = ProcessorConfig();
    s.destWidth = z.dw;
    s.destHeight = z.dh;
    // The direct run must be given this mode to match the shrinker. Unlike in the stage test, only
    // the destination size is set and no steps.
    s.mode = 8;
    const zoomtest::Result direct = zoomtest::Zoom(im, s);
    ASSERT_EQ(direct.status, 0);
    // The two pictures may be laid out differently: the shrinker's rows are rowBytes apart, while
    // the direct result is packed at dw * 3 samples, 21 for a width of 7.
    for (int32_t y = 0; y < z.dh; ++y)
      for (int32_t i = 0; i < z.dw * 3; ++i)
        ASSERT_EQ(picture.get()[size_t(y) * rowBytes + i], direct.samples[size_t(y) * z.dw * 3 + i])
            << z.sw << "x" << z.sh << " line " << y << " sample " << i;
  }
}

}  // namespace
