// Band-of-rows sink of 24-bit pixels.
#include "codecs/jpeg/QonBHJDIBWriter.h"

namespace {

// A null frame or a width of zero or less counts as 0, which keeps the constructor's size
// arithmetic valid.
int32_t Width(const QonBHJImageInfo* frame) { return frame && frame->width > 0 ? frame->width : 0; }

}  // namespace

// A width of 17 gives (17 + 15) / 16 * 16 * 3 + 4 = 100 and 17 * 3 = 51.
QonBHJDIBWriter::QonBHJDIBWriter(const QonBHJImageInfo* frameInfo)
    : QonBHJBandWriter(frameInfo, (Width(frameInfo) + 15) / 16 * 16 * 3 + 4, Width(frameInfo) * 3) {
  OfferSubsampled();
}

void QonBHJDIBWriter::WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  int32_t w, h;
  if (!Clip(x, y, width, height, &w, &h)) return;
  if (h > bandRows) h = bandRows;
  QonBHJConversion form = lanes ? QonBHJConversion::kLanes : QonBHJConversion::kTable;
  int32_t components = frame->componentCount;
  for (int32_t row = 0; row < h; ++row) {
    const int32_t* p[3];
    // Entries past the component count repeat plane 0, so planes[i] is not read for them. Rows
    // step by the unclipped width, not w, because the planes keep the full rectangle's spacing.
    for (int i = 0; i < 3; ++i) p[i] = (i < components ? planes[i] : planes[0]) + int64_t{row} * width;
    JpegConvertRun(frame, colourKind, form, p[0], p[1], p[2], w, BandRow(row) + int64_t{x} * 3, 3);
  }
  RowsWritten(h);
}

void QonBHJDIBWriter::WriteMcuSubsampled(int32_t x, int32_t y, int32_t width, int32_t height,
                                         const QonBHJMcuPlanes& planes) {
  int32_t w, h;
  if (!Clip(x, y, width, height, &w, &h)) return;
  if (h > bandRows) h = bandRows;
  // Rows go in from the top of the band; y only takes part in the clipping.
  JpegConvertSubsampledRows(planes, 0, 0, h, w, BandRow(0) + int64_t{x} * 3, stride, 3);
  RowsWritten(h);
}
