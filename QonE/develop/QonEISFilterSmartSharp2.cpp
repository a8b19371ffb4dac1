// SmartSharp2: the detail pre-pass and the sharpening stage.
#include "QonE/develop/QonEISFilterSmartSharp2.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int64_t kLimit = int64_t{1} << 48;

inline int64_t Limit(__int128 v) { return static_cast<int64_t>(v > kLimit ? kLimit : (v < -kLimit ? -kLimit : v)); }

// a x b / 256, truncated toward zero, limited to +-2^48: in 64 bits while
// both fit 32 bits, else in 128 bits.
inline int64_t Scale256(int64_t a, int64_t b) {
  if (a == int32_t(a) && b == int32_t(b)) {
    const int64_t q = a * b / 256;
    return q > kLimit ? kLimit : (q < -kLimit ? -kLimit : q);
  }
  const __int128 p = static_cast<__int128>(a) * b;
  return Limit((p < 0 ? p + 255 : p) >> 8);
}

inline uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// The thresholds and gains of the three-range response.
struct Response {
  int64_t t1, t2, g0, g6, p0, p3, p4, p6;
};

// The enhancement of a detail after fold-back.
inline int64_t Respond(int64_t dp, const Response& r) {
  const int64_t a = dp < 0 ? -dp : dp;
  const int64_t sign = dp < 0 ? -1 : 1;
  if (a == 0) return 0;
  int64_t g = r.p0, base = r.g0;
  if (dp < 0 && r.p6 >= 0) g = r.p6, base = r.g6;
  int64_t ec;
  if (a > r.t2) {
    ec = Limit(static_cast<__int128>(base) + Scale256(a - r.t2, r.p4));
    ec = ec < 1 ? 0 : sign * ec;
  } else if (a > r.t1) {
    ec = sign * Scale256(a - r.t1, g);
  } else {
    ec = sign * Scale256(a - r.t1, r.p3);
    if (ec > a) ec = a;
    if (ec < -a) ec = -a;
  }
  return ec;
}

// Folded-back details lie within -kSpan..kSpan.
constexpr int64_t kSpan = 32768;

inline int16_t Saturate16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

}  // namespace

// ---- pre-pass ----

int16_t QonEISFilterSmartSharp2Preprocess::SetSource(QonEImageServer* source) {
  if (source != nullptr && source->GetPixelFormat() != 48) return kFail;
  return QonEISFilterNxNBase::SetSource(source);
}

int16_t QonEISFilterSmartSharp2Preprocess::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t) {
  if (source_ == nullptr || source_->GetPixelFormat() != 48) return kFail;
  *nx = 2;
  *ny = 2;
  return 0;
}

int16_t QonEISFilterSmartSharp2Preprocess::ComputeLine(void* output, const void* input, int32_t width, uint32_t*,
                                                       int32_t part, int32_t) {
  if (source_ == nullptr || source_->GetPixelFormat() != 48) return kFail;
  if (part != 0) return 0;
  auto* const* lines = static_cast<const uint8_t* const*>(input);
  const uint16_t* l[5];
  for (int32_t k = 0; k < 5; ++k) l[k] = reinterpret_cast<const uint16_t*>(lines[k - 2]);
  auto* out = static_cast<_QONESS2PPIXEL*>(output);
  // Sums of the three outer columns of lines -2, +2 and of the five inner
  // columns of lines -1..+1, carried along the line.
  auto outer = [&](int64_t i, int c) { return int32_t{l[0][3 * i + c]} + l[4][3 * i + c]; };
  auto inner = [&](int64_t i, int c) { return int32_t{l[1][3 * i + c]} + l[2][3 * i + c] + l[3][3 * i + c]; };
  int32_t a[3], b[3];
  for (int c = 0; c < 3; ++c) {
    a[c] = outer(-1, c) + outer(0, c) + outer(1, c);
    b[c] = inner(-2, c) + inner(-1, c) + inner(0, c) + inner(1, c) + inner(2, c);
  }
  for (int32_t x = 0; x < width; ++x) {
    if (x > 0)
      for (int c = 0; c < 3; ++c) {
        a[c] += outer(x + 1, c) - outer(x - 2, c);
        b[c] += inner(x + 2, c) - inner(x - 3, c);
      }
    _QONESS2PPIXEL& o = out[x];
    for (int c = 0; c < 3; ++c) {
      const int32_t v = l[2][3 * int64_t{x} + c];
      o.colour[c] = static_cast<uint16_t>(v);
      o.detail[c] = Saturate16(v - (a[c] + b[c] - v) / 20);
    }
  }
  return 0;
}

// ---- main stage ----

int16_t QonEISFilterSmartSharp2::SetSource(QonEImageServer* source) {
  if (source != nullptr && source->GetPixelFormat() != kFormatSS2P) return kFail;
  return QonEISFilterNxNBase::SetSource(source);
}

