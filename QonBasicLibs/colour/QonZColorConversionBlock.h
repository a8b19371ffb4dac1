// The develop pipeline's colour conversion: an input stage that undoes an
// encoding gamma and a base tone curve, an input matrix, four three-curve
// sets, a colour matrix with white-balance gains, an output matrix and an
// output stage that encodes again. Single colours convert in double
// precision; pixels convert through 16-bit lookup tables and fixed-point
// matrices that are derived on demand from the fields below.
//
// Channels are in system order: 0 blue, 1 green, 2 red. Every setter that
// changes conversion data invalidates the derived tables; the next pixel
// conversion rebuilds them. Table building and invalidation run under the
// block's one-byte lock, so several threads converting through one block
// build the tables once; setters are not locked against conversions (set a
// block up before sharing it).
//
// Value semantics: copies and assignments take every field but the derived
// tables, which start (or become) empty.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZVector2.h"

class QonZColorConversionBlock {
public:
  // The initial state of InitColorConversionBlock.
  QonZColorConversionBlock();
  QonZColorConversionBlock(const QonZColorConversionBlock& other);
  QonZColorConversionBlock& operator=(const QonZColorConversionBlock& other);
  ~QonZColorConversionBlock() = default;

  // True as soon as one field differs, in this order: colour matrix, gains,
  // curve sets 1 to 3, exponent, curve set 4, value limit and gamma, the
  // three develop-stage values, base curve and its inverse, input and output
  // matrices, tone scale and gains, linear toe, fine-table factor, output
  // maximum. Matrices and gains compare within 1e-10 of their length, the
  // doubles within 1e-10 relative, curves point by point, curve-set numbers
  // and integers exactly. The derived tables never take part.
  bool operator!=(const QonZColorConversionBlock& other) const;
  bool operator==(const QonZColorConversionBlock& other) const { return !(*this != other); }

  // Every group to its initial state: identity matrices and gains 1, empty
  // and disabled curve sets (scale 100, range 65535, gains 1), exponent 1,
  // value limit 255, gamma 1, develop-stage values -1, -1, 2147483647, empty
  // base curve, tone scale 100 and gains 1, linear toe on, fine-table factor
  // 1, no output maximum; tables invalid.
  void InitColorConversionBlock();

  // Frees the derived tables under the lock and marks them invalid.
  void InvalidateTables();

  // Gamma, value limit, base curve (unsorted; none: empty) and its inverse,
  // tone scale and gains; curve sets 1, 2 and 4 take (tone scale, value
  // limit, tone gains) as their numbers. The base curve's SetPoints status
  // is returned (the rest is stored either way).
  int16_t SetToneParams(double gamma, double valueLimit, int32_t pointCount, const QonZVector2* points,
                        double toneScale, double toneGain0, double toneGain1, double toneGain2);
  // Value limit, also written into the range of curve sets 1, 2 and 4.
  int16_t SetToneRange(double valueLimit);
  // Base curve from the points, unsorted (none: empty), and its inverse;
  // the base curve's SetPoints status.
  int16_t SetBaseCurve(int32_t pointCount, const QonZVector2* points);
  int16_t ResetBaseCurve();
  int16_t SetGamma(double gamma);

  // Each output optional: red ratio = gain 2 / gain 1, blue ratio =
  // gain 0 / gain 1, green gain = gain 1.
  int16_t GetMatrixAndGains(QonZMatrix3* matrix, double* redRatio, double* blueRatio, double* greenGain) const;
  // Each input optional: the matrix is replaced; a green gain g rescales all
  // three gains by g / gain 1; then the ratios set gains 2 and 0 relative to
  // gain 1. Rebuilds the scaled matrix.
  int16_t SetMatrixAndGains(const QonZMatrix3* matrix, const double* redRatio, const double* blueRatio,
                            const double* greenGain);
  // Identity matrix, gains 1.
  int16_t ResetMatrix();

  int16_t GetCurveSet1(QonZSplineCurveSet3& out) const;
  // Copy the set's curves (unsorted), then take (tone scale, value limit,
  // tone gains) as its numbers; enabled when a curve has 2 points or more.
  // No set: curves emptied, set disabled.
  int16_t SetCurveSet1(const QonZSplineCurveSet3* set);
  int16_t SetCurveSet2(const QonZSplineCurveSet3* set);
  int16_t SetCurveSet4(const QonZSplineCurveSet3* set);
  // As above with the numbers scale 100, range 1, gains 1: set 3 works on
  // values normalised to 0..1.
  int16_t SetCurveSet3(const QonZSplineCurveSet3* set);
  int16_t ResetCurveSet1();
  int16_t ResetCurveSet2();
  int16_t ResetCurveSet3();
  int16_t ResetCurveSet4();

  // 65535 for a negative exponent; within 1e-10 of 1 it counts as 1 with the
  // flag clear. Neither touches the tables.
  int16_t SetExponent(double exponent);
  int16_t ResetExponent();

