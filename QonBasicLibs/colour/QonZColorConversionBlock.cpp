// Colour conversion block: setters, the double-precision chain, table
// building and pixel conversion; see QonZColorConversionBlock.h.
#include "QonBasicLibs/colour/QonZColorConversionBlock.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {
constexpr int16_t kSingular = -10101;
constexpr int16_t kOutOfMemory = -10003;

// floor(x + 0.5) limited to 0..65535.
uint16_t RoundToUnsigned16(double x) {
  const double r = std::floor(x + 0.5);
  // The negated test also sends NaN to 0, which must not reach the integer cast.
  if (!(r > 0.0)) return 0;
  if (r > 65535.0) return 65535;
  return static_cast<uint16_t>(r);
}

double Clamp01(double x) { return QonZLimitValue(0.0, 1.0, x); }

double GammaFunction(double x, double p, bool toe) {
  const double y = std::pow(x, p);
  if (!toe) return y;
  return p <= 1.0 ? std::min(y, 16.0 * x) : std::max(y, x / 16.0);
}

bool IsIdentity(const QonZMatrix3& m) {
  for (int r = 0; r < 3; ++r)
    if (!IsNearVector3(QonZMatrix3::Identity.m + 3 * r, m.m + 3 * r)) return false;
  return true;
}

bool MatricesDiffer(const QonZMatrix3& a, const QonZMatrix3& b) {
  for (int r = 0; r < 3; ++r)
    if (!IsNearVector3(a.m + 3 * r, b.m + 3 * r)) return true;
  return false;
}

bool NearDiffers(double a, double b) { return !QonZIsNear(a, b, 1e-10); }

// Integer row i = column i of m times 1024; the middle entry takes the
// rounding remainder so that the row sums to the rounded 1024-fold sum.
void FixMatrix(int32_t* out, const QonZMatrix3& m) {
  for (int i = 0; i < 3; ++i) {
    const double a = m.m[i], b = m.m[3 + i], c = m.m[6 + i];
    const int32_t first = QonZRoundToInt(1024.0 * a);
    const int32_t last = QonZRoundToInt(1024.0 * c);
    out[3 * i] = first;
    out[3 * i + 2] = last;
    // A column 0.3333, 0.3333, 0.3334 gives 341 at both ends and 1024 - 682 = 342 in the middle.
    // The row sum of 1024 keeps a grey pixel exactly grey, where separate rounding would give
    // 1023.
    out[3 * i + 1] = QonZRoundToInt(1024.0 * (a + b + c) - double(first) - double(last));
  }
}
// Borrowed pointers into the block's tables, usable only until those are freed or rebuilt.
struct PixelTables {
  const uint16_t* input;
  const uint16_t* curve[3];
  const int32_t* matrix;
  int32_t max;
};

// One kernel per flag combination keeps the branches out of the pixel loop.
template <class P, bool kMatrix, bool kTable>
void ConvertKernel(const PixelTables& t, P* pixels, int32_t count, int32_t step) {
  const int32_t n = t.max;
  const int32_t* f = t.matrix;
  for (int32_t i = 0; i < count; ++i, pixels += step) {
    int32_t a[3];
    // Pixels may exceed the table, such as 255 with a value limit of 200, so the index is limited
    // to the last entry.
    for (int k = 0; k < 3; ++k) a[k] = t.input[std::min<int32_t>(pixels[k], n)];
    int32_t o[3];
    if constexpr (kMatrix) {
      for (int r = 0; r < 3; ++r) {
        // Needs 64 bits: a coefficient of 40 is stored as 40960, and 40960 * 65535 = 2684313600
        // already exceeds int32_t.
        const int64_t s = int64_t(f[3 * r]) * a[0] + int64_t(f[3 * r + 1]) * a[1] + int64_t(f[3 * r + 2]) * a[2];
        // The division drops the fraction; the clamp removes negative results and keeps the value
        // a valid index for the curve tables.
        o[r] = int32_t(std::clamp<int64_t>(s / 1024, 0, n));
      }
    } else {
      for (int k = 0; k < 3; ++k) o[k] = std::min(a[k], n);
    }
    // Only three values are written, so a fourth one passes through unchanged.
    for (int k = 0; k < 3; ++k) {
      if constexpr (kTable)
        pixels[k] = static_cast<P>(t.curve[k][o[k]]);
      else
        pixels[k] = static_cast<P>(o[k]);
    }
  }
}
}  // namespace

