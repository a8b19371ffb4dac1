// Distortion, rotation and perspective correction stage.
#include "QonE/geometry/QonEISFilterDistortion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "platform/CpuFeatures.h"
#include "QonE/geometry/CubicSegment.h"
#include "QonE/geometry/QonZPlaneGeometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Output coordinates further than this from the centre are refused: every
// product of the fixed-point mapping then stays within 64 bits.
constexpr int64_t kMaxOffset = int64_t(1) << 24;
// Source offsets in 16.16 are held to 2^40, which is 2^24 pixels, and radial factors to 2^22,
// which is 64 times. Their product of 2^62 still fits a signed 64-bit integer, so raising one
// limit means lowering the other.
constexpr int64_t kMaxFixed = int64_t(1) << 40;
constexpr int64_t kMaxFactor = int64_t(1) << 22;

bool Near0(double v) { return v >= -1e-10 && v <= 1e-10; }

int64_t Clamp64(int64_t v, int64_t limit) { return v < -limit ? -limit : (v > limit ? limit : v); }

// The fixed-point mapping of one thread for one line.
struct PixelMapper {
  int64_t left = 0;  // output left minus the integer centre x
  int64_t dy = 0;
  int64_t fx = 0, fy = 0;
  bool radial = false, rotated = false, perspective = false;
  int64_t sine = 0, cosine = 0x10000, scale = 0x10000;
  int64_t a = 0, b = 0, g = 0, d = 0, e = 0, h = 0;
  int64_t u0 = 0, v0 = 0, k = 0;
  bool kPositive = true;
  const QonZDistortionCnv* cnv = nullptr;
  int32_t* hint = nullptr;
  const QonZDistortionKnot* knots = nullptr;
  int32_t knotCount = 0;

  // Copies what the pixel loop needs into plain members once per line. The converter, its knots
  // and the hint are kept by pointer, so they must outlive the mapper.
  PixelMapper(const QonZDistortionCnv& c, int32_t outLeft, int32_t y, int32_t* segmentHint) {
    cnv = &c;
    hint = segmentHint;
    left = int64_t(outLeft) - c.GetOutputCentreRoundedX();
    dy = int64_t(y) - c.GetOutputCentreRoundedY();
    fx = c.GetSourceCentreFixedX();
    fy = c.GetSourceCentreFixedY();
    // A curve of fewer than two knots has no segment to interpolate in, so the mapping then runs
    // without its radial part.
    radial = c.IsRadial() && c.GetKnotCount() >= 2;
    knots = c.GetKnots();
    knotCount = c.GetKnotCount();
    rotated = c.IsRotated();
    perspective = c.HasPerspective() && c.GetPerspective().IsEnabled();
    sine = c.GetSine();
    cosine = c.GetCosine();
    scale = std::llround(c.GetScale() * 65536.0);
    if (perspective) {
      const int32_t* m = c.GetPerspective().GetFixedCoefficients();
      const int64_t* r = c.GetPerspective().GetFixedConstants();
      a = m[0], b = m[1], g = m[2], d = m[3], e = m[4], h = m[5];
      u0 = r[0], v0 = r[1], k = r[2];
      // k is the denominator at the centre pixel, where dx and dy are 0. Its sign marks the
      // visible side of the horizon, and MapAs refuses pixels whose denominator has the other
      // sign.
      kPositive = k > 0;
    }
  }

  // The radial factor; the hinted knot segment is read in place while the
  // radius stays in it (neighbouring pixels mostly do), else the
  // converter's search.
  __attribute__((always_inline)) int32_t Factor(int64_t r2, int32_t& hintRef) const {
    const int32_t i = hintRef;
    const QonZDistortionKnot* t = knots;
    // The hint may be -1 or left over from an earlier line, so it is tested against the knot count
    // and the segment's ends before the segment is used.
    if (i >= 0 && i + 1 < knotCount && t[i].x <= r2 && r2 < t[i + 1].x && r2 > t[0].x) {
      // The slope is in 16.16 per unit of squared radius: with a factor of 65536, a slope of
      // -32768 and r2 10 past the knot, the result is 65536 - 5 = 65531.
      const int64_t f = t[i].factor + (((r2 - t[i].x) * t[i].slope) >> 16);
      if (f >= INT32_MIN && f <= INT32_MAX) return int32_t(f);
    }
    return cnv->LookupFactorFixed(r2, &hintRef);
  }

  // The source position of pixel x in 16.16 with the three parts of the
  // mapping fixed at compile time; false behind the horizon.
  template <bool kPerspective, bool kRadial, bool kRotated>
  __attribute__((always_inline)) bool MapAs(int32_t x, int64_t* X, int64_t* Y, int32_t& hintRef) const {
    const int64_t dx = left + x;
    int64_t u, v;
    if constexpr (kPerspective) {
      const int64_t w = g * dx + h * dy + k;
      // A denominator of 0 lies on the horizon itself and would stop the division below; X and Y
      // stay unset when this returns false, so callers must test the answer first.
      if (w == 0 || (w > 0) != kPositive) return false;
      // The numerators get 16 more fraction bits and are widened to 128 bits for it, so the
      // quotient is a 16.16 position. It is clamped before it narrows to 64 bits, since close to
      // the horizon a small denominator makes it huge.
      const __int128 nu = __int128(a * dx + d * dy) * 65536 + u0;
      const __int128 nv = __int128(b * dx + e * dy) * 65536 + v0;
      u = int64_t(std::clamp<__int128>(nu / w, -kMaxFixed, kMaxFixed));
      v = int64_t(std::clamp<__int128>(nv / w, -kMaxFixed, kMaxFixed));
    } else {
      // Without perspective u and v are whole pixels at this point and gain their 16 fraction bits
      // from the later product with sine and cosine, the factor or the scale. With perspective
      // they are 16.16 already, so the later products are shifted down by 16.
      u = dx;
      v = dy;
    }
    int64_t f = 0;
    if constexpr (kRadial) {
      int64_t r2;
      if constexpr (kPerspective) {
        // An offset of 100 pixels is 6553600 in 16.16; divided by 256 it is 25600, and its square
        // shifted by 16 is 10000. The radius is thus in squared whole pixels, the same unit as in
        // the other branch and in the knots.
        const int64_t su = u / 256, sv = v / 256;
        r2 = ((su * su) >> 16) + ((sv * sv) >> 16);
      } else {
        r2 = dx * dx + dy * dy;
      }
      f = Clamp64(Factor(r2, hintRef), kMaxFactor);
    }
    if constexpr (kRotated) {
      if constexpr (kPerspective) {
        const int64_t ru = ((cosine * u) >> 16) + ((sine * v) >> 16);
        const int64_t rv = ((cosine * v) >> 16) - ((sine * u) >> 16);
        u = ru;
        v = rv;
      } else {
        const int64_t ru = cosine * dx + sine * dy;
        const int64_t rv = cosine * dy - sine * dx;
        u = ru;
        v = rv;
      }
    }
    if constexpr (kRadial) {
      if constexpr (kPerspective || kRotated) {
        // The clamp comes before the product because the rotation may have made u and v larger
        // than the limit that the perspective step left them with.
        u = (Clamp64(u, kMaxFixed) * f) >> 16;
        v = (Clamp64(v, kMaxFixed) * f) >> 16;
      } else {
        // The offset is in whole pixels and the factor in 16.16, so the plain product is already a
        // 16.16 offset and needs no shift.
        u = f * dx;
        v = f * dy;
      }
    } else if constexpr (!kPerspective && !kRotated) {
      // Neither curve, rotation nor perspective: the converter's plain scale.
      u = scale * dx;
      v = scale * dy;
    }
    *X = fx + u;
    *Y = fy + v;
    return true;
  }

