// The analysis scan behind automatic exposure and white balance. It lays a
// grid of 160 x 160 zones over the scanned rectangle (the longer side on
// zones 1 to 159, a free border around) and gathers per zone and channel
// sums, square sums (each sample's square / 256) and counts; for RGB data
// (format 48) also a luminance distribution of 64 bins between the black
// and white limits, with the colour sums of each bin. GetResult condenses
// the zones into a QonEISScanAutoResult: per zone the mean of the pixels
// inside the limits, the means of the brightest band and of the band just
// below it, the standard deviations, and the data's white and black.
//
// Luminance of a colour x: (w0 x0 + w1 x1 + w2 x2) / 4096 with the scan's
// weights (channels 0 blue, 1 green, 2 red), truncated toward zero.
//
// The per-zone record is the colour-statistics record (QonZColorHistogram,
// 64-bit totals): a zone of 16-bit pixels overflows 32-bit square sums.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "QonBasicLibs/colour/QonZColorHistogram.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/engine/QonEAnalysisColors.h"
#include "QonE/engine/QonEISScanAutoLanes.h"
#include "QonE/engine/QonEISScan.h"
#include "QonE/engine/QonELargeArray.h"
#include "QonE/server/QonEImageTypeDefine.h"

using QonZZoneStat = QonZColorHistogram;

constexpr int32_t kQonEScanZones = 160;  // zones per side of the grid
constexpr int32_t kQonEScanLumBins = 64;

constexpr int32_t kQonEScanZoneBins = kQonEScanLumBins + 2;

class QonEISScanAutoTmp : public QonZObjContents {
public:
  bool CanDelete() override { return true; }

  // Whether zone i has luminance bins (RGB data, a grid row the scan
  // touches), and a copy of its 66 bins (false, out untouched, without).
  bool HasZoneBins(size_t i) const { return i >= firstBinZone && i - firstBinZone < binZones; }
  bool ReadZoneBins(size_t i, QonZColorHistogramBin* out) const;
  // Prepares the bins of n zones from zone `first` on (none yet); false
  // when the memory cannot be had.
  bool StartBins(size_t first, size_t n);
  // Adds the 66 bins of zone i to its bins: only those that hold a pixel
  // are kept. False when the memory cannot be had or the zone has no bins.
  bool AddZoneBins(size_t i, const QonZColorHistogramBin* bins);

  QonZColor3W white;
  QonZColor3W black;
  QonZColor4W cellBlack{0, 0, 0, 0};
  int32_t lowLimit = 0;
  int32_t highLimit = 0;
  // Row-major: zone (column c, row r) is element r x 160 + c. The records
  // hold the zones' totals; their bins (RGB data only) are copied into a
  // record with bins to be read.
  QonELargeArray<QonZZoneStat> zones;
  size_t firstBinZone = 0;
  size_t binZones = 0;

private:
  // A zone's bins are kept sparse: most of a zone's pixels fall into a few
  // of its 66 bins, and a dense block for every zone is tens of megabytes
  // to clear. Each AddZoneBins appends a run, the bins that hold a pixel
  // (their numbers in a mask) side by side in `stored_`; a zone's runs are
  // chained, and reading adds them up (integer sums: the order of the
  // runs changes nothing).
  struct BinRun {
    int32_t next;     // the zone's next run, -1 at the end
    uint32_t first;   // its first bin in stored_
    uint64_t low;     // bins 0..63 held
    uint32_t high;    // bins 64..65 held
  };
  std::vector<int32_t> firstRun_, lastRun_;  // per zone from firstBinZone, -1 without runs
  std::vector<BinRun> runs_;
  std::vector<QonZColorHistogramBin> stored_;
};

struct QonEISScanAutoZone {
  int64_t sum[4] = {0, 0, 0, 0};
  int64_t count[4] = {0, 0, 0, 0};
  double stdDev[3] = {0, 0, 0};
  QonZColor4I mean;
  uint8_t meanValid = 0;
  QonZColor4I brightMean;
  QonZColor4I nextMean;
  uint8_t bandsValid = 0;
};

