// The automatic analysis scan: zone statistics and their condensed result.
#include "QonE/engine/QonEISScanAuto.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonE/engine/QonEProfilerScope.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonBasicLibs/QonY/QonYThreadBase.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "platform/CpuFeatures.h"
#include "platform/Threads.h"

namespace {

constexpr int32_t kZones = kQonEScanZones;
constexpr int32_t kBins = kQonEScanLumBins;
constexpr int32_t kZoneSpan = 158;  // zones the longer side covers
// With 16 fraction bits 30000 becomes 1966080000, which still fits a signed 32-bit fixed scale.
constexpr double kScaleLimit = 30000.0;
// Row-bin sets: pixels in turn go to the next set, so that neighbours in
// one bin do not wait on each other's stores. Four words a bin in each set.
constexpr int32_t kSets = 4;
// One bin takes 16 words: four sets of three sample sums and a pixel count. The assertion ties
// this layout to the one the lane functions write.
constexpr int32_t kSetWords = 4 * kSets;
static_assert(kSetWords == kQonEScanBinWords);

int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

inline uint32_t Sample16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// b := the four words of one bin added over its sets (then cleared).
inline void SumSets(const uint32_t* e, uint32_t b[4]) {
#ifdef __SSE2__
  // Afterwards b[0] to b[2] hold the sample sums and b[3] the pixel count. The additions are
  // 32-bit; the line limit set in BeginScan keeps them from wrapping. The loads need no alignment.
  __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e));
  for (int32_t set = 1; set < kSets; ++set)
    t = _mm_add_epi32(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 4 * set)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), t);
#else
  for (int i = 0; i < 4; ++i) b[i] = 0;
  for (int32_t set = 0; set < kSets; ++set)
    for (int i = 0; i < 4; ++i) b[i] += e[4 * set + i];
#endif
}

// The grid transform that puts the centre of a span of w x h (at left, top)
// onto (centre, centre) with the longer side on `span` zones.
QonZScaleOffset GridTransform(double left, double top, double w, double h, double span, double centre) {
  // The smaller ratio makes both sides fit. For 6000 x 4000 and a span of 158 the scale is 158 /
  // 6000 = 0.0263, so the height covers about 105 zones.
  double s = std::min(span / w, span / h);
  if (s > kScaleLimit) s = kScaleLimit;
  QonZScaleOffset so;
  so.SetXY(s, centre - (left + w / 2.0) * s, centre - (top + h / 2.0) * s);
  return so;
}

// Fills n + 1 entries of ((v x fixed) >> 16) + offset for v = first..first + n,
// kept inside the grid so that no entry can name a zone outside it.
bool FillTable(QonZBuffer<int32_t>* table, int32_t first, int32_t n, int32_t fixed, int32_t offset) {
  // The largest int32 is refused because n + 1 would overflow.
  if (n < 0 || n == std::numeric_limits<int32_t>::max()) return false;
  int32_t* t = table->Alloc(n + 1, true);
  if (!t) return false;
  for (int32_t i = 0; i <= n; ++i) {
    // The product needs 64 bits, and the shift rounds down, also for negative positions: v = 3
    // with fixed = 32768 (one half) gives 98304 >> 16 = 1 before the offset.
    const int64_t v = ((int64_t{first} + i) * fixed >> 16) + offset;
    t[i] = static_cast<int32_t>(std::clamp<int64_t>(v, 0, kZones - 1));
  }
  return true;
}

}  // namespace

// Follows the zone's chain of runs and adds them up, since a zone flushed more than once has
// several runs with bins in common. out must have room for kQonEScanZoneBins entries; it is left
// untouched when false is returned.
bool QonEISScanAutoTmp::ReadZoneBins(size_t i, QonZColorHistogramBin* out) const {
  if (!HasZoneBins(i)) return false;
  std::fill(out, out + kQonEScanZoneBins, QonZColorHistogramBin{});
  for (int32_t r = firstRun_[i - firstBinZone]; r >= 0; r = runs_[static_cast<size_t>(r)].next) {
    const BinRun& run = runs_[static_cast<size_t>(r)];
    const QonZColorHistogramBin* from = &stored_[run.first];
    auto add = [&](int32_t k) {
      for (int c = 0; c < 3; ++c) out[k].sum[c] += from->sum[c];
      out[k].count += from->count;
      ++from;
    };
    // m &= m - 1 clears the lowest set bit, so a mask of binary 1010 visits bins 1 and 3. The
    // stored bins lie in this same rising order, which is why one advancing pointer is enough.
    for (uint64_t m = run.low; m != 0; m &= m - 1) add(std::countr_zero(m));
    for (uint32_t m = run.high; m != 0; m &= m - 1) add(64 + std::countr_zero(m));
  }
  return true;
}

// Prepares storage for n zones beginning at first; chain ends are indexed relative to first, and
// -1 means no run yet. A failed allocation sets binZones to 0, which GetResult reads as data
// without bins.
bool QonEISScanAutoTmp::StartBins(size_t first, size_t n) {
  firstBinZone = first;
  binZones = n;
  runs_.clear();
  stored_.clear();
  try {
    firstRun_.assign(n, -1);
    lastRun_.assign(n, -1);
    // Room for a run of a few bins a zone: the store seldom grows.
    runs_.reserve(n);
    stored_.reserve(4 * n);
  } catch (const std::bad_alloc&) {
    binZones = 0;
    return false;
  }
  return true;
}