  // Calls body with the callable of the compile-time form that matches the
  // mapping's flags; answers what body answers.
  template <class Body>
  __attribute__((always_inline)) auto Dispatch(Body&& body) const {
    // The three arguments carry nothing but their types, which become the template arguments of
    // MapAs. The choice is thus made once per line, and the pixel loop inside body is compiled
    // separately for each form without tests of the flags.
    auto form = [this](auto p, auto r, auto o) {
      return [this](int32_t x, int64_t* X, int64_t* Y, int32_t& hintRef) __attribute__((always_inline)) {
        return MapAs<decltype(p)::value, decltype(r)::value, decltype(o)::value>(x, X, Y, hintRef);
      };
    };
    using T = std::true_type;
    using F = std::false_type;
    // Perspective counts 4, the curve 2 and rotation 1, so a mapping with curve and rotation takes
    // case 3. The order of the tags in each case must match the template parameters of MapAs.
    switch ((perspective ? 4 : 0) | (radial ? 2 : 0) | (rotated ? 1 : 0)) {
      case 0: return body(form(F{}, F{}, F{}));
      case 1: return body(form(F{}, F{}, T{}));
      case 2: return body(form(F{}, T{}, F{}));
      case 3: return body(form(F{}, T{}, T{}));
      case 4: return body(form(T{}, F{}, F{}));
      case 5: return body(form(T{}, F{}, T{}));
      case 6: return body(form(T{}, T{}, F{}));
      default: return body(form(T{}, T{}, T{}));
    }
  }

  // The mapping as set up, through the form its flags select.
  bool Map(int32_t x, int64_t* X, int64_t* Y) const {
    // This single-pixel path updates the hint through the stored pointer, while the line kernels
    // pass a local copy to the form.
    return Dispatch([&](auto form) { return form(x, X, Y, *hint); });
  }
};

// Three 16-bit words fill six bytes without padding, so a line can be indexed as an array of these
// and a pixel copied as six bytes.
struct Pixel48 {
  uint16_t c[3];
};

// The kernels' view of the line window and the source bounds.
struct Ring {
  uint8_t* const* lines = nullptr;  // centre entry
  int64_t left = 0;                 // source request left
  int64_t centreLine = 0;
  int32_t width = 0;
  int32_t mx = 0, my = 0;
  QonZRect bounds;
  Pixel48 fill{};

  // Both columns are inclusive and relative to the request's left edge: with a width of 100 and a
  // margin of 8, columns -8 to 107 can be read.
  bool HasColumns(int64_t sx0, int64_t sx1) const { return sx0 >= -mx && sx1 < int64_t(width) + mx; }
  bool HasLines(int64_t sy0, int64_t sy1) const { return sy0 >= -my && sy1 <= my; }
  // Takes absolute source coordinates, unlike the two tests above, and treats right and bottom as
  // exclusive.
  bool InBounds(int64_t xi, int64_t yi) const {
    return xi >= bounds.left && xi < bounds.right && yi >= bounds.top && yi < bounds.bottom;
  }
  // sy counts from the centre entry and may be negative, as may sx. Nothing is checked here, so
  // callers first ask HasColumns and HasLines for the whole span they read.
  const uint16_t* At(int64_t sy, int64_t sx) const {
    return reinterpret_cast<const uint16_t*>(lines[sy]) + 3 * sx;
  }
};


// f is in 256ths of the way from s0 to s1: 100 and 200 at f = 64 give (19200 + 12800) / 256 = 125.
inline int32_t Linear(int32_t s0, int32_t s1, int32_t f) { return (s0 * (256 - f) + s1 * f) / 256; }

// The six samples at a fraction: linear when smooth, else the coarse cubic.
__attribute__((always_inline)) inline int64_t SixTap(const int32_t* s, int32_t f) {
  if (CubicSegment::IsSmooth(s)) return Linear(s[2], s[3], f);
  int32_t a, b, c;
  CubicSegment::CoarseCoefficients(s, &a, &b, &c);
  // The curve counts 1024 steps between the two samples, hence 4 x f. The evaluation divides by 8
  // again, so f = 128 becomes t = 64 of 128, and an odd f gives the same point as the even one
  // below it.
  return CubicSegment::EvaluateCoefficients(a, b, c, s[2], 4 * f);
}

// The pixels of a line that part computes: all of them with one thread
// (the whole line of a block), else those of its share under the split mode.
template <class F>
__attribute__((always_inline)) inline void ForEachOwnPixel(QonEThread& threads, int32_t part, int32_t threadCount,
                                                           int32_t width, F&& f) {
  if (threadCount < 2) {
    for (int32_t x = 0; x < width; ++x) f(x);
  } else {
    threads.ForEachPixel(part, threadCount, f);
  }
}

// One bilinear pixel from the two pixel pairs at p0 (line sy) and p1 (line
// sy + 1). The weighted sums stay below 2^32: each line's sum is at most
// 65535 x 256, and the vertical weights add up to 256 again.
__attribute__((always_inline)) inline void BilinearPixel(const uint16_t* p0, const uint16_t* p1, uint32_t fx,
                                                         uint32_t fy, uint16_t* out) {
  const uint32_t gx = 256 - fx, gy = 256 - fy;
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) {
    // Words c and c + 3 are the same channel of two neighbouring pixels, so each line must hold
    // six readable words.
    const uint32_t top = p0[c] * gx + p0[c + 3] * fx;
    const uint32_t bottom = p1[c] * gx + p1[c + 3] * fx;
    // Both weight pairs add up to 256, so the shift by 16 takes out both scalings: four words of
    // 65535 give 65535 x 65536 >> 16 = 65535.
    out[c] = uint16_t((top * gy + bottom * fy) >> 16);
  }
}

// One REALZOOM pixel from the 6 x 6 window whose rows start at rows[j]
// (column sx - 2 of line sy - 2 + j).
__attribute__((always_inline)) inline void RealZoomPixel(const uint16_t* const* rows, int32_t fx, int32_t fy,
                                                         uint16_t* out) {
  for (int c = 0; c < 3; ++c) {
    int32_t v[6];
    for (int j = 0; j < 6; ++j) {
      const uint16_t* p = rows[j] + c;
      // Just the two lines next to the position get the six-sample curve across. The four outer
      // lines serve the vertical pass as neighbours that shape its slope, and a linear value is
      // enough for them.
      if (j == 2 || j == 3) {
        const int32_t s[6] = {p[0], p[3], p[6], p[9], p[12], p[15]};
        // Undershoot is cut to 0 between the passes but overshoot is kept; the upper limit of
        // 65535 is applied once, after the vertical pass. The vector forms cut at the same places,
        // which keeps their results equal.
        v[j] = int32_t(std::max<int64_t>(SixTap(s, fx), 0));
      } else {
        v[j] = Linear(p[6], p[9], fx);
      }
    }
    out[c] = uint16_t(std::clamp<int64_t>(SixTap(v, fy), 0, 65535));
  }
}

