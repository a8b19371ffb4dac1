// The engine's own area-mean zoom.
#include "QonE/geometry/QonEZoomPortPlain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Computes each output pixel as the rounded mean of a block of source pixels. Start checks the
// record and works out the column range of every output pixel once; NextLine works out the row
// range, pulls source lines through the reader and sums them. Just one source line is held, so
// output rows can be made only from top to bottom. End detaches the reader but keeps the buffers,
// which FreeBuffers releases.
void QonEZoomPortPlain::FreeBuffers() {
  std::vector<uint8_t>().swap(line_);
  std::vector<uint64_t>().swap(sums_);
  std::vector<int32_t>().swap(firstColumn_);
  std::vector<int32_t>().swap(lastColumn_);
  have_ = -1;
}

void QonEZoomPortPlain::SourceRange(int32_t index, double step, int32_t origin, int32_t count, int32_t* first,
                                int32_t* last) {
  // Neighbouring positions share a boundary, so ranges neither gap nor overlap when reducing: step
  // 2.5 gives [0, 2), then [2, 5). With step 0.5, positions 0 and 1 both give [0, 1), the first
  // through the one-pixel minimum.
  const double a = std::floor(double(index) * step) - origin;
  const double b = std::floor(double(index + 1) * step) - origin;
  const double hi = double(count - 1);
  // Clamped while still a double, since converting an out-of-range double to int32_t is undefined.
  // count must be at least 1, which Start ensures.
  const int32_t f = int32_t(std::clamp(a, 0.0, hi));
  *first = f;
  *last = std::max(f + 1, int32_t(std::clamp(b, 0.0, double(count))));
}

int16_t QonEZoomPortPlain::Start(const QonEZoomPortParam& param, QonEZoomPortLineReader reader, void* context) {
  if (reader == nullptr || CheckDepth(param.bitsPerPixel) != 0) return -1;
  const int32_t sw = param.sourceRect.Width(), sh = param.sourceRect.Height();
  if (param.outputWidth < 1 || param.outputHeight < 1 || sw < 1 || sh < 1) return -1;
  // The negated comparison also turns away NaN.
  if (!(param.stepX > 0) || !(param.stepY > 0) || !std::isfinite(param.stepX) || !std::isfinite(param.stepY))
    return -1;
  param_ = param;
  reader_ = reader;
  context_ = context;
  // 48 bits give 3 channels of 2 bytes, 64 give 4 of 2; 8, 24 and 32 give 1, 3 and 4 of one byte.
  bytesPerChannel_ = param.bitsPerPixel >= 48 ? 2 : 1;
  channels_ = param.bitsPerPixel / (8 * bytesPerChannel_);
  row_ = 0;
  have_ = -1;
  try {
    line_.assign(size_t(sw) * size_t(channels_ * bytesPerChannel_), 0);
    sums_.assign(size_t(param.outputWidth) * size_t(channels_), 0);
    firstColumn_.resize(size_t(param.outputWidth));
    lastColumn_.resize(size_t(param.outputWidth));
  } catch (const std::bad_alloc&) {
    // Emptying line_ makes NextLine return -1 after a failed start, although reader_ is already
    // set.
    FreeBuffers();
    return -1;
  }
  for (int32_t x = 0; x < param.outputWidth; ++x)
    SourceRange(param.outputRect.left + x, param.stepX, param.sourceRect.left, sw, &firstColumn_[size_t(x)],
                &lastColumn_[size_t(x)]);
  return 0;
}

int16_t QonEZoomPortPlain::NextLine(void* line) {
  // Refuses a call before Start, after End or past the last output row.
  if (line == nullptr || reader_ == nullptr || line_.empty() || row_ >= param_.outputHeight) return -1;
  int32_t first = 0, last = 0;
  // The range is relative to sourceRect.top, so the first line the reader delivers must be that
  // row.
  SourceRange(param_.outputRect.top + row_, param_.stepY, param_.sourceRect.top, param_.sourceRect.Height(), &first,
              &last);
  std::fill(sums_.begin(), sums_.end(), 0);
  const int32_t pixelBytes = channels_ * bytesPerChannel_;
  uint64_t rows = 0;
  // Starts no earlier than the held row, as earlier ones are gone. When enlarging, the range is
  // the held row again and it is summed without a read.
  for (int32_t r = std::max(first, have_); r < last; ++r, ++rows) {
    // Source lines come in order: rows before the range are passed over.
    while (have_ < r) {
      if (reader_(context_, line_.data()) != 0) return -1;
      ++have_;
    }
    for (int32_t x = 0; x < param_.outputWidth; ++x) {
      uint64_t* s = &sums_[size_t(x) * size_t(channels_)];
      for (int32_t c = firstColumn_[size_t(x)]; c < lastColumn_[size_t(x)]; ++c) {
        const uint8_t* p = line_.data() + size_t(c) * size_t(pixelBytes);
        for (int32_t k = 0; k < channels_; ++k)
          s[k] += bytesPerChannel_ == 2 ? uint64_t(p[2 * k] | p[2 * k + 1] << 8) : uint64_t(p[k]);
      }
    }
  }
  // Keeps n below from being zero.
  if (rows == 0) return -1;
  auto* out = static_cast<uint8_t*>(line);
  for (int32_t x = 0; x < param_.outputWidth; ++x) {
    const uint64_t n = rows * uint64_t(lastColumn_[size_t(x)] - firstColumn_[size_t(x)]);
    const uint64_t* s = &sums_[size_t(x) * size_t(channels_)];
    uint8_t* o = out + size_t(x) * size_t(pixelBytes);
    for (int32_t k = 0; k < channels_; ++k) {
      // Adding n / 2 rounds to nearest: a sum of 7 over 2 pixels gives (7 + 1) / 2 = 4. A mean
      // cannot exceed the largest sample, so it fits the channel.
      const uint64_t v = (s[k] + n / 2) / n;
      if (bytesPerChannel_ == 2) {
        // Low byte first, matching how the samples were read.
        o[2 * k] = uint8_t(v);
        o[2 * k + 1] = uint8_t(v >> 8);
      } else {
        o[k] = uint8_t(v);
      }
    }
  }
  ++row_;
  return 0;
}

void QonEZoomPortPlain::End() {
  reader_ = nullptr;
  context_ = nullptr;
}

QonEZoomPort* QonEZoomPortPlain::Make() { return new (std::nothrow) QonEZoomPortPlain(); }

// Registering and removing pass the same function pointer, which is how the removal recognises
// this zoom and leaves another one in place.
bool RegisterPlainFZoomIfNone() { return RegisterFZoomMakerIfNone(&QonEZoomPortPlain::Make); }

void UnregisterPlainFZoom() { UnregisterFZoomMaker(&QonEZoomPortPlain::Make); }