// Stores the non-empty bins of one zone as a run and links it to the end of the zone's chain. The
// runs and bins are shared by all zones, so the flush functions call this under binStore_.
bool QonEISScanAutoTmp::AddZoneBins(size_t i, const QonZColorHistogramBin* bins) {
  if (!HasZoneBins(i)) return false;
  // The two masks of a run have 64 + 32 = 96 bits, one for each possible bin.
  static_assert(kQonEScanZoneBins <= 96);
  BinRun run{-1, static_cast<uint32_t>(stored_.size()), 0, 0};
  // Runs refer to bins by 32-bit unsigned indices and to each other by signed ones with -1 as the
  // end; both must stay in range.
  if (stored_.size() > UINT32_MAX - kQonEScanZoneBins || runs_.size() >= INT32_MAX) return false;
  try {
    for (int32_t k = 0; k < kQonEScanZoneBins; ++k) {
      if (bins[k].count == 0) continue;  // no pixel in the bin
      stored_.push_back(bins[k]);
      if (k < 64) run.low |= uint64_t{1} << k;
      else run.high |= uint32_t{1} << (k - 64);
    }
    if (run.low == 0 && run.high == 0) return true;
    runs_.push_back(run);
  } catch (const std::bad_alloc&) {
    // Takes back the bins already pushed. The chain has not been touched yet, so the zone reads as
    // it did before the call.
    stored_.resize(run.first);
    return false;
  }
  const int32_t at = static_cast<int32_t>(runs_.size() - 1);
  const size_t z = i - firstBinZone;
  if (lastRun_[z] >= 0) runs_[static_cast<size_t>(lastRun_[z])].next = at;
  else firstRun_[z] = at;
  lastRun_[z] = at;
  return true;
}

// An allocation failure cannot be returned from here; GetResult asks HasZones before it uses the
// object.
QonEISScanAutoResult::QonEISScanAutoResult() { zones.Allocate(static_cast<size_t>(kZones) * kZones); }

int32_t QonEISScanAuto::Luminance(int64_t x0, int64_t x1, int64_t x2) const {
  // The weights are in units of 1/4096. The division truncates toward zero, so -5000 gives -1; the
  // luminance table and the wide path divide the same way, which keeps limits and pixels
  // comparable.
  return Saturate32((lumWeights[0] * x0 + lumWeights[1] * x1 + lumWeights[2] * x2) / 4096);
}