QonZColorConversionBlock::QonZColorConversionBlock() { InitColorConversionBlock(); }

// The tables, the valid flag and the lock keep their member defaults, so the copy builds tables of
// its own on first use.
QonZColorConversionBlock::QonZColorConversionBlock(const QonZColorConversionBlock& other) { CopyFields(other); }

QonZColorConversionBlock& QonZColorConversionBlock::operator=(const QonZColorConversionBlock& other) {
  if (&other != this) CopyFields(other);
  // Tables built from the old fields would no longer match. The lock and valid flag belong to each
  // object and are not copied.
  InvalidateTables();
  return *this;
}

// Lists each conversion field by hand; a new field has to be added here, and in operator!= if it
// should count in comparisons.
void QonZColorConversionBlock::CopyFields(const QonZColorConversionBlock& o) {
  matrix = o.matrix;
  std::copy_n(o.gains, 3, gains);
  scaledMatrixFlag = o.scaledMatrixFlag;
  scaledMatrix = o.scaledMatrix;
  curveSet1Enabled = o.curveSet1Enabled;
  curveSet1 = o.curveSet1;
  curveSet2Enabled = o.curveSet2Enabled;
  curveSet2 = o.curveSet2;
  curveSet3Enabled = o.curveSet3Enabled;
  curveSet3 = o.curveSet3;
  exponentFlag = o.exponentFlag;
  exponent = o.exponent;
  curveSet4Enabled = o.curveSet4Enabled;
  curveSet4 = o.curveSet4;
  valueLimit = o.valueLimit;
  gamma = o.gamma;
  std::copy_n(o.stageValues, 3, stageValues);
  baseCurve = o.baseCurve;
  inverseBaseCurve = o.inverseBaseCurve;
  inputMatrixFlag = o.inputMatrixFlag;
  inputMatrix = o.inputMatrix;
  outputMatrixFlag = o.outputMatrixFlag;
  outputMatrix = o.outputMatrix;
  toneScale = o.toneScale;
  std::copy_n(o.toneGains, 3, toneGains);
  linearToe = o.linearToe;
  fineTableFactor = o.fineTableFactor;
  outputMaximum = o.outputMaximum;
}

// The enabled, matrix and exponent flags are not compared; the setters derive them from data that
// is.
bool QonZColorConversionBlock::operator!=(const QonZColorConversionBlock& o) const {
  if (MatricesDiffer(matrix, o.matrix)) return true;
  if (!IsNearVector3(gains, o.gains)) return true;
  if (!IsCurveSetEqual(curveSet1, o.curveSet1) || !IsCurveSetEqual(curveSet2, o.curveSet2) ||
      !IsCurveSetEqual(curveSet3, o.curveSet3))
    return true;
  if (NearDiffers(exponent, o.exponent)) return true;
  if (!IsCurveSetEqual(curveSet4, o.curveSet4)) return true;
  if (NearDiffers(valueLimit, o.valueLimit) || NearDiffers(gamma, o.gamma)) return true;
  for (int i = 0; i < 3; ++i)
    if (stageValues[i] != o.stageValues[i]) return true;
  if (!baseCurve.IsEqual(o.baseCurve) || !inverseBaseCurve.IsEqual(o.inverseBaseCurve)) return true;
  if (MatricesDiffer(inputMatrix, o.inputMatrix) || MatricesDiffer(outputMatrix, o.outputMatrix)) return true;
  if (NearDiffers(toneScale, o.toneScale)) return true;
  for (int i = 0; i < 3; ++i)
    if (NearDiffers(toneGains[i], o.toneGains[i])) return true;
  return linearToe != o.linearToe || fineTableFactor != o.fineTableFactor || outputMaximum != o.outputMaximum;
}

