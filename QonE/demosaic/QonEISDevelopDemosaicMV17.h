// The second MV17 stage: MV16P pixels (format 4002) to MV1x pixels (format
// 4010). Flat sites keep the preprocess's first guesses. At every other
// site each missing colour blends a directional mean of same-colour
// neighbours (gated by their gradients, with a colour-ratio alternative
// from the neighbouring green sites) with a robust colour difference along
// rows and columns, weighted by the local row/column class and the local
// step strength. The class bytes travel on, smoothed over the site's
// neighbourhood, for the stages behind. Up to two threads split each line
// (ODD_EVEN, LEFT_RIGHT, MTDA_SIMPLE); every pixel depends on the input
// window only.
#pragma once

#include <cstdint>

#include "QonE/demosaic/QonEISDevelopDemosaicMV16.h"

// The MV16 demosaic's margins (3 and 3), thresholds, class id and
// two-thread split, with a kernel of its own.
class QonEISDevelopDemosaicMV17 : public QonEISDevelopDemosaicMV16 {
public:
  // The worker calls this object's kernel: it stops first.
  ~QonEISDevelopDemosaicMV17() override { QuitWorker(); }

  // The spread threshold of the robust colour difference and the direction
  // threshold of the directional means, each raised to 16 when below. 0.
  virtual int16_t SetThresholds(int32_t spread, int32_t direction) { return SetParam(spread, direction); }
  int32_t GetDirectionThreshold() const { return GetGradientThreshold(); }

protected:
  void DevelopPixel(_QONEMV1xPIXEL* out, const _QONEMV16PPIXEL* const* table, int32_t x, int32_t phase) override;
};

// The building blocks of the kernel, exposed for the tests.

// A directional mean of n candidates (value, gradient): those whose
// gradient is at most the direction threshold (and whose extra flag is set,
// when flags are given) are accepted; with at least required of them their
// plain means, else means weighted by 16384 / max(threshold, gradient) over
// all with the smallest gradient. A second value per candidate, when given,
// is averaged with the same weights.
struct QonEMV17Mean {
  int64_t value = 0;
  int64_t second = 0;
  int64_t gradient = 0;
  int32_t accepted = 0;
};
QonEMV17Mean QonEMV17DirectionalMean(int32_t n, const int64_t* value, const int64_t* second, const int64_t* gradient,
                                     const bool* extra, int32_t threshold, int32_t required);

// The robust colour difference at a site with centre value z of the
// eight differences minuend[i] - subtracted[i] (16-bit words): the centre
// plus their mean when they agree within the spread limit, else plus a
// trimmed mean of their ratio forms. Products are 64-bit.
int64_t QonEMV17RobustDifference(const int32_t minuend[8], const int32_t subtracted[8], int64_t z, int32_t strength,
                                 int32_t spread);

// The weight (in 256ths) of the directional estimate for a gradient at a
// step strength; not limited to 0..256.
int64_t QonEMV17BlendWeight(int64_t gradient, int32_t strength);

// A value measured at the green level from moved to the level to, each
// level floored at 64. 64-bit.
int64_t QonEMV17RatioTransfer(int64_t value, int64_t to, int64_t from);
