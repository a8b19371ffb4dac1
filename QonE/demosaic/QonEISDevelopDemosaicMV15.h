// The second MV15 stage: MV15P pixels (format 4001) to MV1x pixels (format
// 4010). With a noise level it filters same-colour noise and smooths flat
// areas; it refreshes each non-flat site's classes from its neighbourhood
// and interpolates the two missing colours from robust, ratio-corrected
// colour differences, blending a row and a column estimate by the row/
// column class. Up to two threads split each line (ODD_EVEN, LEFT_RIGHT,
// MTDA_SIMPLE); every pixel depends on the input window only.
#pragma once

#include <cstdint>

#include "QonE/demosaic/QonEMV15Pixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicMV15
    : public QonEISDevelopDemosaicBaseT<_QONEMV15PPIXEL, kFormatMV15P, _QONEMV1xPIXEL, kFormatMV1x> {
public:
  static constexpr int32_t kClassId = 498;
  static constexpr int32_t kDefaultSpread = 200;
  static constexpr int32_t kDefaultRatioFloor = 256;

  // The worker reads this object's parameters: it stops first.
  ~QonEISDevelopDemosaicMV15() override { QuitWorker(); }

  int32_t GetClassId() override { return kClassId; }
  int32_t GetMaxThreadCount() override { return 2; }
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV15PPIXEL* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override;
  int16_t CompleteLine(_QONEMV1xPIXEL* output, int32_t width, uint32_t* keep) override;
  // Spread threshold, ratio floor (a divisor: below 1 refused with -1,
  // nothing changed) and noise level. 0.
  virtual int16_t SetParams(int32_t spread, int32_t ratioFloor, int32_t noiseLevel);

  int32_t GetSpread() const { return spread_; }
  int32_t GetRatioFloor() const { return ratioFloor_; }
  int32_t GetNoiseLevel() const { return noise_; }
  // The line kernel's form: 0 pixel by pixel, 1 the eight samples of a set
  // in 128-bit lanes, 2 in 256-bit lanes (when the processor has AVX2). All
  // give the same bytes.
  void SetLaneForm(int32_t form) { laneForm_ = form; }
  static int32_t BestLaneForm();

private:
  int32_t spread_ = kDefaultSpread;
  int32_t ratioFloor_ = kDefaultRatioFloor;
  int32_t noise_ = 0;
  int32_t laneForm_ = BestLaneForm();
  QonEOddEvenWorkerLine<_QONEMV1xPIXEL> workerLine_;
};

// The robust colour difference of eight samples (a_i, b_i) at a site whose
// reference colour is c: the mean difference when the differences agree
// within the threshold, else trimmed means of ratio-corrected differences.
// Exposed for the tests.
int64_t QonEMV15Estimate(const int32_t a[8], const int32_t b[8], int64_t c, int32_t strength, int32_t spread,
                         int32_t ratioFloor);