void QonZColorConversionBlock::InitColorConversionBlock() {
  ResetMatrix();
  QonZSplineCurveSet3* sets[4] = {&curveSet1, &curveSet2, &curveSet3, &curveSet4};
  // These numbers have to be set here, since the resets below only empty the curves. The range
  // therefore starts at 65535 although the value limit starts at 255, until SetToneRange or
  // SetToneParams aligns sets 1, 2 and 4.
  for (QonZSplineCurveSet3* s : sets) SetCurveRangeAndGains(*s, 65535.0, 100.0, 1.0, 1.0, 1.0);
  ResetCurveSet1();
  ResetCurveSet2();
  ResetCurveSet3();
  ResetExponent();
  ResetCurveSet4();
  valueLimit = 255.0;
  gamma = 1.0;
  stageValues[0] = -1;
  stageValues[1] = -1;
  stageValues[2] = 2147483647;
  ResetBaseCurve();
  ResetInputMatrix();
  ResetOutputMatrix();
  InvalidateTables();
  toneScale = 100.0;
  std::fill_n(toneGains, 3, 1.0);
  linearToe = 1;
  fineTableFactor = 1;
  outputMaximum = -1;
}

// ---- tables ----

void QonZColorConversionBlock::FreeTables() {
  // Leaves the valid flag alone and takes no lock, so BuildTablesLocked can use it while the lock
  // is held.
  inputTable.Alloc(0, true);
  for (int k = 0; k < 3; ++k) {
    curveSet1Tables[k].Alloc(0, true);
    curveSet2Tables[k].Alloc(0, true);
    outputTables[k].Alloc(0, true);
    fineOutputTables[k].Alloc(0, true);
  }
}

void QonZColorConversionBlock::InvalidateTables() {
  QonZSpinLockGuard guard(&tableLock_);
  FreeTables();
  qon::LockByte(&tablesValid_).store(0, std::memory_order_release);
}

bool QonZColorConversionBlock::TablesValid() const {
  // The acquire load pairs with the release store at the end of the build: a thread that reads 1
  // also sees the finished tables and can use them without the lock.
  return qon::LockByte(const_cast<uint8_t*>(&tablesValid_)).load(std::memory_order_acquire) != 0;
}

int32_t QonZColorConversionBlock::GetTableMax() const {
  // A limit of 254.3 gives 255. The upper bound matches the largest value a 16-bit entry can hold.
  return std::clamp(CeilToIntWithEpsilon(valueLimit), 0, 65535);
}

void QonZColorConversionBlock::BuildTables() {
  if (TablesValid()) return;
  QonZSpinLockGuard guard(&tableLock_);
  // Checked again under the lock, because another thread may have finished the tables while this
  // one waited.
  if (!TablesValid()) BuildTablesLocked();
}

