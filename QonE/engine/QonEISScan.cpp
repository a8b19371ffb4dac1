// The scan node base and the histogram scan.
#include "QonE/engine/QonEISScan.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStopRequest.h"

// scanRect_ and scanFormat_ are stored first because BeginScan, each later ScanLine and EndScan
// get these same two values. scanLine_ is set last, once both the hook and the source have
// accepted the rectangle.
int16_t QonEISScan::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  QonZRect r;
  int16_t st = ResolveRect(&r, rect, false);
  if (st != 0) return st;
  scanRect_ = r;
  scanFormat_ = GetPixelFormat();
  if ((st = BeginScan(scanRect_, scanFormat_)) != 0) return st;
  if ((st = QonEImageServerFilter::BeginRect(&scanRect_, progress)) != 0) return st;
  scanLine_ = scanRect_.top;
  return 0;
}

int16_t QonEISScan::ReadLine(void* line) {
  if (!line) {
    // The product is 64-bit, so a wide rectangle cannot wrap to a small positive size. A rectangle
    // without width fails here, before the source is read.
    const int64_t bytes = int64_t{GetBytesPerPixel()} * scanRect_.Width();
    if (bytes <= 0) return kFail;
    try {
      // The first null line of a rectangle sizes the buffer; the following ones find it at the
      // right size and allocate nothing. EndRect gives it back.
      ownLine_.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
      return kFail;
    }
    line = ownLine_.data();
  }
  // The source has to fill the line before ScanLine looks at it. scanLine_ advances only after
  // both succeed and counts image rows from the rectangle's top, not from 0, which the Bayer cell
  // calculation of the histogram depends on.
  int16_t st = QonEImageServerFilter::ReadLine(line);
  if (st != 0) return st;
  if ((st = ScanLine(line, scanRect_, scanLine_, scanFormat_)) != 0) return st;
  ++scanLine_;
  return 0;
}

int16_t QonEISScan::EndRect() {
  EndScan(scanRect_, scanFormat_);
  ownLine_.clear();
  ownLine_.shrink_to_fit();
  return QonEImageServerFilter::EndRect();
}

// The base hooks accept everything, so a derived scan overrides just those it needs;
// QonEISScanHist, for one, has no EndScan of its own.
int16_t QonEISScan::BeginScan(const QonZRect&, int32_t) { return 0; }
int16_t QonEISScan::ScanLine(const void*, const QonZRect&, int32_t, int32_t) { return 0; }
int16_t QonEISScan::EndScan(const QonZRect&, int32_t) { return 0; }

int16_t QonEISScan::Scan(const QonZRect* rect, QonZProgress* progress) {
  QonZRect r;
  if (rect) {
    r = *rect;
  } else {
    const int16_t st = GetRect(&r);
    if (st != 0) return st;
  }
  int16_t st = BeginRect(&r, progress);
  if (st != 0) return st;
  const int64_t bytes = int64_t{GetBytesPerPixel()} * r.Width();
  uint8_t* buffer = bytes > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(bytes)] : nullptr;
  // A missing buffer is recorded as a status instead of returned at once: the loop is then
  // skipped, but EndRect still closes the source that BeginRect opened.
  if (!buffer) st = kFail;
  for (int32_t y = r.top; st == 0 && y < r.bottom; ++y) {
    // A line of the largest frames takes well under a millisecond.
    if (QonZStopRequested() || (progress && progress->IsCancelled())) {
      st = kCancelled;
      break;
    }
    st = ReadLine(buffer);
  }
  // The status of EndRect is dropped so that it cannot replace the status of the line that failed.
  const int16_t endSt = EndRect();
  (void)endSt;
  delete[] buffer;
  return st;
}

// ---- histogram ---------------------------------------------------------------

int16_t QonEISScanHist::SetBinCount(int32_t n) {
  // The mapping scales to bin B - 1, so a single bin would leave no range. A new count takes
  // effect at the next BeginScan, since ScanLine takes the count from the result's own bins.
  if (n < 2) return kFail;
  binCount_ = n;
  return 0;
}