// The REALZOOM pixel with the three channels in the lanes of one vector.
// Every sum stays within 32 bits: the coarse cubic of 16-bit samples at
// most about 0.56 M, and that of such values about 2^29 before its last
// division, so the lanes give the 64-bit form's results exactly.
__attribute__((target("sse4.1"))) inline __m128i TruncShift(__m128i x, int bits) {
  // Signed division by 2^bits truncating toward zero.
  const __m128i bias = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32((1 << bits) - 1));
  // The bias is added to negative lanes alone: -5 with 2 bits becomes (-5 + 3) >> 2 = -1, as -5 /
  // 4 does in C++, where a bare shift would give -2.
  return _mm_sra_epi32(_mm_add_epi32(x, bias), _mm_cvtsi32_si128(bits));
}

__attribute__((target("sse4.1"), always_inline)) inline __m128i SixTapLanes(const __m128i* s, int32_t f) {
  const __m128i limit = _mm_set1_epi32(32);
  auto far = [&](int i, int j) __attribute__((target("sse4.1"))) {
    return _mm_cmpgt_epi32(_mm_abs_epi32(_mm_sub_epi32(s[i], s[j])), limit);
  };
  // Each lane becomes all ones when one of the nine differences of CubicSegment::IsSmooth is above
  // 32, so every channel chooses between line and curve by itself.
  const __m128i rough = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(far(0, 1), far(1, 2)), _mm_or_si128(far(1, 3), far(2, 3))),
      _mm_or_si128(_mm_or_si128(far(0, 2), far(2, 4)),
                   _mm_or_si128(_mm_or_si128(far(3, 4), far(3, 5)), far(4, 5))));
  const __m128i linear = TruncShift(
      _mm_add_epi32(_mm_mullo_epi32(s[2], _mm_set1_epi32(256 - f)), _mm_mullo_epi32(s[3], _mm_set1_epi32(f))), 8);
  // The shortcut needs all four lanes smooth. The fourth holds no channel of this pixel; when it
  // alone is rough the curve is worked out for nothing, but the blend still gives the three
  // channels their linear values.
  if (_mm_testz_si128(rough, rough)) return linear;
  // From here on the steps follow CubicSegment::CoarseCoefficients and EvaluateCoefficients term
  // by term, with the same truncating divisions. A change there must be repeated here and in
  // SixTapPair, or the kernel forms would give different pixels.
  const __m128i d1 = _mm_sub_epi32(s[1], s[0]), d2 = _mm_sub_epi32(s[2], s[1]), d3 = _mm_sub_epi32(s[3], s[2]);
  const __m128i d4 = _mm_sub_epi32(s[4], s[3]), d5 = _mm_sub_epi32(s[5], s[4]);
  const __m128i e1 = _mm_sub_epi32(d2, d1);
  __m128i e2 = _mm_sub_epi32(_mm_sub_epi32(d3, TruncShift(e1, 2)), d2);
  __m128i e3 = _mm_sub_epi32(_mm_sub_epi32(d4, TruncShift(e2, 2)), d3);
  const __m128i e4 = TruncShift(_mm_sub_epi32(_mm_sub_epi32(d5, TruncShift(e3, 2)), d4), 2);
  e3 = TruncShift(_mm_sub_epi32(e3, e4), 2);
  e2 = TruncShift(_mm_sub_epi32(e2, e3), 2);
  const __m128i a = _mm_sub_epi32(e3, e2);
  const __m128i b = _mm_add_epi32(_mm_add_epi32(e2, e2), e2);
  const __m128i c = _mm_sub_epi32(_mm_sub_epi32(d3, _mm_add_epi32(e2, e2)), e3);
  // The division by 8 is kept as written so that t is truncated as in the portable evaluation: f =
  // 255 gives 1020 / 8 = 127.
  const __m128i t = _mm_set1_epi32((4 * f) / 8);
  const __m128i r1 = TruncShift(_mm_mullo_epi32(a, t), 7);
  const __m128i r2 = TruncShift(_mm_mullo_epi32(_mm_add_epi32(r1, b), t), 7);
  const __m128i r3 = TruncShift(_mm_mullo_epi32(_mm_add_epi32(r2, c), t), 7);
  // Rough lanes take the curve and smooth ones the line; the mask is all ones or all zeros per
  // lane, so choosing by bytes is choosing by lanes.
  return _mm_blendv_epi8(linear, _mm_add_epi32(r3, s[2]), rough);
}

// Four words from p into 32-bit lanes (the fourth is the next pixel's).
__attribute__((target("sse4.1"))) inline __m128i Lanes(const uint16_t* p) {
  // The load takes eight bytes for a six-byte pixel, so the word after the pixel has to be
  // readable.
  return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("sse4.1"), noinline)) void RealZoomPixelSse41(const uint16_t* const* rows, int32_t fx,
                                                                     int32_t fy, uint16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i v[6];
  for (int j = 0; j < 6; ++j) {
    const uint16_t* p = rows[j];
    if (j == 2 || j == 3) {
      __m128i s[6];
      // The first five pixels have a following pixel in the window to lend the fourth word. The
      // sixth has not, so its load begins at word 14 and the shift drops that word, leaving words
      // 15 to 17 and a zero.
      for (int i = 0; i < 5; ++i) s[i] = Lanes(p + 3 * i);
      // The last pixel ends the window: its words are read from two before.
      s[5] = _mm_cvtepu16_epi32(_mm_srli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 14)), 16));
      v[j] = _mm_max_epi32(SixTapLanes(s, fx), zero);
    } else {
      v[j] = TruncShift(_mm_add_epi32(_mm_mullo_epi32(Lanes(p + 6), _mm_set1_epi32(256 - fx)),
                                      _mm_mullo_epi32(Lanes(p + 9), _mm_set1_epi32(fx))),
                        8);
    }
  }
  // Clamping comes before the packing, and the vertical pass takes the six line values just as the
  // horizontal one took six pixels.
  const __m128i r = _mm_min_epi32(_mm_max_epi32(SixTapLanes(v, fy), zero), _mm_set1_epi32(65535));
  const uint64_t words = uint64_t(_mm_cvtsi128_si64(_mm_packus_epi32(r, r)));
  // Six of the eight bytes are stored: the fourth word is no part of this pixel and would
  // overwrite the start of the next one in the line.
  std::memcpy(out, &words, 6);
}