int16_t QonEISFilterSmartSharp2::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t) {
  sourceFormat_ = source_ ? source_->GetPixelFormat() : 0;
  if (sourceFormat_ != kFormatSS2P) return kFail;
  *nx = 1;
  *ny = 1;
  return 0;
}

int16_t QonEISFilterSmartSharp2::SetParam(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                          int32_t p6, int32_t p7) {
  const int32_t v[8] = {p0, p1, p2, p3, p4, p5, p6, p7};
  for (int k = 0; k < 8; ++k) p_[k] = v[k];
  tableValid_ = false;
  return 0;
}

int16_t QonEISFilterSmartSharp2::GetParam(int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4,
                                          int32_t* p5, int32_t* p6, int32_t* p7) {
  int32_t* out[8] = {p0, p1, p2, p3, p4, p5, p6, p7};
  for (int k = 0; k < 8; ++k)
    if (out[k]) *out[k] = p_[k];
  return 0;
}

int16_t QonEISFilterSmartSharp2::ComputeLine(void* output, const void* input, int32_t width, uint32_t*,
                                             int32_t part, int32_t) {
  if (sourceFormat_ != kFormatSS2P) return kFail;
  if (part != 0) return 0;
  uint16_t lv[4] = {0, 0, 0, 0};
  GetMaxPixel(lv);
  const int64_t level = lv[0];
  const int64_t t1 = p_[1] * level / 4096, t2 = p_[2] * level / 4096, t3 = p_[5] * level / 4096;
  const int64_t m7 = p_[7] < 0 ? 0 : (p_[7] > 256 ? 256 : p_[7]);
  const Response r = {t1, t2, Scale256(p_[0], t2 - t1), Scale256(p_[6], t2 - t1), p_[0], p_[3], p_[4], p_[6]};
  // The response of every detail the fold-back can give, made again when
  // the thresholds change.
  if (!tableValid_ || level != tableLevel_) {
    table_.resize(2 * kSpan + 1);
    for (int64_t v = -kSpan; v <= kSpan; ++v) table_[size_t(v + kSpan)] = Respond(v, r);
    tableLevel_ = level;
    tableValid_ = true;
  }
  const int64_t* const table = table_.data() + kSpan;

  auto* const* lines = static_cast<const uint8_t* const*>(input);
  const auto* up = reinterpret_cast<const _QONESS2PPIXEL*>(lines[-1]);
  const auto* mid = reinterpret_cast<const _QONESS2PPIXEL*>(lines[0]);
  const auto* down = reinterpret_cast<const _QONESS2PPIXEL*>(lines[1]);
  auto* out = static_cast<uint16_t*>(output);

  for (int32_t x = 0; x < width; ++x) {
    int64_t e[3];
    for (int c = 0; c < 3; ++c) {
      const int64_t d = mid[x].detail[c];
      int64_t dp = d;
      if ((d < 0 ? -d : d) > t1) {
        const int32_t n[8] = {up[x - 1].detail[c], up[x].detail[c],  up[x + 1].detail[c],   mid[x - 1].detail[c],
                              mid[x + 1].detail[c], down[x - 1].detail[c], down[x].detail[c], down[x + 1].detail[c]};
        if (d > 0) {
          int32_t hi = INT32_MIN, hi2 = INT32_MIN;
          for (int32_t v : n) {
            hi2 = std::max(hi2, std::min(hi, v));
            hi = std::max(hi, v);
          }
          const int64_t m = hi2;
          if (d > m) {
            if (d - m < t3) {
              dp = m;
            } else {
              dp = 2 * m - d + t3;
              if (dp < -d) dp = -d;
            }
          }
        } else if (d < 0) {
          int32_t lo = INT32_MAX, lo2 = INT32_MAX;
          for (int32_t v : n) {
            lo2 = std::min(lo2, std::max(lo, v));
            lo = std::min(lo, v);
          }
          const int64_t s = lo2;
          if (d < s) {
            if (s - d < t3) {
              dp = s;
            } else {
              dp = 2 * s - d - t3;
              if (dp > -d) dp = -d;
            }
          }
        }
      }
      e[c] = dp >= -kSpan && dp <= kSpan ? table[dp] : Respond(dp, r);
    }
    if (m7 > 0) {
      const int64_t s = (e[0] + e[1] + e[2]) * m7;
      for (int c = 0; c < 3; ++c) e[c] = (e[c] * (256 - m7) * 3 + s) / 768;
    }
    uint16_t* o = out + 3 * int64_t{x};
    for (int c = 0; c < 3; ++c) o[c] = Clamp16(int64_t{mid[x].colour[c]} + e[c]);
  }
  return 0;
}