class QonEISScanAutoResult : public QonZObjContents, public QonEImageTypeDefine {
public:
  QonEISScanAutoResult();
  bool CanDelete() override { return true; }

  QonZColor4I GetWhite() const { return white; }
  QonZColor4I GetBlack() const { return black; }
  QonZRect GetZoneRange() const { return zoneRange; }
  // Zone (column c, row r) of the 160 x 160 grid; c and r in 0..159.
  const QonEISScanAutoZone& Zone(int32_t c, int32_t r) const { return zones[r * kQonEScanZones + c]; }
  QonEISScanAutoZone& Zone(int32_t c, int32_t r) { return zones[r * kQonEScanZones + c]; }
  bool HasZones() const { return static_cast<bool>(zones); }

  int32_t pixelFormat = 0;
  QonZColor4I white;
  QonZColor4I black;
  QonZColor4I cellBlack;
  QonZRect zoneRange;
  QonELargeArray<QonEISScanAutoZone> zones;
};

class QonEISScanAuto : public QonEISScan {
public:
  static constexpr int32_t kClassId = 603;

  // Scans of at least this many pixels hand their grid rows to worker
  // threads (and their bilinear demosaic splits its lines); on smaller ones
  // the hand-offs cost more than they save. Tests lower it for the scans
  // that begin next (reset with the default).
  static constexpr int64_t kThreadedPixels = 8'000'000;
  static int64_t ThreadedPixels() { return threadedPixels_.load(std::memory_order_relaxed); }
  static void SetThreadedPixels(int64_t pixels) { threadedPixels_.store(pixels, std::memory_order_relaxed); }

  QonEISScanAuto();
  // Waits for the workers of a scan that did not end.
  ~QonEISScanAuto() override;
  int32_t GetClassId() override { return kClassId; }

  // Formats 17 and 48 only. Takes white from the source's maximum pixel and
  // black from the raw information's black levels (when set), maps the
  // rectangle onto the zone grid and prepares the touched zones.
  int16_t BeginScan(const QonZRect& rect, int32_t format) override;
  int16_t ScanLine(const void* pixels, const QonZRect& rect, int32_t row, int32_t format) override;
  // Records the zone range; 0xFFFF when it holds no zone.
  int16_t EndScan(const QonZRect& rect, int32_t format) override;

  // Condenses the zones onto a grid of gridSize x gridSize (4..160) zones
  // with the bright bands taken at bandPercent; the holder takes the new
  // result. 0xFFFF (holder untouched) without a scan or for another grid.
  int16_t GetResult(QonZObjRef* holder, int32_t bandPercent, int32_t gridSize);

  // Luminance with the scan's weights, saturated to 32 bits.
  int32_t Luminance(int64_t x0, int64_t x1, int64_t x2) const;

  // The form of the RGB line arithmetic for the scans that begin next: the
  // widest the processor runs unless tests force one (reset with auto).
  static void ForceLaneForm(QonEScanLaneForm form) { forcedLaneForm_ = static_cast<int32_t>(form); }
  static void ForceLaneFormAuto() { forcedLaneForm_ = -1; }
  // The form the last BeginScan chose for RGB data.
  QonEScanLaneForm GetLaneForm() const { return laneForm_; }

  // Written by the owner before the scan (units of 1/4096).
  int32_t lumWeights[3] = {1365, 1366, 1365};

  // Read back by tests and callers after BeginScan / EndScan.
  const QonZBuffer<int32_t>& GetColumnTable() const { return columns_; }
  const QonZBuffer<int32_t>& GetRowTable() const { return rows_; }
  int32_t GetFixedScale() const { return fixedScale_; }
  QonZPoint GetZoneOffset() const { return zoneOffset_; }
  QonZRect GetScannedZoneRange() const { return zoneRange_; }
  const QonEISScanAutoTmp* GetWork() const { return static_cast<const QonEISScanAutoTmp*>(work_.object); }

private:
  int16_t ScanRGB48(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work);