// The same for two pixels at once, one in each half of 256 bits.
template <int kBits>
__attribute__((target("avx2"))) inline __m256i TruncShift8(__m256i x) {
  const __m256i bias = _mm256_and_si256(_mm256_srai_epi32(x, 31), _mm256_set1_epi32((1 << kBits) - 1));
  // The shift needs its count as a constant in the instruction, which is why the number of bits is
  // a template parameter and not an argument.
  return _mm256_srai_epi32(_mm256_add_epi32(x, bias), kBits);
}

// The low half belongs to the first pixel and the high half to the second, the same layout as
// LanePair, so each pixel is weighted by its own fraction.
__attribute__((target("avx2"))) inline __m256i Pair(int32_t low, int32_t high) {
  return _mm256_setr_epi32(low, low, low, low, high, high, high, high);
}

__attribute__((target("avx2"), always_inline)) inline __m256i SixTapPair(const __m256i* s, int32_t fa, int32_t fb) {
  const __m256i limit = _mm256_set1_epi32(32);
  auto far = [&](int i, int j) __attribute__((target("avx2"))) {
    return _mm256_cmpgt_epi32(_mm256_abs_epi32(_mm256_sub_epi32(s[i], s[j])), limit);
  };
  const __m256i rough = _mm256_or_si256(
      _mm256_or_si256(_mm256_or_si256(far(0, 1), far(1, 2)), _mm256_or_si256(far(1, 3), far(2, 3))),
      _mm256_or_si256(_mm256_or_si256(far(0, 2), far(2, 4)),
                      _mm256_or_si256(_mm256_or_si256(far(3, 4), far(3, 5)), far(4, 5))));
  const __m256i linear = TruncShift8<8>(
      _mm256_add_epi32(_mm256_mullo_epi32(s[2], Pair(256 - fa, 256 - fb)), _mm256_mullo_epi32(s[3], Pair(fa, fb))));
  // The linear shortcut is taken when both pixels are smooth in all lanes. Otherwise the curve is
  // computed for both and the blend at the end picks per lane, so pairing does not change either
  // result.
  if (_mm256_testz_si256(rough, rough)) return linear;
  const __m256i d1 = _mm256_sub_epi32(s[1], s[0]), d2 = _mm256_sub_epi32(s[2], s[1]);
  const __m256i d3 = _mm256_sub_epi32(s[3], s[2]), d4 = _mm256_sub_epi32(s[4], s[3]);
  const __m256i d5 = _mm256_sub_epi32(s[5], s[4]);
  const __m256i e1 = _mm256_sub_epi32(d2, d1);
  __m256i e2 = _mm256_sub_epi32(_mm256_sub_epi32(d3, TruncShift8<2>(e1)), d2);
  __m256i e3 = _mm256_sub_epi32(_mm256_sub_epi32(d4, TruncShift8<2>(e2)), d3);
  const __m256i e4 = TruncShift8<2>(_mm256_sub_epi32(_mm256_sub_epi32(d5, TruncShift8<2>(e3)), d4));
  e3 = TruncShift8<2>(_mm256_sub_epi32(e3, e4));
  e2 = TruncShift8<2>(_mm256_sub_epi32(e2, e3));
  const __m256i a = _mm256_sub_epi32(e3, e2);
  const __m256i b = _mm256_add_epi32(_mm256_add_epi32(e2, e2), e2);
  const __m256i c = _mm256_sub_epi32(_mm256_sub_epi32(d3, _mm256_add_epi32(e2, e2)), e3);
  // The pixels of a pair have separate fractions, so t differs between the halves while the
  // coefficients above are formed the same way in both.
  const __m256i t = Pair((4 * fa) / 8, (4 * fb) / 8);
  const __m256i r1 = TruncShift8<7>(_mm256_mullo_epi32(a, t));
  const __m256i r2 = TruncShift8<7>(_mm256_mullo_epi32(_mm256_add_epi32(r1, b), t));
  const __m256i r3 = TruncShift8<7>(_mm256_mullo_epi32(_mm256_add_epi32(r2, c), t));
  return _mm256_blendv_epi8(linear, _mm256_add_epi32(r3, s[2]), rough);
}

// Four words at a and at b into the two halves' 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i LanePair(const uint16_t* a, const uint16_t* b) {
  const __m128i wa = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
  const __m128i wb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
  // The eight words are joined first, a's four below b's, because the widening fills the low half
  // from the lower four words.
  return _mm256_cvtepu16_epi32(_mm_unpacklo_epi64(wa, wb));
}

// The window, fractions and destination of one REALZOOM pixel.
struct RealZoomJob {
  // A job may wait here until the next pixel completes the pair. Its pointers lead into the line
  // window and the output line, so it must be finished before the line ends.
  const uint16_t* rows[6];
  int32_t fx, fy;
  uint16_t* out;
};

__attribute__((target("avx2"), noinline)) void RealZoomPairAvx2(const RealZoomJob& p, const RealZoomJob& q) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i v[6];
  for (int j = 0; j < 6; ++j) {
    const uint16_t* a = p.rows[j];
    const uint16_t* b = q.rows[j];
    if (j == 2 || j == 3) {
      __m256i s[6];
      for (int i = 0; i < 5; ++i) s[i] = LanePair(a + 3 * i, b + 3 * i);
      // The last pixel ends the window: its words are read from two before.
      const __m128i wa = _mm_srli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 14)), 16);
      const __m128i wb = _mm_srli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 14)), 16);
      s[5] = _mm256_cvtepu16_epi32(_mm_unpacklo_epi64(wa, wb));
      v[j] = _mm256_max_epi32(SixTapPair(s, p.fx, q.fx), zero);
    } else {
      v[j] = TruncShift8<8>(_mm256_add_epi32(_mm256_mullo_epi32(LanePair(a + 6, b + 6), Pair(256 - p.fx, 256 - q.fx)),
                                             _mm256_mullo_epi32(LanePair(a + 9, b + 9), Pair(p.fx, q.fx))));
    }
  }
  const __m256i r = _mm256_min_epi32(_mm256_max_epi32(SixTapPair(v, p.fy, q.fy), zero), _mm256_set1_epi32(65535));
  // The packing puts the low half's four words first and the high half's after them, so the lower
  // 64 bits are the pixel of p and the upper 64 bits that of q.
  const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
  const uint64_t lo = uint64_t(_mm_cvtsi128_si64(packed));
  const uint64_t hi = uint64_t(_mm_extract_epi64(packed, 1));
  // The two destinations can be neighbours in one line, so each store is limited to its own six
  // bytes.
  std::memcpy(p.out, &lo, 6);
  std::memcpy(q.out, &hi, 6);
}

bool HasAvx2() { return plat::CpuHasAvx2(); }
bool HasSse41() { return plat::CpuHasSse41(); }

// One setting shared by all stages of the process. Relaxed order is enough since no other data
// depends on it, and ComputeLine reads it once per call, so one call does not mix two settings.
std::atomic<int32_t> g_kernelForm{0};

QonYPerformanceProfiler* BilinearSection() {
  // The static is built on the first call, and just once even when several threads arrive
  // together.
  static QonYPerformanceProfiler section("QonEISFilterDistortion::FilteringLineBILINEAR() : 処理時間");
  return &section;
}