int16_t QonEISScanHist::GetResult(QonZObjRef* holder) {
  if (!holder) return kFail;
  QonZObjRef mine(result_);
  if (!mine.object) return kFail;
  *holder = mine;
  return 0;
}

int16_t QonEISScanHist::BeginScan(const QonZRect&, int32_t format) {
  if (format != 17 && format != 24 && format != 32 && format != 48 && format != 64) return kFail;
  // Each scan gets a new result object, so a result already handed out by GetResult is not changed
  // by a later scan.
  QonEISScanHistResult* res = new (std::nothrow) QonEISScanHistResult();
  if (!res) return kFail;
  result_.SetLocked(res);
  for (auto& ch : res->channels) {
    if (!ch.bins.Alloc(binCount_, true)) return kFail;
    std::memset(ch.bins.GetData(), 0, sizeof(uint32_t) * static_cast<size_t>(binCount_));
  }
  for (int i = 0; i < 4; ++i) {
    // The limits start crossed, so the first sample replaces both. A component that gets no sample
    // keeps minimum above maximum, as component 3 does for the three-sample formats.
    res->minimum[i] = 0x7FFFFFFF;
    res->maximum[i] = static_cast<int32_t>(0x80000000u);
  }
  return 0;
}

namespace {

inline uint32_t Sample16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

int16_t QonEISScanHist::ScanLine(const void* pixels, const QonZRect& rect, int32_t row, int32_t format) {
  auto* res = static_cast<QonEISScanHistResult*>(result_.object);
  if (!res || !pixels) return kFail;
  const int32_t w = rect.Width();
  if (w < 0) return kFail;
  uint16_t maxPixel[4] = {0, 0, 0, 0};
  GetMaxPixel(maxPixel);
  const int64_t full = std::max({maxPixel[0], maxPixel[1], maxPixel[2]});
  const int32_t binCount = res->channels[0].bins.GetCount();
  if (binCount < 2) return kFail;
  const bool wide = format == 17 || format == 48 || format == 64;
  const size_t values = wide ? 65536 : 256;
  // The table survives from line to line and from scan to scan until the full scale, the bin count
  // or the sample width changes. The keys are stored after the filling, so a failed resize leaves
  // the old table with its old keys.
  if (binOfFull_ != full || binOfCount_ != binCount || binOf_.size() != values) {
    // 64-bit: v x (B - 1) overflows 32 bits for large bin counts.
    const int64_t last = binCount - 1;
    try {
      binOf_.resize(values);
    } catch (const std::bad_alloc&) {
      return kFail;
    }
    // With B = 256 and F = 16383, v = 8191 gives 8191 x 255 / 16383 = 127 and v = 16383 gives 255.
    // With F = 0 each value takes the first branch, so nothing is divided by zero.
    for (size_t v = 0; v < values; ++v)
      binOf_[v] = static_cast<uint32_t>(static_cast<int64_t>(v) >= full ? last : static_cast<int64_t>(v) * last / full);
    binOfFull_ = full;
    binOfCount_ = binCount;
  }
  const uint32_t* binOf = binOf_.data();
  uint32_t* bins[3] = {res->channels[0].bins.GetData(), res->channels[1].bins.GetData(),
                       res->channels[2].bins.GetData()};
  // The line's extremes in registers, merged into the result at the end.
  int32_t lo[4], hi[4];
  for (int i = 0; i < 4; ++i) {
    lo[i] = res->minimum[i];
    hi[i] = res->maximum[i];
  }
  auto finish = [&] {
    for (int i = 0; i < 4; ++i) {
      res->minimum[i] = lo[i];
      res->maximum[i] = hi[i];
    }
  };
  const auto* p = static_cast<const uint8_t*>(pixels);

  if (format == 17) {
    const int32_t pattern = GetBayerPattern();
    if (pattern < 0 || pattern > 3) return kFail;
    static constexpr int32_t kHist[4] = {2, 1, 1, 0};       // cell -> histogram
    static constexpr int32_t kComponent[4] = {2, 3, 1, 0};  // cell -> min/max component
    // Row 5, left 2 and pattern 3 give (2 + 0) XOR 3 = 1: histogram 1, component 3. The horizontal
    // neighbour differs in the lowest bit, so it is cell 0: histogram 2, component 0.
    const int32_t c0 = (((row & 1) * 2) + (rect.left & 1)) ^ pattern;
    uint32_t* hist[2] = {bins[kHist[c0]], bins[kHist[c0 ^ 1]]};
    const int32_t comp[2] = {kComponent[c0], kComponent[c0 ^ 1]};
    int32_t lo0 = lo[comp[0]], hi0 = hi[comp[0]], lo1 = lo[comp[1]], hi1 = hi[comp[1]];
    int32_t i = 0;
    for (; i + 1 < w; i += 2) {
      const int32_t a = static_cast<int32_t>(Sample16(p + 2 * static_cast<size_t>(i)));
      const int32_t b = static_cast<int32_t>(Sample16(p + 2 * static_cast<size_t>(i) + 2));
      ++hist[0][binOf[a]];
      ++hist[1][binOf[b]];
      lo0 = std::min(lo0, a);
      hi0 = std::max(hi0, a);
      lo1 = std::min(lo1, b);
      hi1 = std::max(hi1, b);
    }
    if (i < w) {
      const int32_t a = static_cast<int32_t>(Sample16(p + 2 * static_cast<size_t>(i)));
      ++hist[0][binOf[a]];
      lo0 = std::min(lo0, a);
      hi0 = std::max(hi0, a);
    }
    lo[comp[0]] = lo0;
    hi[comp[0]] = hi0;
    lo[comp[1]] = lo1;
    hi[comp[1]] = hi1;
    finish();
    // An odd width gives the extra pixel to the first cell: w = 5 counts 3 and 2.
    res->channels[kHist[c0]].pixelCount += w / 2 + (w & 1);
    res->channels[kHist[c0 ^ 1]].pixelCount += w / 2;
    return 0;
  }

  int32_t step = 0;
  switch (format) {
    case 24: step = 3; break;
    case 32: step = 4; break;
    case 48: step = 6; break;
    case 64: step = 8; break;
    default: return kFail;
  }
  int32_t lo0 = lo[0], lo1 = lo[1], lo2 = lo[2], hi0 = hi[0], hi1 = hi[1], hi2 = hi[2];
  // The step skips a fourth sample (formats 32 and 64), which enters neither bins nor extremes.
  // The sample reader is a parameter so that its width is chosen once, outside the loop.
  auto run = [&](auto sample) {
    for (int32_t i = 0; i < w; ++i, p += step) {
      const int32_t v0 = sample(p, 0), v1 = sample(p, 1), v2 = sample(p, 2);
      ++bins[0][binOf[v0]];
      ++bins[1][binOf[v1]];
      ++bins[2][binOf[v2]];
      lo0 = std::min(lo0, v0);
      hi0 = std::max(hi0, v0);
      lo1 = std::min(lo1, v1);
      hi1 = std::max(hi1, v1);
      lo2 = std::min(lo2, v2);
      hi2 = std::max(hi2, v2);
    }
  };
  if (wide)
    run([](const uint8_t* q, int c) { return static_cast<int32_t>(Sample16(q + 2 * c)); });
  else
    run([](const uint8_t* q, int c) { return static_cast<int32_t>(q[c]); });
  lo[0] = lo0;
  lo[1] = lo1;
  lo[2] = lo2;
  hi[0] = hi0;
  hi[1] = hi1;
  hi[2] = hi2;
  finish();
  for (auto& ch : res->channels) ch.pixelCount += w;
  return 0;
}
