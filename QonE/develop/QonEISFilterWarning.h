// Clipping marks for the preview's warning overlay: the alpha byte of every
// examined 8-bit pixel (blue, green, red, alpha) becomes a flag byte.
//   1   examined
//   2   red empty while blue or green is strong    (colour test)
//   4   green empty while blue or red is strong    (colour test)
//   8   blue empty while green or red is strong    (colour test)
//   16, 32, 64  red, green, blue at the highlight limit (highlight test)
//   128 all three at or below the shadow limit      (shadow test)
// Pixels whose alpha is 0 are left alone. A factor of exactly -1.0 turns its
// test off.
#pragma once

#include <cstdint>

#include "QonE/server/QonEImageServerFilter.h"

class QonEISFilterWarning : public QonEImageServerFilter {
public:
  // Shadow, highlight and colour factors of the source's level. 0.
  int16_t SetFactors(double shadow, double highlight, double colour);

  // A source of another format than 32: -1. The thresholds come from the
  // source's level here.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int32_t GetClassId() override { return 382; }

  // Threshold of a test (0 shadow, 1 highlight, 2 colour) for channel c
  // (0 blue, 1 green, 2 red), as computed by the last BeginRect.
  int32_t GetThreshold(int test, int c) const { return thresholds_[test][c]; }

private:
  void Mark(uint8_t* px, int32_t width) const;

  double factors_[3] = {0.0, 1.0, -1.0};
  int32_t thresholds_[3][3] = {};
};
