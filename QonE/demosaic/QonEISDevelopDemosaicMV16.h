// The second MV16 stage: MV16P pixels (format 4002) to MV1x pixels (format
// 4010). Flat pixels pass through with their preliminary colours; at the
// others the stage smooths the pre-pass's weights and gap into the
// direction weights and strength that later MV1x stages read, and
// estimates each missing colour twice, by a gradient-gated mean of
// same-colour neighbours and by colour differences over robust means,
// blending the two by strength and gradient.
//
// With two threads the pixels of each line are split (ODD_EVEN by default,
// LEFT_RIGHT, MTDA_SIMPLE); with more, or whenever blocks can be had, whole
// lines of a block go to the threads. Every pixel depends on the input
// window only, so neither split changes the result. While DevelopLine runs,
// the thread keeps the line's analysis bytes summed down the columns for
// SmoothAnalysis. DevelopPixel is the per-pixel kernel: a
// demosaic that keeps this stage's margins, setter and threading but
// computes its pixels differently overrides it. This stage itself, on the
// 256-bit processors, computes eight pixels of one site kind at once (the
// same bytes).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16Pixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicMV16
    : public QonEISDevelopDemosaicBaseT<_QONEMV16PPIXEL, kFormatMV16P, _QONEMV1xPIXEL, kFormatMV1x> {
public:
  static constexpr int32_t kClassId = 500;
  static constexpr int32_t kDefaultSpreadThreshold = 200;    // T1
  static constexpr int32_t kDefaultGradientThreshold = 100;  // T2
  static constexpr int32_t kMinThreshold = 16;

  // Split ODD_EVEN.
  QonEISDevelopDemosaicMV16();
  // The worker calls this object's kernel: it stops first.
  ~QonEISDevelopDemosaicMV16() override { QuitWorker(); }

  int32_t GetClassId() override { return kClassId; }
  // Any count: pixels are independent of the split.
  int32_t GetMaxThreadCount() override { return kMaxThreads; }
  // Blocks of two lines a thread (BlockLinesFor) within kBlockBudget.
  int32_t GetLinesPerJob(int32_t width) override;
  // The chain waits on this stage: with the common 2 MiB a block of a wide
  // picture held fewer lines than there were threads (6 at 12,248 pixels),
  // so each block waited for its slowest line; 6 MiB gives 19 there and 30
  // (two a thread on 15) at 6,000.
  static constexpr int64_t kBlockBudget = int64_t{6} << 20;
  // 3 and 3; allocates the worker's line for ODD_EVEN.
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  // The pixels of part under the split mode, each through DevelopPixel.
  int16_t DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV16PPIXEL* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override;
  // Moves the worker's ODD_EVEN pixels into the line, then fills the
  // keep-output line, once both parts are done.
  int16_t CompleteLine(_QONEMV1xPIXEL* output, int32_t width, uint32_t* keep) override;

  // Spread threshold T1 and gradient threshold T2, each raised to 16 when
  // below. 0.
  virtual int16_t SetParam(int32_t t1, int32_t t2);
  int32_t GetSpreadThreshold() const { return t1_; }
  int32_t GetGradientThreshold() const { return t2_; }

protected:
  // Computes output pixel x of the line from the input table (entries -3..3,
  // columns x-3..x+3); phase is the pixel's own. Runs on either thread and
  // writes nothing but *out.
  virtual void DevelopPixel(_QONEMV1xPIXEL* out, const _QONEMV16PPIXEL* const* table, int32_t x, int32_t phase);

  // Steps every kernel of this stage shares. CopyInput copies the words and
  // analysis bytes (gap as strength) and clears the marks; SmoothAnalysis
  // replaces the weights by the trimmed means of the 4 x 4 pixels around x
  // (the weaker of the two set to 128) and the strength by the 5 x 5 gap
  // measure, from the line's column sums inside this stage's DevelopLine.
  static void CopyInput(const _QONEMV16PPIXEL& in, _QONEMV1xPIXEL* out);
  static void SmoothAnalysis(const _QONEMV16PPIXEL* const* table, int32_t x, _QONEMV1xPIXEL* out);

  int32_t t1_ = kDefaultSpreadThreshold;
  int32_t t2_ = kDefaultGradientThreshold;

private:
  // The pixels first, first + step, ... below end of a line (width
  // pixels), pixel x into output[x >> shift], eight of a site kind at a
  // time through the 256-bit kernel.
  void DevelopGroups(_QONEMV1xPIXEL* output, int32_t shift, const _QONEMV16PPIXEL* const* table, int32_t width,
                     int32_t phase, int32_t first, int32_t end, int32_t step);

  QonEOddEvenWorkerLine<_QONEMV1xPIXEL> workerLine_;
};

// The robust mean of eight colour differences a[i] - b[i] around base at
// strength s with spread threshold t1 (a and b are 16-bit levels): base plus
// the mean of all eight when they agree, else of trimmed, level-scaled
// subsets. Exposed for the tests.
int64_t MV16RobustMean(const int32_t a[8], const int32_t b[8], int64_t base, int32_t s, int32_t t1);
// Four robust means at once, of the sets a[k] - b[k] (16-bit words) around
// one base of 0..65535, in the vector lanes the stage gives a pixel's sets.
// Exposed for the tests.
void MV16RobustMeans4(const int32_t a[4][8], const int32_t b[4][8], int32_t base, int32_t s, int32_t t1,
                      int64_t out[4]);
// Eight robust means at once, set k of a[k] - b[k] (16-bit words) around
// base[k] (0..65535) at strength s[k], one set a lane as the stage's
// 256-bit kernel takes eight pixels (each through MV16RobustMean without
// the wide lanes). Exposed for the tests.
void MV16RobustMeans8(const int32_t a[8][8], const int32_t b[8][8], const int32_t base[8], const int32_t s[8],
                      int32_t t1, int64_t out[8]);
// Whether the kernels use their 256-bit forms (the default where the
// processor runs them) or the 128-bit ones; true when the wide forms are now
// in use. For the tests, which compare the two; not while stages run.
bool QonEMV16UseWideLanes(bool on);
// Whether they are in use (the pre-pass's lanes follow the same setting).
bool QonEMV16WideLanesInUse();