// Fills the tables; true when they exist afterwards (valid or not).
bool QonZColorConversionBlock::BuildTablesLocked() {
  // The caller holds the lock. All sizes follow from this one n, so an index valid for one of the
  // plain tables is valid for the others.
  const int32_t n = GetTableMax();
  bool ok = inputTable.Alloc(n + 1, true) != nullptr;
  for (int k = 0; k < 3; ++k) {
    // Alloc stands before && ok, so it runs for every table even after one has failed; the failure
    // is handled once, below.
    ok = curveSet1Tables[k].Alloc(n + 1, true) != nullptr && ok;
    ok = curveSet2Tables[k].Alloc(n + 1, true) != nullptr && ok;
    ok = outputTables[k].Alloc(n + 1, true) != nullptr && ok;
  }
  if (!ok) {
    // All or nothing: no partly allocated set stays behind, and the valid flag is still 0.
    FreeTables();
    return false;
  }
  for (int32_t v = 0; v <= n; ++v) {
    // The same value goes into all three channels, so one evaluation yields an entry for each
    // channel's table.
    const double grey[3] = {double(v), double(v), double(v)};
    double c[3];
    *inputTable.At(v) = RoundToUnsigned16(InputStage(v));
    EvaluateCurveSet(curveSet1, c, grey);
    for (int k = 0; k < 3; ++k) *curveSet1Tables[k].At(v) = RoundToUnsigned16(c[k]);
    EvaluateCurveSet(curveSet2, c, grey);
    for (int k = 0; k < 3; ++k) *curveSet2Tables[k].At(v) = RoundToUnsigned16(c[k]);
    std::copy_n(grey, 3, c);
    // Works in place on the colour, hence the fresh copy of grey in c.
    OutputStage(c);
    for (int k = 0; k < 3; ++k) *outputTables[k].At(v) = RoundToUnsigned16(c[k]);
  }
  FixMatrix(fixedInputMatrix, inputMatrix);
  FixMatrix(fixedScaledMatrix, scaledMatrix);
  FixMatrix(fixedOutputMatrix, outputMatrix);
  // The product is formed in double precision and rounded once, instead of combining two matrices
  // that are already rounded.
  QonZMatrix3 backEnd;
  outputMatrix.Multiply(backEnd, scaledMatrix);  // scaled first, then output
  FixMatrix(fixedBackEndMatrix, backEnd);

  if (fineTableFactor == 1) {
    fineStep = 1;
    fineCountPerStep = 1;
  } else if (fineTableFactor == 16) {
    // For n = 255 this is 257 * 16 = 4112 entries. Entry i stands for i * 255 / 4111, so the first
    // is exactly 0 and the last exactly 255.
    const int32_t fineCount = (n + 2) * 16;
    for (int k = 0; k < 3; ++k) ok = fineOutputTables[k].Alloc(fineCount, true) != nullptr && ok;
    if (!ok) {
      FreeTables();
      return false;
    }
    // An output maximum of 1023 with a value limit of 255 gives about 4.012, which takes 255 to
    // 1023.
    const double s = outputMaximum > 0 ? outputMaximum / valueLimit : 1.0;
    for (int32_t i = 0; i < fineCount; ++i) {
      const double v = double(i) * n / (fineCount - 1);
      double c[3] = {v, v, v};
      OutputStage(c);
      for (int k = 0; k < 3; ++k) *fineOutputTables[k].At(i) = RoundToUnsigned16(c[k] * s);
    }
    // Larger tables get a smaller step: 256 entries give step 16 and count 1, 4096 give 4 and 4,
    // 65536 give 1 and 16. The product of the two is 16 in each case.
    fineStep = n + 1 > 8192 ? 1 : n + 1 > 4096 ? 2 : n + 1 > 2048 ? 4 : n + 1 > 1024 ? 8 : 16;
    fineCountPerStep = 16 / fineStep;
  } else {
    return true;  // built, but left invalid: rebuilt on every use
  }
  // Has to come last: once the flag reads 1, other threads use the tables without taking the lock.
  qon::LockByte(&tablesValid_).store(1, std::memory_order_release);
  return true;
}

template <class P>
int16_t QonZColorConversionBlock::ConvertPixels(P* pixels, int32_t count, bool matrixFlag, bool tableFlag,
                                                int32_t step) {
  // Tables that stay invalid after building are rebuilt by the next user,
  // so such a conversion keeps the lock for its whole run.
  bool holding = false;
  // With valid tables the lock is not touched, so threads can convert side by side.
  if (!TablesValid()) {
    QonZSpinLockTake(&tableLock_);
    holding = true;
    if (!TablesValid() && !BuildTablesLocked()) {
      // The lock was taken by hand rather than through a guard, so each way out has to release it.
      QonZSpinLockRelease(&tableLock_);
      return kOutOfMemory;
    }
    // The build leaves the flag at 0 for a fine-table factor other than 1 or 16; then the lock is
    // held until the pixels are done.
    if (TablesValid()) {
      QonZSpinLockRelease(&tableLock_);
      holding = false;
    }
  }
  // The maximum comes from the size of the built table, not from valueLimit, so the index limit
  // fits the memory actually there.
  const PixelTables t{inputTable.GetData(),
                      {curveSet1Tables[0].GetData(), curveSet1Tables[1].GetData(), curveSet1Tables[2].GetData()},
                      fixedInputMatrix,
                      inputTable.GetCount() - 1};
  if (matrixFlag)
    tableFlag ? ConvertKernel<P, true, true>(t, pixels, count, step)
              : ConvertKernel<P, true, false>(t, pixels, count, step);
  else
    tableFlag ? ConvertKernel<P, false, true>(t, pixels, count, step)
              : ConvertKernel<P, false, false>(t, pixels, count, step);
  if (holding) QonZSpinLockRelease(&tableLock_);
  return 0;
}

