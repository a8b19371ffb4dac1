// Red and blue planes resampled at radially shifted positions.
#include "QonE/rawstages/QonEISFilterRB.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonE/rawstages/QonERawSixTap.h"

namespace {

// Turns two shift curves and factors into a radial mapping for red and one for blue, then
// resamples these colours line by line through the mappings. The setters store curves and end in
// BuildConverters, which needs a source; BeginRect repeats that step when the source has changed
// since. BeginRect also derives from the mappings how many extra rows and columns the kernels may
// reach, and ComputeLine picks the kernel by pixel format and method. The kernels share the
// margins, the row being pulled and the two knot hints, so lines cannot be computed in parallel on
// one object.
int16_t CopyResampled(QonZSplineCurve* dst, const QonZSplineCurve* src) {
  if (src == nullptr) {
    dst->FreePoints();
    return 0;
  }
  *dst = *src;
  return dst->Smooth(0.0, 0.01, 0.0);
}

// Floor of a 16.16 position in whole pixels.
inline int32_t Whole(int32_t v) { return v >> 16; }

}  // namespace

int16_t QonEISFilterRB::SetSource(QonEImageServer* source) {
  if (source != nullptr) {
    const int32_t f = source->GetPixelFormat();
    if (f != 17 && f != 48) return kFail;
  }
  // The format is checked before the base sees the source, so a refused source leaves the present
  // one and its mappings in place.
  const int16_t st = QonEISFilterNxNBase::SetSource(source);
  // The mappings depend on the source's bounds.
  if (st == 0) ready_ = false;
  return st;
}

// Takes full effect at the next BeginRect, which sizes the margins by the method. Switching to 5
// within a rectangle can make lines fail, because the wider reach of the six taps was not allowed
// for.
int16_t QonEISFilterRB::SetMethod(int32_t method) {
  method_ = method;
  return 0;
}

int16_t QonEISFilterRB::BuildConverters() {
  // Stays false until both mappings are set up, so after a failure BeginRect tries again instead
  // of using a half-built pair.
  ready_ = false;
  if (source_ == nullptr) return kFail;
  QonZRect b;
  source_->GetBounds(&b);
  const double w = b.Width(), h = b.Height();
  const double d2 = w * w + h * h;
  // The centre is rounded to whole pixels: a width of 6001 from left 0 gives 3000.5 and so a whole
  // neighbour of it.
  const QonZVector2 centre{double(QonZRoundToInt(w * centreFraction_[0] + b.left)),
                           double(QonZRoundToInt(h * centreFraction_[1] + b.top))};
  int16_t st = redCnv_.Setup(d2, centre, &redCurve_, redFactor_, 1.0, 0.0, nullptr);
  if (st != 0) return st;
  st = blueCnv_.Setup(d2, centre, &blueCurve_, blueFactor_, 1.0, 0.0, nullptr);
  if (st != 0) return st;
  // The hints index the knots of the former mappings and mean nothing for the new ones.
  redHint_ = blueHint_ = -1;
  ready_ = true;
  return 0;
}

int16_t QonEISFilterRB::Fallback(int16_t failure) {
  redCurve_.FreePoints();
  blueCurve_.FreePoints();
  redFactor_ = blueFactor_ = 0.0;
  // The result is dropped on purpose of the return value: the caller gets the failure that led
  // here, and ready_ tells whether this rebuild worked.
  BuildConverters();
  return failure;
}

// Needs a source beforehand: without one BuildConverters fails and Fallback clears the curves just
// stored. Curves that were stored successfully survive a later change of source, since only the
// mappings are rebuilt then.
int16_t QonEISFilterRB::SetShiftCurves(double redFactor, double blueFactor, const QonZSplineCurve* red,
                                       const QonZSplineCurve* blue) {
  int16_t st = CopyResampled(&redCurve_, red);
  const int16_t st2 = CopyResampled(&blueCurve_, blue);
  // Both copies are made before either status is looked at, and the first failure is the one
  // reported.
  if (st == 0) st = st2;
  redFactor_ = redFactor;
  blueFactor_ = blueFactor;
  if (st != 0) return Fallback(st);
  st = BuildConverters();
  return st != 0 ? Fallback(st) : 0;
}

int16_t QonEISFilterRB::MakeLinearCurve(QonZSplineCurve* curve, double p) {
  if (curve == nullptr) return kFail;
  // A p of 2 gives the points (0, 0), (1, 0.02) and (2, 0.04).
  const QonZVector2 pts[3] = {{0.0, 0.0}, {1.0, p * 0.01}, {2.0, 2 * p * 0.01}};
  return curve->SetPoints(pts, 3, true) == 0 ? 0 : kFail;
}

