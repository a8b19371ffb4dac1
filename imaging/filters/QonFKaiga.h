// The painting filter: through the centre of a square window it lays four
// bands (diagonal, anti-diagonal, centre rows, centre columns), finds in each
// the most colourful pixel and compares it with the band's mean; the band in
// which the two agree best wins, and the output is its most colourful pixel
// with saturation and brightness exaggerated (dull colours lose their
// saturation). Format 48 bits only; the statistics are taken afresh for
// every pixel.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "imaging/filters/QonFBuffer.h"

// 68 signed 32-bit words.
struct KaigaParam {
  int32_t windowSize;     // N = windowSize with its lowest bit set, 3 .. 63 (21)
  int32_t bandHalfWidth;  // 0 .. N / 2 (1)
  int32_t bandMask;       // bits 0..3: diagonal, anti-diagonal, rows, columns; below 2: diagonal (15)
  int32_t preferredBand;  // 0..3 gets a bonus of 500; -1 or less none; above 3 counts as 3 (1)
  int32_t reserved[64];
};
static_assert(sizeof(KaigaParam) == 272);

class QonFKaiga : public QonFBuffer {
public:
  static constexpr int32_t kBonus = 500;

  // {0, 272}.
  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override;
  // 48 bits, else kFilterBadFormat.
  int16_t CheckBitsPerPixel(int32_t bits) override;
  QonZRect* GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) override;

  // The derived settings of the current run.
  int32_t GetSide() const { return n_; }
  int32_t GetHalfWidth() const { return halfWidth_; }
  int32_t GetMask() const { return mask_; }
  int32_t GetPreferredBand() const { return preferred_; }

private:
  KaigaParam param_{};
  QonZBuffer<int32_t> chroma_;  // N lines of width
  int32_t n_ = 21;
  int32_t halfWidth_ = 1;
  int32_t mask_ = 15;
  int32_t preferred_ = 1;
};
