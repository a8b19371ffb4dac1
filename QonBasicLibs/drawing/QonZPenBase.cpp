// The root of the effect pens.
#include "QonBasicLibs/drawing/QonZPenBase.h"

#include <algorithm>

#include "QonBasicLibs/colour/QonZColorLookupTables.h"
#include "QonBasicLibs/colour/QonZThreadRandom.h"
#include "QonBasicLibs/drawing/QonZColourToward.h"

namespace {
// Stamps a brush mask onto a 32-bit image, taking colour from a source image. The setters keep the
// caller's pointers without copying the pixels, so the buffers must outlive the drawing. Reset
// comes first: it prepares the blend tables and clears the pointers, and DrawAt does nothing until
// target, mask and source are set. DrawAt clips the stamp and splits each mask word into coverage
// and a limit, then CompositePixel picks the blend by mode.
constexpr int kA = 3;  // alpha byte of a pixel

// The overlap of a and b; false when it is empty.
bool Overlap(const QonZRect& a, const QonZRect& b, QonZRect* out) {
  // out is written even when the result is false and may then be inverted, so callers must not use
  // it.
  out->Set(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
  return out->right > out->left && out->bottom > out->top;
}

// A non-negative remainder.
int32_t Wrap(int64_t v, int32_t n) {
  // C++ remainders take the sign of v: -1 % 4 is -1, which becomes 3. n must be positive.
  int64_t r = v % n;
  return int32_t(r < 0 ? r + n : r);
}
}  // namespace

uint8_t PenAlphaToward(uint8_t s, uint8_t d, uint8_t a) { return MoveTowardByCoverage(d, s, a); }

int32_t PenColourToward(const uint8_t* s, uint8_t* d, uint8_t a) {
  if (a == 0) return 0;
  return ColourTowardPixel(s, d, ProductTable8[a]);
}

int32_t PenOverComposite(const uint8_t* s, uint8_t* d, uint8_t a) {
  const int64_t k = int64_t(s[kA]) * a;
  const int64_t e = k / 255;
  const int64_t da = d[kA];
  // A is the combined alpha times 255. Over an opaque pixel (da 255) it is 65025 and the new alpha
  // stays 255; over da 0 it equals k, so the source alone gives the colour.
  const int64_t A = 255 * da + k - (da * k) / 255;
  if (A == 0) return 0;
  const int64_t r = PenReciprocal(A);
  int32_t flags = 0;
  for (int c = 0; c < 3; ++c) {
    const int64_t v = std::min<int64_t>(255, ((int64_t(d[c]) * (255 - e) * da + int64_t(s[c]) * k) * r) >> 31);
    if (uint8_t(v) != d[c]) flags |= 1;
    d[c] = uint8_t(v);
  }
  const uint8_t na = uint8_t(A / 255);
  if (na != d[kA]) flags |= 2;
  d[kA] = na;
  return flags;
}

int32_t PenPaintComposite(const uint8_t* s, uint8_t* d, uint8_t a, uint8_t g) {
  if (a == 0 || s[kA] == 0 || d[kA] == 0) return 0;
  // Here L would be 255 and the limit test below would end the call; this case lets a fully
  // painted pixel still take colour.
  if (g == 255 && d[kA] == 1) return ColourTowardPixel(s, d, ProductTable8[a]);
  // Alpha holds the paint level backwards: 255 is level 1, 1 is level 255. Alpha 0 marks a pixel
  // that takes no paint, and the writes below never produce it, since g is above L there.
  const int32_t L = (256 - d[kA]) % 256;
  if (L >= g) return 0;
  const int32_t L2 = L + a - CeilDiv255Table[a * L];
  if (L2 == g) {
    d[kA] = uint8_t((256 - g) % 256);
    return ColourTowardPixel(s, d, ProductTable8[a]);
  }
  if (L2 > g) {
    // The coverage that lifts L just to g: L = 50 and g = 100 give 255 x 50 / 205 = 62, so the
    // colour moves no further than the level does.
    const int32_t a2 = 255 * (g - L) / (255 - L);
    d[kA] = uint8_t((256 - g) % 256);
    if (a2 == 0) return 2;
    return ColourTowardPixel(s, d, ProductTable8[a2]);
  }
  // 255 - L2 stands for level L2 + 1, which is still at most g because L2 < g.
  d[kA] = uint8_t(L2 >= 254 ? 1 : 255 - L2);
  return ColourTowardPixel(s, d, ProductTable8[a]);
}

int16_t QonZPenBase::Reset() {
  InitBlendTables();
  QonZThreadRandomSeed(0);
  target_ = nullptr;
  source_ = nullptr;
  mask_ = nullptr;
  coverageTable_ = nullptr;
  density_ = 255;
  repeat_ = 0;
  mode_ = 0;
  altComposite_ = 0;
  return 0;
}

int16_t QonZPenBase::SetDrawTarget(uint32_t* pixels, int32_t width, int32_t height) {
  target_ = pixels;
  targetRect_.Set(0, 0, width, height);
  return 0;
}

int16_t QonZPenBase::SetSourceImage(const uint32_t* pixels, int32_t width, int32_t height, int32_t offsetX,
                                    int32_t offsetY, uint8_t repeat, uint8_t mode) {
  source_ = pixels;
  sourceRect_.Set(0, 0, width, height);
  sourceOffset_ = {offsetX, offsetY};
  repeat_ = repeat;
  mode_ = mode;
  return 0;
}

int16_t QonZPenBase::SetBrushMask(const uint16_t* mask, int32_t width, int32_t height, QonZRect clip) {
  mask_ = mask;
  maskRect_.Set(0, 0, width, height);
  if (!Overlap(maskRect_, clip, &maskClip_)) maskClip_ = QonZRect();
  return 0;
}

int16_t QonZPenBase::SetCoverageTable(const uint8_t* table) {
  coverageTable_ = table;
  return 0;
}

int16_t QonZPenBase::SetDensity(uint8_t density) {
  density_ = density;
  return 0;
}

uint8_t QonZPenBase::SetAltComposite(uint8_t flag) {
  altComposite_ = flag;
  return flag;
}

int32_t QonZPenBase::CompositePixel(const uint8_t* s, uint8_t* d, uint8_t a, uint8_t g) const {
  if (altComposite_ == 0) {
    if (mode_ == 0 || (mode_ == 3 && repeat_ == 0)) return PenPaintComposite(s, d, a, g);
    if (mode_ == 1) {
      if (s[kA] == 0) return 0;
      int32_t na = 255 - CeilDiv255Table[(255 - a) * (255 - d[kA])];
      na = na < 253 ? na + 1 : 255;
      int32_t flags = na != d[kA] ? 2 : 0;
      d[kA] = uint8_t(na);
      return flags | PenColourToward(s, d, a);
    }
    if (mode_ == 2 || mode_ == 3) {
      if (d[kA] == 0) return 0;
      const int32_t flags = ColourTowardPixel(s, d, ProductTable8[a]);
      // Alpha 0 makes the next dab return at the test above, so a pixel is coloured once until its
      // alpha is set again.
      d[kA] = 0;
      return flags | 2;
    }
    return 0;
  }
  if (mode_ == 0) {
    if (d[kA] > g && g < 255) return 0;
    return PenOverComposite(s, d, std::min(a, g));
  }
  if (mode_ == 1) {
    int32_t flags = ColourTowardPixel(s, d, ProductTable8[a]);
    const uint8_t na = PenAlphaToward(s[kA], d[kA], a);
    if (na != d[kA]) flags |= 2;
    d[kA] = na;
    return flags;
  }
  return 0;
}

int16_t QonZPenBase::DrawAt(int32_t x, int32_t y, QonZRect* changed) {
  if (changed) *changed = QonZRect();
  if (!target_ || !mask_ || !source_) return 0;
  const int32_t sw = sourceRect_.Width(), sh = sourceRect_.Height();
  // A repeated source without pixels has nothing to repeat.
  if (sw <= 0 || sh <= 0) return 0;
  const QonZPoint c = maskClip_.GetCenter();
  // Puts the clip's centre on (x, y): a clip of 0 .. 4 with centre 2 at x = 10 covers 8 .. 12.
  QonZRect stamp(maskClip_.left - c.x + x, maskClip_.top - c.y + y, maskClip_.right - c.x + x,
                 maskClip_.bottom - c.y + y);
  QonZRect q;
  if (!Overlap(stamp, targetRect_, &q)) return 0;
  if (repeat_ == 0) {
    // Clip to the source lying under the pen.
    QonZRect inSource(q.left - x + sourceOffset_.x, q.top - y + sourceOffset_.y, q.right - x + sourceOffset_.x,
                      q.bottom - y + sourceOffset_.y);
    QonZRect s;
    if (!Overlap(inSource, sourceRect_, &s)) return 0;
    q.Set(s.left - sourceOffset_.x + x, s.top - sourceOffset_.y + y, s.right - sourceOffset_.x + x,
          s.bottom - sourceOffset_.y + y);
  }
  const int32_t tw = targetRect_.Width(), mw = maskRect_.Width();
  const bool single = repeat_ != 0 && sw == 1 && sh == 1;
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (int32_t ty = q.top; ty < q.bottom; ++ty) {
    uint8_t* drow = reinterpret_cast<uint8_t*>(target_ + int64_t{ty} * tw);
    const uint16_t* mrow = mask_ + int64_t{ty - y + c.y} * mw;
    for (int32_t tx = q.left; tx < q.right; ++tx) {
      const uint16_t m = mrow[tx - x + c.x];
      uint8_t a = uint8_t(m & 0xFF);
      uint8_t g = uint8_t(m >> 8);
      const uint32_t* sp;
      if (repeat_ == 0) {
        sp = source_ + int64_t{ty - y + sourceOffset_.y} * sw + (tx - x + sourceOffset_.x);
      } else if (single) {
        sp = source_;
      } else {
        // The repeated source is fixed to the target, so neighbouring dabs continue one pattern;
        // the unrepeated source moves with the pen.
        sp = source_ + int64_t{Wrap(int64_t{ty} + sourceOffset_.y, sh)} * sw + Wrap(int64_t{tx} + sourceOffset_.x, sw);
      }
      const uint8_t* s = reinterpret_cast<const uint8_t*>(sp);
      if (repeat_ == 0 && mode_ == 3) g = uint8_t(s[kA] * g / 255);
      if (g == 0 || a == 0) continue;
      // Mode 1 goes on because with altComposite_ set it moves the target's alpha toward the
      // source's, even when that is 0.
      if (s[kA] == 0 && mode_ != 1) continue;
      // At density 255 no random number is drawn; moving this test changes which pixels use one
      // up.
      if (density_ < 255 && PenRandom() / 128 >= density_) continue;
      if (coverageTable_) {
        a = coverageTable_[a];
        if (a == 0) continue;
      }
      if (CompositePixel(s, drow + int64_t{tx} * 4, a, g) == 0) continue;
      minX = std::min(minX, tx);
      maxX = std::max(maxX, tx);
      minY = std::min(minY, ty);
      maxY = std::max(maxY, ty);
    }
  }
  // Right and bottom are exclusive, hence the + 1. If no blend returned nonzero, minX stays above
  // maxX and the rectangle keeps its initial value.
  if (changed && minX <= maxX) changed->Set(minX, minY, maxX + 1, maxY + 1);
  return 0;
}
