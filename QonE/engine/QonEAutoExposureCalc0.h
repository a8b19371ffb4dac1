// Automatic exposure: an EV correction (positive brightens) from the zone
// statistics of an analysis scan. Two aims at once: the texture-weighted
// logarithmic average of the zones at 13 % of the usable range, and the
// zone at the 88th percentile of a chroma-weighted distribution at 85 %.
// Of the six candidate corrections (one per aim and channel) the mean of
// the second and third smallest is taken.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonE/server/QonEImageTypeDefine.h"

class QonEISScanAutoResult;

struct QonEAutoExposureDetail {
  double averageEV[3] = {0, 0, 0};
  double highlightEV[3] = {0, 0, 0};
  double correction = 0;  // before the caller's limits
  uint8_t valid = 0;
};

class QonEAutoExposureCalc0 : public QonZObjContents, public QonEImageTypeDefine {
public:
  bool CanDelete() override { return true; }

  // The white-balance gains of channels 2 and 0 and the colour matrix
  // (null: the identity). 0.
  int16_t SetParam(double channel2Factor, double channel0Factor, const QonZMatrix3* matrix);
  // 0xFFFF (outputs untouched) for a Bayer result, an empty zone range, a
  // usable range of 0 or below, or no memory; else the correction clamped
  // to [lower, upper].
  int16_t CalcAE(double* correction, const QonEISScanAutoResult& result, QonEAutoExposureDetail* detail,
                 double lower, double upper);

  double targetLevel = 0.13;
  int32_t lowPercentile = 0;
  int32_t highPercentile = 99;
  double highlightLevel = 0.85;
  int32_t highlightPercentile = 88;
  int32_t halfBinCount = 64;
  double textureFloor = 0.01;
  double channel2Factor = 1.0;
  double channel0Factor = 1.0;
  QonZMatrix3 matrix = QonZMatrix3::Identity;
};
