// Glass pens.
#include "QonBasicLibs/drawing/QonZPenLens.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "QonBasicLibs/colour/QonZMatrix3.h"

namespace {
// Shades a height relief as glass over a source picture. For a raised sample, ShadeLine turns the
// height differences into a slope, and the slope picks both an environment colour and a displaced
// source pixel, which are weighted by the material and written to the row. The two dispersion
// factors are cached in the pen, so code that replaces the material has to run DeriveDispersion
// afterwards. The eraser pen can subtract stamps and lays a highlight over the finished glass row.
constexpr int16_t kNoMemory = -10001;
constexpr int16_t kBadValue = -10002;

// The remainder takes the sign of v, so negative values are shifted up: -3 with period 10 gives 7.
// The period must not be 0.
int64_t WrapInto(int64_t v, int64_t n) {
  const int64_t r = v % n;
  return r < 0 ? r + n : r;
}

void Normalise(double* v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0) DivideVector3Copy(v, v, n);
}
}  // namespace

void QonZPenLensMaterial::Reset() {
  static_cast<QonZLensAttribute&>(*this) = QonZLensAttribute();
  QonZPenMetalMaterial::Reset();
}

QonZPenMetalMaterial* QonZPenLensMaterial::Clone() const {
  auto* m = new (std::nothrow) QonZPenLensMaterial();
  if (m) m->CopyFrom(*this);
  return m;
}

bool QonZPenLensMaterial::CopyFrom(const QonZPenMetalMaterial& other) {
  QonZPenMetalMaterial::CopyFrom(other);
  // A plain metal material carries no lens record; the lens values here then stay as they were.
  if (const auto* lens = dynamic_cast<const QonZPenLensMaterial*>(&other))
    static_cast<QonZLensAttribute&>(*this) = static_cast<const QonZLensAttribute&>(*lens);
  return true;
}

int16_t QonZPenLensMaterial::SetLensAttribute(int32_t t, int32_t r, int32_t s, int32_t f, int32_t d) {
  transmission = t, reflection = r, shade = s, refraction = f, dispersion = d;
  return 0;
}

void QonZPenLensMaterial::GetLensAttribute(int32_t* t, int32_t* r, int32_t* s, int32_t* f, int32_t* d) const {
  if (t) *t = transmission;
  if (r) *r = reflection;
  if (s) *s = shade;
  if (f) *f = refraction;
  if (d) *d = dispersion;
}

QonZPenLens::~QonZPenLens() {
  if (sourceHeader_) DIBFree(sourceHeader_);
}

// Overrides the base factory so that material_ is a lens material, which the unchecked cast in
// LensMaterial relies on. After a failed allocation material_ is null.
QonZPenMetalMaterial* QonZPenLens::CreateMaterial() {
  DeleteMaterial();
  material_ = new (std::nothrow) QonZPenLensMaterial();
  return material_;
}

// The factors are 1.0 in 15-bit fixed point, plus and minus half the dispersion. Dispersion 64
// gives 32800 and 32736, so coordinate 2000 is sampled at 2001 and 1998.
void QonZPenLens::DeriveDispersion() {
  const int32_t half = material_ ? LensMaterial()->dispersion / 2 : 0;
  dispersionUp_ = 32768 + half;
  dispersionDown_ = 32768 - half;
}

int16_t QonZPenLens::Reset() {
  const int16_t st = QonZPenMetal::Reset();
  // The factors follow the default material, as a material set later does.
  DeriveDispersion();
  return st;
}

int16_t QonZPenLens::SetSourceImage(const uint32_t* pixels, int32_t width, int32_t height, int32_t offsetX,
                                    int32_t offsetY, uint8_t repeat, uint8_t mode) {
  QonZPenBase::SetSourceImage(pixels, width, height, offsetX, offsetY, repeat, mode);
  if (sourceHeader_) DIBFree(sourceHeader_);
  sourceBitmap_.SetBits(nullptr);
  lensRect_.Set(0, 0, width, height);
  sourceHeader_ = DIBAllocate(width, -std::abs(height), 32 | 0x8000, 0, 0, nullptr, 0);
  if (!sourceHeader_ || !sourceBitmap_.Attach(sourceHeader_)) {
    // Clearing the pointer after the free keeps the destructor and the next call from freeing the
    // header twice.
    if (sourceHeader_) DIBFree(sourceHeader_);
    sourceHeader_ = nullptr;
    sourceBitmap_.SetBits(nullptr);
    return kNoMemory;
  }
  sourceBitmap_.SetBits(const_cast<uint32_t*>(pixels));
  return 0;
}

