// The zoom-filter maker and the area-average default.
#include "codecs/formats/codec/QonBGZoom.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Shrinks or enlarges a 24-bit picture by averaging, one output row per call, and lets another
// layer replace the filter through a factory pointer. Start checks the sizes, allocates the
// buffers and fixes the column bounds. ProduceLine then pulls source rows in order through the
// callback, adds them up and divides. Rows come strictly top to bottom, because only the last
// source row is kept.
QonBGZoomFilter* MakeAreaAverage() { return new (std::nothrow) QonBGAreaAverageZoom; }

std::atomic<QonBGZoomFactory> g_factory{nullptr};

}  // namespace

void QonBGSetZoomFactory(QonBGZoomFactory factory) { g_factory.store(factory); }

QonBGZoomFilter* QonBGNewZoomFilter() {
  // Loaded once, so the test and the call use the same pointer even if another thread installs a
  // factory in between.
  QonBGZoomFactory factory = g_factory.load();
  return factory ? factory() : MakeAreaAverage();
}

QonBGAreaAverageZoom::~QonBGAreaAverageZoom() { Free(); }

void QonBGAreaAverageZoom::Free() {
  std::free(line_);
  std::free(sums_);
  std::free(firstColumn_);
  // Null pointers make a second Free harmless and make ProduceLine answer -1 until the next Start.
  line_ = nullptr;
  sums_ = nullptr;
  firstColumn_ = nullptr;
}

int16_t QonBGAreaAverageZoom::Reset(QonBGZoomRecordSize* out) {
  Free();
  if (out) {
    out->zero = 0;
    out->size = QON_ZOOM_PARAM_RECORD_SIZE;
  }
  return 0;
}

int16_t QonBGAreaAverageZoom::InitParams(QonBGZoomParams* params) {
  // The output size of 0 is refused by Start, so the caller has to fill in both sides.
  if (params) *params = QonBGZoomParams{0, 0, 24, nullptr};
  return 0;
}

int16_t QonBGAreaAverageZoom::Start(const QonBGZoomArea& source, int32_t, QonBGZoomLineSource lines,
                                    const QonBGZoomParams& params) {
  Free();
  if (source.width < 1 || source.height < 1 || params.outputWidth < 1 || params.outputHeight < 1 || lines == nullptr ||
      source.bits != 24 || params.outputBits != 24)
    return -1;
  sourceWidth_ = source.width;
  sourceHeight_ = source.height;
  outputWidth_ = params.outputWidth;
  outputHeight_ = params.outputHeight;
  lines_ = lines;
  outputLine_ = 0;
  sourceLinesTaken_ = 0;
  line_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(sourceWidth_), 3));
  sums_ = static_cast<uint64_t*>(std::calloc(static_cast<size_t>(outputWidth_) * 3, sizeof(uint64_t)));
  firstColumn_ = static_cast<int32_t*>(std::calloc(static_cast<size_t>(outputWidth_) + 1, sizeof(int32_t)));
  if (line_ == nullptr || sums_ == nullptr || firstColumn_ == nullptr) {
    Free();
    return -1;
  }
  // One bound more than there are columns, the last being sourceWidth_. Shrinking 10 columns to 4
  // gives 0, 2, 5, 7, 10, so the outputs average 2, 3, 2 and 3 columns.
  for (int32_t i = 0; i <= outputWidth_; ++i)
    firstColumn_[i] = static_cast<int32_t>(static_cast<int64_t>(i) * sourceWidth_ / outputWidth_);
  return 0;
}

int32_t QonBGAreaAverageZoom::ProduceLine(void* context, uint8_t* outLine) {
  if (line_ == nullptr || outLine == nullptr || outputLine_ >= outputHeight_) return -1;
  int64_t first = static_cast<int64_t>(outputLine_) * sourceHeight_ / outputHeight_;
  int64_t end = static_cast<int64_t>(outputLine_ + 1) * sourceHeight_ / outputHeight_;
  if (end <= first) end = first + 1;  // enlarging: the row is used again
  std::memset(sums_, 0, static_cast<size_t>(outputWidth_) * 3 * sizeof(uint64_t));
  uint64_t rows = 0;
  for (int64_t y = first; y < end; ++y) {
    // When enlarging, row y may already be in line_ and must not be pulled again: 2 source rows
    // for 5 output rows are used as 0, 0, 0, 1, 1.
    if (y >= sourceLinesTaken_) {
      if (lines_(context, line_) != 0) return -1;
      ++sourceLinesTaken_;
    }
    ++rows;
    for (int32_t x = 0; x < outputWidth_; ++x) {
      int32_t c0 = firstColumn_[x], c1 = firstColumn_[x + 1];
      if (c1 <= c0) c1 = c0 + 1;
      uint64_t* sum = sums_ + x * 3;
      for (int32_t c = c0; c < c1; ++c) {
        const uint8_t* p = line_ + c * 3;
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
      }
    }
  }
  for (int32_t x = 0; x < outputWidth_; ++x) {
    int32_t columns = firstColumn_[x + 1] - firstColumn_[x];
    // An empty column range counts as one, matching the widening in the loop above. Adding n / 2
    // rounds to nearest: 2 rows by 3 columns with sum 1000 give 1003 / 6 = 167.
    uint64_t n = rows * static_cast<uint64_t>(columns < 1 ? 1 : columns);
    for (int c = 0; c < 3; ++c) outLine[x * 3 + c] = static_cast<uint8_t>((sums_[x * 3 + c] + n / 2) / n);
  }
  ++outputLine_;
  return 0;
}

int16_t QonBGAreaAverageZoom::Finish() {
  Free();
  return 0;
}
