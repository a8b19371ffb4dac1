// Colour-matrix fitting by a seeded genetic search.
#include "QonBasicLibs/colour/QonZColorMatrix.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <new>
#include <utility>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/colour/QonZThreadRandom.h"

namespace {
// Fits a colour matrix by search and caches the outcome in the object. Fit runs Search only while
// the fitted flag is clear; Search seeds its pool through FitThreeSamples, ranks it with
// GetMeanError, and breeds new candidates from the best ones. GetMeanError relies on GetError for
// each sample, which yields squared differences, so errors stay squared until Fit takes the root.
// Seeds, mutants and children all pass through NormalizeColorMatrix.
constexpr int16_t kFail = int16_t(0xFFFF);

struct Candidate {
  QonZMatrix3 matrix;
  double error = 0;
};

// c_k: channel k of the image of white (1, 1, 1).
void WhiteImage(const QonZMatrix3& m, double* c) {
  // Colours are row vectors, so output channel k depends on column k, elements k, k + 3 and k + 6.
  // The e % 3 indexing elsewhere follows from this.
  for (int k = 0; k < 3; ++k) c[k] = m.m[k] + m.m[k + 3] + m.m[k + 6];
}

double Sq(double x) { return x * x; }

void Chromaticity(const double* v, double* q) {
  const double s = v[0] + v[1] + v[2];
  // A sum near zero has no usable ratio, so black counts as neutral, one third each.
  if (s >= -1e-10 && s <= 1e-10) {
    q[0] = q[1] = 1.0 / 3.0;
  } else {
    q[0] = v[2] / s;
    q[1] = v[1] / s;
  }
}

double Hue(const double* v) {
  double h, s, val;
  RGBToHSV(v[0], v[1], v[2], &h, &s, &val);
  return h;
}
}  // namespace

int16_t NormalizeColorMatrix(QonZMatrix3& out, const QonZMatrix3& in, int32_t mode) {
  if (mode < 1 || mode > 3) {
    out = in;
    return 0;
  }
  double c[3];
  WhiteImage(in, c);
  for (double ck : c)
    if (ck <= 0) return kFail;
  // For a white image of (1, 2, 3) the mean is 2: mode 1 yields (2, 2, 2), mode 2 (0.5, 1, 1.5)
  // and mode 3 (1, 1, 1).
  const double a = (c[0] + c[1] + c[2]) / 3.0;
  QonZMatrix3 r = in;
  for (int e = 0; e < 9; ++e) {
    if (mode == 1)
      r.m[e] = r.m[e] / c[e % 3] * a;
    else if (mode == 2)
      r.m[e] *= 1.0 / a;
    else
      r.m[e] /= c[e % 3];
  }
  out = r;
  return 0;
}

QonZColorMatrix::QonZColorMatrix(const QonZColorMatrix& other) { Assign(other); }

void QonZColorMatrix::Assign(const QonZColorMatrix& o) {
  measure = o.measure;
  for (int k = 0; k < 3; ++k) weights[k] = o.weights[k];
  // Only the sample buffer is guarded against self-assignment; copying the plain fields onto
  // themselves changes nothing.
  if (&o != this) samples = o.samples;
  normalizeMode = o.normalizeMode;
  clampLimit = o.clampLimit;
  mutationStep = o.mutationStep;
  generationLimit = o.generationLimit;
  population = o.population;
  timeLimit = o.timeLimit;
  resultMatrix = o.resultMatrix;
  resultError = o.resultError;
  fitted = o.fitted;
  lastImprovement = o.lastImprovement;
}

QonZColorMatrix* QonZColorMatrix::Clone() const { return new (std::nothrow) QonZColorMatrix(*this); }

