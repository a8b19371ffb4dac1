// The lossless-JPEG tile decoder.
#include "QonE/front/QonEJLossLessDecoder.h"

QonEJLossLessDecoder::~QonEJLossLessDecoder() { Clear(); }

void QonEJLossLessDecoder::Clear() {
  width_ = 0;
  height_ = 0;
  format_ = -1;
  samples_.Free();
}

int16_t QonEJLossLessDecoder::DecodeTile(QonZStorage*, int32_t, int32_t, int32_t, int32_t) {
  Clear();
  return -1;
}

int16_t QonEJLossLessDecoder::GetTileRow(void*, int32_t, int32_t, int32_t) const { return -1; }