int16_t QonZPenLens::SetSourceImageRect(const uint32_t* pixels, int32_t width, int32_t height, int32_t offsetX,
                                        int32_t offsetY, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        uint8_t repeat, uint8_t mode) {
  // The rectangle's size is the period of the look-ups.
  if (right - left == 0 || bottom - top == 0) return kBadValue;
  const int16_t st = SetSourceImage(pixels, width, height, offsetX, offsetY, repeat, mode);
  if (st != 0) return st;
  // Set last, because SetSourceImage resets the period to the whole picture. Only the size counts
  // in SourceAt: edges 10 and 60 give period 50, counted from pixel 0.
  lensRect_.Set(left, top, right, bottom);
  return 0;
}

int16_t QonZPenLens::SetLensMaterial(const QonZPenLensMaterial* material) {
  // The old material is deleted before the copy, so the argument must be a separate object. A null
  // argument leaves the defaults.
  if (!CreateMaterial()) return kNoMemory;
  if (material) material_->CopyFrom(*material);
  DeriveDispersion();
  return 0;
}

int16_t QonZPenLens::GetLensMaterial(QonZPenLensMaterial* out) const {
  if (!out || !material_) return kNoMemory;
  out->CopyFrom(*material_);
  return 0;
}

// Answers a transparent black pixel, not null, when the period is empty or the wrapped position
// lies outside the bitmap, as it can when the period exceeds the picture.
const uint8_t* QonZPenLens::SourceAt(int64_t x, int64_t y) const {
  static const uint8_t kNone[4] = {0, 0, 0, 0};
  const int64_t w = std::llabs(int64_t{lensRect_.Width()}), h = std::llabs(int64_t{lensRect_.Height()});
  if (w < 1 || h < 1) return kNone;
  x = WrapInto(x, w);
  y = WrapInto(y, h);
  const uint8_t* row = sourceBitmap_.GetRowPointer(int32_t(y));
  if (!row || x >= sourceBitmap_.GetWidth()) return kNone;
  return row + x * 4;
}

void QonZPenLens::ShadeLine(int32_t x0, int32_t y, const uint16_t* above, const uint16_t* line, const uint16_t* below,
                            int32_t count, uint32_t* pixels) {
  const QonZPenLensMaterial* m = LensMaterial();
  if (!m || m->enabled == 0) {
    QonZPenMetal::ShadeLine(x0, y, above, line, below, count, pixels);
    return;
  }
  if (count - 2 < 3 || !env_) return;
  const int64_t K = active_->fullScale, A = active_->capHeight, B = active_->baseHeight;
  for (int32_t i = 2; i <= count - 3; ++i) {
    uint8_t* p = reinterpret_cast<uint8_t*>(pixels + (i - 2));
    const int64_t h = line[i];
    // Samples at or below the base height show no glass; mode 2 clears their alpha so that no old
    // coverage remains.
    if (h <= B) {
      if (shadingMode == 2) p[3] = 0;
      continue;
    }
    const int64_t dx = int64_t{line[i + 1]} - line[i - 1], dy = int64_t{below[i]} - above[i];
    // The added 256 keeps the divisor above 0. With differences summing to 768, refraction 128
    // gives a2 = 128 * 1024 / 1024 = 128; on level ground it would be 512.
    const int64_t r = PenReciprocal(std::llabs(dx) + std::llabs(dy) + 256);
    const int64_t a1 = (int64_t{m->shade} * 1024 * r) >> 31, a2 = (int64_t{m->refraction} * 1024 * r) >> 31;
    // The slope factor falls as the height rises. With the default parameters, height 5120 gives
    // 64512 / 6144 = 10.5, so dx 768 becomes gx 8064, and a2 = 128 moves the source sample 31
    // pixels.
    const int64_t t = ((K - h + B) * 32768) / (A + B);
    const int64_t gx = (t * dx) >> 15, gy = (t * dy) >> 15;
    int64_t nx = (gx * slopeScaleX_) >> 15, ny = (gy * slopeScaleY_) >> 15;
    if (lightAngle_ != 0) {
      // Both results are computed before nx is replaced, since ry needs the unrotated nx.
      const int64_t rx = (lightCos_ * nx - lightSin_ * ny) >> 15, ry = (lightSin_ * nx + lightCos_ * ny) >> 15;
      nx = rx;
      ny = ry;
    }
    int32_t e[3];
    EnvColour(int32_t((envOffset_.x + centreX_ - nx) & maskX_), int32_t((envOffset_.y + centreY_ - ny) & maskY_), e);
    const int64_t s = (nx + ny) * a1;
    const int64_t sx = int64_t{x0} + i + ((a2 * gx) >> 15), sy = int64_t{y} + ((a2 * gy) >> 15);
    uint8_t src[3];
    int64_t a;
    if (m->dispersion != 0) {
      src[0] = SourceAt((sx * dispersionUp_) >> 15, (sy * dispersionUp_) >> 15)[0];
      src[1] = SourceAt(sx, sy)[1];
      src[2] = SourceAt((sx * dispersionDown_) >> 15, (sy * dispersionDown_) >> 15)[2];
      a = (((h - B) * 1024) * r) >> 31;
    } else {
      const uint8_t* sp = SourceAt(sx, sy);
      src[0] = sp[0], src[1] = sp[1], src[2] = sp[2];
      a = (((h - B) * 512) * r) >> 31;
    }
    int32_t c[3];
    for (int k = 0; k < 3; ++k) {
      // Source 100 at weight 255 gives 99 and environment 200 at weight 192 gives 150: 249 before
      // the slope term, which is signed and so darkens one side and lightens the other.
      const int64_t rk = ((int64_t{e[k]} * m->reflection) >> 8) - (s >> 6);
      c[k] = int32_t(std::clamp<int64_t>(((int64_t{src[k]} * m->transmission) >> 8) + rk, 0, 255));
    }
    WritePixel(p, c, int32_t(std::clamp<int64_t>(a, 0, 255)));
  }
}

