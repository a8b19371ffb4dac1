// Fitting of the 3x3 colour matrix that best maps measured colours onto
// target colours (for instance a photographed chart's patch means onto its
// reference colours). A candidate's error is the weighted mean over the
// samples of one of eight colour-difference measures; the search is a small
// genetic search seeded with the exact fits of every three samples, keeping
// the best few candidates, perturbing half of them and breeding pairwise
// averages. Every candidate is normalised so that white keeps a chosen
// balance. Deterministic: the search restarts the thread's generator at 0.
//
// Colours are in system order (0 blue, 1 green, 2 red).
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZVector2.h"

struct QonZColorMatrixSample {
  double source[3] = {0, 0, 0};  // measured colour
  double target[3] = {0, 0, 0};
  double weight = 0;
};

// Normalises so that white (1, 1, 1) maps to: mode 1 the mean of its image
// on every channel, mode 2 its image divided by that mean, mode 3 (1, 1, 1).
// Other modes copy. 0xFFFF, out unchanged, when a channel of white's image
// is 0 or negative. out may be in.
int16_t NormalizeColorMatrix(QonZMatrix3& out, const QonZMatrix3& in, int32_t mode);

class QonZColorMatrix {
public:
  QonZColorMatrix() = default;
  QonZColorMatrix(const QonZColorMatrix& other);
  QonZColorMatrix& operator=(const QonZColorMatrix& other) {
    Assign(other);
    return *this;
  }
  virtual ~QonZColorMatrix() = default;

  // Error of one sample (predicted against target) by the measure; measures
  // 3..7 need the RGB-to-XYZ matrix and 4..7 the white XYZ: without them,
  // and for unknown measures, 0.0.
  virtual double GetError(const double* predicted, const double* target, const double* whiteXyz,
                          const QonZMatrix3* rgbToXyz) const;
  virtual void Assign(const QonZColorMatrix& other);
  // Null when memory is short.
  virtual QonZColorMatrix* Clone() const;

  // A different measure or weights clear the fitted flag; null weights are
  // (1, 1, 1). Returns 0.
  int16_t SetMetric(int32_t measure, const double* weights);
  // Searches unless fitted, then writes the matrix; with an RGB-to-XYZ
  // matrix the result is composed with the conversion from XYZ into the
  // RGB space of the target primaries (default sRGB). The error receives the
  // root of the mean error. 0xFFFF when the search cannot run (nothing
  // written), or the status of the RGB conversion.
  int16_t Fit(QonZMatrix3& out, double* error, const double* whiteXyz, const QonZMatrix3* rgbToXyz,
              const QonZVector2* targetPrimaries);
  // The genetic search; 0, or 0xFFFF when it cannot start: fewer than 3
  // samples, weights summing to 0, a measure whose colour data are missing,
  // no memory, or no three samples with a normalisable exact fit.
  int16_t Search(const double* whiteXyz, const QonZMatrix3* rgbToXyz);
  // The normalised matrix mapping the three sources exactly onto their
  // targets; -10101 for linearly dependent sources.
  int16_t FitThreeSamples(QonZMatrix3& out, const QonZColorMatrixSample& a, const QonZColorMatrixSample& b,
                          const QonZColorMatrixSample& c) const;
  // Random perturbation by the mutation step, then normalisation (status).
  int16_t Mutate(QonZMatrix3& m) const;
  // Weighted mean of GetError over the samples, predictions clamped to
  // 0 .. clamp limit. Infinity when the weights sum to 0.
  double GetMeanError(const QonZMatrix3& m, const QonZColorMatrixSample* samples, int32_t count,
                      const double* whiteXyz, const QonZMatrix3* rgbToXyz) const;
  // Weighted absolute difference of measures 0 and 1 before squaring; 0.0
  // for other measures.
  double GetDistance(const double* predicted, const double* target) const;

  int32_t measure = 0;
  double weights[3] = {0.3333333333333333, 0.3333333333333333, 0.33333333333333337};
  // Filled by the caller, who clears `fitted` after changing them.
  QonZBuffer<QonZColorMatrixSample> samples;
  int32_t normalizeMode = 3;
  double clampLimit = 255.0;
  double mutationStep = 0.004;
  int32_t generationLimit = 20000;
  int32_t population = 7;
  // Seconds; negative: no limit.
  int32_t timeLimit = -1;
  QonZMatrix3 resultMatrix;
  double resultError = 0;
  uint8_t fitted = 0;
  int32_t lastImprovement = 0;
};
