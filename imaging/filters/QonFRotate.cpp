// The rotate area filter: set-up, loading the source, mapping and the four
// kernels.
#include "imaging/filters/QonFRotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/filters/RotatedGeometry.h"

namespace {

// Turns an image by mapping every output pixel back into the source and interpolating there.
// Execute fixes the side, coefficients, centre and kernel choice and drops any source held; the
// first ProcessNextLine or PixelAt then loads all source lines through LoadSource. From there a
// pixel goes through Map, the Outside test, one kernel that fetches neighbours with Sample, and
// Store. BilinearAlphaLine8 is a direct route for one common case. Output lines come strictly in
// order, counted by currentLine_, while PixelAt takes positions in any order.
inline int32_t Get16(const uint8_t* p) {
  uint16_t s;
  std::memcpy(&s, p, 2);
  return s;
}

// Every pair of samples one or two places apart differs by at most t.
inline bool Smooth(const int32_t* s, int32_t t) {
  // The i < 4 test keeps s[i + 2] inside the six samples.
  for (int i = 0; i < 5; ++i) {
    if (std::abs(s[i] - s[i + 1]) > t) return false;
    if (i < 4 && std::abs(s[i] - s[i + 2]) > t) return false;
  }
  return true;
}

inline bool AllEqual(const int32_t* s) {
  return s[0] == s[1] && s[1] == s[2] && s[2] == s[3] && s[3] == s[4] && s[4] == s[5];
}

// The linear step from a (weight 1024 - f) to b (weight f).
inline int32_t Lin(int32_t a, int32_t b, int32_t f) {
  // With a = 10, b = 20 and f = 256 this is (7680 + 5120) >> 10 = 12. The 64-bit products leave
  // room for 16-bit samples.
  return a == b ? a : int32_t((int64_t(a) * (1024 - f) + int64_t(b) * f) >> 10);
}

// The alpha-weighted step between near (weight w0, alpha a0) and far.
inline int32_t AlphaStep(int32_t nearV, int32_t farV, int32_t w0, int32_t w1, int32_t a0, int32_t a1, bool wide) {
  if (nearV == farV) return nearV;
  // The more opaque sample pulls harder. Samples 100 and 200 at equal weights of 512 with alphas
  // 255 and 85 give 125, where the plain step gives 150.
  int64_t u0 = int64_t(w0) * a0, u1 = int64_t(w1) * a1;
  if (wide) {
    // Wide weights lose their low twelve bits, so a product below 4096 counts as zero and the
    // tests below return the other sample whole.
    u0 >>= 12;
    u1 >>= 12;
  }
  if (u0 == 0) return farV;
  if (u1 == 0) return nearV;
  return int32_t((u0 * nearV + u1 * farV) / (u0 + u1));
}

}  // namespace

QonFRotate::~QonFRotate() { FreeSource(); }

int16_t QonFRotate::SetDefaultParam(void* block) {
  const int16_t st = QonFAreaBase::SetDefaultParam(block);
  AreaParamSetModeBits(static_cast<AreaParam*>(block), 8, 8);
  return st;
}

QonFRotate::Kernel QonFRotate::GetKernel() const {
  if (linear_) return alphaWeighting_ ? Kernel::RotateBilinearAlpha : Kernel::RotateBilinear;
  return alphaWeighting_ ? Kernel::RotateSplineAlpha : Kernel::RotateSpline;
}