int16_t QonZColorConversionBlock::ConvertPixels8(uint8_t* pixels, int32_t count, int32_t, bool matrixFlag,
                                                 bool tableFlag) {
  return ConvertPixels(pixels, count, matrixFlag, tableFlag, 4);
}

int16_t QonZColorConversionBlock::ConvertPixels16(uint16_t* pixels, int32_t count, int32_t, bool matrixFlag,
                                                  bool tableFlag, int32_t step) {
  // Steps below 3 would make neighbouring pixels overlap and are replaced by 4.
  return ConvertPixels(pixels, count, matrixFlag, tableFlag, step < 3 ? 4 : step);
}

// ---- the double-precision chain ----

double QonZColorConversionBlock::InputStage(double v) const {
  // Gamma first, then the inverse base curve, the mirror image of OutputStage. With limit 255 and
  // gamma 2, 51 becomes 0.2 and then 0.04 before the curve.
  const double y = GammaFunction(Clamp01(v / valueLimit), gamma, linearToe != 0);
  return QonZLimitValue(0.0, valueLimit, inverseBaseCurve.EvaluateLinear(y, false) * valueLimit);
}

// Runs base curve, curve set 3, inverse gamma, exponent and curve set 4 in this order. Set 3 comes
// before the scaling by valueLimit because its range is 1; set 4 comes after it because its range
// is the value limit.
void QonZColorConversionBlock::OutputStage(double* c) const {
  double y[3];
  for (int k = 0; k < 3; ++k) y[k] = Clamp01(baseCurve.EvaluateLinear(c[k] / valueLimit, false));
  if (curveSet3Enabled) EvaluateCurveSet(curveSet3, y, y);
  for (int k = 0; k < 3; ++k) c[k] = std::pow(GammaFunction(y[k], 1.0 / gamma, linearToe != 0), exponent) * valueLimit;
  EvaluateCurveSet(curveSet4, c, c);
}

double* QonZColorConversionBlock::ConvertColor(double* out, const double* c) const {
  // Working on a local copy is what allows out and c to be the same array.
  double v[3];
  for (int k = 0; k < 3; ++k) v[k] = InputStage(c[k]);
  inputMatrix.MultiplyVector(v, v);
  // Sets 1, 2 and 4 are evaluated here whatever their enabled flags say; only set 3 is tested, in
  // OutputStage. ConvertPixels covers the steps up to this one, with the matrix and curves chosen
  // by its arguments.
  EvaluateCurveSet(curveSet1, v, v);
  scaledMatrix.MultiplyVector(v, v);
  EvaluateCurveSet(curveSet2, v, v);
  outputMatrix.MultiplyVector(v, v);
  OutputStage(v);
  std::copy_n(v, 3, out);
  return out;
}

// ---- setters ----

void QonZColorConversionBlock::UpdateScaledMatrix() {
  // Colours multiply as row vectors, so scaling row r by gain r scales input channel r before the
  // matrix mixes the channels.
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) scaledMatrix.m[3 * r + j] = matrix.m[3 * r + j] * gains[r];
  // The fixed-point copies are not refreshed here, so callers invalidate the tables afterwards.
  scaledMatrixFlag = IsIdentity(scaledMatrix) ? 0 : 1;
}

