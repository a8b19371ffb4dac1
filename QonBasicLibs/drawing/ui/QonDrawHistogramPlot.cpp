// Taking histogram data into the drawer (smoothed copies, reference levels,
// totals), the automatic vertical scale, and one channel's filled area plot
// as a tiled image. Sums and column products are 64-bit: a bin of 2^24
// pixels times a plot height of a few hundred passes 2^32.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/drawing/ui/QonDrawHistogram.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"

namespace {
// Turns shared histogram data into smoothed bins, reference levels and totals per channel, and
// plots one channel as a tiled image. SetHistogramData fills the channel records that
// GetDefaultScale and MakeUpHistogramOnTccb read later. Smooth and GetReferenceLevel are virtual,
// so a subclass can replace a step, but the order is fixed: level and total come from the bins
// after smoothing.
constexpr uint8_t kPlotColour[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

uint32_t Saturate32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }
}  // namespace

int16_t QonDrawHistogram::SetHistogramData(QonZObjRef holder) {
  // Assigned before the check, so an empty holder lets the old data go while the channel records
  // keep their values.
  data.Assign(holder);
  const QonDrawHistogramData* d = GetData();
  if (!d) return int16_t(0xFFFF);
  const int32_t n = std::max(d->bins[0].GetCount(), 0);
  for (int32_t c = 0; c < 3; ++c) {
    Channel& ch = channels[c];
    ch.bins.Alloc(n, true);
    const QonZBuffer<uint32_t>& from = d->bins[c];
    const int32_t have = std::min(from.GetCount(), n);
    uint32_t* to = ch.bins.GetData();
    for (int32_t k = 0; to && k < n; ++k) to[k] = k < have ? from.GetData()[k] : 0;
    // If there is no buffer, the count of 0 makes the channel's level and total 0.
    const int32_t count = to ? n : 0;
    Smooth(to, count);
    ch.referenceLevel = GetReferenceLevel(to, count);
    uint64_t total = 0;
    for (int32_t k = 0; k < count; ++k) total += to[k];
    ch.total = Saturate32(total);
  }
  return 0;
}

QonZObjRef QonDrawHistogram::GetHistogramData() const { return QonZObjRef(data); }

void QonDrawHistogram::Smooth(uint32_t* bins, int32_t n) {
  if (!bins || n <= 5) return;
  // A padded copy with five extra entries on each side; reading from it keeps bins already
  // smoothed out of later sums.
  std::vector<uint64_t> t(size_t(n) + 10);
  for (int32_t k = 0; k < n; ++k) t[size_t(5 + k)] = bins[k];
  // Runs up to 5 and so also replaces bin 0 itself, as the next loop does with the last bin. A
  // spike in an end bin thus does not spread inwards.
  for (int32_t k = 0; k <= 5; ++k) t[size_t(k)] = bins[1];
  for (int32_t k = n + 4; k <= n + 9; ++k) t[size_t(k)] = bins[n - 2];
  static constexpr uint64_t kWeights[11] = {1, 1, 1, 1, 2, 3, 2, 1, 1, 1, 1};
  // The window t[i] to t[i + 10] is centred on bin i. For 0, 10, 20, 30, 40, 50, 60, bin 1 sums to
  // 300 and becomes 20.
  for (int32_t i = 1; i <= n - 2; ++i) {
    uint64_t sum = 0;
    for (int32_t j = 0; j < 11; ++j) sum += kWeights[j] * t[size_t(i + j)];
    bins[i] = uint32_t(sum / 15);  // a weighted mean of 32-bit values fits
  }
}

uint32_t QonDrawHistogram::GetReferenceLevel(const uint32_t* bins, int32_t n) {
  if (!bins || n < 1) return 0;
  uint64_t sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += bins[k];
  // Multiplied before dividing, so less is lost to truncation: bins 1 and 2 give 6.
  return Saturate32(sum * 4 / uint64_t(n));
}

double QonDrawHistogram::GetDefaultScale() const {
  const QonDrawHistogramData* d = GetData();
  if (!d || d->pixelCount == 0) return 0.02;
  int32_t level = int32_t(channels[0].referenceLevel);
  for (const Channel& c : channels) level = std::max(level, int32_t(c.referenceLevel));
  // A level of 400000 in 1000000 pixels would be 0.4 and is cut to 0.2.
  return std::min(double(level) / double(d->pixelCount), 0.2);
}

QonZTccb* QonDrawHistogram::MakeUpHistogramOnTccb(int32_t mode, const QonZRect& rect, double scale) {
  const QonDrawHistogramData* d = GetData();
  if (!d || mode < 0 || mode > 2) return nullptr;
  static QonYPerformanceProfiler section("QonDrawHistogram::MakeUpHistogramOnTccb()");
  section.Start();
  QonYProfilerStopGuard stop(&section);

  const double full = std::trunc(double(uint64_t{d->pixelCount}) * scale);
  // Converting a double beyond 64 bits is undefined, so large values saturate first. 3 pixels at
  // scale 0.1 give 0, which the next line raises to 1 because M is a divisor.
  uint64_t M = full >= 1.8e19 ? UINT64_MAX : full >= 1 ? uint64_t(full) : 0;
  if (M == 0) M = 1;
  QonYTccbSection* store = QonXTccbHost::GetDefaultSection();
  if (!store) return nullptr;
  const uint8_t background[4] = {0, 0, 0, 0};
  QonZTccb* t = store->CreateTccb(4, background, 4, -1, 0, nullptr);
  if (!t) return nullptr;
  const int64_t W = int64_t{rect.right} - rect.left, H = int64_t{rect.bottom} - rect.top;
  if (W < 1 || H < 1) return t;
  t->ExtendRect(rect);
  QonZTccbLineAccess writer;
  if (writer.Open(t, 8, true, &rect) != 0) return t;
  std::vector<uint8_t> column;
  try {
    column.assign(size_t(H + 16) * 4, 0);
  } catch (...) {
    return t;
  }
  const Channel& ch = channels[mode];
  const int64_t N = ch.bins.GetCount();
  const uint32_t* v = ch.bins.GetData();
  const uint8_t* colour = kPlotColour[mode];
  if (v && N - 1 >= 1) {
    for (int64_t i = 0; i <= N - 2; ++i) {
      // With more bins than columns n is often 0 and that bin gets no column. The widths n add up
      // to W, so exactly W columns are written, from left to right.
      const int64_t x0 = i * W / (N - 1), x1 = (i + 1) * W / (N - 1), n = x1 - x0;
      const int64_t d = int64_t{v[i + 1]} - int64_t{v[i]};
      for (int64_t j = 0; j < n; ++j) {
        // As j stays below n, the value lies between the two bins and cannot go negative.
        const uint64_t value = uint64_t(int64_t{v[i]} + j * d / n);
        const uint64_t h = std::min<uint64_t>(value * uint64_t(H) / M, uint64_t(H));
        // Entry 0 is the bottom pixel. The part above h is cleared again because the buffer still
        // holds the previous column.
        for (int64_t p = 0; p < H; ++p) {
          uint8_t* px = &column[size_t(p) * 4];
          if (uint64_t(p) < h) std::copy(colour, colour + 4, px);
          else std::fill(px, px + 4, uint8_t{0});
        }
        writer.WriteLine(column.data());
      }
    }
  }
  writer.Close();
  return t;
}
