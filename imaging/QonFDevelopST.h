// Radial shading correction of the mosaic: each channel's sample is
// multiplied by its own gain curve over the squared distance from the
// optical centre (linear between the points, the end gains beyond them;
// products clamped to 0 .. 65535). A channel with fewer than 2 points
// passes unchanged; counts beyond 64 are taken as 64. The stage keeps no
// window: each source line is corrected in place. Its Prescan derives the
// three curves from a flat-field frame (31 bins to the half diagonal).
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "codecs/raw/param/QonFDevelopParam.h"
#include "imaging/filters/QonFBase.h"

class QonFDevelopST : public QonFBase {
public:
  // What Init reports; the stage reads and writes the STParam part of it.
  static constexpr int32_t kParamBytes = 3360;
  static_assert(sizeof(STParam) <= size_t(kParamBytes));
  static constexpr int16_t kNoWorkLine = -10003;

  // {1, 3360}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // An STParam of defaults (centre -100000, no points).
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused, kFilterBadFormat for anything but 48 bits; the
  // block's curves over r² (the centre of the full image when the block's
  // lies at -100000 or below); the status of the last curve set.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override { return 0; }
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;
  // Fills the STParam at result with curves measured on the run's frame: per
  // channel, bins of the distance to the frame's centre (a 31st of the half
  // diagonal each) holding the mean radius and mean level of its sites; gain
  // = level of bin 0 / level of the bin. An empty bin takes the gain of the
  // nearest filled one (the lower on a tie); a level of 0 gives gain 1.
  // The centre fields are left as they are. kNoWorkLine without a line.
  int16_t PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext, void* result,
                  uint32_t reserved) override;

  const STParam& GetParam() const { return param_; }
  double GetCentreX() const { return cx_; }
  double GetCentreY() const { return cy_; }
  // The gain of channel c at squared distance r2.
  double Gain(int32_t c, double r2) const;

private:
  STParam param_;
  FilterRunDescription run_{};
  FilterLineReader reader_ = nullptr;
  QonZSplineCurve curve_[3];
  bool on_[3] = {};
  double cx_ = 0, cy_ = 0;
  int32_t line_ = 0;
};