int16_t QonFRotate::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                            const void* params) {
  if (!params) return kFilterFailed;
  // The base sizes the run from the source; the side is the filter's own.
  const AreaParam* p = static_cast<const AreaParam*>(params);
  // Angle and centre feed sine, cosine and integer conversions, which have no usable result for
  // NaN or infinity, so such a block is refused before any state changes.
  if (!std::isfinite(p->angle) || !std::isfinite(p->originX) || !std::isfinite(p->originY)) return kFilterFailed;
  runParams_ = *p;
  runParams_.destWidth = -1;
  runParams_.scale = 1.0;
  // The base gets null for out because the description with the square side can only be written
  // further down, once the side is known.
  if (int16_t st = QonFAreaBase::Execute(in, nullptr, reader, &runParams_)) return st;
  if (destBits_ != sourceBits_) {
    ClearRunState();
    return kFilterBadFormat;
  }
  angle_ = p->angle;
  theta_ = AngleToRadians(angle_);
  // -1 asks for a side as long as the source's diagonal, so that no corner is cut at any angle
  // about the middle: 300 by 400 needs 500. Other values are taken as given, and a result below 1
  // ends the run.
  side_ = p->destWidth == -1 ? CeilHypot(sourceWidth_, sourceHeight_) : p->destWidth;
  if (side_ < 1) {
    ClearRunState();
    return kFilterFailed;
  }
  destWidth_ = destHeight_ = side_;
  if (out) {
    *out = *in;
    out->x = out->y = 0;
    out->width = out->imageWidth = side_;
    out->height = out->imageHeight = side_;
    out->bitsPerPixel = destBits_;
  }
  // Alpha weighting needs a fourth channel to weight by, so modes 2 and 10 use the plain kernels
  // for other channel counts.
  const bool four = channels_ == 4;
  switch (p->mode) {
    case 0: linear_ = 0; alphaWeighting_ = 0; break;
    case 2: linear_ = 0; alphaWeighting_ = four; break;
    case 8: linear_ = 1; alphaWeighting_ = 0; break;
    case 10: linear_ = 1; alphaWeighting_ = four; break;
    default: break;
  }
  // The angle is negated because Map goes from the output back to the source, which is the inverse
  // turn.
  sinT_ = std::sin(-theta_);
  cosT_ = std::cos(-theta_);
  sin1024_ = int32_t(TruncToInt64(sinT_ * 1024.0));
  cos1024_ = int32_t(TruncToInt64(cosT_ * 1024.0));
  halfSide_ = side_ * 0.5;
  centreX_ = sourceWidth_ * 0.5 + p->originX;
  centreY_ = sourceHeight_ * 0.5 + p->originY;
  // Half the side is in 1/32 pixel and the coefficients are in 1/1024, so their product is in
  // 1/32768, the unit of the centre, and the two can be added directly. A side of 5 gives 2.5 x 32
  // = 80 with nothing lost.
  halfSideFixed_ = TruncToInt64(halfSide_ * 32.0);
  centreXFixed_ = TruncToInt64(centreX_ * 32768.0);
  centreYFixed_ = TruncToInt64(centreY_ * 32768.0);
  const int shift = linear_ ? 15 : 10;
  widthFixed_ = int64_t(sourceWidth_) << shift;
  heightFixed_ = int64_t(sourceHeight_) << shift;
  // A centre beyond 2^40 pixels leaves 64 bits at 1/32768: doubles then.
  fixedPoint_ = side_ < 65536 && std::fabs(centreX_) < 1099511627776.0 && std::fabs(centreY_) < 1099511627776.0;
  for (int c = 0; c < 4; ++c) {
    // The background is taken in the source's own sample depth, so Sample can hand it to a kernel
    // next to real samples.
    backgroundInt_[c] = source8_ ? background8_[c] : background16_[c];
    backgroundDouble_[c] = backgroundInt_[c];
  }
  // Lines held from an earlier run belong to another source; dropping them makes the next line or
  // PixelAt load afresh.
  FreeSource();
  return 0;
}

// Also cleans up after a partly finished LoadSource, since sourceLineCount_ counts just the
// buffers that were really allocated. The fields are reset, so a second call does nothing more.
void QonFRotate::FreeSource() {
  if (sourceLines_) {
    for (int32_t i = 0; i < sourceLineCount_; ++i) delete[] sourceLines_[i];
    delete[] sourceLines_;
  }
  sourceLines_ = nullptr;
  sourceLineCount_ = 0;
  sourceLoaded_ = 0;
  ringPointers_.Alloc(0, true);
}

bool QonFRotate::LoadSource() {
  if (sourceLoaded_) return true;
  FreeSource();
  const int32_t h = sourceHeight_;
  if (h < 1 || (!reader_ && !sourceFilter_)) return false;
  sourceLines_ = new (std::nothrow) uint8_t*[size_t(h)];
  if (!sourceLines_) return false;
  for (; sourceLineCount_ < h; ++sourceLineCount_) {
    sourceLines_[sourceLineCount_] = new (std::nothrow) uint8_t[size_t(rowStride_)];
    if (!sourceLines_[sourceLineCount_]) {
      FreeSource();
      return false;
    }
  }
  if (!ringPointers_.Alloc(h, true)) {
    FreeSource();
    return false;
  }
  // The base's ring borrows the filter's buffers, entry i pointing at row i; sourceLines_ remains
  // the owner that deletes them.
  for (int32_t i = 0; i < h; ++i) *ringPointers_.At(i) = sourceLines_[i];
  ringLines_ = h;
  linesAhead_ = 0;
  ringHead_ = 0;
  for (int32_t i = 0; i < h; ++i) {
    // One failed read gives up the whole load, so a partly filled source is never interpolated.
    if (ReadSourceLine(callbackContext_, sourceLines_[i]) != 0) {
      FreeSource();
      return false;
    }
  }
  nextSourceLine_ = h;
  sourceLoaded_ = 1;
  // Only the splines use zoom. sourceLoaded_ is already 1 here, but FreeSource sets it back to 0,
  // so a failure leaves the filter unloaded.
  if (!linear_ && !zoom.flag && !zoom.Allocate()) {
    FreeSource();
    return false;
  }
  return true;
}

