// Band-of-rows sink base.
#include "codecs/jpeg/QonBHJBandWriter.h"

#include <cstring>
#include <new>

#include "codecs/jpeg/QonBHError.h"

namespace {

// Runs in the base class initialiser, so a null frame or a negative size is thrown before the
// constructor body reads the components or sizes the band. A width or height of 0 passes.
const QonBHJImageInfo* Checked(const QonBHJImageInfo* frame) {
  if (!frame) ThrowJpegErr(QON_JPEG_ERR_TABLE);
  if (frame->width < 0 || frame->height < 0) ThrowJpegErr(QON_JPEG_ERR_FRAME);
  return frame;
}

}  // namespace

QonBHJBandWriter::QonBHJBandWriter(const QonBHJImageInfo* frameInfo, int32_t rowBytes, int32_t take)
    : QonBHJImageWriter(Checked(frameInfo)), stride(rowBytes), takeBytes(take) {
  // MCUs up to four blocks high need a band of 32 rows.
  int32_t maxV = 1;
  for (int32_t i = 0; i < frameInfo->componentCount && i < 4; ++i) {
    if (frameInfo->components[i].vRatio > maxV) maxV = frameInfo->components[i].vRatio;
  }
  // Grows only for a vRatio above 2: 4 gives 32 rows, while 1 and 2 stay at 16.
  if (8 * maxV > bandRows) bandRows = 8 * maxV;
  band.reset(new (std::nothrow) uint8_t[static_cast<size_t>(stride) * bandRows]);
  if (!band) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
  std::memset(band.get(), 0, static_cast<size_t>(stride) * bandRows);
}

bool QonBHJBandWriter::TakeLine(uint8_t* buffer) {
  if (rowsReady <= 0) return false;
  // The caller's buffer must hold takeBytes bytes; the rest of the stride is not handed out.
  std::memcpy(buffer, BandRow(readRow), static_cast<size_t>(takeBytes));
  ++readRow;
  --rowsReady;
  return true;
}
