// Automatic white balance from an analysis scan: every zone whose step
// between its brightest band and the band just below is strong enough (and
// not too strong) votes with its step colour, weighted by how well the
// step's colour temperature and deviation fit four temperature classes.
// The result is a gain for channel 2 (red) and one for channel 0 (blue),
// relative to green; without votes, those of 5200 K at deviation 0.003.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/server/QonEImageTypeDefine.h"

class QonEISScanAutoResult;
class QonZWBCalc;

struct QonEAutoWBDetail {
  double channel2Gain = 0;  // before the caller's limits
  double channel0Gain = 0;
  uint8_t valid = 0;
};

class QonEAutoWBCalc0 : public QonZObjContents, public QonEImageTypeDefine {
public:
  static constexpr int32_t kClassCount = 4;

  bool CanDelete() override { return true; }

  // The camera's white-balance calculator (the holder's object); 0.
  int16_t SetSource(QonZObjRef calculator);
  // 0xFFFF (outputs untouched) without a calculator or when the 5200 K
  // gains cannot be had; else both gains clamped to [lower, upper].
  int16_t CalcAWB(double* channel2Gain, double* channel0Gain, const QonEISScanAutoResult& result,
                  QonEAutoWBDetail* detail, double lower, double upper);

  // The vote weight a x b of a step at kelvin and deviation in class i (0
  // when either factor is not positive, or for another class).
  static double ClassWeight(int32_t i, double kelvin, double deviation);
  // Width of class i in mired.
  static double ClassWidth(int32_t i);

  double stepFloor = 0.008;
  double lowStepRatio = 0.03;
  double highStepRatio = 0.33;

private:
  QonZObjRef calculator_;
};
