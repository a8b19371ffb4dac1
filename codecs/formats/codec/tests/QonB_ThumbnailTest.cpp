// The thumbnail shrinker over the area-average zoom filter, against
// ImageMagick's box scaling for whole factors, and its failure codes.
#include "codecs/formats/codec/QonB_Thumbnail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Feeds rows of 3-byte pixels; the output picture or null.
uint8_t* Shrink(QonB_Thumbnail* t, const std::string& bgr, int32_t w, int32_t h, int32_t ow, int32_t oh) {
  // Begin returns the output size in bytes, so 0 is its failure value, unlike PutLine, where 0
  // means success.
  if (t->Begin(w, h, ow, oh) == 0) return nullptr;
  for (int32_t y = 0; y < h; ++y) {
    // Source rows are packed, w * 3 bytes each without padding, and must arrive from the top down.
    if (t->PutLine(reinterpret_cast<const uint8_t*>(bgr.data()) + y * w * 3) != 0) return nullptr;
  }
  // The caller owns the returned picture and releases it with std::free.
  return t->End();
}

TEST(QonB_ThumbnailTest, WholeFactorsEqualImageMagickBoxScaling) {
  if (!qon_test::Sh("command -v convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  std::string png = dir.File("p.png");
  // The fixed seed gives the same picture on each run.
  ASSERT_TRUE(qon_test::Sh("convert -seed 3 -size 96x60 plasma:fractal -depth 8 " + png));
  std::string bgr = qon_test::Output("convert " + png + " -depth 8 bgr:-");
  ASSERT_EQ(bgr.size(), 96u * 60 * 3);
  struct Case {
    int32_t w, h;
  };
  // These sizes shrink by 4, by 3 and not at all. With whole factors each output pixel covers
  // complete source pixels, which makes box scaling comparable.
  for (const Case& c : {Case{24, 15}, Case{32, 20}, Case{96, 60}}) {
    QonB_Thumbnail t;
    uint8_t* out = Shrink(&t, bgr, 96, 60, c.w, c.h);
    ASSERT_NE(out, nullptr) << c.w;
    std::string expected = qon_test::Output("convert " + png + " -scale " + std::to_string(c.w) + "x" +
                                            std::to_string(c.h) + "! -depth 8 bgr:-");
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.w * c.h * 3));
    int32_t stride = t.GetOutputRowBytes();
    // The output steps by its own row size and the expected data by the packed width. A difference
    // of one is allowed, since the two programs may round an average differently.
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t i = 0; i < c.w * 3; ++i)
        ASSERT_NEAR(out[y * stride + i], static_cast<uint8_t>(expected[(y * c.w) * 3 + i]), 1) << c.w << " " << y;
    std::free(out);
  }
}

TEST(QonB_ThumbnailTest, SizesAndFailureCodes) {
  QonB_Thumbnail t;
  // 160 pixels of three bytes make rows of 480, and 120 rows make 57600.
  EXPECT_EQ(t.Begin(1200, 900, 160, 120), 57600u);
  EXPECT_EQ(t.GetRingLines(), 9);
  EXPECT_EQ(t.GetOutputRowBytes(), 480);
  // The first run has not been ended, so a second Begin on the same object is refused.
  EXPECT_EQ(t.Begin(1200, 900, 160, 120), 0u);
  EXPECT_EQ(t.GetError(), QonB_Thumbnail::kBegunTwice);

  QonB_Thumbnail zero;
  EXPECT_EQ(zero.Begin(100, 100, 0, 10), 0u);
  EXPECT_EQ(zero.GetError(), QonB_Thumbnail::kBadSize);
  std::vector<uint8_t> line(300, 7);
  // A failed Begin does not count as begun, and the error code then tells of this latest failure.
  EXPECT_EQ(zero.PutLine(line.data()), -1);
  EXPECT_EQ(zero.GetError(), QonB_Thumbnail::kNotBegun);

  QonB_Thumbnail full;
  ASSERT_GT(full.Begin(100, 4, 10, 2), 0u);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(full.PutLine(line.data()), 0);
  // The fifth line is one more than the height of 4. Refusing it does not spoil the run, as End
  // still delivers the picture.
  EXPECT_EQ(full.PutLine(line.data()), -1);
  EXPECT_EQ(full.GetError(), QonB_Thumbnail::kTooManyLines);
  uint8_t* picture = full.End();
  ASSERT_NE(picture, nullptr);
  // All source bytes are 7, so every average must be 7 as well.
  EXPECT_EQ(picture[0], 7);
  std::free(picture);

  // Fewer source lines than the height: the filter runs out of lines.
  QonB_Thumbnail shortOfLines;
  ASSERT_GT(shortOfLines.Begin(100, 40, 10, 4), 0u);
  // Five of the forty promised lines are given, so End cannot fill all output rows and returns
  // null, leaving nothing to free.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(shortOfLines.PutLine(line.data()), 0);
  EXPECT_EQ(shortOfLines.End(), nullptr);
  EXPECT_EQ(shortOfLines.GetError(), QonB_Thumbnail::kDrainFailed);
}

// A zoom filter installed by a higher layer replaces the default.
class FlatZoom : public QonBGAreaAverageZoom {
public:
  // Lets the real filter average the line, then marks its first byte. 42 differs from the source
  // value 0x10, so finding it proves that this filter ran.
  int32_t ProduceLine(void* context, uint8_t* out) override {
    int32_t status = QonBGAreaAverageZoom::ProduceLine(context, out);
    out[0] = 42;
    return status;
  }
};

TEST(QonB_ThumbnailTest, InstalledZoomFilterIsUsed) {
  // The factory is shared by all thumbnails, so it has to be set before Begin runs inside Shrink.
  QonBGSetZoomFactory([]() -> QonBGZoomFilter* { return new FlatZoom; });
  QonB_Thumbnail t;
  std::string bgr(8 * 8 * 3, '\x10');
  uint8_t* out = Shrink(&t, bgr, 8, 8, 2, 2);
  // Put back before the checks, because a failing ASSERT leaves the test at once and the factory
  // would stay installed for later tests.
  QonBGSetZoomFactory(nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 42);
  EXPECT_EQ(out[1], 0x10);
  std::free(out);
}

}  // namespace
