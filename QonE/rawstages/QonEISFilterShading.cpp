// Shading gains over the squared radius, in 1/4096.
#include "QonE/rawstages/QonEISFilterShading.h"

#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonE/develop/QonEDevelopPixels.h"

namespace {

// Turns brightness curves into fixed-point gain tables over the squared radius and multiplies each
// pulled line by them. The setters only store scaled curves; BeginRect builds the tables from them
// and from the source's bounds, so a new curve shows from the next rectangle on. ReadLine lets the
// base fill the line and then changes it in place, counting rows itself, which requires lines to
// be pulled in order from the top. When all colours share a curve, only table 0 is filled and
// used.
bool NearZero(double v) { return v >= -1e-10 && v <= 1e-10; }

int16_t ScaleInto(QonZSplineCurve* dst, const QonZSplineCurve& src, double strength) {
  const int16_t st = dst->SetOddsScaled(src, strength);
  if (st != 0) dst->FreePoints();
  return st;
}

}  // namespace

int16_t QonEISFilterShading::SetSource(QonEImageServer* source) {
  if (source != nullptr) {
    const int32_t f = source->GetPixelFormat();
    if (f != 17 && f != 48) return kFail;
  }
  // Reached only with an accepted format or null, so a refused source does not displace the
  // present one.
  return QonEImageServerFilter::SetSource(source);
}

int16_t QonEISFilterShading::SetShadingCurves(double strength, const QonZSplineCurve* first,
                                              const QonZSplineCurve* second, const QonZSplineCurve* third) {
  if (NearZero(strength)) {
    for (QonZSplineCurve& c : curves_) c.FreePoints();
    // With no curves left, BuildGainTables leaves active_ false and ReadLine passes lines
    // unchanged.
    shared_ = true;
    return 0;
  }
  int16_t result = 0;
  if (first)
    result = ScaleInto(&curves_[0], *first, strength);
  else
    curves_[0].FreePoints();
  if (second == nullptr && third == nullptr) {
    curves_[1].FreePoints();
    curves_[2].FreePoints();
    shared_ = true;
    return result;
  }
  const QonZSplineCurve* given[2] = {second, third};
  for (int32_t i = 0; i < 2; ++i) {
    int16_t st = 0;
    if (given[i])
      st = ScaleInto(&curves_[1 + i], *given[i], strength);
    else
      curves_[1 + i] = curves_[0];
    // The first failure is reported, but the loop goes on so that both remaining curves are
    // replaced.
    if (result == 0) result = st;
  }
  // Separate curves that turn out equal are treated as one, which saves two lookups per RGB pixel.
  shared_ = curves_[1].IsEqual(curves_[0]) && curves_[2].IsEqual(curves_[0]);
  return result;
}

// The angle is in radians. For a right angle t is 1, so the corner has cos(45 degrees)^4 = 0.25;
// an exposure of 1 gives strength 1 and a gain of 4 there. An exposure of 0 gives strength 0,
// which clears the curves.
int16_t QonEISFilterShading::MakeCos4Curve(double exposure, double angle) {
  const double t = std::tan(angle / 2);
  std::unique_ptr<QonZVector2[]> pts(new (std::nothrow) QonZVector2[64]);
  if (!pts) return kFail;
  for (int32_t i = 0; i < 64; ++i) {
    const double x = i / 63.0;
    const double c = std::cos(std::atan(x * t));
    pts[i] = {x, c * c * c * c};
  }
  QonZSplineCurve curve;
  if (curve.SetPoints(pts.get(), 64, true) != 0) return kFail;
  return SetShadingCurves(std::exp2(exposure) - 1.0, &curve, nullptr, nullptr);
}

int16_t QonEISFilterShading::SetCos4FromLens(double exposure, double a, double b) {
  // Only the ratio counts, so both lengths may be in any common unit: a = 2b gives a right angle.
  return MakeCos4Curve(exposure, 2 * std::atan(0.5 * a / b));
}

void QonEISFilterShading::BuildGainTables() {
  QonZRect bounds;
  if (source_) source_->GetBounds(&bounds);
  const double w = bounds.Width(), h = bounds.Height();
  const double d2 = w * w + h * h;
  active_ = false;
  const int32_t count = shared_ ? 1 : 3;
  // All tables are reset first, so one skipped by a later continue cannot keep the gains of an
  // earlier curve.
  for (int32_t i = 0; i < 3; ++i) tables_[i].Build(nullptr, 0, 1.0, 1.0);
  for (int32_t i = 0; i < count; ++i) {
    const QonZSplineCurve& c = curves_[i];
    QonZSplineCurve gains;
    if (c.GetCount() >= 2) {
      std::unique_ptr<QonZVector2[]> pts(new (std::nothrow) QonZVector2[c.GetCount()]);
      if (!pts) continue;
      for (int32_t k = 0; k < c.GetCount(); ++k) {
        const QonZVector2& p = c.GetPoints()[k];
        // A brightness of 0 or below has no inverse: such a point is
        // taken as unshaded rather than as an unbounded or negative gain.
        pts[k] = {p.x * p.x * d2 * 0.25, p.y > 1e-10 ? 1.0 / p.y : 1.0};
      }
      if (gains.SetPoints(pts.get(), c.GetCount(), true) != 0) continue;
      active_ = true;
    } else {
      // A colour without a curve gets gain 1 throughout, so the other colours can still be
      // corrected.
      const QonZVector2 flat[2] = {{0.0, 1.0}, {d2, 1.0}};
      if (gains.SetPoints(flat, 2, false) != 0) continue;
    }
    tables_[i].Build(gains.GetPoints(), gains.GetCount(), 1.0, 4096.0);
  }
  // A whole-pixel centre lets ReadLine compute its distances in integers.
  centreX_ = QonZRoundToInt(w * 0.5 + bounds.left);
  centreY_ = QonZRoundToInt(h * 0.5 + bounds.top);
}