int16_t QonZColorConversionBlock::SetToneParams(double gammaValue, double limit, int32_t pointCount,
                                                const QonZVector2* points, double scale, double toneGain0,
                                                double toneGain1, double toneGain2) {
  gamma = gammaValue;
  valueLimit = limit;
  // A failing status is only remembered: the scale, gains and curve-set numbers are still stored,
  // and the status is returned at the end.
  const int16_t st = SetBaseCurve(pointCount, points);
  toneScale = scale;
  toneGains[0] = toneGain0;
  toneGains[1] = toneGain1;
  toneGains[2] = toneGain2;
  // valueLimit must already hold the new limit, as it becomes the range. Curve set 3 is left out
  // because it works on 0..1.
  for (QonZSplineCurveSet3* s : {&curveSet1, &curveSet2, &curveSet4})
    SetCurveRangeAndGains(*s, valueLimit, toneScale, toneGains[0], toneGains[1], toneGains[2]);
  InvalidateTables();
  return st;
}

int16_t QonZColorConversionBlock::SetToneRange(double limit) {
  valueLimit = limit;
  // Only the range changes; scale and gains of the sets stay.
  for (QonZSplineCurveSet3* s : {&curveSet1, &curveSet2, &curveSet4}) s->range = limit;
  InvalidateTables();
  return 0;
}

int16_t QonZColorConversionBlock::SetBaseCurve(int32_t pointCount, const QonZVector2* points) {
  const int16_t st = points ? baseCurve.SetPoints(points, pointCount, false) : baseCurve.SetPoints(nullptr, 0, false);
  // The inverse must follow each change of the curve, or the input stage would no longer undo what
  // the output stage applies.
  inverseBaseCurve.SetInverse(baseCurve);
  InvalidateTables();
  return st;
}

int16_t QonZColorConversionBlock::ResetBaseCurve() { return SetBaseCurve(0, nullptr); }

int16_t QonZColorConversionBlock::SetGamma(double g) {
  gamma = g;
  InvalidateTables();
  return 0;
}

int16_t QonZColorConversionBlock::GetMatrixAndGains(QonZMatrix3* m, double* redRatio, double* blueRatio,
                                                    double* greenGain) const {
  if (m) *m = matrix;
  // Both ratios divide by the green gain, which therefore must not be 0.
  if (redRatio) *redRatio = gains[2] / gains[1];
  if (blueRatio) *blueRatio = gains[0] / gains[1];
  if (greenGain) *greenGain = gains[1];
  return 0;
}

int16_t QonZColorConversionBlock::SetMatrixAndGains(const QonZMatrix3* m, const double* redRatio,
                                                    const double* blueRatio, const double* greenGain) {
  if (m) matrix = *m;
  if (greenGain) {
    // Scaling all three keeps the ratios: gains 2, 1, 3 with a new green gain of 2 become 4, 2, 6.
    // The current green gain is a divisor and must not be 0.
    const double factor = *greenGain / gains[1];
    gains[1] = *greenGain;
    gains[0] *= factor;
    gains[2] *= factor;
  }
  // Comes after the green gain, since the ratio refers to the new value: 1.5 on a green gain of 2
  // gives 3, whatever the red gain was.
  if (redRatio) gains[2] = gains[1] * *redRatio;
  if (blueRatio) gains[0] = gains[1] * *blueRatio;
  UpdateScaledMatrix();
  InvalidateTables();
  return 0;
}

int16_t QonZColorConversionBlock::ResetMatrix() {
  matrix = QonZMatrix3::Identity;
  std::fill_n(gains, 3, 1.0);
  UpdateScaledMatrix();
  InvalidateTables();
  return 0;
}

int16_t QonZColorConversionBlock::GetCurveSet1(QonZSplineCurveSet3& out) const {
  out = curveSet1;
  return 0;
}