QonYPerformanceProfiler* RealZoomSection() {
  static QonYPerformanceProfiler section("QonEISFilterDistortion::FilteringLineREALZOOM() : 処理時間");
  return &section;
}

// The inner form of a source rectangle mapped to the output. The
// converter's aspect search comes out a little inside even where the
// outline is itself an axis-aligned rectangle (no curve, rotation or
// perspective); such an outline is its own inner rectangle.
QonZRectD InnerMappedRect(const QonZDistortionCnv& cnv, const QonZRectD& r) {
  constexpr int kSteps = 8;
  double left = -INFINITY, right = INFINITY, top = -INFINITY, bottom = INFINITY;
  for (int i = 0; i <= kSteps; ++i) {
    const double fx = r.x1 + (r.x2 - r.x1) * i / kSteps, fy = r.y1 + (r.y2 - r.y1) * i / kSteps;
    // Nine points along each side are mapped, and each limit keeps the innermost one: the largest
    // x of the left side, the smallest x of the right side, and likewise for top and bottom.
    left = std::max(left, cnv.MapToOutput({r.x1, fy}).x);
    right = std::min(right, cnv.MapToOutput({r.x2, fy}).x);
    top = std::max(top, cnv.MapToOutput({fx, r.y1}).y);
    bottom = std::min(bottom, cnv.MapToOutput({fx, r.y2}).y);
  }
  // The outer rectangle holds the outermost extent. Where it agrees with the innermost limits on
  // all four sides, the sides are straight and parallel to the axes, and outer and inner form are
  // the same rectangle.
  const QonZRectD outer = cnv.OutputRectOf(r, false);
  // The tolerance grows with the size: an outline of 6000 x 4000 allows about 0.00001 pixel,
  // enough for rounding noise but far below a visible bend.
  const double tolerance = 1e-9 * (1 + std::fabs(outer.x2 - outer.x1) + std::fabs(outer.y2 - outer.y1));
  if (std::fabs(outer.x1 - left) <= tolerance && std::fabs(outer.x2 - right) <= tolerance &&
      std::fabs(outer.y1 - top) <= tolerance && std::fabs(outer.y2 - bottom) <= tolerance)
    return outer;
  return cnv.OutputRectOf(r, true);
}

}  // namespace

bool QonEISFilterDistortion::MapPixel(const QonZDistortionCnv& converter, int32_t x, int32_t y, int32_t* hint,
                                      int64_t* sourceX, int64_t* sourceY) {
  // With an output left of 0, x is the output column itself. The arithmetic is that of the line
  // kernels, but the mapper is set up anew for each call.
  return PixelMapper(converter, 0, y, hint).Map(x, sourceX, sourceY);
}

void QonEISFilterDistortion::SetKernelForm(int32_t form) { g_kernelForm.store(form, std::memory_order_relaxed); }

bool QonEISFilterDistortion::HasKernelForm(int32_t form) {
  // ComputeLine does not fail on a form the processor lacks, so this is the way to learn whether a
  // forced form will really run.
  return form == kFormAuto || form == kFormPortable || (form == kFormSse41 && HasSse41()) ||
         (form == kFormAvx2 && HasAvx2());
}

QonEISFilterDistortion::~QonEISFilterDistortion() {
  // The workers are ended while this class's members still exist. Once this body is left, parts_
  // and converter_ are destroyed and virtual calls no longer reach ComputeLine.
  if (GetThreadCount() > 1) QuitWorker();
}

int16_t QonEISFilterDistortion::SetSource(QonEImageServer* source) {
  if (source != nullptr && source->GetPixelFormat() != 48) return -1;
  // Centre, diagonal and fit are all taken from the source, so a new one makes the converter
  // stale. A refused source returns earlier and leaves the present set-up valid.
  setUp_ = 0;
  return QonEISFilterNxNBase::SetSource(source);
}

int16_t QonEISFilterDistortion::SetFitMode(int32_t mode) {
  // The value is stored unchecked; a mode that MakeUpDistortionCnv has no case for means no
  // fitting.
  fitMode_ = mode;
  setUp_ = 0;
  return 0;
}

int16_t QonEISFilterDistortion::SetInterpolation(int32_t mode) {
  // The interpolation is no part of the mapping, so the converter stays valid. BeginRect shifts
  // its source request by it, so set it before a pull; ComputeLine refuses a value outside the
  // known range.
  interpolation_ = mode;
  return 0;
}

int16_t QonEISFilterDistortion::SetRotation(double radians) {
  rotation_ = radians;
  // Nothing is computed yet: the next call that needs the mapping makes it up, and a bad value is
  // reported there.
  setUp_ = 0;
  return 0;
}

int16_t QonEISFilterDistortion::SetPerspective(double horizontalTilt, double verticalTilt, double angleOfView) {
  // Tilts and angle are stored as given. MakeUpDistortionCnv checks them, and it looks at the
  // angle of view only when one of the tilts is not close to 0.
  horizontalTilt_ = horizontalTilt;
  verticalTilt_ = verticalTilt;
  angleOfView_ = angleOfView;
  setUp_ = 0;
  return 0;
}

int16_t QonEISFilterDistortion::SetDistortion(double curveScale, const QonZSplineCurve* curve) {
  // The curve is copied, so the caller may free its own afterwards; a null curve drops the one in
  // force.
  if (curve)
    curve_ = *curve;
  else
    curve_.FreePoints();
  curveScale_ = curveScale;
  // Unlike the other setters this one makes up the converter at once, so a source must be set
  // before it. A failure resets curve, rotation and tilts together to neutral values and tries
  // again, yet the caller still gets the first status.
  const int16_t st = MakeUpDistortionCnv();
  if (st != 0) {
    curve_.FreePoints();
    curveScale_ = 0;
    rotation_ = 0;
    horizontalTilt_ = verticalTilt_ = 0;
    angleOfView_ = kDefaultAngleOfView;
    MakeUpDistortionCnv();
  }
  return st;
}

int16_t QonEISFilterDistortion::SetDistortionParam(double curveScale, double a, double b, double c) {
  QonZSplineCurve curve;
  const int16_t st = BuildDistortionProfile(&curve, a, b, c);
  // A profile that cannot be built returns before anything is stored, so the distortion in force
  // stays.
  if (st != 0) return st;
  return SetDistortion(curveScale, &curve);
}

int16_t QonEISFilterDistortion::SetUpConverter(double magnification) {
  // Callers pass the reciprocal of the magnification they want: f = 1.25 is set as 0.8. Curve and
  // perspective are handed over as null when they are not in use.
  return converter_.Setup(squaredLength_, centre_, curve_.GetCount() > 0 ? &curve_ : nullptr, curveScale_,
                             magnification, rotation_, hasPerspective_ ? &perspective_ : nullptr);
}