int16_t QonEISScanAuto::BeginScan(const QonZRect& rect, int32_t format) {
  if (format != kFormatRaw16 && format != kFormatRGB48) return kFail;
  auto* work = new (std::nothrow) QonEISScanAutoTmp();
  if (!work) return kFail;
  work_.SetLocked(work);
  columns_.Free();
  rows_.Free();
  binOfLum_.reset();
  lumTableMin_ = 0;
  lumTableMax_ = -1;
  own_.wide.clear();
  JoinGridRows();
  gridRows_.reset();
  own_.bins.Reset();
  runs_.clear();
  laneForm_ = QonEScanLaneForm::kScalar;
  own_.used = false;
  own_.lines = 0;
  rowBinsLineLimit_ = 0;

  uint16_t maxPixel[4] = {0, 0, 0, 0};
  GetMaxPixel(maxPixel);
  work->white = QonZColor3W(maxPixel[0], maxPixel[1], maxPixel[2]);
  if (QonEImageInfo* info = GetImageInfo()) {
    if (const QonERawInfo* raw = info->GetRawInfo(); raw && raw->blackLevelSet) {
      const uint16_t* b = raw->blackLevels;
      work->cellBlack = QonZColor4W(b[0], b[1], b[2], b[3]);
      // The green black level is the mean of cells 1 and 3, summed in 32 bits: 512 and 515 give
      // 513. The four separate levels stay in cellBlack.
      work->black = QonZColor3W(b[0], static_cast<uint16_t>((uint32_t{b[1]} + b[3]) / 2), b[2]);
    }
  }

  // A rectangle without pixels has no zone mapping (and no last column).
  const int32_t w = rect.Width(), h = rect.Height();
  if (w <= 0 || h <= 0) return kFail;
  const QonZScaleOffset so = GridTransform(rect.left, rect.top, w, h, kZoneSpan, kZones / 2);
  fixedScale_ = so.GetFixedScale();
  zoneOffset_ = so.GetIntOffset();
  // Both tables get one entry past the last pixel. Code that wants the width or height back
  // therefore takes the count less one.
  if (!FillTable(&columns_, rect.left, w, fixedScale_, zoneOffset_.x) ||
      !FillTable(&rows_, rect.top, h, fixedScale_, zoneOffset_.y))
    return kFail;

  // Luminances less than 10 above black or less than 10 below white fall outside the limits and go
  // to the two outer bins. The scan fails when no range is left, as with black and white both
  // zero: 10 against -10.
  low_ = Saturate32(int64_t{Luminance(work->black.c[0], work->black.c[1], work->black.c[2])} + 10);
  high_ = Saturate32(int64_t{Luminance(work->white.c[0], work->white.c[1], work->white.c[2])} - 10);
  if (low_ >= high_) return kFail;

  work->lowLimit = low_;
  work->highLimit = high_;
  if (!work->zones.Allocate(static_cast<size_t>(kZones) * kZones)) return kFail;
  if (format == kFormatRGB48) {
    // Bins for the grid rows the rectangle touches.
    const size_t r0 = static_cast<size_t>(rows_.GetData()[0]), r1 = static_cast<size_t>(rows_.GetData()[h]);
    if (!work->StartBins(r0 * kZones, (r1 - r0 + 1) * kZones)) return kFail;
    // A bin for every luminance the weights can give, when that range is
    // small: the corners of the sample cube bound it (the luminance grows
    // with each sample whose weight is positive, falls with each negative).
    int64_t lowest = 0, highest = 0;
    // Weights of 1000, 3500 and -404 give a range from -6463 to 71998. Truncation keeps the order
    // of values, so a pixel's luminance cannot fall outside the table.
    for (int c = 0; c < 3; ++c) (lumWeights[c] < 0 ? lowest : highest) += int64_t{lumWeights[c]} * 65535;
    lowest /= 4096;
    highest /= 4096;
    // This limits the table to about 1 MiB. Without a table, for size or lack of memory, the wide
    // path works out the bin for every pixel.
    if (highest - lowest <= (1 << 20)) {
      binOfLum_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(highest - lowest) + 1]);
      if (binOfLum_) {
        lumTableMin_ = lowest;
        lumTableMax_ = highest;
        // The span counts both limits, so the lowest limit gets bin 1 and the highest at most bin
        // kBins. Bin 0 and bin kBins + 1 take what lies below and above.
        const int64_t span = int64_t{high_} - low_ + 1;
        for (int64_t L = lowest; L <= highest; ++L)
          binOfLum_[static_cast<size_t>(L - lowest)] =
              static_cast<uint8_t>(L < low_ ? 0 : L > high_ ? kBins + 1 : 1 + (L - low_) * kBins / span);
      }
    }
    // Row bins in 32-bit lanes while a zone's pixels of many lines stay
    // below 65536 (16-bit samples), else the 64-bit row bins. With a
    // negative weight the lanes give every negative luminance as 0, which
    // is exact while the lowest limit lies above 0 (all of them below it).
    if (binOfLum_ && (lumTableMin_ == 0 || low_ > 0)) {
      int32_t run = 0, longest = 0;
      const int32_t* col = columns_.GetData();
      for (int32_t i = 0; i < w; ++i) {
        // Finds the longest stretch of columns in one zone, the most pixels a single line can add
        // to a zone.
        run = i > 0 && col[i] == col[i - 1] ? run + 1 : 1;
        longest = std::max(longest, run);
      }
      if (longest > 0 && longest <= 65535 &&
          own_.bins.AllocateZeroed(static_cast<size_t>(kZones) * kQonEScanZoneBins * kSetWords)) {
        // With at most 65535 pixels of at most 65535 each, a sum reaches 4294836225 and still fits
        // 32 bits. A longest run of 38 columns allows 1724 lines between flushes.
        rowBinsLineLimit_ = 65535 / longest;
        try {
          own_.lum.resize(static_cast<size_t>(w));
          // Turns the column table into half-open ranges, one per zone change, so that the lanes
          // can work on whole runs without looking up each column.
          for (int32_t i = 0; i < w; ++i)
            if (i == 0 || col[i] != col[i - 1]) runs_.push_back({col[i], i, i + 1});
            else ++runs_.back().end;
        } catch (const std::bad_alloc&) {
          // Resetting the bins is what selects the other path: the test below then allocates
          // own_.wide, and ScanStateLine looks at state.bins.
          own_.bins.Reset();  // the 64-bit row bins
          runs_.clear();
        }
        if (forcedLaneForm_ >= 0) laneForm_ = static_cast<QonEScanLaneForm>(forcedLaneForm_);
        else laneForm_ = QonEScanBestLaneForm();
        // A forced or detected form gives way to the scalar one when the weights do not fit the
        // lanes or the form cannot run here.
        if (!QonEScanLaneWeightsFit(lumWeights) || !QonEScanLaneFormRuns(laneForm_))
          laneForm_ = QonEScanLaneForm::kScalar;
        lanes_ = QonEScanLanesOf(laneForm_);
      }
    }
    if (!own_.bins) {
      try {
        own_.wide.assign(static_cast<size_t>(kZones) * kQonEScanZoneBins, QonZColorHistogramBin{});
      } catch (const std::bad_alloc&) {
        return kFail;
      }
    }
    // This comes last because it reads the row table and copies the choice between lane bins and
    // wide bins into the workers' states.
    StartGridRows(w, h);
  }
  return 0;
}

// One worker's grid row: its lines, the row bins it scans them with, and
// whether it failed (read after the join).
struct QonEISScanAuto::GridRows {
  // A slot belongs to the calling thread while lines are gathered, and to its worker from the
  // dispatch until Join. The pixels and row bins are reused for the next grid row.
  struct Slot {
    plat::ThreadHandle thread;
    bool running = false;
    bool failed = false;
    size_t zoneRow = 0;
    int32_t lines = 0;
    std::vector<uint8_t> pixels;
    RowBinState state;
  };
  // Slots are held by pointer so that their addresses stay fixed; a running worker keeps the
  // address of its slot.
  std::vector<std::unique_ptr<Slot>> slots;
  size_t lineBytes = 0;
  int32_t width = 0;
  int32_t maxLines = 0;
  Slot* gathering = nullptr;
  size_t next = 0;
  size_t lastRow = SIZE_MAX;
  // Stays set once any slot has failed, so later lines are refused and the final join reports it.
  bool failed = false;