// A result of 4096 means gain 1. Radii up to 46340 pixels have squares that fit 32 bits.
int32_t QonEISFilterShading::GainAt(int32_t i, int64_t squaredRadius) {
  QonZLinearTableFixed& t = tables_[i];
  // A table that could not be built leaves its colour unchanged.
  if (t.GetSegmentCount() < 1) return 4096;
  // The squared radius of a large frame leaves 32 bits: it saturates, which
  // keeps it beyond the last curve point.
  return t.Lookup(squaredRadius > INT32_MAX ? INT32_MAX : static_cast<int32_t>(squaredRadius));
}

int16_t QonEISFilterShading::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (source_ == nullptr) return kFail;
  const int32_t f = source_->GetPixelFormat();
  if (f != 17 && f != 48) return kFail;
  ResolveRect(&rect_, rect, false);
  const int16_t st = QonEImageServerFilter::BeginRect(&rect_, progress);
  if (st != 0) return st;
  // Rebuilt for every rectangle, since both the curves and the source's bounds may have changed.
  BuildGainTables();
  row_ = rect_.top;
  return 0;
}

int16_t QonEISFilterShading::EndRect() {
  const int16_t st = QonEImageServerFilter::EndRect();
  // Reset even when the base reports a failure.
  row_ = 0;
  return st;
}

int16_t QonEISFilterShading::ReadLine(void* line) {
  const int16_t st = QonEImageServerFilter::ReadLine(line);
  if (st != 0) return st;
  // Counted before the early return below, so a line pulled without a buffer still moves the row
  // on.
  const int32_t row = row_++;
  if (line == nullptr || !active_) return 0;
  const int64_t dy = int64_t{row} - centreY_;
  const int64_t dy2 = dy * dy;
  const int32_t width = rect_.Width();
  auto apply = [](uint16_t* v, int32_t gain) {
    // Adding half of 4096 rounds to nearest: a sample of 3 at gain 6144 (1.5) gives 20480 / 4096 =
    // 5. The 64-bit product cannot overflow, and the result is clamped to 16 bits.
    const int64_t r = (int64_t{*v} * gain + 2048) / 4096;
    *v = static_cast<uint16_t>(r < 0 ? 0 : (r > 65535 ? 65535 : r));
  };
  const int32_t format = source_->GetPixelFormat();
  if (format == 48) {
    auto* px = static_cast<_QONZPIXEL48*>(line);
    for (int32_t i = 0; i < width; ++i) {
      const int64_t dx = int64_t{rect_.left} + i - centreX_;
      const int64_t r2 = dx * dx + dy2;
      const int32_t g0 = GainAt(0, r2);
      apply(&px[i].blue, g0);
      apply(&px[i].green, shared_ ? g0 : GainAt(1, r2));
      apply(&px[i].red, shared_ ? g0 : GainAt(2, r2));
    }
    return 0;
  }
  if (format != 17) return kFail;
  auto* px = static_cast<uint16_t*>(line);
  // One gain for all colours needs no Bayer phase, so this path also works when the pattern is
  // unknown.
  if (shared_) {
    for (int32_t i = 0; i < width; ++i) {
      const int64_t dx = int64_t{rect_.left} + i - centreX_;
      apply(&px[i], GainAt(0, dx * dx + dy2));
    }
    return 0;
  }
  const int32_t p0 = QonEDevelopPhase(source_->GetBayerPattern(), rect_.left, row);
  // With an unknown pattern the colours cannot be told apart, and the line passes unchanged as a
  // success.
  if (p0 < 0 || p0 > 3) return 0;
  static const int32_t kTableOfPhase[4] = {2, 1, 1, 0};  // red, greens, blue
  for (int32_t i = 0; i < width; ++i) {
    const int64_t dx = int64_t{rect_.left} + i - centreX_;
    // Flipping bit 0 at every column alternates the two colours of the row: a start at phase 0
    // uses tables 2, 1, 2, 1, a start at phase 2 uses 1, 0, 1, 0.
    apply(&px[i], GainAt(kTableOfPhase[p0 ^ (i & 1)], dx * dx + dy2));
  }
  return 0;
}