int16_t QonEISFilterDistortion::MakeUpDistortionCnv() {
  // Cleared first, so that each early return below leaves the stage marked as not made up and the
  // next call tries again.
  setUp_ = 0;
  magnification_ = 1.0;
  fitRounds_ = 0;
  if (source_ == nullptr) return kFail;
  QonZRect r, bounds;
  source_->GetRect(&r);
  source_->GetBounds(&bounds);
  const double W = double(r.right) - r.left, H = double(r.bottom) - r.top;
  if (!(W > 0) || !(H > 0)) return -1;
  // Centre and squared diagonal come from the image rectangle, not the bounds: 6000 x 4000 at the
  // origin gives (3000, 2000) and 52000000. The bounds matter for fit modes 1 and 4 alone.
  centre_ = {r.left + W / 2, r.top + H / 2};
  squaredLength_ = W * W + H * H;

  hasPerspective_ = false;
  // This has to precede the comparison with 0, as a NaN tilt would count as a real tilt there.
  if (!std::isfinite(horizontalTilt_) || !std::isfinite(verticalTilt_)) return -1;
  if (!Near0(horizontalTilt_) || !Near0(verticalTilt_)) {
    // The horizon's distance: an angle of view outside (0, pi) has none.
    if (!(angleOfView_ > 0 && angleOfView_ < kPi)) return -1;
    const double hw = W / 2, hh = H / 2, D = std::sqrt(squaredLength_);
    const double tanHalf = std::tan(angleOfView_ / 2);
    auto factors = [](double s, double T, double* nearSide, double* farSide) {
      // F(1) is 1, so a side that is not tilted keeps its distance from the centre. T scales how
      // strongly z moves a side outward or inward.
      auto F = [T](double z) { return std::sqrt(z * z + (1 - z) * (1 - z) / (T * T)); };
      // k lies above 1 and q below it, with 1/k + 1/q = 2. A tilt value s of 0.2 gives k = 1.2 and
      // q = 1.2 / 1.4, about 0.857; the sign of s decides which side gets which.
      const double k = 1 + std::fabs(s), q = k / (2 * k - 1);
      *nearSide = s > 0 ? F(q) : F(k);
      *farSide = s > 0 ? F(k) : F(q);
    };
    double top, bottom, right, left;
    // The angle of view spans the diagonal, so its half tangent is scaled by H / D for the height
    // and by W / D for the width.
    factors(0.2 * horizontalTilt_, tanHalf * H / D, &top, &bottom);
    factors(-0.2 * verticalTilt_, tanHalf * W / D, &right, &left);
    // The four points are the middles of the sides, relative to the centre. Each moves along its
    // own axis, and these four pairs determine the perspective.
    const QonZVector2 source[4] = {{0, -hh}, {hw, 0}, {0, hh}, {-hw, 0}};
    const QonZVector2 dest[4] = {{0, -hh * top}, {hw * right, 0}, {0, hh * bottom}, {-hw * left, 0}};
    for (const QonZVector2& p : dest)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return -1;
    perspective_ = QonZPerspectiveTransform();
    if (perspective_.SetFromQuads(source, dest) != 0) return -1;
    // Set after the transform has been found, so that SetUpConverter is not handed one that
    // failed.
    hasPerspective_ = true;
  }

  // The mapping is first made at magnification 1, because the fits below start by measuring what
  // it yields there.
  int16_t st = SetUpConverter(1.0);
  if (st != 0) return st;
  converter_.SetOutputCentre(nullptr);
  setUp_ = 1;

  // Modes 1 to 3 search in rounds, against the bounds for 1 and the image rectangle for 2 and 3,
  // while mode 4 works its factor out directly. Other values keep the magnification of 1.
  switch (fitMode_) {
    case 1: st = FitMagnification(bounds); break;
    case 2:
    case 3: st = FitMagnification(r); break;
    case 4: st = FitMode4(bounds, centre_); break;
    default: st = 0; break;
  }
  if (st != 0) {
    setUp_ = 0;
    return st;
  }
  // The parts copy the made-up converter at the next BeginRect.
  parts_.clear();
  return 0;
}

int16_t QonEISFilterDistortion::FitMagnification(const QonZRect& target) {
  // The far edges are moved in by one so that they name the last pixel: a width of 6000 from 0
  // spans 0 to 5999. A target one pixel wide or high has no extent left and is refused below.
  const QonZRectD rd(target.left, target.top, double(target.right) - 1, double(target.bottom) - 1);
  const double rw = rd.x2 - rd.x1, rh = rd.y2 - rd.y1;
  if (!(rw > 0) || !(rh > 0)) return -1;
  const QonZRect m = InnerMappedRect(converter_, rd).GetInnerRect();
  const double mw = double(m.right) - m.left, mh = double(m.bottom) - m.top;
  if (!(mw > 0) || !(mh > 0)) return -1;
  // The larger ratio is the first guess, so that both directions are filled: a target of 5999 x
  // 3999 with an inner image of 5000 x 3800 starts at 1.1998, not 1.0524.
  double f = std::max(rw / mw, rh / mh);
  QonZVector2 offset;
  bool covered = false;
  int16_t failure = 0;
  // The callback tries one magnification and answers 0 when the target is covered, a negative
  // value on failure, and otherwise the factor by which the magnification is still too small.
  const int32_t rounds = SearchMagnification(&f, [&](double mag) -> double {
    if ((failure = SetUpConverter(1.0 / mag)) != 0) return -1;
    const QonZRectD a = FitRectToAspectD(InnerMappedRect(converter_, rd), rd);
    offset = rd.GetCenter() - a.GetCenter();
    // The offset brings the centre of the usable area onto the target's centre. It has to be set
    // before SourceRectOf, which measures the mapping as it stands.
    converter_.SetOutputCentre(&offset);
    const QonZRectD q = converter_.SourceRectOf(rd, false);
    // Covered means that the whole target can be drawn from source positions inside the target
    // rectangle itself, so no fill would show.
    covered = q.x1 >= rd.x1 && q.y1 >= rd.y1 && q.x2 <= rd.x2 && q.y2 <= rd.y2;
    if (covered) return 0;
    // If the target needs 6100 source columns where 5999 exist, the factor is about 1.0168. A zero
    // or NaN ratio fails the test on the next line and counts as 1.
    const double g = std::max((q.x2 - q.x1) / rw, (q.y2 - q.y1) / rh);
    return g > 0 ? g : 1.0;
  });
  // The search returns just a count, so the converter's own status is kept in failure and passed
  // on from there.
  if (rounds < 0) return failure != 0 ? failure : int16_t(-1);
  fitRounds_ = rounds;
  if (!covered) {
    // The last round's f grew once more: the final set-up uses it.
    const int16_t st = SetUpConverter(1.0 / f);
    if (st != 0) return st;
    converter_.SetOutputCentre(&offset);
  }
  magnification_ = f;
  return 0;
}