int16_t QonZColorMatrix::SetMetric(int32_t m, const double* w) {
  if (m != measure) {
    measure = m;
    fitted = 0;
  }
  const double ones[3] = {1.0, 1.0, 1.0};
  if (!w) w = ones;
  // Weights that count as near the current ones are not stored at all, so the cached fit and the
  // weights it was made with stay together.
  if (!IsNearVector3(weights, w)) {
    for (int k = 0; k < 3; ++k) weights[k] = w[k];
    fitted = 0;
  }
  return 0;
}

double QonZColorMatrix::GetDistance(const double* p, const double* t) const {
  if (measure != 0 && measure != 1) return 0.0;
  double d = 0;
  for (int k = 0; k < 3; ++k) d += weights[k] * std::fabs(p[k] - t[k]);
  if (measure == 1) {
    double dh = Hue(p) - Hue(t);
    // Hue is circular with period 1, so the shorter way round counts: 0.95 against 0.05 differs by
    // 0.9, which becomes -0.1.
    if (dh < -0.5)
      dh += 1.0;
    else if (dh >= 0.5)
      dh -= 1.0;
    d += 7650.0 * std::fabs(dh);
  }
  return d;
}

double QonZColorMatrix::GetError(const double* p, const double* t, const double* white,
                                 const QonZMatrix3* rgbToXyz) const {
  const double* w = weights;
  switch (measure) {
    case 0:
    case 1:
      return Sq(GetDistance(p, t));
    case 2: {
      double qp[2], qt[2];
      Chromaticity(p, qp);
      Chromaticity(t, qt);
      return Sq(w[0] * (qp[0] - qt[0])) + Sq(w[1] * (qp[1] - qt[1]));
    }
    default:
      break;
  }
  // Missing colour data gives 0.0, which would rank as a perfect match; Search therefore rejects
  // these cases before it starts.
  if (measure < 3 || measure > 7 || !rgbToXyz || (measure >= 4 && !white)) return 0.0;
  double xp[3], xt[3];
  rgbToXyz->MultiplyVector(xp, p);
  rgbToXyz->MultiplyVector(xt, t);
  double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
  if (measure == 3) {
    XYZToUVPrimeY(a, xp);
    XYZToUVPrimeY(b, xt);
    return Sq(w[0] * (a[0] - b[0])) + Sq(w[1] * (a[1] - b[1]));
  }
  if (measure <= 5) {
    XYZToLuv(a, xp, white);
    XYZToLuv(b, xt, white);
  } else {
    XYZToLab(a, xp, white);
    XYZToLab(b, xt, white);
  }
  const double dL = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  if (measure == 4 || measure == 6) return w[0] * dL * dL + w[1] * d1 * d1 + w[2] * d2 * d2;
  const double dC = std::sqrt(a[1] * a[1] + a[2] * a[2]) - std::sqrt(b[1] * b[1] + b[2] * b[2]);
  // What remains of the squared colour-plane distance after removing the chroma part is the hue
  // part. For (3, 4) against (5, 0) the distance is 4 + 16 = 20 and both chromas are 5, so all 20
  // is hue.
  const double dH2 = d1 * d1 + d2 * d2 - dC * dC;
  double w1 = w[1], w2 = w[2];
  if (measure == 7) {
    // Weights by the quadrant of the target's (a, b).
    const double ta = b[1], tb = b[2];
    if (ta > 0 && tb > 0) {
    } else if (ta <= 0 && tb > 0) {
      w1 *= 0.25;
    } else if (ta >= 0 && tb <= 0) {
      // A neutral target (0, 0) also lands here. The factors apply to squared differences, so 0.25
      // halves the chroma difference and 6.25 makes the hue difference count 2.5 times.
      w1 *= 0.25;
      w2 *= 6.25;
    } else {
      w1 *= 2.25;
      w2 *= 0.16;
    }
  }
  return w[0] * dL * dL + w1 * dC * dC + w2 * dH2;
}

