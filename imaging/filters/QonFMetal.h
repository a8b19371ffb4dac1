// The metal-tone point filter: each pixel's weighted brightness, folded back
// at the ends of its range, goes through a metal curve with several
// highlight bands and becomes grey or a colour of one hue with a
// level-dependent saturation. A prescan measures the skin-weighted mean
// brightness and sets the level offset that brings it to a target level.
// Formats 24, 32, 48 and 64 bits.
#pragma once

#include <cstdint>

#include "codecs/raw/cpu/QonZCpuFeatures.h"
#include "imaging/filters/QonFPointFilter.h"

// 65 signed 32-bit words.
struct MetalParam {
  int32_t metalHue;  // 8-bit hue of the tint; outside 0 .. 255 grey metal (35)
  int32_t blueWeight;     // (1)
  int32_t greenWeight;    // (6)
  int32_t redWeight;      // (3)
  int32_t weightDivisor;  // (10)
  int32_t levelOffset;    // added to the weighted brightness; the prescan writes it (0)
  int32_t targetLevel;    // the prescan's target (160)
  int32_t reserved[58];
};
static_assert(sizeof(MetalParam) == 260);

extern const uint8_t MetalValueCurve[256];
extern const uint8_t MetalSaturationCurve[256];

class QonFMetal : public QonFPointFilter {
public:
  QonFMetal();

  // {0, 260}.
  int16_t Init(FilterInfo* info) override;
  // result is the MetalParam whose weights and divisor are used and whose
  // levelOffset is written. Each line is read in the run's own format and
  // its pixels as 8-bit samples (16-bit ones as min(s / 16, 255)). A failed
  // read is returned.
  int16_t PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext, void* result,
                  uint32_t reserved) override;
  int16_t SetDefaultParam(void* block) override;
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessLine(void* pixels, int32_t count) override;

  // The folded level of 8-bit samples, and of 16-bit ones (0 .. 255).
  int32_t Level8(int32_t b, int32_t g, int32_t r) const;
  int32_t Level16(int32_t b, int32_t g, int32_t r) const;
  // The target colour of a level for a run of bitsPerPixel.
  void Target(int32_t level, int32_t bitsPerPixel, uint8_t* b, uint8_t* g, uint8_t* r) const;

private:
  int64_t Weighted(int32_t b, int32_t g, int32_t r) const;

  MetalParam param_{};
  QonZDivisorReciprocal divisor_;
};
