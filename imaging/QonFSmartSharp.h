// Detail-curve sharpening with overshoot folding, as a pair of stages.
// QonFSmartSharpPreprocess turns 48- or 64-bit lines into 128-bit pixels:
// the four samples (4087 as the fourth of a 48-bit line) and, per channel,
// the detail (the pixel minus the mean of the other 24 of its 5 x 5
// neighbourhood, saturated to 16 signed bits); in luminance mode (colour
// mode 5) only the fourth sample's detail, as sample 7. QonFSmartSharp owns
// one, limits a detail standing out beyond the second most extreme of its
// eight neighbours, maps it through a three-segment curve, optionally mixes
// the channels' responses and adds the result. Output format = input.
#pragma once

#include <cstdint>

#include "imaging/filters/QonFBuffer.h"

struct SmartSharpParam {
  int32_t strength;          // S, middle segment, in 1/256
  int32_t carried;           // 3, not read
  int32_t lowThreshold;      // T1
  int32_t highThreshold;     // T2
  int32_t lowSlope;          // K1, below T1, in 1/256
  int32_t highSlope;         // K3, above T2, in 1/256
  int32_t overshoot;         // L
  int32_t negativeStrength;  // SN; negative: S for both signs
  int32_t mixWeight;         // MW, 0..256
};
static_assert(sizeof(SmartSharpParam) == 36);

class QonFSmartSharpPreprocess : public QonFBuffer {
public:
  static constexpr uint8_t kLuminanceMode = 5;

  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  // No refusal-flag step, no parameters; 48 or 64 bits; a window of 5.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  // One line of 128-bit pixels.
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override { return QonFBuffer::EndRun(); }
  int16_t CheckBitsPerPixel(int32_t bits) override;
  QonZRect* GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) override;
};

class QonFSmartSharp : public QonFBuffer {
public:
  // {0, 36}, and the preprocess's Init.
  int16_t Init(FilterInfo* info) override;
  // 0, 3, 32, 112, 128, 64, 200, -1, 0.
  int16_t SetDefaultParam(void* block) override;
  // No refusal-flag step; 48 or 64 bits; connects the preprocess to reader
  // and its own 3-line window of 128-bit pixels to the preprocess.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  // Ends the preprocess, then itself.
  int16_t EndRun() override;
  int16_t ResetRun() override;
  int16_t CheckBitsPerPixel(int32_t bits) override;
  QonZRect* GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) override;

  // The response to the centre's detail d among its eight neighbours'
  // details (up-left, up, up-right, left, right, down-left, down,
  // down-right).
  static int32_t Response(const SmartSharpParam& p, int32_t d, const int32_t n[8]);

private:
  static int16_t Source(void* self, void* line);

  SmartSharpParam param_{};
  QonFSmartSharpPreprocess pre_;
  void* context_ = nullptr;
  int32_t spp_ = 3;
  bool luma_ = false;
};