  // None: identity. The flag is set when the matrix differs from identity.
  int16_t SetInputMatrix(const QonZMatrix3* matrix);
  int16_t SetOutputMatrix(const QonZMatrix3* matrix);
  int16_t ResetInputMatrix();
  int16_t ResetOutputMatrix();
  // Both or neither: stored as given (a missing one as identity). Only one:
  // the other becomes its inverse; -10101 and no change when it has none.
  int16_t SetInputOutputMatrices(const QonZMatrix3* input, const QonZMatrix3* output);

  // The whole chain in double precision; out may be c. Returns out.
  double* ConvertColor(double* out, const double* c) const;

  // Builds the tables when they are invalid (under the lock).
  void BuildTables();
  // In place: input table, then with matrixFlag the fixed-point input
  // matrix, then with tableFlag the curve set 1 tables (low byte for 8-bit
  // pixels). The fourth value of each pixel stays. Callers pass the input
  // matrix flag and curve set 1's enabled flag. Returns 0, or -10003 when
  // the tables cannot be built. step is the number of 16-bit values from one
  // pixel to the next: 4, or 3 for pixels without a fourth value.
  int16_t ConvertPixels8(uint8_t* pixels, int32_t count, int32_t unused, bool matrixFlag, bool tableFlag);
  int16_t ConvertPixels16(uint16_t* pixels, int32_t count, int32_t unused, bool matrixFlag, bool tableFlag,
                          int32_t step = 4);

  // Whether the pixel path after curve set 1 has a matrix to apply: the
  // scaled matrix or the output matrix differs from the identity.
  uint8_t GetBackEndMatrixFlag() const { return scaledMatrixFlag || outputMatrixFlag ? 1 : 0; }

  // Table size minus one: ceil(valueLimit - 1e-10) limited to 0..65535.
  int32_t GetTableMax() const;
  bool TablesValid() const;

  // --- conversion data ---
  QonZMatrix3 matrix = QonZMatrix3::Identity;
  double gains[3] = {1.0, 1.0, 1.0};
  uint8_t scaledMatrixFlag = 0;
  // Row k of the matrix times gain k: gains first, then the matrix.
  QonZMatrix3 scaledMatrix = QonZMatrix3::Identity;
  uint8_t curveSet1Enabled = 0;
  QonZSplineCurveSet3 curveSet1;
  uint8_t curveSet2Enabled = 0;
  QonZSplineCurveSet3 curveSet2;
  uint8_t curveSet3Enabled = 0;
  QonZSplineCurveSet3 curveSet3;
  uint8_t exponentFlag = 0;
  double exponent = 1.0;
  uint8_t curveSet4Enabled = 0;
  QonZSplineCurveSet3 curveSet4;
  // Largest channel value: 255 for 8-bit data, 65535 for 16-bit data.
  double valueLimit = 255.0;
  double gamma = 1.0;
  // Kept for the develop stages; the conversion does not read them.
  int32_t stageValues[3] = {-1, -1, 2147483647};
  // On values normalised to 0..1; the inverse has x and y exchanged.
  QonZSplineCurve baseCurve;
  QonZSplineCurve inverseBaseCurve;
  uint8_t inputMatrixFlag = 0;
  QonZMatrix3 inputMatrix = QonZMatrix3::Identity;
  uint8_t outputMatrixFlag = 0;
  QonZMatrix3 outputMatrix = QonZMatrix3::Identity;
  double toneScale = 100.0;
  double toneGains[3] = {1.0, 1.0, 1.0};
  // Gamma with a linear toe: min(x^p, 16x) for p <= 1, max(x^p, x/16) above.
  uint8_t linearToe = 1;
  // 1, or 16 for the fine output tables; other values build no tables.
  int32_t fineTableFactor = 1;
  // Scale of the fine output tables (output maximum / value limit); -1: none.
  int32_t outputMaximum = -1;

  // --- derived tables (N + 1 entries each, N = GetTableMax) ---
  QonZBuffer<uint16_t> inputTable;
  QonZBuffer<uint16_t> curveSet1Tables[3];
  // Integer row i holds column i of the double matrix, in units of 1/1024.
  int32_t fixedInputMatrix[9] = {};
  int32_t fixedScaledMatrix[9] = {};
  QonZBuffer<uint16_t> curveSet2Tables[3];
  int32_t fixedOutputMatrix[9] = {};
  // The scaled matrix followed by the output matrix as one fixed-point
  // matrix (same layout), for pixel paths that apply both at once.
  int32_t fixedBackEndMatrix[9] = {};
  QonZBuffer<uint16_t> outputTables[3];
  // (N + 2) * 16 entries each with fine-table factor 16.
  QonZBuffer<uint16_t> fineOutputTables[3];
  int32_t fineStep = 1;
  int32_t fineCountPerStep = 1;

private:
  void CopyFields(const QonZColorConversionBlock& other);
  void UpdateScaledMatrix();
  void FreeTables();
  int16_t SetCurveSet(int index, const QonZSplineCurveSet3* set);
  // Step 1 of the chain on one channel value.
  double InputStage(double v) const;
  // Steps 7 and 8 on a colour, in place.
  void OutputStage(double* c) const;
  bool BuildTablesLocked();
  template <class P>
  int16_t ConvertPixels(P* pixels, int32_t count, bool matrixFlag, bool tableFlag, int32_t step);

  uint8_t tablesValid_ = 0;
  uint8_t tableLock_ = 0;
};
