// The MV2 judge: classifies a Bayer site by which neighbours are similar to
// it within a threshold. The mask indexes a pattern table (256 entries for
// the non-green sites, 1024 for the green ones). No per-call state: worker
// threads share one judge.
#pragma once

#include <cstdint>

#include "codecs/raw/mv2/QonZMV2Kernels.h"
#include "codecs/raw/mv2/QonZMV2TypeDefine.h"

class QonZMV2RawJudge : public QonZMV2Object {
public:
  static constexpr int32_t kDefaultThreshold = 81;

  // Negative thresholds are refused with -1.
  virtual int16_t SetThreshold(int32_t threshold);
  virtual int32_t GetTableSize(int32_t phase) const { return TableSizeForPhase(phase); }
  // 256 for phase 0 or 3, else 1024.
  virtual int32_t TableSizeForPhase(int32_t phase) const;
  virtual int32_t Reserved(int32_t, int32_t) { return -1; }
  // Mask of the site at x with the given phase.
  //  Green sites (1, 2), ten bits: 0 row y (x-2) ~ row y (x+2); 1 UL ~ V;
  //  2 UR ~ V; 3 DR ~ V; 4 DL ~ V; 5 row y+2 ~ V; 6 row y (x+2) ~ V; 7 the
  //  same test as 5; 8 row y (x-2) ~ V; 9 row y-2 ~ row y+2.
  //  Other sites, eight bits: 0 row y-2 ~ V; 1 row y (x-2) ~ V;
  //  2 row y (x+2) ~ V; 3 row y+2 ~ V; 4 U ~ D; 5 L ~ R; 6 UL ~ DR; 7 UR ~ DL.
  // a ~ b holds when |a - b| <= threshold.
  virtual void JudgePixel(uint32_t* mask, const QonZMV2Rows& rows, int32_t phase, int32_t x) const;
  // Masks of count pixels, pixel i at x = i * step with the phase of that x;
  // masks[i] receives pixel i's. A count below 1 does nothing.
  virtual void JudgeLine(uint32_t* masks, const QonZMV2Rows& rows, int32_t phase, int32_t count, int32_t step) const;
  virtual int32_t GetThreshold() const { return threshold_; }

private:
  int32_t threshold_ = kDefaultThreshold;
};