  static inline int32_t forcedLaneForm_ = -1;
  static inline std::atomic<int64_t> threadedPixels_{kThreadedPixels};
  QonZObjRef work_;
  QonZRect zoneRange_;
  int32_t scannedFormat_ = 0;
  QonZBuffer<int32_t> columns_;
  QonZBuffer<int32_t> rows_;
  int32_t fixedScale_ = 0;
  QonZPoint zoneOffset_;
  int32_t low_ = 0;
  int32_t high_ = 0;
  // Bin of every luminance lumTableMin_..lumTableMax_ (the range the
  // weights can give; empty when it is too wide).
  std::unique_ptr<uint8_t[]> binOfLum_;
  int64_t lumTableMin_ = 0;
  int64_t lumTableMax_ = -1;
  // With the table: the luminance bins of one grid row, four sets (pixels
  // in turn, so that neighbours in one bin do not wait on each other's
  // stores), each bin four 32-bit words: blue, green and red sums and the
  // count. Added into the work's bins and the zones' totals when the scan
  // moves to another grid row, before a word could overflow, and at
  // EndScan; bins and totals are whole after EndScan.
  struct RowBinState {
    QonELargeArray<uint32_t> bins;
    size_t zone = 0;
    bool used = false;
    int32_t lines = 0;
    std::vector<uint32_t> lum;  // the line's luminance
    // Without the row bins: the 64-bit bins of one grid row (66 a zone).
    std::vector<QonZColorHistogramBin> wide;
  };
  RowBinState own_;
  int32_t rowBinsLineLimit_ = 0;
  // With the row bins: the runs of columns in one zone (zone column, first
  // and end column), the line's luminance and the form that computes it.
  struct ZoneRun {
    int32_t zone, begin, end;
  };
  std::vector<ZoneRun> runs_;
  QonEScanLanes lanes_{};
  // The scan of whole grid rows on worker threads: each grid row's lines
  // are gathered and scanned by one worker with row bins of its own; the grid rows' zones are apart, so only the work's bin
  // store is shared (under a lock). Integer sums: the bytes of the result
  // are those of one thread.
  struct GridRows;
  std::unique_ptr<GridRows> gridRows_;
  std::mutex binStore_;
  // Scans a line of zone row zoneRow with the row bins of s.
  int16_t ScanRowBinsLine(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work, RowBinState& s);
  // Adds the row bins gathered since the last flush into the work's bins;
  // false when the memory cannot be had.
  bool FlushRowBins(QonEISScanAutoTmp* work, RowBinState& s);
  // The same for the 64-bit row bins of the portable arithmetic.
  bool FlushWideRowBins(QonEISScanAutoTmp* work, RowBinState& s);
  // Scans a line of zone row zoneRow with the 64-bit bins of s.
  int16_t ScanWideLine(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work, RowBinState& s);
  // The line by the row bins or the 64-bit ones, whichever s holds.
  int16_t ScanStateLine(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work, RowBinState& s);
  // Adds what s gathered into the work's bins; false when the memory
  // cannot be had.
  bool FlushState(QonEISScanAutoTmp* work, RowBinState& s);
  // Sets the workers up for a scan of w x h pixels when there is more than
  // one processor and their buffers can be had (else the scan stays on the
  // calling thread).
  void StartGridRows(int32_t w, int32_t h);
  // Adds the line to the grid row being gathered, handing the one before
  // to a worker when the line begins another.
  int16_t GatherGridRowLine(const uint8_t* p, int32_t w, size_t zoneRow, QonEISScanAutoTmp* work);
  // Hands the gathered grid row to a worker; false when one failed.
  bool DispatchGridRow(QonEISScanAutoTmp* work);
  // Waits for every worker; false when one failed.
  bool JoinGridRows();
  QonEScanLaneForm laneForm_ = QonEScanLaneForm::kScalar;
};
