// The second MV10 stage: MV10P pixels (format 4000) to MV1x pixels (format
// 4010). A first pass over the line smooths the pre-pass's weights (3 x 3)
// and gap strengths (5 x 5); a second estimates each missing colour from 16
// colour differences of the 5 x 5 raw window: a direction-weighted mean, a
// flatness test, and four robust differences picked by an ordering network,
// blended by the strength. Sites without a Bayer phase keep the sample in
// all three words. One thread.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicMV10
    : public QonEISDevelopDemosaicBaseT<_QONEMV10PPIXEL, kFormatMV10P, _QONEMV1xPIXEL, kFormatMV1x> {
public:
  static constexpr int32_t kClassId = 496;
  static constexpr uint32_t kDefaultFlatThreshold = 100;

  ~QonEISDevelopDemosaicMV10() override { QuitWorker(); }

  int32_t GetClassId() override { return kClassId; }
  // 2 and 2; allocates the window buffer (0xFFFF when it cannot).
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV10PPIXEL* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  // Frees the window buffer.
  int16_t EndDevelop() override;
  // The flatness threshold and the normalise flag. 0.
  virtual int16_t SetParam(uint32_t threshold, uint8_t normalise);

  uint32_t GetFlatThreshold() const { return threshold_; }
  uint8_t GetNormalise() const { return normalise_; }

  // The kernel's form: 0 one pixel at a time, 1 lanes of 128 bits, 2 lanes
  // of 256 bits (when the processor has them, else 1). Every form gives the
  // same bytes; lanes serve phases 0..3 with normalise off.
  void SetLaneForm(int32_t form) { laneForm_ = form; }
  static int32_t BestLaneForm();

private:
  int16_t DevelopLineOneByOne(_QONEMV1xPIXEL* output, const _QONEMV10PPIXEL* const* table, int32_t width,
                              int32_t phase, uint32_t* keep);

  uint32_t threshold_ = kDefaultFlatThreshold;
  uint8_t normalise_ = 0;
  int32_t laneForm_ = BestLaneForm();
  QonZBuffer<uint16_t> window_;
  // The lane kernel's planes of the line (see the source), the slot of
  // each window line, and the line and window they were last filled for.
  QonZBuffer<uint8_t> planes_;
  int8_t rowSlot_[5] = {0, 1, 2, 3, 4};
  bool planesValid_ = false;
  int32_t planesLine_ = 0;
  const _QONEMV10PPIXEL* planesTable_[5] = {};
};

// The strength of the MV demosaics from the 25 gap bytes' sum all, the
// count n of those above 40 and their sum strong.
inline uint8_t QonEMVStrengthOf(int32_t all, int32_t n, int32_t strong) {
  if (n <= 5) return static_cast<uint8_t>(all / 25);
  if (n <= 8) return static_cast<uint8_t>(((9 - n) * all / 25 + (n - 5) * (strong / n)) / 4);
  return static_cast<uint8_t>(strong / n);
}

// The strength of the MV demosaics at column x from the gap bytes of the
// 5 x 5 pixels around it (table entries -2..2): their mean while at most
// five exceed 40, then drawn toward the mean of those that do, which alone
// counts from nine of them on.
template <class P>
inline uint8_t QonEMVGapStrength(const P* const* table, int32_t x) {
  int32_t all = 0, n = 0, strong = 0;
  for (int32_t dy = -2; dy <= 2; ++dy) {
    const P* row = table[dy] + x;
    for (int32_t dx = -2; dx <= 2; ++dx) {
      const int32_t g = row[dx].gap, big = g > 40;
      all += g;
      n += big;
      strong += g & -big;
    }
  }
  return QonEMVStrengthOf(all, n, strong);
}

// OrderFour's permutation of (a, b, c, d) into out[0..3], by at most three
// comparisons. Exposed for the tests.
void QonEMV10OrderFour(int32_t a, int32_t b, int32_t c, int32_t d, int32_t out[4]);

// One estimate from the 5 x 5 window w (row by row) with difference table
// (tableA, tableB), base, weight hv and strength s; *flat its flat flag.
// Exposed for the tests.
int64_t MV10Estimate(const uint16_t w[25], const int8_t tableA[16], const int8_t tableB[16], int64_t base,
                         int32_t hv, int32_t s, uint32_t threshold, bool normalise, uint8_t* flat);