QonZPenHeightDraw::QonZPenHeightDraw() {
  Normalise(view);
  Normalise(light);
}

void QonZPenHeightDraw::AddSpecular(int32_t baseHeight, const uint16_t* above, const uint16_t* line,
                                    const uint16_t* below, int32_t count, uint32_t* pixels) const {
  if (!specular) return;
  for (int32_t i = 2; i <= count - 3; ++i) {
    if (line[i] <= baseHeight) continue;
    const double gx = (double(line[i + 1]) - line[i - 1]) * slopeScale;
    const double gy = (double(below[i]) - above[i]) * slopeScale;
    if (std::sqrt(gx * gx + gy * gy) == 0) continue;
    const double root = std::sqrt(gx * gx + gy * gy + 0.0001);
    // The z part is the root of the 0.0001 added above, so the division yields a unit normal.
    double m[3] = {-gx, -gy, 0.01};
    if (root > 0)
      DivideVector3Copy(m, m, root);
    else
      m[0] = m[1] = m[2] = 0;
    const double d = m[0] * light[0] + m[1] * light[1] + m[2] * light[2];
    double q[3];
    ScaleVector3(m, q, 2 * d);
    SubtractVector3(q, q, light);
    // Values facing away are cut to 0 before the power. With exponent 60, 0.99 adds 139 to each
    // colour channel and 0.95 only 11.
    const double e = std::max(q[0] * view[0] + q[1] * view[1] + q[2] * view[2], 0.0);
    const int32_t amount = int32_t(std::trunc(255 * std::pow(e, specularExponent)));
    uint8_t* p = reinterpret_cast<uint8_t*>(pixels + (i - 2));
    for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(p[k] + amount, 0, 255));
  }
}

void QonZPenMetaEraser::CombineHeightLine(uint16_t* heights, const uint16_t* profile, int32_t count) {
  if (!erase) {
    QonZPenLens::CombineHeightLine(heights, profile, count);
    return;
  }
  // The floor at 0 prevents a 16-bit wrap: 3000 less 5000 would otherwise become 63536.
  for (int32_t i = 0; i < count; ++i) heights[i] = uint16_t(std::max(int32_t{heights[i]} - profile[i], 0));
}

void QonZPenMetaEraser::ShadeLine(int32_t x0, int32_t y, const uint16_t* above, const uint16_t* line,
                                  const uint16_t* below, int32_t count, uint32_t* pixels) {
  // The highlight is added to the pixels the lens has just written, so it must come second. At
  // another depth the row is shaded as metal with depthFactor and AddSpecular is not run.
  if (depth == 1.0) {
    QonZPenLens::ShadeLine(x0, y, above, line, below, count, pixels);
    AddSpecular(active_->baseHeight, above, line, below, count, pixels);
    return;
  }
  ShadeMetal(above, line, below, count, pixels, depthFactor);
}