uint8_t* QonFRotate::GetSourcePixel(int32_t x, int32_t row) {
  if (!sourceLoaded_ || x < 0 || row < 0 || x >= sourceWidth_ || row >= sourceHeight_) return nullptr;
  return sourceLines_[row] + int64_t(x) * sourceBytesPerPixel_;
}

int32_t QonFRotate::GetSample8(int32_t x, int32_t row, int32_t channel) {
  // Clamping repeats the edge pixel for the three colour channels alone; channel 3 outside the
  // source still falls through to the background.
  if (params_ && params_->clampToSource == 1 && channel < 3) {
    x = std::clamp(x, 0, sourceWidth_ - 1);
    row = std::clamp(row, 0, sourceHeight_ - 1);
  }
  const uint8_t* p = GetSourcePixel(x, row);
  if (!p) return background8_[channel & 3];
  return source8_ ? p[channel] : Get16(p + 2 * channel) >> 4;
}

// Turns the offset from the output's middle and adds the source centre, then splits the position
// into a whole pixel and a fraction. At angle 0 with side and source both 4, x = 1 gives dx = 32 -
// 64 = -32, X = -32768 + 65536 = 32768, hence x0 = 1 and fx = 0: the pixel maps to itself.
QonFRotate::Mapped QonFRotate::Map(int32_t x, int32_t y, bool unit1024) const {
  Mapped m{};
  if (fixedPoint_) {
    const int64_t dx = int64_t(x) * 32 - halfSideFixed_, dy = int64_t(y) * 32 - halfSideFixed_;
    int64_t X = cos1024_ * dx + sin1024_ * dy + centreXFixed_;
    int64_t Y = cos1024_ * dy - sin1024_ * dx + centreYFixed_;
    if (unit1024) {
      X /= 32;
      Y /= 32;
      // The shift rounds down, whereas the division above rounds towards zero. Taking the fraction
      // from x0 keeps it in 0 to 1023 for negative positions too: X = -33 becomes -1, so x0 = -1
      // and fx = 1023.
      m.x0 = X >> 10;
      m.y0 = Y >> 10;
      m.fx = int32_t(X - m.x0 * 1024);
      m.fy = int32_t(Y - m.y0 * 1024);
    } else {
      m.x0 = X >> 15;
      m.y0 = Y >> 15;
      m.fx = int32_t(X - m.x0 * 32768);
      m.fy = int32_t(Y - m.y0 * 32768);
    }
    return m;
  }
  const double dx = x - halfSide_, dy = y - halfSide_;
  const double sx = dx * cosT_ + dy * sinT_ + centreX_;
  const double sy = -dx * sinT_ + dy * cosT_ + centreY_;
  const double fx0 = std::floor(sx), fy0 = std::floor(sy);
  // Positions far outside saturate; they only ever show the background.
  m.x0 = TruncToInt64(std::clamp(fx0, -4e18, 4e18));
  m.y0 = TruncToInt64(std::clamp(fy0, -4e18, 4e18));
  // The fraction is kept in both forms: on this path RotateBilinear weights with dfx and dfy, the
  // other kernels with fx and fy.
  m.dfx = sx - fx0;
  m.dfy = sy - fy0;
  m.fx = int32_t(m.dfx * 1024.0);
  m.fy = int32_t(m.dfy * 1024.0);
  return m;
}

// Each neighbour is tested on its own, so a kernel lying across the edge blends source samples
// with background. Coordinates are 64-bit, so the kernels' small offsets cannot overflow even at
// Map's 4e18 limit.
int32_t QonFRotate::Sample(int64_t x, int64_t y, int32_t c) const {
  if (x < 0 || y < 0 || x >= sourceWidth_ || y >= sourceHeight_) return backgroundInt_[c];
  const uint8_t* p = sourceLines_[y] + x * sourceBytesPerPixel_;
  return source8_ ? p[c] : Get16(p + 2 * c);
}