  // Waits for the slot's worker, if one runs; false when it failed.
  bool Join(Slot& slot) {
    // May be called again on a joined slot: it does not wait then and repeats the slot's last
    // outcome.
    if (slot.running) {
      slot.thread.Join();
      slot.running = false;
      if (slot.failed) failed = true;
    }
    return !slot.failed;
  }
};

QonEISScanAuto::QonEISScanAuto() = default;

// A worker uses this object's tables and row bins, so none may still run when the members are
// destroyed.
QonEISScanAuto::~QonEISScanAuto() { JoinGridRows(); }

// Sets up the workers when the picture is large enough. Every early return leaves gridRows_ null,
// which is no failure: ScanRGB48 then scans each line on the calling thread with own_.
void QonEISScanAuto::StartGridRows(int32_t w, int32_t h) {
  gridRows_.reset();
  if (int64_t{w} * h < ThreadedPixels()) return;
  // Grid rows one after the other, so that no two workers share a zone.
  const int32_t* row = rows_.GetData();
  int32_t maxLines = 0, lines = 0;
  for (int32_t y = 0; y < h; ++y) {
    // A grid row that came back after another could be scanned by two workers at once, so a
    // falling row table rules out threading.
    if (y > 0 && row[y] < row[y - 1]) return;
    lines = y > 0 && row[y] == row[y - 1] ? lines + 1 : 1;
    maxLines = std::max(maxLines, lines);
  }
  const int32_t processors = plat::UsableProcessorCount();
  if (processors < 2 || maxLines < 1) return;
  const size_t lineBytes = 6 * static_cast<size_t>(w);
  // The gathered lines of all workers stay within about 8 MiB.
  constexpr size_t kGatheredBytes = size_t{8} << 20;
  const size_t rowBytes = lineBytes * static_cast<size_t>(maxLines);
  // For 6000 pixels and 38 lines a grid row takes 1368000 bytes, so 6 fit into 8 MiB; with 8
  // processors the count is min(7, 4, 6) = 4. A grid row above 8 MiB still gets one slot.
  const int32_t count =
      std::min<int32_t>({processors - 1, 4, static_cast<int32_t>(std::max<size_t>(1, kGatheredBytes / rowBytes))});
  std::unique_ptr<GridRows> g(new (std::nothrow) GridRows());
  if (!g) return;
  g->lineBytes = lineBytes;
  g->width = w;
  g->maxLines = maxLines;
  try {
    for (int32_t i = 0; i < count; ++i) {
      auto slot = std::make_unique<GridRows::Slot>();
      slot->pixels.resize(rowBytes);
      if (own_.bins) {
        slot->state.lum.resize(static_cast<size_t>(w));
        if (!slot->state.bins.AllocateZeroed(static_cast<size_t>(kZones) * kQonEScanZoneBins * kSetWords)) return;
      } else {
        slot->state.wide.assign(static_cast<size_t>(kZones) * kQonEScanZoneBins, QonZColorHistogramBin{});
      }
      g->slots.push_back(std::move(slot));
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  gridRows_ = std::move(g);
}

// Copies the line into the slot being gathered. A grid row is handed on when the first line of the
// next one arrives or the slot is full; the last is handed on by JoinGridRows.
int16_t QonEISScanAuto::GatherGridRowLine(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work) {
  GridRows& g = *gridRows_;
  // The copy below takes lineBytes from p, so a line of another width must not get that far.
  if (g.failed || w != g.width) return kFail;
  if (g.gathering && (g.gathering->zoneRow != zoneRow || g.gathering->lines >= g.maxLines) &&
      !DispatchGridRow(work))
    return kFail;
  if (!g.gathering) {
    GridRows::Slot* slot = g.slots[g.next].get();
    // The slot may still be at work on an earlier grid row. Waiting here holds the reader back to
    // the speed of the workers and keeps the memory within the slots.
    if (!g.Join(*slot)) return kFail;
    slot->zoneRow = zoneRow;
    slot->lines = 0;
    g.gathering = slot;
  }
  GridRows::Slot& slot = *g.gathering;
  // A copy is needed because Scan reads every line into the same buffer, while the worker runs
  // later.
  std::memcpy(slot.pixels.data() + g.lineBytes * static_cast<size_t>(slot.lines), p, g.lineBytes);
  ++slot.lines;
  return 0;
}

bool QonEISScanAuto::DispatchGridRow(QonEISScanAutoTmp* work) {
  GridRows& g = *gridRows_;
  GridRows::Slot* slot = g.gathering;
  g.gathering = nullptr;
  if (!slot || slot->lines == 0) return !g.failed;
  // A grid row handed on in two parts: the first part ends before the
  // second begins.
  if (slot->zoneRow == g.lastRow)
    for (auto& other : g.slots) g.Join(*other);
  g.lastRow = slot->zoneRow;
  g.next = (g.next + 1) % g.slots.size();
  // The row bins are flushed at the end of each grid row, so the slot's state is empty for its
  // next one. g is captured by reference and stays valid because the workers are joined before
  // gridRows_ is released.
  auto scan = [this, slot, work, &g] {
    bool ok = true;
    for (int32_t i = 0; i < slot->lines && ok; ++i)
      ok = ScanStateLine(slot->pixels.data() + g.lineBytes * static_cast<size_t>(i), g.width, slot->zoneRow, work,
                         slot->state) == 0;
    slot->failed = !(ok && FlushState(work, slot->state));
  };
  // Cleared before the start; after it the field belongs to the worker until Join.
  slot->failed = false;
  // The workers run at the develop's thread priority, as its stages do.
  const int32_t priority = GetDevelopThreadPriority();
  if (slot->thread.Start([scan, priority] {
        if (priority != 0) SetWorkerThreadPriority(priority);
        scan();
      })) {
    slot->running = true;
  } else {
    // No thread: the calling thread scans the grid row.
    scan();
    if (slot->failed) g.failed = true;
  }
  return !g.failed;
}

bool QonEISScanAuto::JoinGridRows() {
  if (!gridRows_) return true;
  GridRows& g = *gridRows_;
  auto* work = static_cast<QonEISScanAutoTmp*>(work_.object);
  // The last grid row has no following line to push it out, so it is handed on here, before the
  // waiting begins.
  if (g.gathering && !DispatchGridRow(work)) g.failed = true;
  // Waits for every slot even after a failure, since the caller releases them next.
  for (auto& slot : g.slots) g.Join(*slot);
  return !g.failed;
}

// Moves one grid row from the 32-bit lane bins into the zone totals and the bin store. Sums and
// counts reach the zones here; the squares were already added line by line in ScanRowBinsLine.
bool QonEISScanAuto::FlushRowBins(QonEISScanAutoTmp* work, RowBinState& state) {
  if (!state.used || !work) return true;
  state.used = false;
  state.lines = 0;
  uint32_t* e = state.bins.get();
  bool stored = true;
  for (int32_t c = 0; c < kZones; ++c) {
    const size_t zone = state.zone + static_cast<size_t>(c);
    QonZZoneStat& z = work->zones[zone];
    QonZColorHistogramBin bins[kQonEScanZoneBins];
    bool any = false;
    for (int32_t k = 0; k < kQonEScanZoneBins; ++k, e += kSetWords) {
      // All sets at once: no word of a zone's total can overflow.
      uint32_t b[4];
      SumSets(e, b);
      // The count decides, because black pixels have a count but zero sums. Clearing just the bins
      // in use is enough to leave the whole buffer zero for the next grid row.
      if (!b[3]) continue;  // no pixel in any set
      for (int i = 0; i < 3; ++i) bins[k].sum[i] = b[i];
      bins[k].count = b[3];
      any = true;
      std::memset(e, 0, sizeof(uint32_t) * kSetWords);
    }
    if (!any) continue;
    int64_t s[3] = {0, 0, 0}, n = 0;
    for (const QonZColorHistogramBin& bin : bins) {
      for (int i = 0; i < 3; ++i) s[i] += bin.sum[i];
      n += bin.count;
    }
    for (int i = 0; i < 3; ++i) {
      z.sums[i] += s[i];
      z.counts[i] += n;
    }
    // After a failed store the loop goes on, so the totals are still added and the bins cleared,
    // but no more is stored and false is returned. The lock covers the shared store; the zones
    // need none, as one grid row is scanned by one thread at a time.
    if (stored) {
      const std::lock_guard<std::mutex> lock(binStore_);
      if (!work->AddZoneBins(zone, bins)) stored = false;
    }
  }
  return stored;
}

// Here just the bins are handed on: ScanWideLine has already added sums, squares and counts to the
// zones. Adding them again would count each pixel twice.
bool QonEISScanAuto::FlushWideRowBins(QonEISScanAutoTmp* work, RowBinState& state) {
  if (!state.used || !work) return true;
  state.used = false;
  bool stored = true;
  QonZColorHistogramBin* bins = state.wide.data();
  for (int32_t c = 0; c < kZones; ++c, bins += kQonEScanZoneBins) {
    bool any = false;
    for (int32_t k = 0; k < kQonEScanZoneBins && !any; ++k) any = bins[k].count != 0;
    if (!any) continue;
    if (stored) {
      const std::lock_guard<std::mutex> lock(binStore_);
      if (!work->AddZoneBins(state.zone + static_cast<size_t>(c), bins)) stored = false;
    }
    std::fill(bins, bins + kQonEScanZoneBins, QonZColorHistogramBin{});
  }
  return stored;
}

bool QonEISScanAuto::FlushState(QonEISScanAutoTmp* work, RowBinState& state) {
  return state.bins ? FlushRowBins(work, state) : FlushWideRowBins(work, state);
}

// Works in three passes: the luminance of the whole line, then for each run of columns the bins
// and the squares. Sums stay in the 32-bit bins until a flush.
int16_t QonEISScanAuto::ScanRowBinsLine(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work,
                                        RowBinState& state) {
  QonZZoneStat* zones = &work->zones[zoneRow];
  // The bin of luminance 0 first: the lanes give no negative luminance.
  const uint8_t* table = binOfLum_.get() - lumTableMin_;
  // Flushes when the grid row changes, or earlier when one more line could make a 32-bit sum wrap.
  if (state.used && (state.zone != zoneRow || state.lines >= rowBinsLineLimit_) && !FlushRowBins(work, state))
    return kFail;
  state.zone = zoneRow;
  state.used = true;
  ++state.lines;
  lanes_.luminance(p, w, lumWeights, state.lum.data());
  const uint32_t* lum = state.lum.data();
  uint32_t* setBins = state.bins.get();
  for (const ZoneRun& run : runs_) {
    if (run.begin >= w) break;
    // A line may be narrower than the column table, so the last run is cut at w.
    const int32_t end = std::min(run.end, w);
    uint32_t* bins = setBins + static_cast<size_t>(run.zone) * kQonEScanZoneBins * kSetWords;
    const uint8_t* s = p + 6 * static_cast<size_t>(run.begin);
    // The line's last pixel from a copy (a pixel is read as 8 bytes).
    const int32_t whole = end == w ? end - 1 : end;
    lanes_.addPixels(s, lum + run.begin, whole - run.begin, table, bins);
    if (whole < end) {
      uint8_t last[8] = {};
      std::memcpy(last, p + 6 * static_cast<size_t>(whole), 6);
      // Continues the turn of the sets: in a run of 10 pixels the last has index 9 and goes to set
      // 9 & 3 = 1, four words further on.
      lanes_.addPixels(last, lum + whole, 1, table, bins + 4 * ((whole - run.begin) & 3));
    }
    uint64_t q[3] = {0, 0, 0};
    lanes_.squares(p + 6 * static_cast<size_t>(run.begin), end - run.begin, w - run.begin, q);
    QonZZoneStat& z = zones[run.zone];
    // Squares go straight into the 64-bit zone totals and so do not depend on the line limit.
    for (int c = 0; c < 3; ++c) z.squareSums[c] += static_cast<int64_t>(q[c]);
  }
  return 0;
}

// Lines are either gathered for a worker or scanned at once with own_; both ways end in
// ScanStateLine.
int16_t QonEISScanAuto::ScanRGB48(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work) {
  if (!work->HasZoneBins(zoneRow)) return kFail;
  if (gridRows_) return GatherGridRowLine(p, w, zoneRow, work);
  return ScanStateLine(p, w, zoneRow, work, own_);
}

int16_t QonEISScanAuto::ScanStateLine(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work,
                                      RowBinState& state) {
  return state.bins ? ScanRowBinsLine(p, w, zoneRow, work, state) : ScanWideLine(p, w, zoneRow, work, state);
}

// The path with 64-bit bins, used without a luminance table or without lane bins. It has no line
// limit and flushes when the grid row changes.
int16_t QonEISScanAuto::ScanWideLine(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work,
                                     RowBinState& state) {
  QonZZoneStat* zones = &work->zones[zoneRow];
  const int32_t* col = columns_.GetData();
  const int64_t span = int64_t{high_} - low_ + 1;
  const int64_t w0 = lumWeights[0], w1 = lumWeights[1], w2 = lumWeights[2];
  const uint8_t* table = binOfLum_.get();
  if (state.used && state.zone != zoneRow && !FlushWideRowBins(work, state)) return kFail;
  state.zone = zoneRow;
  state.used = true;
  QonZColorHistogramBin* rowBins = state.wide.data();
  const int64_t tableMin = lumTableMin_;
  int32_t i = 0;
  while (i < w) {
    // One run of pixels in the same zone: the zone's totals are kept in
    // registers and added once.
    const int32_t zc = col[i];
    QonZZoneStat& z = zones[zc];
    QonZColorHistogramBin* bins = rowBins + static_cast<size_t>(zc) * kQonEScanZoneBins;
    int64_t s0 = 0, s1 = 0, s2 = 0, q0 = 0, q1 = 0, q2 = 0;
    int32_t j = i;
    while (j < w && col[j] == zc) ++j;  // the run is i .. j - 1
    // Each pixel goes straight into its bin: no branch on whether it shares
    // its neighbour's bin (in a photograph's fine texture that changes too
    // often to be predicted).
    for (const uint8_t* end = p + static_cast<size_t>(j - i) * 6; p < end; p += 6) {
      const uint32_t v0 = Sample16(p), v1 = Sample16(p + 2), v2 = Sample16(p + 4);
      // The same formula as Luminance, without its saturation, so the value matches the index used
      // to build the table.
      const int64_t L = (w0 * v0 + w1 * v1 + w2 * v2) / 4096;
      const int32_t b = table ? table[L - tableMin]
                              : L < low_ ? 0 : L > high_ ? kBins + 1 : static_cast<int32_t>(1 + (L - low_) * kBins / span);
      QonZColorHistogramBin& bin = bins[b];
      bin.sum[0] += v0;
      bin.sum[1] += v1;
      bin.sum[2] += v2;
      ++bin.count;
      s0 += v0;
      s1 += v1;
      s2 += v2;
      // 65535 squared is 4294836225 and fits the unsigned 32-bit product; the shift leaves
      // 16776704, so the 64-bit totals have ample room.
      q0 += (v0 * v0) >> 8;
      q1 += (v1 * v1) >> 8;
      q2 += (v2 * v2) >> 8;
    }
    const int64_t n = j - i;
    z.sums[0] += s0;
    z.sums[1] += s1;
    z.sums[2] += s2;
    z.squareSums[0] += q0;
    z.squareSums[1] += q1;
    z.squareSums[2] += q2;
    z.counts[0] += n;
    z.counts[1] += n;
    z.counts[2] += n;
    i = j;
  }
  return 0;
}

int16_t QonEISScanAuto::ScanLine(const void* pixels, const QonZRect& rect, int32_t row, int32_t format) {
  auto* work = static_cast<QonEISScanAutoTmp*>(work_.object);
  if (!work || !work->zones || !columns_.GetData() || !rows_.GetData() || !pixels) return kFail;
  const int32_t w = rect.Width();
  const int32_t y = row - rect.top;
  // The column table has one entry more than the rectangle is wide, hence the count less one.
  if (w < 0 || w > columns_.GetCount() - 1 || y < 0 || y >= rows_.GetCount()) return kFail;
  const size_t zoneRowIndex = static_cast<size_t>(rows_.GetData()[y]) * kZones;
  QonZZoneStat* zoneRow = &work->zones[zoneRowIndex];
  const auto* p = static_cast<const uint8_t*>(pixels);

  if (format == kFormatRGB48) return ScanRGB48(p, w, zoneRowIndex, work);
  if (format != kFormatRaw16) return kFail;

  const int32_t pattern = GetBayerPattern();
  if (pattern < 0 || pattern > 3) return kFail;
  static constexpr int32_t kChannel[4] = {2, 3, 1, 0};  // cell -> channel
  // Row 4, left 7 and pattern 0 give cell 1 and so channel 3; the neighbour is cell 0, channel 2.
  // Using image coordinates keeps the colours right for a rectangle with an odd left or top.
  const int32_t c0 = (((row & 1) * 2) + (rect.left & 1)) ^ pattern;
  const int32_t ch[2] = {kChannel[c0], kChannel[c0 ^ 1]};
  const int32_t* col = columns_.GetData();
  auto add = [](QonZZoneStat& z, int32_t c, uint32_t v) {
    z.sums[c] += v;
    z.squareSums[c] += (v * v) >> 8;
    ++z.counts[c];
  };
  int32_t i = 0;
  for (; i + 1 < w; i += 2) {
    // Both pixels of a pair go to the zone of the first, even where the second lies across a zone
    // border.
    QonZZoneStat& z = zoneRow[col[i]];
    add(z, ch[0], Sample16(p + 2 * static_cast<size_t>(i)));
    add(z, ch[1], Sample16(p + 2 * static_cast<size_t>(i) + 2));
  }
  if (i < w) add(zoneRow[col[i]], ch[0], Sample16(p + 2 * static_cast<size_t>(i)));
  return 0;
}

// Brings together what is still in row bins, then notes which zones were covered. GetResult
// refuses to work while that range is empty.
int16_t QonEISScanAuto::EndScan(const QonZRect&, int32_t format) {
  if (!work_.object) return kFail;
  auto* work = static_cast<QonEISScanAutoTmp*>(work_.object);
  const bool joined = JoinGridRows();
  gridRows_.reset();
  // Workers come first, then the calling thread's own bins. When workers did the scan own_ was not
  // used, and its flush returns at once.
  if (!joined || !FlushState(work, own_)) return kFail;
  const int32_t w = columns_.GetCount() - 1, h = rows_.GetCount() - 1;
  if (w < 1 || h < 1) return kFail;
  // The last pixel's own entries, w - 1 and h - 1, are used instead of the extra ones, which may
  // name a zone without pixels. Adding 1 makes the range half-open.
  zoneRange_ = QonZRect(columns_.GetData()[0], rows_.GetData()[0], columns_.GetData()[w - 1] + 1,
                        rows_.GetData()[h - 1] + 1);
  scannedFormat_ = format;
  return zoneRange_.IsEmpty() ? kFail : 0;
}

namespace {

QonYPerformanceProfiler& ResultSection() {
  static QonYPerformanceProfiler section("QonEISScanAuto::GetResult() : かかる時間");
  return section;
}

}  // namespace

// Condenses the scanned zones into a new result, either zone for zone or merged into a smaller
// grid. The holder is assigned at the very end, so a failing call leaves it as it was.
int16_t QonEISScanAuto::GetResult(QonZObjRef* holder, int32_t bandPercent, int32_t gridSize) {
  const QonEProfilerScope timing(ResultSection());

  auto* work = static_cast<QonEISScanAutoTmp*>(work_.object);
  if (!work || !work->zones || !holder || gridSize < 4 || gridSize > kZones || zoneRange_.IsEmpty()) return kFail;
  QonZObjRef keep(work);  // the work object stays while the result is made
  auto* res = new (std::nothrow) QonEISScanAutoResult();
  if (!res) return kFail;
  QonZObjRef made(res);
  if (!res->HasZones()) return kFail;

  res->pixelFormat = scannedFormat_;
  const QonZColor3W& wh = work->white;
  const QonZColor3W& bl = work->black;
  res->white = QonZColor4I(wh.c[0], wh.c[1], wh.c[2], Luminance(wh.c[0], wh.c[1], wh.c[2]));
  res->black = QonZColor4I(bl.c[0], bl.c[1], bl.c[2], Luminance(bl.c[0], bl.c[1], bl.c[2]));
  for (int i = 0; i < 4; ++i) res->cellBlack[i] = work->cellBlack.c[i];

  // Zones are read through one record with bins: totals and bins copied in.
  QonZZoneStat reader;
  const bool rgb = work->binZones > 0;
  // The reader gets the luminance limits the scan sorted by, so that its bins mean the same as the
  // copied ones.
  if (rgb && reader.AllocateBins(kBins, static_cast<uint32_t>(work->lowLimit),
                                 static_cast<uint32_t>(work->highLimit)) != 0)
    return kFail;
  QonZColorHistogramBin zoneBins[kQonEScanZoneBins];
  // The reader is shared by all zones; its totals and its whole set of bins are overwritten each
  // time, so nothing of the previous zone remains.
  auto condense = [&](QonEISScanAutoZone& out, const QonZZoneStat& totals, const QonZColorHistogramBin* bins,
                      bool deviations) {
    for (int c = 0; c < 4; ++c) {
      out.sum[c] = totals.sums[c];
      out.count[c] = totals.counts[c];
    }
    if (deviations) totals.GetStdDev(&out.stdDev[0], &out.stdDev[1], &out.stdDev[2]);
    out.meanValid = 0;
    out.bandsValid = 0;
    if (!bins) return;  // Bayer data: no luminance bins
    for (int c = 0; c < 4; ++c) {
      reader.sums[c] = totals.sums[c];
      reader.squareSums[c] = totals.squareSums[c];
      reader.counts[c] = totals.counts[c];
    }
    std::copy(bins, bins + kQonEScanZoneBins, &reader.Bin(0));
    int32_t m[3];
    // A mean is stored and marked valid only when the call returns 0. The bright bands below have
    // a flag of their own and may be missing while the mean is there.
    if (reader.GetTrimmedMean(m, 0, 100) == 0) {
      out.mean = QonZColor4I(m[0], m[1], m[2], Luminance(m[0], m[1], m[2]));
      out.meanValid = 1;
    }
    int32_t b[3], d[3];
    if (reader.GetTopMeans(bandPercent, b, d) == 0) {
      out.brightMean = QonZColor4I(b[0], b[1], b[2], Luminance(b[0], b[1], b[2]));
      out.nextMean = QonZColor4I(d[0], d[1], d[2], Luminance(d[0], d[1], d[2]));
      out.bandsValid = 1;
    }
  };

  if (gridSize == kZones) {
    res->zoneRange = zoneRange_;
    for (int32_t r = zoneRange_.top; r < zoneRange_.bottom; ++r)
      for (int32_t c = zoneRange_.left; c < zoneRange_.right; ++c) {
        const size_t i = static_cast<size_t>(r) * kZones + c;
        // For raw data ReadZoneBins returns false, so condense gets null and fills in sums, counts
        // and deviations but no means.
        condense(res->Zone(c, r), work->zones[i], work->ReadZoneBins(i, zoneBins) ? zoneBins : nullptr, true);
      }
  } else {
    // Each zone merged into the smaller grid: totals and bins added.
    const int32_t n = gridSize;
    QonELargeArray<QonZZoneStat> grid;
    QonELargeArray<QonZColorHistogramBin> gridBins;
    if (!grid.Allocate(static_cast<size_t>(n) * n)) return kFail;
    if (rgb && !gridBins.AllocateZeroed(static_cast<size_t>(n) * n * kQonEScanZoneBins)) return kFail;
    // The range of covered zones, not the whole grid, is fitted to the n x n grid, so a narrow
    // picture still uses its full longer side.
    const QonZScaleOffset so = GridTransform(zoneRange_.left, zoneRange_.top, zoneRange_.Width(),
                                             zoneRange_.Height(), n, n / 2);
    const int64_t fixed = so.GetFixedScale();
    const QonZPoint off = so.GetIntOffset();
    for (int32_t r = zoneRange_.top; r < zoneRange_.bottom; ++r) {
      // The product is 64-bit and rounds down as in FillTable, but a zone that lands outside the
      // small grid is left out instead of being clamped to its edge.
      const int64_t tr = (r * fixed >> 16) + off.y;
      if (tr < 0 || tr >= n) continue;
      for (int32_t c = zoneRange_.left; c < zoneRange_.right; ++c) {
        const int64_t tc = (c * fixed >> 16) + off.x;
        if (tc < 0 || tc >= n) continue;
        const size_t from = static_cast<size_t>(r) * kZones + c;
        const size_t to = static_cast<size_t>(tr * n + tc);
        grid[to].Add(work->zones[from]);
        if (!rgb) continue;
        if (!work->ReadZoneBins(from, zoneBins)) continue;
        const QonZColorHistogramBin* src = zoneBins;
        QonZColorHistogramBin* dst = &gridBins[to * kQonEScanZoneBins];
        for (int32_t k = 0; k < kQonEScanZoneBins; ++k) {
          // Bins of the same index can be added because every zone was sorted with the same
          // limits; the means are then taken from the merged bins.
          for (int ch = 0; ch < 3; ++ch) dst[k].sum[ch] += src[k].sum[ch];
          dst[k].count += src[k].count;
        }
      }
    }
    QonZRect range = so.TransformRect(zoneRange_);
    // Cut to the grid, since the indices below go straight into grid and gridBins, which have n x
    // n zones.
    range = QonZRect(std::max(range.left, 0), std::max(range.top, 0), std::min(range.right, n),
                     std::min(range.bottom, n));
    res->zoneRange = range;
    for (int32_t r = range.top; r < range.bottom; ++r)
      for (int32_t c = range.left; c < range.right; ++c) {
        const size_t i = static_cast<size_t>(r) * n + c;
        // Merged zones get no standard deviations, and raw data get no bins here either.
        condense(res->Zone(c, r), grid[i], rgb ? &gridBins[i * kQonEScanZoneBins] : nullptr, false);
      }
  }
  *holder = made;
  return 0;
}
