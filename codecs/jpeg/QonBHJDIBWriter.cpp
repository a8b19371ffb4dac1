// Band-of-rows sink; see QonBHJDIBWriter.h.
#include "codecs/jpeg/QonBHJDIBWriter.h"

#include <cstring>
#include <new>

#include "codecs/jpeg/QonBHError.h"

QonBHJDIBWriter::QonBHJDIBWriter(const QonBHJImageInfo* frameInfo) : QonBHJImageWriter(frameInfo) {
  if (!frameInfo) ThrowJpegErr(QON_JPEG_ERR_TABLE);
  if (frameWidth < 0 || frameHeight < 0) ThrowJpegErr(QON_JPEG_ERR_FRAME);
  stride = ((frameWidth + 15) / 16 * 16) * 3 + 4;
  // MCUs up to four blocks high need a band of 32 rows.
  int32_t maxV = 1;
  for (int32_t i = 0; i < frameInfo->componentCount && i < 4; ++i) {
    if (frameInfo->components[i].vRatio > maxV) maxV = frameInfo->components[i].vRatio;
  }
  if (8 * maxV > bandRows) bandRows = 8 * maxV;
  band.reset(new (std::nothrow) uint8_t[static_cast<size_t>(stride) * bandRows]);
  if (!band) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
  std::memset(band.get(), 0, static_cast<size_t>(stride) * bandRows);
}

void QonBHJDIBWriter::WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  WriteMcuRect(x, y, width, height, planes);
}

void QonBHJDIBWriter::WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  int32_t w, h;
  if (!Clip(x, y, width, height, &w, &h)) return;
  if (h > bandRows) h = bandRows;
  QonBHJConversion form = lanes ? QonBHJConversion::kLanes : QonBHJConversion::kTable;
  int32_t components = frame->componentCount;
  for (int32_t row = 0; row < h; ++row) {
    const int32_t* p[3];
    for (int i = 0; i < 3; ++i) p[i] = (i < components ? planes[i] : planes[0]) + int64_t{row} * width;
    uint8_t* out = band.get() + static_cast<int64_t>(row) * stride + int64_t{x} * 3;
    JpegConvertRun(frame, colourKind, form, p[0], p[1], p[2], w, out, 3);
  }
  rowsReady = h;
  readRow = 0;
}

bool QonBHJDIBWriter::TakeLine(uint8_t* buffer) {
  if (rowsReady <= 0) return false;
  std::memcpy(buffer, band.get() + static_cast<int64_t>(readRow) * stride, static_cast<size_t>(frameWidth) * 3);
  ++readRow;
  --rowsReady;
  return true;
}