int16_t QonEISFilterDistortion::FitMode4(const QonZRect& b, const QonZVector2& o) {
  // The centre must lie inside the bounds, or the distance to the farthest corner would not
  // describe the image around it.
  if (!(o.x >= b.left && o.x < b.right && o.y >= b.top && o.y < b.bottom)) return -1;
  double R2 = 0;
  const QonZVector2 corners[4] = {{double(b.left), double(b.top)},
                                  {double(b.right), double(b.top)},
                                  {double(b.right), double(b.bottom)},
                                  {double(b.left), double(b.bottom)}};
  for (const QonZVector2& c : corners) R2 = std::max(R2, (c - o).LengthSquared());
  const double R = std::sqrt(R2);
  const QonZDistortionCnv& cnv = converter_;
  const QonZSplineCurve& curve = cnv.GetForwardRadialCurve();
  const bool radial = cnv.IsRadial() && curve.GetCount() >= 2;
  // The forward factor at a squared radius. Outside the curve's points the end values are held,
  // and without a usable curve the plain scale applies everywhere.
  auto s = [&](double r2) {
    if (!radial) return cnv.GetScale();
    const QonZVector2* p = curve.GetPoints();
    const int32_t n = curve.GetCount();
    if (r2 <= p[0].x) return p[0].y;
    if (r2 >= p[n - 1].x) return p[n - 1].y;
    return curve.EvaluateLinear(r2, false);
  };
  // The second term is how far the mapped radius moves over the last pixel before the farthest
  // corner, the first the factor near the centre. With a constant factor of 1 both are 1, so the
  // magnification stays 1.
  double f = std::max(s(1), s(R2) * R - s((R - 1) * (R - 1)) * (R - 1));
  if (radial)
    for (int32_t i = 0; i < curve.GetCount(); ++i)
      if (curve.GetPoints()[i].x <= R2) f = std::max(f, curve.GetPoints()[i].y);
  // The test is written so that zero, negative and NaN values all fail it before the reciprocal is
  // formed.
  if (!std::isfinite(f) || !(f > 0)) return -1;
  const int16_t st = SetUpConverter(1.0 / f);
  if (st != 0) return st;
  converter_.SetOutputCentre(nullptr);
  magnification_ = f;
  return 0;
}

// The setters just clear setUp_, so several changes in a row cost one make-up, done here when the
// mapping is first needed.
int16_t QonEISFilterDistortion::MakeUpOrFail() { return setUp_ ? int16_t(0) : MakeUpDistortionCnv(); }

int16_t QonEISFilterDistortion::MappedRect(bool inner, QonZRect* out) {
  const int16_t st = MakeUpOrFail();
  if (st != 0) return st;
  // out carries the source rectangle in and the mapped one back; when the make-up fails it is left
  // as it came. The inner form is rounded inward and the outer one outward.
  const QonZRectD source(*out);
  const QonZRectD mapped = inner ? InnerMappedRect(converter_, source) : converter_.OutputRectOf(source, false);
  *out = inner ? mapped.GetInnerRect() : mapped.GetBoundingRect();
  return 0;
}

int16_t QonEISFilterDistortion::GetBounds(QonZRect* out) {
  if (source_ == nullptr) return QonEISFilterNxNBase::GetBounds(out);
  // These two modes keep the source's bounds as the frame, so the mapping need not be made up to
  // answer.
  if (fitMode_ == 1 || fitMode_ == 2) return source_->GetBounds(out);
  int16_t st = source_->GetRect(out);
  if (st != 0 || out->IsEmpty()) return st;
  // Mode 3 reports the outer outline, so that all of the mapped image lies in the bounds; the
  // remaining modes report the inner rectangle.
  return MappedRect(fitMode_ != 3, out);
}

int16_t QonEISFilterDistortion::GetRect(QonZRect* out) {
  if (source_ == nullptr) return QonEISFilterNxNBase::GetRect(out);
  int16_t st = source_->GetRect(out);
  // In modes 2 and 3 the image keeps the source's rectangle. An empty rectangle is returned as it
  // is, since there is nothing to map.
  if (st != 0 || out->IsEmpty() || fitMode_ == 2 || fitMode_ == 3) return st;
  return MappedRect(true, out);
}

int16_t QonEISFilterDistortion::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  int16_t st = MakeUpOrFail();
  if (st != 0) return st;
  // Bounds and format are noted once per pull, and ComputeLine reads these copies for each line
  // instead of asking the source.
  source_->GetBounds(&sourceBounds_);
  pullFormat_ = GetPixelFormat();
  ResolveRect(&outRect_, rect, false);
  if (outRect_.IsEmpty()) return -1;
  const QonZDistortionCnv& cnv = converter_;
  const int64_t cx = cnv.GetOutputCentreRoundedX(), cy = cnv.GetOutputCentreRoundedY();
  if (std::max(std::llabs(outRect_.left - cx), std::llabs(int64_t(outRect_.right) - cx)) > kMaxOffset ||
      std::max(std::llabs(outRect_.top - cy), std::llabs(int64_t(outRect_.bottom) - cy)) > kMaxOffset)
    return -1;

  QonZDisplacementRange d;
  // The extent is how far source positions lie from their output positions across the rectangle;
  // the window has to cover its whole spread.
  if (DisplacementExtent(cnv, QonZRectD(outRect_), &d) != 0) return kFail;
  const double limit = double(kMaxOffset);
  // The negated comparison also refuses NaN, which would otherwise reach the integer conversions
  // below.
  for (double v : {d.minX, d.maxX, d.minY, d.maxY})
    if (!(std::fabs(v) < limit)) return kFail;
  auto margin = [](double lo, double hi) {
    // Displacements from -3.2 to 5.1 give 6 - (-4) + 1 = 11 and a margin of 5 + 8 = 13. The 1e-10
    // keeps rounding noise just past a whole number from adding a pixel.
    int64_t span = int64_t(std::ceil(hi - 1e-10)) - int64_t(std::floor(lo + 1e-10));
    if (span >= 0) span += 1;
    return int32_t(span / 2 + 8);
  };
  marginH_ = margin(d.minX, d.maxX);
  marginV_ = margin(d.minY, d.maxY);
  // The request is moved by the middle of the displacements, which is why half their spread is
  // enough as margin on each side.
  int32_t ox = int32_t(std::floor((d.minX + d.maxX) / 2 + 0.5));
  int32_t oy = int32_t(std::floor((d.minY + d.maxY) / 2 + 0.5));
  // The shift does not move the picture, because ComputeLine counts from the shifted request; the
  // eight spare pixels of the margin take it up together with the reach of the 6 x 6 window.
  if (interpolation_ == kRealZoom || interpolation_ == kRealZoom2) {
    ox += 2;
    oy += 2;
  }
  // A window that cannot be had fails here rather than in the allocator.
  const int64_t lineBytes = (int64_t(outRect_.Width()) + 2 * int64_t(marginH_) + 4) * 6;
  if (lineBytes * (2 * int64_t(marginV_) + 2) > kMaxWindowBytes) return kFail;

  // The request has the size of the output rectangle, so each source line pulled stands for one
  // output line.
  sourceRequest_ = QonZRect(outRect_.left + ox, outRect_.top + oy, outRect_.right + ox, outRect_.bottom + oy);
  // Each thread gets its own converter and segment hint, since the hint is written while pixels
  // are mapped. Entries kept from an earlier pull still fit, as a new make-up clears the list.
  parts_.resize(size_t(std::max(GetThreadCount(), 1)), PartState{converter_, -1});
  return QonEISFilterNxNBase::BeginRect(&sourceRequest_, progress);
}