// x0 = -1 is still inside, because the right neighbour is then column 0. The spline's outer
// samples do not count: at x0 = -2 its window reaches column 1, yet the pixel is background. The
// bilinear test lets x0 equal to the width through, where all neighbours are background anyway.
bool QonFRotate::Outside(const Mapped& m, bool spline) const {
  if (m.x0 + 1 < 0 || m.y0 + 1 < 0) return true;
  return spline ? m.x0 >= sourceWidth_ || m.y0 >= sourceHeight_ : m.x0 > sourceWidth_ || m.y0 > sourceHeight_;
}

void QonFRotate::PutBackground(uint8_t* out) const {
  for (int32_t c = 0; c < channels_; ++c) Store(out, c, source8_ ? background8_[c] : background16_[c]);
}

// Clamps before narrowing, as a bare cast would wrap: in 8 bits 260 is stored as 255, not 4.
void QonFRotate::Store(uint8_t* out, int32_t c, int64_t v) const {
  if (v < 0) v = 0;
  if (source8_) {
    out[c] = uint8_t(std::min<int64_t>(v, 255));
  } else {
    const uint16_t s = uint16_t(std::min<int64_t>(v, 65535));
    std::memcpy(out + 2 * c, &s, 2);
  }
}

void QonFRotate::RotateBilinear(const Mapped& m, uint8_t* out) const {
  const int32_t ch = channels_;
  if (fixedPoint_) {
    const int64_t gx = 32768 - m.fx, gy = 32768 - m.fy;
    // Midway between four pixels each weight is (16384 x 16384) >> 15 = 8192, so samples 10, 20,
    // 30 and 40 give 819200 >> 15 = 25.
    const int64_t w00 = (gx * gy) >> 15, w10 = (int64_t(m.fx) * gy) >> 15, w01 = (gx * m.fy) >> 15,
                  w11 = (int64_t(m.fx) * m.fy) >> 15;
    for (int32_t c = 0; c < ch; ++c) {
      const int64_t v = Sample(m.x0, m.y0, c) * w00 + Sample(m.x0 + 1, m.y0, c) * w10 +
                        Sample(m.x0, m.y0 + 1, c) * w01 + Sample(m.x0 + 1, m.y0 + 1, c) * w11;
      Store(out, c, v >> 15);
    }
    return;
  }
  const double w00 = (1.0 - m.dfx) * (1.0 - m.dfy), w10 = m.dfx * (1.0 - m.dfy), w01 = (1.0 - m.dfx) * m.dfy,
               w11 = m.dfx * m.dfy;
  for (int32_t c = 0; c < ch; ++c) {
    const double v = Sample(m.x0, m.y0, c) * w00 + Sample(m.x0 + 1, m.y0, c) * w10 +
                     Sample(m.x0, m.y0 + 1, c) * w01 + Sample(m.x0 + 1, m.y0 + 1, c) * w11;
    Store(out, c, int64_t(v));
  }
}

void QonFRotate::RotateBilinearAlpha(const Mapped& m, uint8_t* out) const {
  const bool wide = !source8_;
  const int32_t fx = m.fx, fy = m.fy;
  int32_t row[2][4];
  // Each of the two source rows is reduced across x first. Alpha goes ahead of the colours, since
  // the step down y weights them with the interpolated row alphas.
  for (int r = 0; r < 2; ++r) {
    const int64_t y = m.y0 + r;
    const int32_t a0 = Sample(m.x0, y, 3), a1 = Sample(m.x0 + 1, y, 3);
    row[r][3] = Lin(a0, a1, fx);
    for (int32_t c = 2; c >= 0; --c) {
      const int32_t n = Sample(m.x0, y, c), f = Sample(m.x0 + 1, y, c);
      // Equal alphas cancel out of the weighting, so the plain step serves. With both at zero it
      // still blends, where AlphaStep would return the far sample alone.
      row[r][c] = a0 == a1 ? Lin(n, f, fx) : AlphaStep(n, f, 1024 - fx, fx, a0, a1, wide);
    }
  }
  const int32_t a0 = row[0][3], a1 = row[1][3];
  Store(out, 3, Lin(a0, a1, fy));
  for (int32_t c = 2; c >= 0; --c)
    Store(out, c, a0 == a1 ? Lin(row[0][c], row[1][c], fy) : AlphaStep(row[0][c], row[1][c], 1024 - fy, fy, a0, a1, wide));
}

