// Distortion converter: set-up, point mappings and the integer forms.
#include "codecs/raw/geometry/QonZDistortionCnv.h"

#include <cmath>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZDoubleMath.h"

namespace {

// The curve at a squared radius, taking the end values beyond its knots.
inline double FactorAt(const QonZSplineCurve& curve, double r2) {
  // Needs a curve with at least one knot; the mappings call it only while radial_ is set, which
  // SetupRadial does after both curves are filled.
  const QonZVector2* p = curve.GetPoints();
  const int32_t n = curve.GetCount();
  if (r2 <= p[0].x) return p[0].y;
  if (r2 >= p[n - 1].x) return p[n - 1].y;
  return curve.EvaluateLinear(r2, false);
}

bool NearZero(double v) { return v >= -1e-10 && v < 1e-10; }

// Clamps where a plain cast would wrap a far-off coordinate round to the opposite side.
int32_t SaturateInt64(int64_t v) {
  if (v < INT32_MIN) return INT32_MIN;
  if (v > INT32_MAX) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

QonZDistortionCnv::QonZDistortionCnv() = default;

// The source centre keeps its fraction in 16.16, but the output centre is rounded to whole pixels
// for the integer mapping. A coordinate of 80.25 becomes 5259264 in the first and 80 in the
// second.
void QonZDistortionCnv::TakeCentreForms() {
  sourceCentreFixed_[0] = QonZRoundToInt(sourceCentre_.x * 65536.0);
  sourceCentreFixed_[1] = QonZRoundToInt(sourceCentre_.y * 65536.0);
  outputCentreRounded_[0] = QonZRoundToInt(outputCentre_.x);
  outputCentreRounded_[1] = QonZRoundToInt(outputCentre_.y);
}

// May be called again on the same object. The status is that of the radial part alone: if that
// fails, centre, scale, rotation and perspective are still set and the mappings use the plain
// scale.
int16_t QonZDistortionCnv::Setup(const double& squaredLength, const QonZVector2& centre,
                                 const QonZSplineCurve* profile, double amount, double scale, double angle,
                                 const QonZPerspectiveTransform* perspective) {
  sourceCentre_ = outputCentre_ = centre;
  TakeCentreForms();
  if (perspective) {
    perspective_ = *perspective;
    perspectiveOn_ = true;
    // The perspective takes over the scale as its reciprocal, and scale becomes 1 so that the
    // later steps don't apply it a second time.
    perspective_.SetScale(1.0 / scale);
    scale = 1.0;
  } else {
    perspective_ = QonZPerspectiveTransform();
    perspectiveOn_ = false;
  }
  scale_ = scale;
  scaleFixed_ = QonZRoundToInt(scale * 65536.0);
  radial_ = false;
  forwardRadial_.FreePoints();
  inverseRadial_.FreePoints();
  knots_.Free();
  knotCount_ = 0;

  // Has to come after scale_ is set, as the scale is built into the curves, and before the
  // rotation, which needs to know whether radial_ came out true.
  const int16_t status = SetupRadial(squaredLength, profile, amount);

  if (NearZero(angle)) {
    angle_ = 0;
    cosAngle_ = 1.0;
    sinAngle_ = 0.0;
    sine_ = 0;
    cosine_ = 0x10000;
    rotated_ = false;
  } else {
    angle_ = angle;
    cosAngle_ = std::cos(angle);
    sinAngle_ = std::sin(angle);
    rotated_ = true;
    // Without a radial curve the fixed-point sine and cosine carry the scale too, which saves a
    // multiplication per pixel. At 30 degrees and scale 0.5, sine_ is 16384; with a curve it is
    // 32768, since the curve's factors hold the scale.
    const double f = radial_ ? 1.0 : scale_;
    sine_ = QonZRoundToInt(sinAngle_ * f * 65536.0);
    cosine_ = QonZRoundToInt(cosAngle_ * f * 65536.0);
  }
  return status;
}

// Profile knots hold a radius as a fraction of half the length whose square is passed in, and the
// relative shift at that radius. A missing or too short profile, or an amount near zero, is no
// error: it returns 0 and leaves radial_ false.
int16_t QonZDistortionCnv::SetupRadial(const double& squaredLength, const QonZSplineCurve* profile, double amount) {
  if (profile == nullptr || profile->GetCount() < 2 || NearZero(amount)) {
    profile_.FreePoints();
    return 0;
  }
  int16_t st = profile_.SetScaled(*profile, 1.0, amount);
  if (st != 0) return st;

  const double d = std::sqrt(squaredLength);
  const double s = scale_;
  const int32_t n = profile_.GetCount();
  const QonZVector2* k = profile_.GetPoints();
  std::unique_ptr<QonZVector2[]> pts(new (std::nothrow) QonZVector2[n]);
  if (!pts) return -1;
  // Source radius against the undistorted radius, both in pixels.
  for (int32_t i = 0; i < n; ++i) pts[i] = {k[i].x * d / 2, (k[i].y + 1) * k[i].x * d / 2};
  // Swapping the axes of the radius curve gives the undistorted radius for a source radius, which
  // the inverse factors below are made from.
  QonZSplineCurve radii, inverseRadii;
  if ((st = radii.SetPoints(pts.get(), n, true)) != 0) return st;
  if ((st = inverseRadii.SetInverse(radii)) != 0) return st;

  // Keyed by squared output radius, so a lookup needs no square root. With squaredLength 1000000,
  // s 2 and the knot (1, 0.1), the key is 62500 and the factor 2.2: output radius 250 goes to
  // source radius 550.
  for (int32_t i = 0; i < n; ++i) pts[i] = {k[i].x * k[i].x * squaredLength / (4 * s * s), (k[i].y + 1) * s};
  if ((st = forwardRadial_.SetPoints(pts.get(), n, true)) != 0) return st;

  const int32_t m = inverseRadii.GetCount();
  const QonZVector2* r = inverseRadii.GetPoints();
  std::unique_ptr<QonZVector2[]> inv(new (std::nothrow) QonZVector2[m > 0 ? m : 1]);
  if (!inv) return -1;
  for (int32_t i = 0; i < m; ++i) {
    const double rd = r[i].x;
    // The same knot read backwards: key 302500, factor 500 / 550 / 2, which takes 550 back to 250.
    // At radius zero the quotient would be 0 / 0, so the plain 1 / s stands in.
    inv[i] = {rd * rd, std::fabs(rd) < 1e-10 ? 1.0 / s : r[i].y / rd / s};
  }
  // Both curves exist or neither does; radial_ is set last, so an early return leaves it false.
  if ((st = inverseRadial_.SetPoints(inv.get(), m, true)) != 0) {
    forwardRadial_.FreePoints();
    return st;
  }
  BuildKnotTable();
  radial_ = true;
  return 0;
}

// If the table can't be had, knotCount_ stays 0 and LookupFactorFixed answers the plain scale,
// while the double mappings go on using the curves.
void QonZDistortionCnv::BuildKnotTable() {
  const int32_t n = forwardRadial_.GetCount();
  if (n < 2 || knots_.Alloc(n, true) == nullptr) {
    knots_.Free();
    knotCount_ = 0;
    return;
  }
  knotCount_ = n;
  const QonZVector2* p = forwardRadial_.GetPoints();
  QonZDistortionKnot* t = knots_.GetData();
  for (int32_t i = 0; i + 1 < n; ++i) {
    t[i].x = QonZRoundToInt(p[i].x);
    t[i].factor = QonZRoundToInt(p[i].y * 65536.0);
    const double dx = p[i + 1].x - p[i].x;
    // The slope has 16 more fraction bits than the factor, as the change per squared pixel is
    // tiny. A rise from 1.0 to 1.1 over 100000 squared pixels gives 4295. Knots at the same x get
    // slope 0 instead of a division by zero.
    t[i].slope = dx == 0 ? 0 : QonZRoundToInt((p[i + 1].y * 65536.0 - p[i].y * 65536.0) * (65536.0 / dx));
  }
  // The last entry only closes the table: its x and factor answer squared
  // radii beyond the last knot.
  t[n - 1] = {QonZRoundToInt(p[n - 1].x), QonZRoundToInt(p[n - 1].y * 65536.0), 0};
}

// The offset counts from the source centre, so repeated calls don't add up, and null puts the
// output centre back on it. Setup resets this centre, so call it afterwards.
int16_t QonZDistortionCnv::SetOutputCentre(const QonZVector2* offset) {
  outputCentre_ = offset ? sourceCentre_ + *offset : sourceCentre_;
  outputCentreRounded_[0] = QonZRoundToInt(outputCentre_.x);
  outputCentreRounded_[1] = QonZRoundToInt(outputCentre_.y);
  return 0;
}

// Perspective, rotation, then radial factor or scale, all relative to the centre. MapToOutput
// undoes them in reverse order, so a change to one needs its counterpart in the other and in
// MapToSourceFixed.
QonZVector2 QonZDistortionCnv::MapToSource(const QonZVector2& output) const {
  QonZVector2 p = output - outputCentre_;
  if (perspectiveOn_) p = perspective_.MapForward(p);
  if (rotated_) p = {p.x * cosAngle_ + p.y * sinAngle_, p.y * cosAngle_ - p.x * sinAngle_};
  const double f = radial_ ? FactorAt(forwardRadial_, p.x * p.x + p.y * p.y) : scale_;
  return p * f + sourceCentre_;
}

QonZVector2 QonZDistortionCnv::MapToOutput(const QonZVector2& source) const {
  QonZVector2 p = source - sourceCentre_;
  if (radial_) {
    p = p * FactorAt(inverseRadial_, p.x * p.x + p.y * p.y);
  } else {
    p = p / scale_;
  }
  if (rotated_) p = {p.x * cosAngle_ - p.y * sinAngle_, p.x * sinAngle_ + p.y * cosAngle_};
  if (perspectiveOn_) p = perspective_.MapInverse(p);
  return p + outputCentre_;
}

// segmentHint carries the segment from one pixel to the next; a stale or out-of-range value only
// costs a search. It is left untouched when there is no table.
int32_t QonZDistortionCnv::LookupFactorFixed(int64_t squaredRadius, int32_t* segmentHint) const {
  const int32_t n = knotCount_;
  if (n < 2) return scaleFixed_;
  const QonZDistortionKnot* t = knots_.GetData();
  if (squaredRadius <= t[0].x) {
    *segmentHint = 0;
    return t[0].factor;
  }
  if (squaredRadius >= t[n - 1].x) {
    *segmentHint = n - 2;
    return t[n - 1].factor;
  }
  int32_t i = *segmentHint;
  if (i < 0 || i > n - 2 || squaredRadius < t[i].x) {
    i = -1;
  } else if (squaredRadius >= t[i + 1].x) {
    // Neighbouring pixels mostly stay in the segment or step to the next.
    i = (i + 2 <= n - 1 && squaredRadius < t[i + 2].x) ? i + 1 : -1;
  }
  if (i < 0) {
    // The end checks above have already put the radius strictly between the first and last knot,
    // so this bracket holds from the start.
    int32_t lo = 0, hi = n - 1;  // t[lo].x <= r < t[hi].x
    while (hi - lo > 1) {
      const int32_t mid = (lo + hi) / 2;
      if (t[mid].x <= squaredRadius)
        lo = mid;
      else
        hi = mid;
    }
    i = lo;
  }
  *segmentHint = i;
  // With factor 65536 and slope 4295, a radius 50000 past the knot adds 3276, about 1.05 in all.
  return SaturateInt64(t[i].factor + (((squaredRadius - t[i].x) * t[i].slope) >> 16));
}

// Takes whole output pixels and gives 16.16 source coordinates. With both centres at 100, scale
// 0.5 and no rotation, x 110 is 10 pixels out, becomes 5 and ends as 105.0, or 6881280.
void QonZDistortionCnv::MapToSourceFixed(int32_t x, int32_t y, int32_t* sourceX, int32_t* sourceY,
                                         int32_t* segmentHint) const {
  int64_t px = (int64_t(x) - outputCentreRounded_[0]) * 65536;
  int64_t py = (int64_t(y) - outputCentreRounded_[1]) * 65536;
  if (perspectiveOn_) {
    int32_t qx, qy;
    perspective_.MapForwardFixed(SaturateInt64(px), SaturateInt64(py), &qx, &qy);
    px = qx;
    py = qy;
  }
  if (rotated_) {
    const int64_t rx = (px * cosine_ + py * sine_) >> 16;
    const int64_t ry = (py * cosine_ - px * sine_) >> 16;
    px = rx;
    py = ry;
  }
  if (radial_) {
    // Squared radius in whole pixels, rounded.
    const uint64_t r2 = (uint64_t(px * px) + uint64_t(py * py) + (uint64_t(1) << 31)) >> 32;
    // Squaring 16.16 values leaves 32 fraction bits, which the shift by 32 removes; the table's x
    // values are whole squared pixels too.
    const int32_t f = LookupFactorFixed(int64_t(r2), segmentHint);
    px = (px * f) >> 16;
    py = (py * f) >> 16;
  } else if (!rotated_) {
    // Skipped after a rotation, whose sine and cosine already hold the scale.
    px = (px * scaleFixed_) >> 16;
    py = (py * scaleFixed_) >> 16;
  }
  *sourceX = SaturateInt64(px + sourceCentreFixed_[0]);
  *sourceY = SaturateInt64(py + sourceCentreFixed_[1]);
}

// Walks the border once round and repeats the first corner to close it. Edges are split where they
// pass the centre, because the distance to the centre, and with it the distortion, turns there. A
// centre inside the rectangle gives 8 edges and 33 points, one outside both ranges 4 edges and 17
// points.
std::vector<QonZVector2> QonZDistortionCnv::MappedOutline(const QonZRectD& r, bool toSource) const {
  const QonZVector2 c = toSource ? outputCentre_ : sourceCentre_;
  const bool midX = r.x1 < c.x && c.x < r.x2, midY = r.y1 < c.y && c.y < r.y2;
  std::vector<QonZVector2> v;
  v.push_back({r.x1, r.y1});
  if (midX) v.push_back({c.x, r.y1});
  v.push_back({r.x2, r.y1});
  if (midY) v.push_back({r.x2, c.y});
  v.push_back({r.x2, r.y2});
  if (midX) v.push_back({c.x, r.y2});
  v.push_back({r.x1, r.y2});
  if (midY) v.push_back({r.x1, c.y});
  v.push_back({r.x1, r.y1});
  auto map = [&](const QonZVector2& p) { return toSource ? MapToSource(p) : MapToOutput(p); };
  std::vector<QonZVector2> out;
  out.reserve(4 * v.size());
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    const QonZVector2 a = v[i], b = v[i + 1];
    out.push_back(map(a));
    out.push_back(map((a * 3 + b) / 4));
    out.push_back(map((a + b) / 2));
    out.push_back(map((a + b * 3) / 4));
  }
  out.push_back(map(v.back()));
  return out;
}

namespace {

// Without keepAspect the result encloses the outline, with it the result fits inside. A rectangle
// of no height has no finite aspect and fails with -1. On failure the rectangle is a default one,
// so callers that pass a null status can't tell why.
QonZRectD RectOfOutline(const std::vector<QonZVector2>& pts, const QonZRectD& in, bool keepAspect,
                        const QonZVector2& start, int16_t* status) {
  QonZRectD out;
  int16_t st;
  if (!keepAspect) {
    st = BoundingBoxOfPoints(pts.data(), int32_t(pts.size()), &out);
  } else {
    const double aspect = (in.x2 - in.x1) / (in.y2 - in.y1);
    st = (aspect > 0 && std::isfinite(aspect))
             ? LargestAspectRectInOutline(pts.data(), int32_t(pts.size()), aspect, start, &out)
             : int16_t(-1);
  }
  if (st != 0) out = QonZRectD();
  if (status) *status = st;
  return out;
}

}  // namespace

QonZRectD QonZDistortionCnv::SourceRectOf(const QonZRectD& output, bool keepAspect, int16_t* status) const {
  return RectOfOutline(MappedOutline(output, true), output, keepAspect, sourceCentre_, status);
}

QonZRectD QonZDistortionCnv::OutputRectOf(const QonZRectD& source, bool keepAspect, int16_t* status) const {
  return RectOfOutline(MappedOutline(source, false), source, keepAspect, outputCentre_, status);
}

// Fills 50 knots from x 0.04 to 2. An a of 0.5 makes p zero, and at x 1 the polynomial equals p: a
// 1 gives a shift of 0.2 there.
int16_t BuildDistortionProfile(QonZSplineCurve* curve, double a, double b, double c) {
  if (curve == nullptr || a < 0) return -1;
  const double p = 0.4 * (a - 0.5);
  double q = 0.4 * b;
  if (p < 0) q = -q;
  QonZVector2 pts[50];
  double t = 0;
  for (int i = 1; i <= 50; ++i) {
    const double x = 0.04 * i;
    const double v = q * x * x * x * x + (p - q) * x * x;
    // t is the distorted radius of the previous knot. Taking at least u makes the new radius no
    // less than t + c * x, so a positive c keeps the radii rising, as an inverse needs.
    const double u = t / x - 1 + c;
    const double k = std::max(v, u);
    pts[i - 1] = {x, k};
    t = (k + 1) * x;
  }
  const int16_t st = curve->SetPoints(pts, 50, true);
  if (st != 0) curve->FreePoints();
  return st;
}
