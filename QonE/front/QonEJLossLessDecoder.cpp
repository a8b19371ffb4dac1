// The lossless-JPEG tile decoder.
#include "QonE/front/QonEJLossLessDecoder.h"

#include <cstring>
#include <memory>
#include <new>

#include "codecs/jpeg/QonBHJLossLessDecoder.h"

namespace {
constexpr int16_t kFail = -1;
}

QonEJLossLessDecoder::~QonEJLossLessDecoder() { Clear(); }

void QonEJLossLessDecoder::Clear() {
  width_ = 0;
  height_ = 0;
  format_ = -1;
  samples_.Free();
}

int16_t QonEJLossLessDecoder::DecodeTile(QonZStorage* storage, int32_t componentMode, int32_t format, int32_t width,
                                         int32_t height) {
  Clear();
  if (format == -2) format = 17;
  if (format != 17 && format != 48) return kFail;
  if (!storage || width < 1 || height < 1) return kFail;
  // Tile sizes come from the file: the buffer is sized in 64 bits and
  // refused when it would not fit the sample buffer.
  const int64_t pixelBytes = format == 17 ? 2 : 6;
  const int64_t bytes = int64_t{width} * height * pixelBytes;
  if (bytes >= kMaxTileBytes) return kFail;
  std::unique_ptr<QonBHJLossLessDecoder> decoder(new (std::nothrow) QonBHJLossLessDecoder());
  if (!decoder) return kFail;
  // The rows are written as the format lays them out, so the component
  // mode must be the format's: one sample a pixel (1) or three (3).
  if (componentMode != (format == 17 ? 1 : 3)) return kFail;
  const int32_t mode = format == 48 ? QON_LOSSLESS_TRIPLES : QON_LOSSLESS_INTERLEAVED;
  if (!decoder->AttachWithMode(storage, mode, 1)) return kFail;
  // A tile larger than the stream's frame cannot decode: refused before
  // its buffer is made.
  const int64_t frameSamples = int64_t{decoder->FrameWidth()} * (componentMode == 3 ? 1 : 2);
  if (width > frameSamples || height > decoder->FrameHeight()) {
    decoder->Detach();
    return kFail;
  }
  bool ok = samples_.Alloc(static_cast<int32_t>(bytes), true) != nullptr;
  uint8_t* base = samples_.GetData();
  for (int32_t y = 0; ok && y < height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(base + static_cast<size_t>(y) * width * pixelBytes);
    ok = decoder->ReadRow(row, 0, width);
  }
  decoder->Detach();
  if (!ok) {
    Clear();
    return kFail;
  }
  width_ = width;
  height_ = height;
  format_ = format;
  return 0;
}

int16_t QonEJLossLessDecoder::GetTileRow(void* destination, int32_t row, int32_t column, int32_t count) const {
  if (format_ < 0 || !samples_.GetData() || !destination) return kFail;
  if (column < 0 || row < 0 || row >= height_ || column > width_) return kFail;
  // A negative count takes the rest of the row, never past it.
  if (count < 0) count = width_ - column;
  if (int64_t{column} + count > width_) return kFail;
  const size_t pixelBytes = format_ == 17 ? 2 : 6;
  const uint8_t* from = samples_.GetData() + (static_cast<size_t>(row) * width_ + column) * pixelBytes;
  std::memcpy(destination, from, static_cast<size_t>(count) * pixelBytes);
  return 0;
}