// Interpolates between s[2] and s[3], with the outer four samples serving to judge and fit the
// curve. Gentle windows take the linear step; 10, 10, 10, 200, 200, 200 jumps by 190, above the
// 8-bit limit of 32, and goes to zoom, which LoadSource must have allocated.
int32_t QonFRotate::SplineStep(const int32_t* s, int32_t f) {
  if (Smooth(s, source8_ ? 32 : 512)) return Lin(s[2], s[3], f);
  zoom.samples = s;
  zoom.Fit();
  const int32_t v = source8_ ? zoom.Evaluate(f) : zoom.EvaluateWide(f);
  // The window lives on the caller's stack, so the pointer must not outlast this call.
  zoom.samples = nullptr;
  return v;
}

// Reduces a 6 by 6 window, from two before x0 and y0 to three after, column by column with fy and
// then across the six results with fx. With alpha set, channel 3 is done first and its window kept
// for the colours.
void QonFRotate::RotateSpline(const Mapped& m, uint8_t* out, bool alpha) {
  const int32_t ch = channels_;
  const bool wide = !source8_;
  const int32_t T = source8_ ? 32 : 512;
  int32_t alphaWindow[6][6];  // [column][row]
  int32_t alphaCol[6];
  if (alpha) {
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 6; ++i) alphaWindow[j][i] = Sample(m.x0 - 2 + j, m.y0 - 2 + i, 3);
      alphaCol[j] = SplineStep(alphaWindow[j], m.fy);
    }
    Store(out, 3, SplineStep(alphaCol, m.fx));
  }
  for (int32_t cc = alpha ? 1 : 0; cc < ch; ++cc) {
    const int32_t c = alpha ? 3 - cc : cc;
    int32_t col[6], s[6];
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 6; ++i) s[i] = Sample(m.x0 - 2 + j, m.y0 - 2 + i, c);
      if (!alpha) {
        col[j] = SplineStep(s, m.fy);
      } else {
        const int32_t* a = alphaWindow[j];
        // The spline is left to columns whose colour jumps under constant alpha; otherwise just
        // the middle two samples count. In 8 bits, alphas 255, 255, 255, 0, 0, 0 return s[2] for
        // any fraction, so hidden colour does not bleed in.
        if (!Smooth(s, T) && AllEqual(a)) col[j] = SplineStep(s, m.fy);
        else if (a[2] != a[3]) col[j] = AlphaStep(s[2], s[3], 1024 - m.fy, m.fy, a[2], a[3], wide);
        else col[j] = Lin(s[2], s[3], m.fy);
      }
    }
    int32_t v;
    // The step across makes the same choice as the columns did, now with the interpolated alphas
    // in alphaCol.
    if (!alpha) v = SplineStep(col, m.fx);
    else if (!Smooth(col, T) && AllEqual(alphaCol)) v = SplineStep(col, m.fx);
    else if (alphaCol[2] != alphaCol[3]) v = AlphaStep(col[2], col[3], 1024 - m.fx, m.fx, alphaCol[2], alphaCol[3], wide);
    else v = Lin(col[2], col[3], m.fx);
    Store(out, c, v);
  }
}

int16_t QonFRotate::ProcessNextLine(void* lineContext, void* outLine) {
  QonFAreaBase::ProcessNextLine(lineContext, outLine);
  if (!LoadSource()) return kRotateSourceNotLoaded;
  if (currentLine_ >= destHeight_ || !outLine) return -1;
  uint8_t* out = static_cast<uint8_t*>(outLine);
  const Kernel k = GetKernel();
  const bool spline = k == Kernel::RotateSpline || k == Kernel::RotateSplineAlpha;
  const bool unit1024 = k != Kernel::RotateBilinear;
  const int32_t y = currentLine_;
  // The direct loop steps integers and reads bytes four to a pixel, hence the three conditions;
  // the alpha kernel already implies four channels.
  if (k == Kernel::RotateBilinearAlpha && source8_ && fixedPoint_) {
    BilinearAlphaLine8(y, out);
    ++currentLine_;
    return 0;
  }
  for (int32_t x = 0; x < side_; ++x, out += destBytesPerPixel_) {
    const Mapped m = Map(x, y, unit1024);
    if (Outside(m, spline)) {
      PutBackground(out);
      continue;
    }
    switch (k) {
      case Kernel::RotateBilinear: RotateBilinear(m, out); break;
      case Kernel::RotateBilinearAlpha: RotateBilinearAlpha(m, out); break;
      case Kernel::RotateSpline: RotateSpline(m, out, false); break;
      case Kernel::RotateSplineAlpha: RotateSpline(m, out, true); break;
    }
  }
  ++currentLine_;
  return 0;
}

