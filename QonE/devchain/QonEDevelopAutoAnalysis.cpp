// Automatic analysis through the develop-chain manager.
#include "QonE/devchain/QonEDevelopAutoAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonE/demosaic/QonEISDevelopDemosaicBL.h"
#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/engine/QonEAutoExposureCalc0.h"
#include "QonE/engine/QonEAutoWBCalc0.h"
#include "QonE/engine/QonEISScanAuto.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEImageServerFilterCache.h"
#include "QonE/server/QonEImageServer.h"

namespace {
constexpr int16_t kFail = -1;
// Stands for "not computed yet" in the two kept exposures. They are tested with an exact compare,
// so a real answer of 100 would not count as kept and would be worked out again on the next call.
constexpr double kNoExposure = 100.0;
constexpr double kNoGain = -1.0;
// The raw lines the pre-scan reads ahead of its demosaic.
constexpr int32_t kScanReadAheadLines = 96;

// Row i of m times v.
double RowTimes(const QonZMatrix3& m, int i, const double v[3]) {
  // The matrix is stored row by row: row 1 is elements 3, 4 and 5.
  return m.m[3 * i] * v[0] + m.m[3 * i + 1] * v[1] + m.m[3 * i + 2] * v[2];
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// v . (m x x)
double Weighted(const double v[3], const QonZMatrix3& m, const double x[3]) {
  const double mx[3] = {RowTimes(m, 0, x), RowTimes(m, 1, x), RowTimes(m, 2, x)};
  return Dot(v, mx);
}

// Casting a NaN or an out-of-range double to an integer is undefined in C++, so both are caught
// before the cast: NaN gives 0 and large values stop at the int32_t limits. In between the cast
// drops the fraction, so 2.9 gives 2 and -2.9 gives -2.
int32_t SaturateToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The cast is unchecked, so the scan context must really be a QonZWBCalc. An empty holder gives a
// null pointer, which ComputeScanWeights and ExposureFromGrid both accept.
const QonZWBCalc* CalculatorOf(const QonZObjRef& h) { return static_cast<const QonZWBCalc*>(h.object); }
}  // namespace

// The right and bottom edges are outside, so rectangles that share an edge never both contain a
// point, and one of zero width contains none.
bool RectContainsPoint(const QonZRect& rect, int32_t x, int32_t y) {
  return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

bool ComputeScanWeights(int32_t weights[3], const QonZWBCalc* calculator, const QonZMatrix3& matrix,
                        const double vector[3]) {
  if (!calculator) return false;
  double red = 1.0, blue = 1.0;
  if (calculator->KelvinToGains(&red, &blue, 6500.0, 0.003) != 0) return false;
  // Channel 0 is blue, 2 red.
  const double c0 = RowTimes(matrix, 0, vector) * blue;
  const double c1 = RowTimes(matrix, 1, vector);
  const double c2 = RowTimes(matrix, 2, vector) * red;
  const double s = c0 + c1 + c2;
  // Both tests are needed: a zero sum would divide by zero below, and a NaN passes the first test
  // but not isfinite.
  if (!(s != 0.0) || !std::isfinite(s)) return false;
  // The outer weights are rounded and the middle one takes the remainder, which keeps the total at
  // 4096. Products of 1, 6 and 1 sum to 8 and give 512, 3072 and 512. The two roundings differ on
  // exact halves: 0.5 becomes 1 here, but 0 with nearbyint in the default rounding mode.
  const int32_t w0 = SaturateToInt(std::floor(4096.0 * c0 / s + 0.5));
  const int32_t w2 = SaturateToInt(std::nearbyint(4096.0 * c2 / s));
  weights[0] = w0;
  weights[2] = w2;
  // Both outer weights may have been saturated, so the subtraction is done in 64 bits, where it
  // cannot overflow.
  weights[1] = static_cast<int32_t>(4096 - int64_t{w0} - w2);
  return true;
}

// Adds up the zones per channel, takes the black level off the means and the clip values, and
// turns their ratio into stops. With a calculator both are weighted over the three channels;
// without one, or when its gains fail, green alone decides. out is written only on success.
int16_t ExposureFromGrid(double* out, const QonEISScanAutoResult& result, const QonZWBCalc* calculator,
                         const QonZMatrix3& matrix, const double vector[3], double lower, double upper) {
  if (!out || !result.HasZones()) return kFail;
  const bool raw = result.pixelFormat == 17;
  int64_t sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
  const QonZRect cells = result.GetZoneRange();
  // The zone range is cut to the grid, so a range reaching past its edge cannot index outside the
  // zones.
  for (int32_t y = std::max(cells.top, 0); y < std::min(cells.bottom, kQonEScanZones); ++y) {
    for (int32_t x = std::max(cells.left, 0); x < std::min(cells.right, kQonEScanZones); ++x) {
      const QonEISScanAutoZone& z = result.Zone(x, y);
      for (int c = 0; c < 3; ++c) {
        sum[c] += z.sum[c];
        count[c] += z.count[c];
      }
      // Raw data count their second green apart.
      if (raw) {
        sum[1] += z.sum[3];
        count[1] += z.count[3];
      }
    }
  }
  // Each mean divides by its count, so one empty channel fails the whole call, even where green
  // alone would have been used.
  for (int c = 0; c < 3; ++c)
    if (count[c] <= 0) return kFail;
  double mean[3], range[3];
  for (int c = 0; c < 3; ++c) {
    const double black = result.black[c];
    // Black comes off the range and the mean alike, so both are measured from the same zero and
    // their ratio is meaningful.
    range[c] = static_cast<double>(result.white[c]) - black;
    mean[c] = static_cast<double>(sum[c]) / static_cast<double>(count[c]) - black;
  }
  double y = mean[1], k = range[1];
  double red = 1.0, blue = 1.0;
  if (calculator && calculator->KelvinToGains(&red, &blue, 5200.0, 0.003) == 0) {
    // The smallest range is the common ceiling after the gains. With all ranges at 1000 and a blue
    // gain of 2, a blue mean of 600 becomes 1200 and is held at 1000, the same as its clip value.
    const int32_t m = SaturateToInt(std::min({range[0], range[1], range[2]}));
    const double gain[3] = {blue, 1.0, red};
    double clip[3], meanVector[3];
    for (int c = 0; c < 3; ++c) {
      clip[c] = std::min(SaturateToInt(range[c] * gain[c]), m);
      meanVector[c] = std::min(SaturateToInt(mean[c] * gain[c]), m);
    }
    k = Weighted(vector, matrix, clip);
    y = Weighted(vector, matrix, meanVector);
  }
  double answer = upper;
  // A mean at or below zero has no usable logarithm and keeps the upper limit. Otherwise, with k =
  // 4000 and y = 180, the target is 0.18 * 4000 = 720, four times the mean, so the correction is 2
  // EV before limiting.
  if (y > 0.0) {
    const double e = std::log2(0.18 * k / y);
    answer = e < lower ? lower : (e > upper ? upper : e);
  }
  *out = answer;
  return 0;
}

// --- the manager's methods ----------------------------------------------------

int16_t QonEDevelopISManager::SetScanContext(QonZObjRef calculator, const double matrix[9], const double vector[3],
                                             int32_t bandPercent, int32_t gridSize) {
  // A null matrix or vector leaves the stored one in place, while the calculator and the two grid
  // arguments are always replaced. Results already kept stay as they are until
  // ClearAnalysisResults runs.
  QonZRecursiveLockGuard g(&lock_);
  analysis_.scanContext = calculator;
  if (matrix) std::copy(matrix, matrix + 9, analysis_.scanMatrix.m);
  if (vector) std::copy(vector, vector + 3, analysis_.scanVector);
  analysis_.scanGridArgs[0] = bandPercent;
  analysis_.scanGridArgs[1] = gridSize;
  return 0;
}

// The scan and the answers derived from it are dropped together, so that no answer outlives the
// scan it came from. A caller that has already copied the scan holder keeps its result alive.
int16_t QonEDevelopISManager::ClearAnalysisResults() {
  QonZRecursiveLockGuard g(&lock_);
  analysis_.scanResult.SetLocked(nullptr);
  analysis_.exposureByGrid = kNoExposure;
  analysis_.exposureByCalculator = kNoExposure;
  analysis_.whiteBalanceGains[0] = analysis_.whiteBalanceGains[1] = kNoGain;
  return 0;
}

// Returns the kept scan or makes a new one: build the chain, pick the undeveloped source, put a
// demosaic in front for raw data, scan, and keep the result. lock_ is taken only to copy state in
// and out, not during the scan itself. Failures after the null check leave out empty.
int16_t QonEDevelopISManager::RunAnalysisScan(QonZObjRef* out, QonZProgress* progress) {
  if (!out) return kFail;
  QonZObjRef held;
  {
    QonZRecursiveLockGuard g(&lock_);
    held = analysis_.scanResult;
  }
  if (!held.object) {
    // The build comes first because the cache node looked up below belongs to the chain.
    const int16_t built = BuildDevelopChain(false);
    if (built != 0) {
      out->SetLocked(nullptr);
      return built;
    }
    QonZObjRef source;
    QonZObjRef context;
    QonZMatrix3 matrix;
    double vector[3];
    int32_t args[2];
    {
      QonZRecursiveLockGuard g(&lock_);
      // Source, context, matrix and arguments are copied under one lock, so they belong together
      // even if another thread calls SetScanContext during the scan.
      source = chain_.nodes[cacheNode1].object ? chain_.nodes[cacheNode1] : source_;
      context = analysis_.scanContext;
      matrix = analysis_.scanMatrix;
      std::copy(analysis_.scanVector, analysis_.scanVector + 3, vector);
      args[0] = analysis_.scanGridArgs[0];
      args[1] = analysis_.scanGridArgs[1];
    }
    // node keeps pointing at the undeveloped source while the variable source is rewrapped below;
    // the cache test before the scan relies on that.
    auto* node = static_cast<QonEImageServer*>(source.object);
    if (!node) {
      out->SetLocked(nullptr);
      return kFail;
    }
    if (node->GetPixelFormat() == 17) {
      auto* bl = new (std::nothrow) QonEISDevelopDemosaicBL();
      if (!bl) {
        out->SetLocked(nullptr);
        return kFail;
      }
      // The holder takes over the new node at once, so the early returns below release it.
      QonZObjRef demosaic(bl);
      uint16_t white[4] = {0, 0, 0, 0};
      node->GetMaxPixel(white);
      bl->SetClipMode(white, 0.999);
      QonZRect area;
      // The area is multiplied in 64 bits: 50000 x 50000 is 2.5 billion, more than an int32_t
      // holds.
      if (node->GetRect(&area) == 0 && int64_t{area.Width()} * area.Height() >= QonEISScanAuto::ThreadedPixels()) {
        bl->SetThreadCount(MultiThreadCount(), nullptr);
        // A large frame read straight from the raw source: its lines are
        // read (and linearised) on a thread of their own ahead of the
        // demosaic, whose pulling thread otherwise did both. A cache that
        // fills while the scan reads it is left to the scan's own pull.
        if (source.object == source_.object) {
          if (auto* ahead = new (std::nothrow) QonEISThread()) {
            QonZObjRef read(ahead);
            // The read-ahead node is optional: if either call fails, source stays unchanged and
            // the demosaic reads it directly.
            if (ahead->SetFifoDepth(kScanReadAheadLines) == 0 && ahead->Connect(source) == 0) source = read;
          }
        }
      }
      // Unlike the threading nodes the demosaic is required, so a failed connection ends the
      // analysis.
      if (bl->Connect(source) != 0) {
        out->SetLocked(nullptr);
        return kFail;
      }
      source = demosaic;
      // The bilinear demosaic runs on a pipelining node's thread beside the
      // scan (same lines, same order); without the node the scan pulls it.
      if (auto* pipe = new (std::nothrow) QonEISThread()) {
        QonZObjRef pipelined(pipe);
        if (pipe->Connect(source) == 0) source = pipelined;
      }
    }
    QonEISScanAuto scan;
    int32_t weights[3];
    // When no weights can be computed, the scan keeps the ones it was constructed with.
    if (ComputeScanWeights(weights, CalculatorOf(context), matrix, vector))
      std::copy(weights, weights + 3, scan.lumWeights);
    int16_t st = scan.SetSource(static_cast<QonEImageServer*>(source.object));
    if (st == 0) {
      // The chain's nodes, shared with this manager's copies: one reader.
      QonEChainReadGuard read(*readLock_);
      // An empty cache fills while the scan reads it: the decoding and the
      // scan work side by side. Only the scan's own pull reads it meanwhile;
      // a scan that never opened its pull leaves no request behind.
      auto* cache = dynamic_cast<QonEImageServerFilterCache*>(node);
      if (cache) cache->SetFillWhileRead(true);
      st = scan.Scan(nullptr, progress);
      // Nothing returns between the two calls, so the mode is switched off after a failed scan as
      // well, and while the read guard is still held.
      if (cache) cache->SetFillWhileRead(false);
    }
    QonZObjRef result;
    if (st == 0) st = scan.GetResult(&result, args[0], args[1]);
    scan.SetSource(nullptr);
    // A zero status with an empty result is turned into a failure, because the callers dereference
    // the object as soon as the status is 0.
    if (st != 0 || !result.object) {
      out->SetLocked(nullptr);
      return st != 0 ? st : kFail;
    }
    QonZRecursiveLockGuard g(&lock_);
    analysis_.scanResult = result;
    held = result;
  }
  *out = held;
  return 0;
}

// Method 0 works from the zone grid and method 10 from the exposure calculator; any other value
// fails without touching out.
int16_t QonEDevelopISManager::CalcAutoExposure(double* out, double lower, double upper, int32_t method,
                                               QonZProgress* progress) {
  if (method == 0) return CalcAutoExposureByGrid(out, lower, upper, progress);
  if (method == 10) return CalcAutoExposureByCalculator(out, lower, upper, progress);
  return kFail;
}

int16_t QonEDevelopISManager::CalcAutoExposureByGrid(double* out, double lower, double upper,
                                                     QonZProgress* progress) {
  if (!out) return kFail;
  {
    QonZRecursiveLockGuard g(&lock_);
    if (analysis_.exposureByGrid != kNoExposure) {
      *out = analysis_.exposureByGrid;
      return 0;
    }
  }
  QonZObjRef result;
  const int16_t st = RunAnalysisScan(&result, progress);
  if (st != 0) return st;
  QonZObjRef context;
  QonZMatrix3 matrix;
  double vector[3];
  {
    QonZRecursiveLockGuard g(&lock_);
    context = analysis_.scanContext;
    matrix = analysis_.scanMatrix;
    std::copy(analysis_.scanVector, analysis_.scanVector + 3, vector);
  }
  // The answer goes into a local first, so a failure leaves both the caller's value and the kept
  // exposure unchanged.
  double e = 0.0;
  const int16_t r = ExposureFromGrid(&e, *static_cast<const QonEISScanAutoResult*>(result.object),
                                     CalculatorOf(context), matrix, vector, lower, upper);
  if (r != 0) return r;
  QonZRecursiveLockGuard g(&lock_);
  analysis_.exposureByGrid = e;
  *out = e;
  return 0;
}

int16_t QonEDevelopISManager::CalcAutoExposureByCalculator(double* out, double lower, double upper,
                                                           QonZProgress* progress) {
  if (!out) return kFail;
  {
    QonZRecursiveLockGuard g(&lock_);
    if (analysis_.exposureByCalculator != kNoExposure) {
      *out = analysis_.exposureByCalculator;
      return 0;
    }
  }
  QonZObjRef calc;
  // This step needs the white balance, which scans if nothing is kept yet. The RunAnalysisScan
  // call below then normally finds that scan, so one pass over the image serves both.
  int16_t st = GetAutoExposureCalc(&calc, progress);
  if (st != 0) return st;
  QonZObjRef result;
  if ((st = RunAnalysisScan(&result, progress)) != 0) return st;
  double e = 0.0;
  st = static_cast<QonEAutoExposureCalc0*>(calc.object)
           ->CalcAE(&e, *static_cast<const QonEISScanAutoResult*>(result.object), nullptr, lower, upper);
  if (st != 0) return st;
  QonZRecursiveLockGuard g(&lock_);
  analysis_.exposureByCalculator = e;
  *out = e;
  return 0;
}

int16_t QonEDevelopISManager::GetAutoExposureCalc(QonZObjRef* out, QonZProgress* progress) {
  if (!out) return kFail;
  double red = 1.0, blue = 1.0;
  // The gains come from the white balance, limited to 0.1 to 9.9 if they are not already kept.
  // That path needs a scan context, so this exposure method fails without one, while the grid
  // method can fall back to green.
  int16_t st = CalcAutoWhiteBalance(&red, &blue, 0.1, 9.9, progress);
  if (st != 0) return st;
  auto* calc = new (std::nothrow) QonEAutoExposureCalc0();
  if (!calc) return kFail;
  QonZObjRef held(calc);
  QonZMatrix3 matrix;
  {
    QonZRecursiveLockGuard g(&lock_);
    matrix = analysis_.scanMatrix;
  }
  // The calculator is handed out only once its parameters are accepted; on failure the local
  // holder releases it.
  if ((st = calc->SetParam(red, blue, &matrix)) != 0) return st;
  *out = held;
  return 0;
}

int16_t QonEDevelopISManager::CalcAutoWhiteBalance(double* redGain, double* blueGain, double lower, double upper,
                                                   QonZProgress* progress) {
  if (!redGain || !blueGain) return kFail;
  {
    QonZRecursiveLockGuard g(&lock_);
    // Both gains must be present; one alone does not count as a kept answer.
    if (analysis_.whiteBalanceGains[0] != kNoGain && analysis_.whiteBalanceGains[1] != kNoGain) {
      *redGain = analysis_.whiteBalanceGains[0];
      *blueGain = analysis_.whiteBalanceGains[1];
      return 0;
    }
  }
  QonZObjRef calc;
  // Fetched before the scan, so a missing context fails early instead of after a full pass over
  // the image.
  int16_t st = GetAutoWBCalc(&calc);
  if (st != 0) return st;
  QonZObjRef result;
  if ((st = RunAnalysisScan(&result, progress)) != 0) return st;
  double red = 1.0, blue = 1.0;
  st = static_cast<QonEAutoWBCalc0*>(calc.object)
           ->CalcAWB(&red, &blue, *static_cast<const QonEISScanAutoResult*>(result.object), nullptr, lower, upper);
  if (st != 0) return st;
  // Both gains are stored under one lock, so a reader never pairs a new red gain with an old blue
  // one.
  QonZRecursiveLockGuard g(&lock_);
  analysis_.whiteBalanceGains[0] = red;
  analysis_.whiteBalanceGains[1] = blue;
  *redGain = red;
  *blueGain = blue;
  return 0;
}

int16_t QonEDevelopISManager::CalcAutoWhiteBalanceForFile(double* redGain, double* blueGain, double lower,
                                                          double upper) {
  // Shares the gains kept by CalcAutoWhiteBalance and leaves progress to that method's default
  // argument.
  return CalcAutoWhiteBalance(redGain, blueGain, lower, upper);
}

int16_t QonEDevelopISManager::GetAutoWBCalc(QonZObjRef* out) {
  if (!out) return kFail;
  QonZObjRef context;
  {
    QonZRecursiveLockGuard g(&lock_);
    context = analysis_.scanContext;
  }
  // The calculator takes its source from the scan context, so SetScanContext must have supplied
  // one.
  if (!context.object) return kFail;
  auto* calc = new (std::nothrow) QonEAutoWBCalc0();
  if (!calc) return kFail;
  QonZObjRef held(calc);
  const int16_t st = calc->SetSource(context);
  if (st != 0) return st;
  *out = held;
  return 0;
}
