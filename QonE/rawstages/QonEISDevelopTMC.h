// Green balance: evens out the two green sites of the Bayer tile, which
// record their red and blue neighbours with different crosstalk. Each green
// moves by (A x the sum of its horizontal neighbours - B x the sum of its
// vertical ones) / 16384, with the factor pair (A, B) chosen by the row
// kind; greens near the top of a 12-bit range take the mean of themselves
// and their upper-left green instead. Red and blue sites pass unchanged.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/rawstages/QonERawStageBase.h"

class QonEISDevelopTMC : public QonERawStageBase {
public:
  QonEISDevelopTMC() = default;
  ~QonEISDevelopTMC() override = default;

  int32_t GetClassId() override { return 462; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;

  // The factors in 1/16384 (first: FactGrB, second: FactGbR). 0xFFFF and no
  // change when either is negative.
  virtual int16_t SetFactors(int32_t first, int32_t second);

  int32_t GetFirstFactor() const { return first_; }
  int32_t GetSecondFactor() const { return second_; }

private:
  int32_t first_ = 0;
  int32_t second_ = 0;
  QonZRect rect_;
  int32_t row_ = 0;
};