int32_t QonEISFilterDistortion::GetLinesPerJob(int32_t width) {
  // Two lines a thread: the workers are woken some hundreds of times a
  // frame, and the block's lines stay few next to the window's.
  return BlockLinesOfWidth(width);
}

int16_t QonEISFilterDistortion::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t) {
  *nx = marginH_;
  *ny = marginV_;
  return 0;
}

int16_t QonEISFilterDistortion::ComputeLine(void* output, const void* input, int32_t width, uint32_t*, int32_t part,
                                            int32_t threadCount) {
  if (pullFormat_ != 48 || input == nullptr) return -1;
  if (part < 0 || size_t(part) >= parts_.size()) return -1;
  PartState& own = parts_[size_t(part)];
  // The lines follow the pull, skipped ones included.
  const int32_t sourceLine = KernelRow(part);
  const int32_t outputLine = outRect_.top + (sourceLine - sourceRequest_.top);

  Ring ring;
  ring.lines = static_cast<uint8_t* const*>(input);
  ring.left = sourceRequest_.left;
  ring.centreLine = sourceLine;
  ring.width = width;
  ring.mx = GetMarginX();
  ring.my = KernelMarginY();
  ring.bounds = sourceBounds_;
  // Without a fill pixel of at least six bytes the fill stays at zero, which is black.
  if (const QonZBuffer<uint8_t>* fill = GetFillPixel(); fill && fill->GetCount() >= 6)
    std::memcpy(ring.fill.c, fill->GetData(), 6);

  const PixelMapper map(own.converter, outRect_.left, outputLine, &own.segmentHint);
  Pixel48* out = static_cast<Pixel48*>(output);
  // Refused before the profiler starts, so that each Start has its Stop.
  if (interpolation_ < kNearest || interpolation_ > kRealZoom2) return -1;
  QonYPerformanceProfiler* section =
      interpolation_ == kBilinear ? BilinearSection() : (interpolation_ == kNearest ? nullptr : RealZoomSection());
  if (section) section->Start();
  // The loops work on a local copy of the hint. It is written back after the line, so the next one
  // begins the search where this one ended.
  int32_t hint = own.segmentHint;
  const int32_t form = g_kernelForm.load(std::memory_order_relaxed);
  // A forced form the processor lacks falls back to the portable one.
  const bool wide = (form == kFormAvx2 || form == kFormAuto) && HasAvx2();
  // This is also set along with the wide form when SSE4.1 is there; the wide flag is tested first
  // in the pixel loop.
  const bool vector = (wide || form == kFormSse41 || form == kFormAuto) && HasSse41();
  const bool failed = map.Dispatch([&](auto mapAs) __attribute__((always_inline)) {
    bool bad = false;
    switch (interpolation_) {
      case kNearest:
        ForEachOwnPixel(*this, part, threadCount, width, [&](int32_t x) __attribute__((always_inline)) {
          int64_t X, Y;
          if (!mapAs(x, &X, &Y, hint)) {
            out[x] = ring.fill;
            return;
          }
          // Adding half a pixel before the shift rounds to the nearest one: 10.5 becomes 11 and
          // 10.25 becomes 10. The shift rounds down for negative positions too.
          const int64_t sx = ((X + 32768) >> 16) - ring.left, sy = ((Y + 32768) >> 16) - ring.centreLine;
          if (!ring.HasColumns(sx, sx) || !ring.HasLines(sy, sy)) {
            // The pixel is left unwritten and the loop goes on; the flag makes the whole line fail
            // at the end.
            bad = true;
            return;
          }
          std::memcpy(&out[x], ring.At(sy, sx), 6);
        });
        break;
      case kBilinear:
        ForEachOwnPixel(*this, part, threadCount, width, [&](int32_t x) __attribute__((always_inline)) {
          int64_t X, Y;
          // The mapping's answer is tested first because X and Y hold nothing when it is false.
          // The bounds test concerns the upper left pixel of the pair; its neighbours may come
          // from the window's margin.
          if (!mapAs(x, &X, &Y, hint) || !ring.InBounds(X >> 16, Y >> 16)) {
            out[x] = ring.fill;
            return;
          }
          const int64_t sx = (X >> 16) - ring.left, sy = (Y >> 16) - ring.centreLine;
          if (!ring.HasColumns(sx, sx + 1) || !ring.HasLines(sy, sy + 1)) {
            bad = true;
            return;
          }
          // The top 8 of the 16 fraction bits become the weight, so half a pixel, 0x8000, gives
          // 128.
          const uint32_t fx = uint32_t(X & 0xFFFF) >> 8, fy = uint32_t(Y & 0xFFFF) >> 8;
          BilinearPixel(ring.At(sy, sx), ring.At(sy + 1, sx), fx, fy, out[x].c);
        });
        break;
      default: {
        RealZoomJob jobs[2];
        int pending = 0;
        ForEachOwnPixel(*this, part, threadCount, width, [&](int32_t x) __attribute__((always_inline)) {
          int64_t X, Y;
          if (!mapAs(x, &X, &Y, hint) || !ring.InBounds(X >> 16, Y >> 16)) {
            out[x] = ring.fill;
            return;
          }
          const int64_t sx = (X >> 16) - ring.left, sy = (Y >> 16) - ring.centreLine;
          // The window runs from two pixels before the position to three after it, in both
          // directions, and all of it must be in memory before pointers are formed.
          if (!ring.HasColumns(sx - 2, sx + 3) || !ring.HasLines(sy - 2, sy + 3)) {
            bad = true;
            return;
          }
          // In the wide form pending alternates between 0 and 1; in the others it stays 0 and the
          // first job is reused for each pixel.
          RealZoomJob& job = jobs[pending];
          job.fx = int32_t(X & 0xFFFF) >> 8;
          job.fy = int32_t(Y & 0xFFFF) >> 8;
          job.out = out[x].c;
          for (int j = 0; j < 6; ++j) job.rows[j] = ring.At(sy - 2 + j, sx - 2);
          if (wide) {
            // Pixels go in pairs; a single one waits for the next.
            if (pending == 1) RealZoomPairAvx2(jobs[0], jobs[1]);
            pending ^= 1;
          } else if (vector) {
            RealZoomPixelSse41(job.rows, job.fx, job.fy, job.out);
          } else {
            RealZoomPixel(job.rows, job.fx, job.fy, job.out);
          }
        });
        // A line with an odd number of computed pixels leaves one job waiting. It is finished here
        // by the single-pixel kernel, which gives the same result as a pair would.
        if (pending == 1) RealZoomPixelSse41(jobs[0].rows, jobs[0].fx, jobs[0].fy, jobs[0].out);
        break;
      }
    }
    return bad;
  });
  own.segmentHint = hint;
  if (section) section->Stop();
  return failed ? int16_t(-1) : int16_t(0);
}
