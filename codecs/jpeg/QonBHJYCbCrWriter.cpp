// YCbCr band sink; see QonBHJYCbCrWriter.h.
#include "codecs/jpeg/QonBHJYCbCrWriter.h"

#include <cstring>
#include <new>

#include "codecs/jpeg/QonBHError.h"

QonBHJYCbCrWriter::QonBHJYCbCrWriter(const QonBHJImageInfo* frameInfo) : QonBHJImageWriter(frameInfo) {
  if (!frameInfo || frameInfo->componentCount != 3) ThrowJpegErr(QON_JPEG_ERR_TABLE);
  if (frameWidth < 0 || frameHeight < 0) ThrowJpegErr(QON_JPEG_ERR_FRAME);
  paddedWidth = (frameWidth + 15) / 16 * 16;
  cbDivisor = frameInfo->components[1].hRatio < 1 ? 1 : frameInfo->components[1].hRatio;
  crDivisor = frameInfo->components[2].hRatio < 1 ? 1 : frameInfo->components[2].hRatio;
  rowBytes = paddedWidth + paddedWidth / cbDivisor + paddedWidth / crDivisor;
  int32_t maxV = 1;
  for (int32_t i = 0; i < 3; ++i) {
    if (frameInfo->components[i].vRatio > maxV) maxV = frameInfo->components[i].vRatio;
  }
  if (8 * maxV > bandRows) bandRows = 8 * maxV;
  band.reset(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes) * bandRows]);
  if (!band) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
  std::memset(band.get(), 0, static_cast<size_t>(rowBytes) * bandRows);
}

void QonBHJYCbCrWriter::WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  WriteMcuRect(x, y, width, height, planes);
}

void QonBHJYCbCrWriter::WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) {
  int32_t w, h;
  if (!Clip(x, y, width, height, &w, &h)) return;
  if (h > bandRows) h = bandRows;
  for (int32_t row = 0; row < h; ++row) {
    uint8_t* out = band.get() + static_cast<int64_t>(row) * rowBytes;
    const int32_t* py = planes[0] + int64_t{row} * width;
    for (int32_t i = 0; i < w; ++i) out[x + i] = JpegSampleToByte(py[i]);
    // Chroma planes arrive upsampled to the full width: every divisor-th
    // sample is kept.
    uint8_t* cb = out + paddedWidth;
    uint8_t* cr = cb + paddedWidth / cbDivisor;
    const int32_t* pcb = planes[1] + int64_t{row} * width;
    const int32_t* pcr = planes[2] + int64_t{row} * width;
    for (int32_t i = 0; i < w; i += cbDivisor) cb[(x + i) / cbDivisor] = JpegSampleToByte(pcb[i]);
    for (int32_t i = 0; i < w; i += crDivisor) cr[(x + i) / crDivisor] = JpegSampleToByte(pcr[i]);
  }
  rowsReady = h;
  readRow = 0;
}

bool QonBHJYCbCrWriter::TakeLine(uint8_t* buffer) {
  if (rowsReady <= 0) return false;
  std::memcpy(buffer, band.get() + static_cast<int64_t>(readRow) * rowBytes, static_cast<size_t>(rowBytes));
  ++readRow;
  --rowsReady;
  return true;
}