// index 0 to 3 stands for curve sets 1 to 4 and is not checked. The numbers of a passed set are
// overwritten, so only its curves matter to the caller.
int16_t QonZColorConversionBlock::SetCurveSet(int index, const QonZSplineCurveSet3* set) {
  QonZSplineCurveSet3* sets[4] = {&curveSet1, &curveSet2, &curveSet3, &curveSet4};
  uint8_t* enabled[4] = {&curveSet1Enabled, &curveSet2Enabled, &curveSet3Enabled, &curveSet4Enabled};
  QonZSplineCurveSet3& target = *sets[index];
  if (set) {
    target = *set;
    if (index == 2)
      SetCurveRangeAndGains(target, 1.0, 100.0, 1.0, 1.0, 1.0);
    else
      SetCurveRangeAndGains(target, valueLimit, toneScale, toneGains[0], toneGains[1], toneGains[2]);
  } else {
    // Empties the curves but keeps range, scale and gains, which InitColorConversionBlock relies
    // on.
    for (QonZSplineCurve& c : target.curves) c.SetPoints(nullptr, 0, false);
  }
  *enabled[index] = target.HasCurves() ? 1 : 0;
  InvalidateTables();
  return 0;
}

int16_t QonZColorConversionBlock::SetCurveSet1(const QonZSplineCurveSet3* set) { return SetCurveSet(0, set); }
int16_t QonZColorConversionBlock::SetCurveSet2(const QonZSplineCurveSet3* set) { return SetCurveSet(1, set); }
int16_t QonZColorConversionBlock::SetCurveSet3(const QonZSplineCurveSet3* set) { return SetCurveSet(2, set); }
int16_t QonZColorConversionBlock::SetCurveSet4(const QonZSplineCurveSet3* set) { return SetCurveSet(3, set); }
int16_t QonZColorConversionBlock::ResetCurveSet1() { return SetCurveSet(0, nullptr); }
int16_t QonZColorConversionBlock::ResetCurveSet2() { return SetCurveSet(1, nullptr); }
int16_t QonZColorConversionBlock::ResetCurveSet3() { return SetCurveSet(2, nullptr); }
int16_t QonZColorConversionBlock::ResetCurveSet4() { return SetCurveSet(3, nullptr); }

int16_t QonZColorConversionBlock::SetExponent(double e) {
  // Rejected before any field changes, so the old exponent stays in force.
  if (e < 0) return int16_t(0xFFFF);
  // Snaps a nearly neutral exponent to exactly 1, so value and flag agree.
  if (std::fabs(e - 1.0) <= 1e-10) return ResetExponent();
  exponent = e;
  exponentFlag = 1;
  return 0;
}

int16_t QonZColorConversionBlock::ResetExponent() {
  exponent = 1.0;
  exponentFlag = 0;
  return 0;
}

int16_t QonZColorConversionBlock::SetInputMatrix(const QonZMatrix3* m) {
  inputMatrix = m ? *m : QonZMatrix3::Identity;
  // Callers hand this flag to the pixel conversion, where 0 selects the kernel without the matrix
  // step.
  inputMatrixFlag = IsIdentity(inputMatrix) ? 0 : 1;
  InvalidateTables();
  return 0;
}

int16_t QonZColorConversionBlock::SetOutputMatrix(const QonZMatrix3* m) {
  outputMatrix = m ? *m : QonZMatrix3::Identity;
  outputMatrixFlag = IsIdentity(outputMatrix) ? 0 : 1;
  InvalidateTables();
  return 0;
}

int16_t QonZColorConversionBlock::ResetInputMatrix() { return SetInputMatrix(nullptr); }
int16_t QonZColorConversionBlock::ResetOutputMatrix() { return SetOutputMatrix(nullptr); }

int16_t QonZColorConversionBlock::SetInputOutputMatrices(const QonZMatrix3* input, const QonZMatrix3* output) {
  QonZMatrix3 in = input ? *input : QonZMatrix3::Identity;
  QonZMatrix3 out = output ? *output : QonZMatrix3::Identity;
  if (input && !output) {
    // Inversion goes into a local before either setter runs, so a singular matrix leaves both
    // stored matrices unchanged.
    if (input->Invert(out) != 0) return kSingular;
  } else if (output && !input) {
    if (output->Invert(in) != 0) return kSingular;
  }
  SetInputMatrix(&in);
  SetOutputMatrix(&out);
  return 0;
}