double QonZColorMatrix::GetMeanError(const QonZMatrix3& m, const QonZColorMatrixSample* s, int32_t n,
                                     const double* white, const QonZMatrix3* rgbToXyz) const {
  double sum = 0, weightSum = 0;
  for (int32_t i = 0; i < n; ++i) {
    double p[3];
    MultiplyMatrixVector(p, m, s[i].source);
    for (double& v : p) {
      // Clamping comes before the comparison, so with a limit of 255 a prediction of 300 scores
      // the same as 255.
      if (v < 0) v = 0;
      if (v > clampLimit) v = clampLimit;
    }
    sum += GetError(p, s[i].target, white, rgbToXyz) * s[i].weight;
    weightSum += s[i].weight;
  }
  // Infinity avoids a division by zero and ranks the matrix behind every finite error.
  if (std::fabs(weightSum) <= 1e-10) return std::numeric_limits<double>::infinity();
  return sum / weightSum;
}

int16_t QonZColorMatrix::FitThreeSamples(QonZMatrix3& out, const QonZColorMatrixSample& a,
                                         const QonZColorMatrixSample& b, const QonZColorMatrixSample& c) const {
  QonZMatrix3 s, inverse, t, m;
  // With samples as rows, the matrix M must satisfy S M = T, hence M = inverse(S) T. Normalisation
  // then rescales it, so the targets are met exactly only if white already had the chosen balance.
  s.SetRows(a.source, b.source, c.source);
  const int16_t st = s.Invert(inverse);
  if (st != 0) return st;
  t.SetRows(a.target, b.target, c.target);
  t.Multiply(m, inverse);
  return NormalizeColorMatrix(out, m, normalizeMode);
}

int16_t QonZColorMatrix::Mutate(QonZMatrix3& m) const {
  double c[3];
  WhiteImage(m, c);
  double d[3];
  // The step scales with white's image in the same column. For random values of 0 to 32767 an
  // element moves by at most c * mutationStep, so at the default 0.004 a column sum shifts by no
  // more than 1.2 percent.
  for (int k = 0; k < 3; ++k) d[k] = 2.0 * c[k] * mutationStep;
  for (int e = 0; e < 9; ++e) m.m[e] += (QonZThreadRandomNext() * (1.0 / 32767.0) - 0.5) * d[e % 3];
  return NormalizeColorMatrix(m, m, normalizeMode);
}