int16_t QonEISFilterRB::SetLinearShift(double redFactor, double blueFactor, const double* redPercent,
                                       const double* bluePercent) {
  redPercent_ = redPercent ? *redPercent : 0.0;
  bluePercent_ = bluePercent ? *bluePercent : 0.0;
  QonZSplineCurve red, blue;
  int16_t st = MakeLinearCurve(&red, redPercent_);
  if (st == 0) st = MakeLinearCurve(&blue, bluePercent_);
  // A failure up to here leaves the curves, factors and mappings as they were; only the stored
  // percentages have changed.
  if (st != 0) return st;
  return SetShiftCurves(redFactor, blueFactor, &red, &blue);
}

int16_t QonEISFilterRB::SetConstantShift(double r, double b) {
  QonZSplineCurve red, blue;
  const QonZVector2 rp[2] = {{0.0, 2 * r}, {2.0, 2 * r}};
  const QonZVector2 bp[2] = {{0.0, 2 * b}, {2.0, 2 * b}};
  int16_t st = red.SetPoints(rp, 2, false);
  if (st == 0) st = blue.SetPoints(bp, 2, false);
  // Unlike in SetLinearShift, a curve that cannot be made here also clears the stored curves and
  // factors.
  if (st != 0) return Fallback(kFail);
  return SetShiftCurves(1.0, 1.0, &red, &blue);
}

// Works on squared radii, as the mapping's lookup does. The range runs from the pixel of the
// rectangle nearest to the centre to the farthest one; both may lie far from the centre when only
// a part of the image is pulled.
double QonEISFilterRB::LargestShift(const QonZDistortionCnv& cnv, const QonZRect& r) const {
  if (!cnv.IsRadial()) return 0.0;
  const int64_t cx = cnv.GetOutputCentreRoundedX(), cy = cnv.GetOutputCentreRoundedY();
  const int64_t x0 = r.left - cx, x1 = int64_t{r.right} - 1 - cx;
  const int64_t y0 = r.top - cy, y1 = int64_t{r.bottom} - 1 - cy;
  // Zero when the centre's column lies within the rectangle, otherwise the distance to the nearer
  // edge. Columns 100 to 199 with the centre at 150 give near 0 and far 50.
  const int64_t nearX = (x0 <= 0 && x1 >= 0) ? 0 : std::min(std::llabs(x0), std::llabs(x1));
  const int64_t nearY = (y0 <= 0 && y1 >= 0) ? 0 : std::min(std::llabs(y0), std::llabs(y1));
  const int64_t farX = std::max(std::llabs(x0), std::llabs(x1));
  const int64_t farY = std::max(std::llabs(y0), std::llabs(y1));
  const int64_t u0 = nearX * nearX + nearY * nearY, u1 = farX * farX + farY * farY;
  // The shift (factor - 1) x radius at the ends, at every knot between and
  // on an even grid of squared radii: the factor is linear between knots.
  std::vector<int64_t> us{u0, u1};
  const QonZDistortionKnot* k = cnv.GetKnots();
  for (int32_t i = 0; i < cnv.GetKnotCount(); ++i)
    if (k[i].x > u0 && k[i].x < u1) us.push_back(k[i].x);
  // The shift is the factor's deviation times the radius, so it can peak between two knots; the
  // grid samples those stretches.
  for (int32_t i = 1; i < 256; ++i) us.push_back(u0 + (u1 - u0) * i / 256);
  double largest = 0.0;
  int32_t hint = -1;
  for (int64_t u : us) {
    const double f = cnv.LookupFactorFixed(u, &hint) / 65536.0;
    largest = std::max(largest, std::fabs(f - 1.0) * std::sqrt(double(u)));
  }
  // One pixel for the rounding of the fixed-point mapping and the grid.
  return largest + 1.0;
}

int16_t QonEISFilterRB::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (!ready_) {
    const int16_t st = BuildConverters();
    if (st != 0) return st;
  }
  ResolveRect(&rect_, rect, false);
  // An empty rectangle has no nearest or farthest pixel for LargestShift to measure.
  if (rect_.Width() < 1 || rect_.Height() < 1) return kFail;
  const double shift = std::max(LargestShift(redCnv_, rect_), LargestShift(blueCnv_, rect_));
  // The cap keeps the conversion to an integer in range. The 2 covers the step back to a
  // same-colour site and the second site two pixels on. A shift of 3.7 comes back as 4.7 and gives
  // 4 + 2 = 6, or 10 for method 5, whose taps reach 4 further on either side.
  const int32_t m = (shift < 1e6 ? static_cast<int32_t>(shift) : 1000000) + 2;
  marginX_ = marginY_ = m + ((method_ == 4 || method_ == 5) ? 4 : 0);
  pattern_ = source_ ? source_->GetBayerPattern() : -1;
  format_ = source_ ? source_->GetPixelFormat() : 0;
  redHint_ = blueHint_ = -1;
  // Called last because GetNeighbourhood hands out the margins set above.
  return QonEISFilterNxNBase::BeginRect(&rect_, progress);
}

