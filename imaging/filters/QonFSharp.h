// The sharpening filter: a disc of equal taps around a weighted centre,
// built from a small record and run by the N x N convolution. Taps of -1
// give an unsharp mask whose strength follows the amount; with the sharpen
// mode off the taps are +1 and the result is a centre-weighted smoothing.
// The radius follows the size of the whole image. Formats 48 and 64 bits.
//
// A record that switches the kernel off (amount 0 or a negative
// radiusFactor) passes its lines through unchanged.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/filters/QonFNxN.h"

// 256 bytes.
struct SharpParam {
  int32_t radiusFactor;  // radius = radiusFactor x max(imageWidth, imageHeight) / 16384, at least 1 (96)
  int32_t amount;        // centre weight control; 0 switches the kernel off (85)
  uint8_t sharpenMode;   // 1 taps -1, side from half the radius; 0 taps +1, from twice (1)
  uint8_t smoothRowThinning;   // (1)
  uint8_t sharpenRowThinning;  // (0)
  uint8_t reserved0;
  int32_t smoothThinningSize;   // (7)
  int32_t sharpenThinningSize;  // (7)
  int32_t maxKernelSize;        // clamped to 3 .. 63 (21)
  int32_t kernelSize;           // fixed side; 0 or less automatic (0)
  uint8_t alphaMode;            // the kernel's alphaMode (0)
  uint8_t reserved[227];
};
static_assert(sizeof(SharpParam) == 256);

class QonFSharp : public QonFNxN {
public:
  // {0, 256}.
  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override;
  // {-h, -h, N - h, N - h} for the side the record builds (null: defaults).
  QonZRect* GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) override;

  // The kernel of a record for an image of the given size: the side N, the
  // taps and the divisor in an NxNParam. False for a record that switches
  // the kernel off. p's maxKernelSize is clamped in place.
  static bool BuildKernel(SharpParam* p, int32_t imageWidth, int32_t imageHeight, NxNParam* kernel);
  // Whether the current run passes its lines through.
  bool IsPassThrough() const { return passThrough_; }

private:
  SharpParam param_{};
  bool passThrough_ = false;
  FilterLineReader passReader_ = nullptr;
};