int16_t QonZColorMatrix::Search(const double* white, const QonZMatrix3* rgbToXyz) {
  // Reseeding makes repeated searches draw the same numbers; with a time limit the generation
  // reached can still differ.
  QonZThreadRandomSeed(0);
  const std::time_t start = std::time(nullptr);
  const int32_t n = samples.GetCount();
  const QonZColorMatrixSample* s = samples.GetData();
  if (n < 3 || s == nullptr) return kFail;
  if ((measure >= 3 && measure <= 7 && !rgbToXyz) || (measure >= 4 && measure <= 7 && !white)) return kFail;
  double weightSum = 0;
  for (int32_t i = 0; i < n; ++i) weightSum += s[i].weight;
  if (std::fabs(weightSum) <= 1e-10) return kFail;

  const int64_t p = population;
  const int64_t c3 = int64_t(n) * (n - 1) * (n - 2) / 6;
  // The pool must hold either all the seeds or one bred generation. A population of 7 needs 21 + 7
  // = 28 slots, while 24 samples give 2024 triples.
  const int64_t slots = std::max(p * (p - 1) / 2 + p, c3);
  if (p < 1 || slots > INT32_MAX) return kFail;
  QonZBuffer<Candidate> candidates(int32_t(slots), true);
  QonZBuffer<Candidate> survivors(int32_t(p), true);
  if (!candidates.GetData() || !survivors.GetData()) return kFail;
  Candidate* cand = candidates.GetData();
  Candidate* surv = survivors.GetData();

  int32_t count = 0;
  // A triple that fails to fit does not advance count, so the next one overwrites its slot.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      for (int32_t k = j + 1; k < n; ++k)
        if (FitThreeSamples(cand[count].matrix, s[i], s[j], s[k]) == 0) ++count;
  if (count == 0) return kFail;
  if (count == 1) {
    resultMatrix = cand[0].matrix;
    resultError = GetMeanError(resultMatrix, s, n, white, rgbToXyz);
    lastImprovement = 0;
    return 0;
  }

  double best = 0;
  for (int32_t g = 0;; ++g) {
    for (int32_t i = 0; i < count; ++i) cand[i].error = GetMeanError(cand[i].matrix, s, n, white, rgbToXyz);
    const int32_t keep = std::min<int32_t>(population, count);
    // Only the first keep places are put in ascending order of error; the rest are overwritten or
    // dropped.
    for (int32_t i = 0; i < keep; ++i)
      for (int32_t j = i + 1; j < count; ++j)
        if (cand[i].error > cand[j].error) std::swap(cand[i], cand[j]);
    if (g == 0 || cand[0].error != best) {
      lastImprovement = g;
      best = cand[0].error;
    }
    // The stop tests follow the ranking, so cand[0] is the best candidate on leaving, and a limit
    // of 0 still returns the best seed.
    if (g >= generationLimit) break;
    if (timeLimit >= 0 && int64_t(std::difftime(std::time(nullptr), start)) >= timeLimit) break;

    for (int32_t i = 0; i < keep; ++i) {
      // Mutation touches only the copies used as parents. The originals stay in the first keep
      // slots of cand and compete again, so the best error does not rise between generations. With
      // keep = 7, copies 3 to 6 are perturbed.
      surv[i] = cand[i];
      if (i >= keep / 2) Mutate(surv[i].matrix);
    }
    int32_t pos = keep;
    for (int32_t i = 0; i + 1 < keep; ++i)
      for (int32_t j = i + 1; j < keep; ++j, ++pos) {
        QonZMatrix3 sum;
        AddMatrices(sum, surv[i].matrix, surv[j].matrix);
        NormalizeColorMatrix(cand[pos].matrix, QonZMatrix3::Scale(sum, 0.5), normalizeMode);
      }
    // The next round ranks the unchanged keepers plus one child for each pair.
    count = keep + keep * (keep - 1) / 2;
  }
  resultMatrix = cand[0].matrix;
  resultError = cand[0].error;
  return 0;
}

int16_t QonZColorMatrix::Fit(QonZMatrix3& out, double* error, const double* white, const QonZMatrix3* rgbToXyz,
                             const QonZVector2* targetPrimaries) {
  // The cached result is reused whatever white or rgbToXyz is passed, so a caller that changes
  // them, or sets search fields directly, must clear fitted to get a new search.
  if (!fitted) {
    const int16_t st = Search(white, rgbToXyz);
    if (st != 0) return st;
    fitted = 1;
  }
  int16_t st = 0;
  if (!rgbToXyz) {
    out = resultMatrix;
  } else {
    QonZVector2 srgb[3], whitePoint;
    GetSRGBChromaticities(srgb, &whitePoint);
    if (white) XYZToChromaticity(whitePoint, white);
    // These are the chromaticities of the X, Y and Z axes, which lets XYZ be handled as an RGB
    // space. Both sides share one white point.
    const QonZVector2 xyzPrimaries[3] = {{1, 0}, {0, 1}, {0, 0}};
    QonZMatrix3 k;
    st = BuildRGBToRGBMatrix(k, xyzPrimaries, whitePoint, targetPrimaries ? targetPrimaries : srgb, whitePoint);
    if (st == 0) {
      QonZMatrix3 reversed;
      k.Reversed(reversed);
      reversed.Multiply(out, resultMatrix);
    }
  }
  // The error is written even when the conversion failed and out was left alone; a mean squared
  // error of 6.25 is reported as 2.5.
  if (error) *error = std::sqrt(resultError);
  return st;
}