int16_t QonEISFilterRB::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t) {
  *nx = marginX_;
  *ny = marginY_;
  return 0;
}

int16_t QonEISFilterRB::ComputeLine(void* output, const void* input, int32_t width, uint32_t*, int32_t part, int32_t) {
  // One thread: the pulling thread computes the whole line.
  if (part != 0 || output == nullptr) return 0;
  // The input is an array of row pointers centred on the current row: index 0 is that row,
  // negative indices are the rows above it.
  const auto* lines = static_cast<uint8_t* const*>(input);
  if (format_ == 48)
    return ResampleLineRGB(static_cast<_QONZPIXEL48*>(output), reinterpret_cast<const _QONZPIXEL48* const*>(lines),
                           width);
  if (format_ == 17 && method_ == 5)
    return ResampleLineSixTap(static_cast<uint16_t*>(output), reinterpret_cast<const uint16_t* const*>(lines), width);
  if (format_ == 17)
    return ResampleLineRaw(static_cast<uint16_t*>(output), reinterpret_cast<const uint16_t* const*>(lines), width,
                           false);
  return kFail;
}

int16_t QonEISFilterRB::ResampleLineSixTap(uint16_t* out, const uint16_t* const* rows, int32_t width) {
  // The line's time goes to the process's profile when that is on.
  static QonYPerformanceProfiler profile("QonEISFilterRB::ResampleLineSixTap");
  profile.Start();
  // The status is kept so that the profiler is stopped for a failed line too.
  const int16_t st = ResampleLineRaw(out, rows, width, true);
  profile.Stop();
  return st;
}

int16_t QonEISFilterRB::ResampleLineRaw(uint16_t* out, const uint16_t* const* rows, int32_t width, bool sixTap) {
  const int32_t y = pullRow_, left = rect_.left;
  const int32_t h = marginX_, v = marginY_;
  const uint16_t* mid = rows[0];
  // Without a known Bayer pattern no site can be given a colour, so the line is copied and counts
  // as a success.
  if (pattern_ < 0 || pattern_ > 3) {
    std::memcpy(out, mid, sizeof(uint16_t) * size_t(width));
    return 0;
  }
  for (int32_t x = 0; x < width; ++x) {
    const int32_t p = QonEDevelopPhase(pattern_, left + x, y);
    // Phases 1 and 2 are the greens, 0 is red and 3 is blue.
    if (p == 1 || p == 2) {
      out[x] = mid[x];
      continue;
    }
    int32_t sx, sy;
    if (p == 0)
      redCnv_.MapToSourceFixed(left + x, y, &sx, &sy, &redHint_);
    else
      blueCnv_.MapToSourceFixed(left + x, y, &sx, &sy, &blueHint_);
    int32_t xi = Whole(sx), yi = Whole(sy);
    // Back to the same-colour site whose two-pixel cell holds the point.
    const int32_t diff = QonEDevelopPhase(pattern_, xi, yi) ^ p;
    if (diff & 1) --xi;
    if (diff & 2) --yi;
    // Same-colour sites are two pixels, or 131072 units, apart, so a shift by 9 gives 0 to 255.
    // With xi = 9, a position of 10.5 is 98304 units on and gives 192, three quarters of the way.
    const int32_t fx = static_cast<int32_t>((int64_t{sx} - int64_t{xi} * 65536) >> 9);
    const int32_t fy = static_cast<int32_t>((int64_t{sy} - int64_t{yi} * 65536) >> 9);
    const int32_t xo = xi - left, yo = yi - y;
    auto at = [&](int32_t dy, int32_t dx) -> int32_t { return rows[yo + dy][xo + dx]; };
    if (!sixTap) {
      // The cell's far corner is two columns and two rows on, and it must still lie within the
      // margins.
      if (xo < -h || xo + 2 >= h + width || yo < -v || yo + 2 > v) {
        std::memcpy(out + x, mid + x, sizeof(uint16_t) * size_t(width - x));
        return kFail;
      }
      const uint32_t top = uint32_t(at(0, 0)) * uint32_t(256 - fx) + uint32_t(at(0, 2)) * uint32_t(fx);
      const uint32_t bot = uint32_t(at(2, 0)) * uint32_t(256 - fx) + uint32_t(at(2, 2)) * uint32_t(fx);
      // The weights of both axes multiply to 65536 in total, so a full sample gives at most 65535
      // x 65536 = 4294901760, which just fits 32 unsigned bits.
      out[x] = static_cast<uint16_t>((top * uint32_t(256 - fy) + bot * uint32_t(fy)) >> 16);
      continue;
    }
    // The taps run from 4 before the cell's origin to 6 after it on both axes.
    if (xo - 4 < -h || xo + 6 >= h + width || yo - 4 < -v || yo + 6 > v) {
      std::memcpy(out + x, mid + x, sizeof(uint16_t) * size_t(width - x));
      return kFail;
    }
    // One horizontally interpolated value for each of six same-colour rows. Rows 2 and 3 enclose
    // the point and may use the cubic; the outer four only shape the vertical curvature and stay
    // linear.
    int32_t r[6];
    for (int32_t i = 0; i < 6; ++i) {
      const uint16_t* q = rows[yo + 2 * i - 4] + xo;
      const int32_t lin = (q[0] * (256 - fx) + q[2] * fx) / 256;
      if (i == 2 || i == 3) {
        const int32_t s[6] = {q[-4], q[-2], q[0], q[2], q[4], q[6]};
        if (QonERawSixTapSmooth(s)) {
          r[i] = lin;
        } else {
          QonERawSixTapCubic c;
          c.Fit(s);
          // Evaluate counts in 1/128, hence the halved fraction: 192 becomes 96. The cubic can
          // undershoot at an edge, so negative results are cut to 0; overshoot is cut once, when
          // the sample is stored.
          r[i] = std::max(0, c.Evaluate(fx / 2));
        }
      } else {
        r[i] = lin;
      }
    }
    int32_t value;
    if (QonERawSixTapSmooth(r)) {
      value = (r[2] * (256 - fy) + r[3] * fy) / 256;
    } else {
      QonERawSixTapCubic c;
      c.Fit(r);
      value = std::max(0, c.Evaluate(fy / 2));
    }
    out[x] = static_cast<uint16_t>(std::min(value, 65535));
  }
  return 0;
}

