// YCbCr band sink.
#include "codecs/jpeg/QonBHJYCbCrWriter.h"

#include "codecs/jpeg/QonBHError.h"

namespace {

// Stores decoded MCU rectangles as separate Y, Cb and Cr runs within band rows. The constructor
// sizes those rows from the frame's width and horizontal ratios. WriteMcuRect then clips a
// rectangle, narrows its samples to bytes at the matching offsets and tells the base class how
// many rows it wrote.
const QonBHJImageInfo* Ycc(const QonBHJImageInfo* frame) {
  if (!frame || frame->componentCount != 3) ThrowJpegErr(QON_JPEG_ERR_TABLE);
  return frame;
}
// Rounds up to a multiple of 16: width 17 gives 32, while zero or less gives 0.
int32_t Padded(const QonBHJImageInfo* f) { return f->width > 0 ? (f->width + 15) / 16 * 16 : 0; }
int32_t Divisor(const QonBHJImageInfo* f, int c) { return f->components[c].hRatio < 1 ? 1 : f->components[c].hRatio; }
int32_t RowBytes(const QonBHJImageInfo* f) {
  return Padded(f) + Padded(f) / Divisor(f, 1) + Padded(f) / Divisor(f, 2);
}

}  // namespace

QonBHJYCbCrWriter::QonBHJYCbCrWriter(const QonBHJImageInfo* frameInfo)
    : QonBHJBandWriter(Ycc(frameInfo), RowBytes(frameInfo), RowBytes(frameInfo)),
      paddedWidth(Padded(frameInfo)),
      cbDivisor(Divisor(frameInfo, 1)),
      crDivisor(Divisor(frameInfo, 2)) {}

void QonBHJYCbCrWriter::WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  int32_t w, h;
  if (!Clip(x, y, width, height, &w, &h)) return;
  if (h > bandRows) h = bandRows;
  for (int32_t row = 0; row < h; ++row) {
    uint8_t* out = BandRow(row);
    const int32_t* py = planes[0] + int64_t{row} * width;
    for (int32_t i = 0; i < w; ++i) out[x + i] = JpegSampleToByte(py[i]);
    // Chroma planes arrive upsampled to the full width: every divisor-th
    // sample is kept.
    uint8_t* cb = out + paddedWidth;
    uint8_t* cr = cb + paddedWidth / cbDivisor;
    const int32_t* pcb = planes[1] + int64_t{row} * width;
    const int32_t* pcr = planes[2] + int64_t{row} * width;
    // i steps through the full-width source: with x 16, i 2 and divisor 2, pcb[2] lands in cb[9].
    for (int32_t i = 0; i < w; i += cbDivisor) cb[(x + i) / cbDivisor] = JpegSampleToByte(pcb[i]);
    for (int32_t i = 0; i < w; i += crDivisor) cr[(x + i) / crDivisor] = JpegSampleToByte(pcr[i]);
  }
  RowsWritten(h);
}