// The alpha-weighted bilinear kernel over 8-bit four-channel samples in
// fixed point: positions advance by the constant steps of the mapping (the
// same integers the formula gives), and pixels whose four neighbours lie
// inside the source read them directly.
void QonFRotate::BilinearAlphaLine8(int32_t y, uint8_t* out) const {
  const int64_t dy = int64_t(y) * 32 - halfSideFixed_, dx0 = -halfSideFixed_;
  int64_t X = cos1024_ * dx0 + sin1024_ * dy + centreXFixed_;
  int64_t Y = cos1024_ * dy - sin1024_ * dx0 + centreYFixed_;
  // One output pixel moves dx by 32, so X changes by cos1024_ x 32, which at angle 0 is 32768, one
  // source pixel. Integer sums do not drift along the line.
  const int64_t stepX = int64_t(cos1024_) * 32, stepY = -int64_t(sin1024_) * 32;
  const int64_t w = sourceWidth_, h = sourceHeight_;
  for (int32_t x = 0; x < side_; ++x, out += 4, X += stepX, Y += stepY) {
    Mapped m{};
    // The running position is divided anew for each pixel instead of stepping a divided one, which
    // keeps the rounding equal to Map's.
    const int64_t xs = X / 32, ys = Y / 32;
    m.x0 = xs >> 10;
    m.y0 = ys >> 10;
    const int32_t fx = m.fx = int32_t(xs - m.x0 * 1024);
    const int32_t fy = m.fy = int32_t(ys - m.y0 * 1024);
    // Edge pixels need the background for some neighbours, so they go to the general kernel, which
    // reads fx and fy from m.
    if (m.x0 < 0 || m.y0 < 0 || m.x0 + 1 >= w || m.y0 + 1 >= h) {
      if (Outside(m, false)) PutBackground(out);
      else RotateBilinearAlpha(m, out);
      continue;
    }
    const uint8_t* p = sourceLines_[m.y0] + m.x0 * 4;
    const uint8_t* q = sourceLines_[m.y0 + 1] + m.x0 * 4;
    const int32_t a00 = p[3], a01 = p[7], a10 = q[3], a11 = q[7];
    const int32_t A0 = Lin(a00, a01, fx), A1 = Lin(a10, a11, fx);
    out[3] = uint8_t(Lin(A0, A1, fy));
    for (int32_t c = 2; c >= 0; --c) {
      const int32_t r0 = a00 == a01 ? Lin(p[c], p[4 + c], fx) : AlphaStep(p[c], p[4 + c], 1024 - fx, fx, a00, a01, false);
      const int32_t r1 = a10 == a11 ? Lin(q[c], q[4 + c], fx) : AlphaStep(q[c], q[4 + c], 1024 - fx, fx, a10, a11, false);
      const int32_t v = A0 == A1 ? Lin(r0, r1, fy) : AlphaStep(r0, r1, 1024 - fy, fy, A0, A1, false);
      out[c] = uint8_t(std::clamp(v, 0, 255));
    }
  }
}

const void* QonFRotate::PixelAt(int32_t x, int32_t y) {
  if (!LoadSource()) return nullptr;
  // Uses the bilinear rule whatever kernel the run has, hence the 1/32768 fractions. The result
  // stays in pixel_ until the next call overwrites it.
  const Mapped m = Map(x, y, false);
  // Null only when none of the four neighbours lies in the source.
  if (m.x0 + 1 < 0 || m.y0 + 1 < 0 || m.x0 >= sourceWidth_ || m.y0 >= sourceHeight_) return nullptr;
  // A three-channel pixel fills only three bytes while GetPixel copies four, so leftovers are
  // cleared first.
  std::memset(pixel_, 0, sizeof pixel_);
  RotateBilinear(m, pixel_);
  return pixel_;
}

uint32_t QonFRotate::GetPixel(int32_t x, int32_t y) {
  const void* p = PixelAt(x, y);
  if (!p) return 0;
  if (!source8_) return 1;
  uint32_t v;
  std::memcpy(&v, p, 4);
  // A pixel whose bytes are all zero is reported as 1, because 0 means that there is no pixel.
  return v | (v == 0 ? 1u : 0u);
}
