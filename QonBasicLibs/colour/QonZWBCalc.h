// White-balance calculator of one camera colour model: colour temperature and
// deviation to the camera's red and blue gains (green 1) and back, with an
// optional per-camera calibration that bends the model so that given
// (gains, temperature, deviation) entries come out exactly.
//
// Gains and primaries use red, green, blue order. A calculator is set up once
// by its owner and then only read, so conversions may run from several threads.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZVector2.h"

class QonZWBCalc : public QonZObjContents {
public:
  QonZWBCalc() = default;

  // Checks and stores the reference and limits, computes the white point and
  // builds the calibration from entryCount entries (0: none; 1 or negative:
  // refused). Optional limits may be null (defaults: gains (0, 0) to
  // (9.9, 9.9), 2000 to 90000 K, deviation -0.05 to 0.05); entry deviations
  // may be null, and an entry deviation of -10.0 means none. Entries whose
  // conversion fails are skipped. 0, or 0xFFFF at the first failed check
  // (what was stored before it stays).
  int16_t Setup(const QonZVector2* refGains, const double* refKelvin, const double* refDeviation,
                const QonZVector2* primaries, const QonZVector2* minGains, const QonZVector2* maxGains,
                const double* minKelvin, const double* maxKelvin, const double* minDeviation,
                const double* maxDeviation, int32_t entryCount, const QonZVector2* entryGains,
                const double* entryKelvins, const double* entryDeviations);

  // With both outputs null: whether the setting is reachable within the gain limits.
  int16_t KelvinToGains(double* redGain, double* blueGain, double kelvin, double deviation) const;
  int16_t GainsToKelvin(double* kelvin, double redGain, double blueGain, double* deviation) const;
  // Nominal to model temperature and deviation, and back.
  int16_t ApplyCalibration(double* modelKelvin, double* modelDeviation, double kelvin, double deviation) const;
  int16_t RemoveCalibration(double* kelvin, double* deviation, double modelKelvin, double modelDeviation) const;
  int16_t KelvinToGainsUncalibrated(double* redGain, double* blueGain, double kelvin, double deviation) const;
  int16_t GainsToKelvinUncalibrated(double* kelvin, double redGain, double blueGain, double* deviation) const;

  const QonZVector2& GetWhitePoint() const { return whitePoint_; }
  int32_t GetCalibrationPointCount() const { return calibrationCount_; }

private:
  QonZVector2 refGains_;
  double refKelvin_ = 0;
  double refDeviation_ = 0;
  QonZVector2 whitePoint_;
  QonZVector2 primaries_[3];
  QonZVector2 minGains_{0, 0};
  QonZVector2 maxGains_{9.9, 9.9};
  double minKelvin_ = 2000;
  double maxKelvin_ = 90000;
  double minDeviation_ = -0.05;
  double maxDeviation_ = 0.05;
  int32_t calibrationCount_ = -1;
  QonZSplineCurve miredCurve_;         // nominal mired -> model mired
  QonZSplineCurve inverseMiredCurve_;  // model mired -> nominal mired
  QonZSplineCurve deviationCurve_;     // nominal mired -> model minus nominal deviation
};