int16_t QonEISFilterRB::ResampleLineRGB(_QONZPIXEL48* out, const _QONZPIXEL48* const* rows, int32_t width) {
  const int32_t y = pullRow_, left = rect_.left;
  const int32_t h = marginX_, v = marginY_;
  const _QONZPIXEL48* mid = rows[0];
  for (int32_t x = 0; x < width; ++x) {
    uint32_t ch[2];
    for (int32_t k = 0; k < 2; ++k) {
      int32_t sx, sy;
      if (k == 0)
        redCnv_.MapToSourceFixed(left + x, y, &sx, &sy, &redHint_);
      else
        blueCnv_.MapToSourceFixed(left + x, y, &sx, &sy, &blueHint_);
      const int32_t xi = Whole(sx), yi = Whole(sy);
      // Neighbours of one channel are a single pixel apart here, so a shift by 8 gives 0 to 255: a
      // position of 10.25 gives 64.
      const uint32_t fx = uint32_t((int64_t{sx} - int64_t{xi} * 65536) >> 8);
      const uint32_t fy = uint32_t((int64_t{sy} - int64_t{yi} * 65536) >> 8);
      const int32_t xo = xi - left, yo = yi - y;
      if (xo < -h || xo > width + h - 2 || yo < -v || yo > v - 1) {
        // The pixel is written only after both channels succeed, so the copy starts at a pixel
        // that is wholly the source's.
        std::memcpy(out + x, mid + x, sizeof(_QONZPIXEL48) * size_t(width - x));
        return kFail;
      }
      auto c = [&](int32_t dy, int32_t dx) -> uint32_t {
        const _QONZPIXEL48& px = rows[yo + dy][xo + dx];
        return k == 0 ? px.red : px.blue;
      };
      const uint32_t top = c(0, 0) * (256 - fx) + c(0, 1) * fx;
      const uint32_t bot = c(1, 0) * (256 - fx) + c(1, 1) * fx;
      ch[k] = (top * (256 - fy) + bot * fy) >> 16;
    }
    out[x].red = static_cast<uint16_t>(ch[0]);
    out[x].blue = static_cast<uint16_t>(ch[1]);
    out[x].green = mid[x].green;
  }
  return 0;
}
