// With the zoom ports registered, the thumbnail of an Exif JPEG written by
// rows is zoomed beside the write from the rows as they pass; the file is
// the one the whole-image road writes (its thumbnail zoomed from the whole
// image afterwards), byte for byte apart from the time stamps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QonE/outputs/QonEImageOutputJpeg.h"
#include "QonE/outputs/QonEThumbnailRows.h"
#include "QonE/outputs/tests/OutputTestSupport.h"
#include "codecs/jpeg/JpegThumbnailRender.h"
#include "codecs/jpeg/JpegWriteFacade.h"
#include "codecs/jpeg/tests/BlankDateTimes.h"
#include "imaging/filters/QonFZoomPorts.h"

using namespace outtest;

namespace {

class ThumbnailRowZoomPort : public OutputTest {
protected:
  void SetUp() override {
    OutputTest::SetUp();
    if (IsSkipped()) return;
    if (!HaveTool("djpeg")) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
    RegisterZoomFilterPorts();
  }
  void TearDown() override { UnregisterZoomFilterPorts(); }
};

// A pixel pattern with detail at every scale, so that a zoom that takes a
// row twice, skips one or shifts a column shows in the thumbnail.
void Detailed(int32_t x, int32_t y, uint8_t* p) {
  p[0] = uint8_t(x * 7 + (y >> 3) * 13);
  p[1] = uint8_t((x ^ y) * 5);
  p[2] = uint8_t(y * 3 + ((x * y) >> 6));
  p[3] = 255;
}

TEST_F(ThumbnailRowZoomPort, RowsRoadWritesTheWholeImageRoadsFile) {
  EXPECT_NE(GetThumbnailRowZoom(&ZoomPortJpegZoom, QonZScaleOffset(0.25, QonZVector2(0, 0))), nullptr);
  // An unscaled thumbnail is a point-sampled copy: the rows are kept instead.
  EXPECT_EQ(GetThumbnailRowZoom(&ZoomPortJpegZoom, QonZScaleOffset(1.0, QonZVector2(0, 0))), nullptr);
  const struct {
    int32_t w, h;
    QonZRect rect;  // empty: the whole image
  } cases[] = {{900, 600, {}}, {333, 1000, {}}, {1500, 61, {}}, {901, 603, {37, 21, 880, 590}}, {150, 100, {}}};
  ASSERT_TRUE(GetJpegEncodeBands());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    QonEImageServerTccb source;
    {
      QonEImageInfo info;
      info.SetTiffExif(tagged_.get());
      info.ReadFromTiffExif();
      source.SetImageInfo(&info);
      QonZTccb* image = MakeImage(4, c.w, c.h, Detailed);
      const int32_t format = 32, bayer = 0;
      source.SetTccb(image, nullptr, nullptr, nullptr, &format, &bayer);
      DeleteOutputTccb(image);
    }
    auto write = [&](const std::string& path) {
      QonEImageOutputJpeg output;
      output.SetSource(&source);
      output.SetOutputFormat(29);
      output.SetExifKind(3);
      output.SetThumbnail(2, 160, 120);
      int16_t st = output.OpenPath(path.c_str());
      if (st == 0) st = output.Write(c.rect.IsEmpty() ? nullptr : &c.rect, nullptr);
      const int16_t closed = output.Close();
      return st != 0 ? st : closed;
    };
    ASSERT_EQ(write(Path("rows.jpg")), 0);
    SetJpegEncodeBands(false);
    const int16_t whole = write(Path("whole.jpg"));
    SetJpegEncodeBands(true);
    ASSERT_EQ(whole, 0);
    std::vector<uint8_t> rows = ReadAll(Path("rows.jpg")), wholeFile = ReadAll(Path("whole.jpg"));
    BlankDateTimes(&rows);
    BlankDateTimes(&wholeFile);
    EXPECT_TRUE(rows == wholeFile);
    // The thumbnail is there, a JPEG of the box's size that libjpeg reads.
    std::string header;
    EXPECT_EQ(Exec({"sh", "-c", "exiftool -b -ThumbnailImage '" + Path("rows.jpg") + "' | djpeg | head -c 11"},
                   &header),
              0);
    EXPECT_EQ(header, "P6\n160 120\n");
  }
}

}  // namespace
