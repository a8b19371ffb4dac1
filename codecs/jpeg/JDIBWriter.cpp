// Image writers of the older JPEG decoder.
#include "codecs/jpeg/JDIBWriter.h"

#include <algorithm>

#include "codecs/jpeg/QonBHJImageWriter.h"

namespace {

// The converter choice of the codec's sinks, taken from a frame.
class ConverterChoice : public QonBHJImageWriter {
public:
  // Runs the base constructor for its colourKind alone; WriteRect stays empty because the object
  // is a temporary that never receives samples.
  explicit ConverterChoice(const QonBHJImageInfo* frame) : QonBHJImageWriter(frame) {}
  void WriteRect(int32_t, int32_t, int32_t, int32_t, int32_t* const*) override {}
};

}  // namespace

JImageWriter::~JImageWriter() = default;

JDIBWriter::JDIBWriter(const JImageInfo* info, const JDIBHeader* header, uint8_t* bits) : info_(info), bits_(bits) {
  // The null tests come first, so the short-circuit keeps header from being read when it is null.
  if (!info || !header || !bits || header->bitCount != 24 || header->compression != 0 || header->width <= 0 ||
      header->height <= 0) {
    throw JXERR(1);
  }
  width_ = header->width;
  height_ = header->height;
  // Width 5 gives 15 bytes of pixels and a stride of 16.
  stride_ = static_cast<int32_t>(JDIBRowStride24(width_));
  colourKind_ = ConverterChoice(info).colourKind;
}

void JDIBWriter::WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  // Clipped to the frame and to the bitmap.
  const int64_t right = std::min<int64_t>({int64_t{x} + width, info_->width, width_});
  const int64_t bottom = std::min<int64_t>({int64_t{y} + height, info_->height, height_});
  if (x < 0 || y < 0 || right <= x || bottom <= y) return;
  const int32_t w = static_cast<int32_t>(right - x);
  const bool three = colourKind_ == QON_JPEG_COLOUR_YCBCR || colourKind_ == QON_JPEG_COLOUR_RGB;
  for (int32_t r = 0; r < bottom - y; ++r) {
    // Source rows are as long as the unclipped rectangle, so the offset uses width; only the w
    // clipped samples are converted.
    const int64_t offset = int64_t{r} * width;
    const int32_t* p0 = planes[0] + offset;
    // With other colour kinds planes[1] and planes[2] are not touched.
    const int32_t* p1 = three ? planes[1] + offset : p0;
    const int32_t* p2 = three ? planes[2] + offset : p0;
    // Bottom-up order: in a bitmap of height 10, image row 0 lands in memory row 9.
    uint8_t* out = bits_ + (int64_t{height_} - 1 - (y + r)) * stride_ + int64_t{x} * 3;
    JpegConvertRun(info_, colourKind_, QonBHJConversion::kTable, p0, p1, p2, w, out, 3);
  }
}
