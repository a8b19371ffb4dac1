// The zipper-correction pair on MV1x pixels (format 4010 in and out): it
// removes colour words that alternate between two levels from one pixel to
// the next along a line, a column or a diagonal, working where and in the
// direction the demosaic's analysis bytes say, and marks each pixel it
// examines in one of the four spare bytes (10 along the line, 11 along the
// column, 12 and 13 along the two diagonals) so that later passes skip it.
//
// QonEISDevelopDCPreprocess corrects along the line; QonEISDevelopDC
// corrects along columns and diagonals and by default then smooths once
// more along the line. A line depends only on the window, so both split
// blocks of whole lines over their threads (a kernel called for part of a
// line computes it all on part 0); their kernels leave the keep-output line
// as the template clears it. Sites without a Bayer phase
// get no per-site correction (their words pass as they come, or with the
// all-words smoothing of the passes that use it).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDCPreprocess
    : public QonEISDevelopDemosaicBaseT<_QONEMV1xPIXEL, kFormatMV1x, _QONEMV1xPIXEL, kFormatMV1x> {
public:
  static constexpr int32_t kClassId = 531;
  static constexpr int32_t kThreshold = 15;
  // A line of the pair's passes costs about what waking a worker does: a
  // worker is woken for two lines of a row-pass block or more, for three of
  // a column-pass block.
  static constexpr int32_t kLeastLinesPerPart = 2;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetMaxThreadCount() override { return kMaxThreads; }
  int32_t GetLeastLinesPerPart() override { return kLeastLinesPerPart; }
  int32_t GetLinesPerJob(int32_t width) override;
  // 2 and 0; allocates nothing.
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV1xPIXEL* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }
  // Smoothing only (non-zero) or directional corrections (0). 0.
  virtual int16_t SetParam(uint8_t smoothingOnly);

  uint8_t GetSmoothingOnly() const { return smoothingOnly_; }

private:
  int32_t threshold_ = kThreshold;
  uint8_t smoothingOnly_ = 0;
};

class QonEISDevelopDC : public QonEISDevelopDemosaicBaseT<_QONEMV1xPIXEL, kFormatMV1x, _QONEMV1xPIXEL, kFormatMV1x> {
public:
  static constexpr int32_t kClassId = 532;
  static constexpr int32_t kThreshold = 15;
  static constexpr int32_t kLeastLinesPerPart = 3;

  ~QonEISDevelopDC() override { QuitWorker(); }

  int32_t GetClassId() override { return kClassId; }
  int32_t GetMaxThreadCount() override { return kMaxThreads; }
  int32_t GetLeastLinesPerPart() override { return kLeastLinesPerPart; }
  int32_t GetLinesPerJob(int32_t width) override;
  // 2 and 2; allocates a work line a thread (0xFFFF when it cannot).
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV1xPIXEL* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  // Frees the work line.
  int16_t EndDevelop() override;
  // a: the column pass smooths only; b: the row smoothing pass follows the
  // column pass (when a is 0). 0.
  virtual int16_t SetParam(uint8_t a, uint8_t b);

  uint8_t GetFlagA() const { return flagA_; }
  uint8_t GetFlagB() const { return flagB_; }

private:
  int32_t t1_ = kThreshold;
  int32_t t2_ = kThreshold;
  uint8_t flagA_ = 0;
  uint8_t flagB_ = 1;
  // parts_ lines of workStride_ pixels.
  QonZBuffer<_QONEMV1xPIXEL> work_;
  int32_t workStride_ = 0;
  int32_t parts_ = 0;
};
