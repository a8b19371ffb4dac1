// Similarity-weighted 7 x 7 noise reduction.
#include "imaging/QonFNoiseCut.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Smooths each pixel with a 7 x 7 mean weighted by colour similarity, or replaces it from its
// inner neighbours when nearly the whole window differs from it. Execute scales the 0 to 255
// settings to sample units and sets up a seven-line window. ProcessNextLine gathers the sums for
// both rules in one pass, picks one of them per pixel and mixes the result with the input through
// Blend.
constexpr int32_t kWhite = 4087;
constexpr int32_t kRange3 = 3 * kWhite;
int32_t Clamp16(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 65535)); }
}  // namespace

int16_t QonFNoiseCut::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(NoiseCutParam)};
  PrepareFilterTables();
  return 0;
}

int16_t QonFNoiseCut::SetDefaultParam(void* block) {
  if (!block) return 0;
  NoiseCutParam p{};
  p.strength = 128, p.similarityRange = 30, p.negativeDivisor = 128, p.impulseFactor = 0, p.impulseThreshold = 30;
  std::memcpy(block, &p, sizeof p);
  return 0;
}

int16_t QonFNoiseCut::CheckBitsPerPixel(int32_t bits) { return bits == 48 || bits == 64 ? 0 : kFilterBadFormat; }

int16_t QonFNoiseCut::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                              const void* params) {
  if (!in) return kFilterFailed;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  TakeParams(&param_, params);
  // The default 30 becomes 30 * 12261 / 255 = 1442. The lower limit of 1 keeps the range positive.
  a_ = int32_t(std::clamp<int64_t>(int64_t(param_.similarityRange) * kRange3 / 255, 1, kRange3));
  divisor_ = std::clamp(param_.negativeDivisor, 1, 255);
  param_.negativeDivisor = divisor_;
  b_ = int32_t(std::clamp<int64_t>(int64_t(param_.impulseThreshold) * kWhite / 255, 1, kWhite));
  if (out) *out = *in;
  return SetupBuffers(in, reader, 7);
}

int16_t QonFNoiseCut::ResetRun() { return QonFBuffer::EndRun(); }

// Steps are rounded away from c, alike in both directions, so a strength of 1 or more moves any
// differing value by at least 1. With c = 100 and s = 128, 103 gives 102 and 97 gives 98.
int32_t QonFNoiseCut::Blend(int32_t c, int32_t filtered, int32_t s) {
  if (s <= 0) return c;
  if (s >= 255) return filtered;
  const int64_t diff = int64_t(filtered) - c;
  if (diff > 0) return int32_t(c + (s * diff + 254) / 255);
  if (diff < 0) return int32_t(c - (254 - s * diff) / 255);
  return c;
}

int16_t QonFNoiseCut::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[7] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t w = run_.width, spp = run_.bitsPerPixel / 16;
  const uint16_t* rows[7];
  for (int32_t k = 0; k < 7; ++k) rows[k] = reinterpret_cast<const uint16_t*>(win[k]);
  auto* out = static_cast<uint16_t*>(outLine);
  // The copy supplies the fourth sample and the pixels that the loop leaves early.
  std::memcpy(out, rows[3], size_t(w) * size_t(spp) * 2);
  const int32_t a = a_, b = b_, div = divisor_, factor = param_.impulseFactor;
  int32_t cols[7];
  for (int32_t x = 0; x < w; ++x) {
    // Columns beyond the line repeat its first or last pixel, which also covers lines narrower
    // than 7.
    for (int32_t i = 0; i < 7; ++i) cols[i] = std::clamp(x - 3 + i, 0, w - 1) * spp;
    const uint16_t* cp = rows[3] + size_t(x) * spp;
    const int32_t c0 = cp[0], c1 = cp[1], c2 = cp[2];
    int64_t P = 0, P0 = 0, P1 = 0, P2 = 0, Q = 0, Q0 = 0, Q1 = 0, Q2 = 0;
    int64_t I = 0, I0 = 0, I1 = 0, I2 = 0, J = 0, J0 = 0, J1 = 0, J2 = 0;
    int32_t F = 0, wmin = kRange3;
    for (int32_t r = 0; r < 7; ++r) {
      const uint16_t* row = rows[r];
      for (int32_t i = 0; i < 7; ++i) {
        const uint16_t* n = row + cols[i];
        const int32_t n0 = n[0], n1 = n[1], n2 = n[2];
        const int32_t d0 = std::abs(n0 - c0), d1 = std::abs(n1 - c1), d2 = std::abs(n2 - c2);
        // With a = 1442, a summed difference of 200 weighs 310 and one of 2000 weighs -139.
        // Differences within 3 of a weigh 0 and enter neither sum.
        const int32_t wt = (a - d0 - d1 - d2) / 4;
        if (wt >= 1) {
          P += wt, P0 += int64_t(n0) * wt, P1 += int64_t(n1) * wt, P2 += int64_t(n2) * wt;
        } else if (wt < 0) {
          // Q and its channel sums hold the negative weights as positive amounts, to be subtracted
          // later.
          Q -= wt, Q0 -= int64_t(n0) * wt, Q1 -= int64_t(n1) * wt, Q2 -= int64_t(n2) * wt;
        }
        if (factor > 0) {
          const int32_t dmax = std::max(d0, std::max(d1, d2));
          if (dmax > b) {
            ++F;
            const int32_t w2 = (b - dmax + kWhite) / 16;
            if (r >= 2 && r <= 4 && i >= 2 && i <= 4 && w2 > 0) {
              I += 1, I0 += n0, I1 += n1, I2 += n2;
              J += w2, J0 += int64_t(n0) * w2, J1 += int64_t(n1) * w2, J2 += int64_t(n2) * w2;
              wmin = std::min(wmin, w2);
            }
          }
        }
      }
    }
    int32_t nv[3] = {c0, c1, c2};
    int32_t s;
    if (J >= 1 && F >= 43) {
      // F = 43 still gives strength 0; with a factor of 100, F = 48 gives 500 / 3 = 166.
      s = int32_t(std::clamp<int64_t>(int64_t(F - 43) * factor / 3, 0, 255));
      // Taking the smallest weight off each neighbour drops the least similar one: weights 222 and
      // 200 become 22 and 0. If all are equal nothing remains, and the plain mean is used.
      const int64_t D = J - int64_t(wmin) * I;
      if (D < 1) {
        nv[0] = Clamp16(I0 / I), nv[1] = Clamp16(I1 / I), nv[2] = Clamp16(I2 / I);
      } else {
        nv[0] = Clamp16((J0 - wmin * I0) / D);
        nv[1] = Clamp16((J1 - wmin * I1) / D);
        nv[2] = Clamp16((J2 - wmin * I2) / D);
      }
    } else {
      s = param_.strength;
      const int64_t q = P / 4;
      int64_t Qs = Q, Qs0 = Q0, Qs1 = Q1, Qs2 = Q2;
      // Negative weight is held to a quarter of the positive, with the channel sums scaled alike
      // so that their mean stays.
      if (Q > q) Qs0 = q * Q0 / Q, Qs1 = q * Q1 / Q, Qs2 = q * Q2 / Q, Qs = q;
      // Given that limit, D falls below 1 only when P is 0, which happens when a is under 4 and
      // even the centre weighs nothing.
      const int64_t D = P - Qs / div;
      if (D < 1) continue;  // keeps c
      nv[0] = Clamp16((P0 - Qs0 / div) / D);
      nv[1] = Clamp16((P1 - Qs1 / div) / D);
      nv[2] = Clamp16((P2 - Qs2 / div) / D);
    }
    uint16_t* o = out + size_t(x) * spp;
    o[0] = uint16_t(Blend(c0, nv[0], s));
    o[1] = uint16_t(Blend(c1, nv[1], s));
    o[2] = uint16_t(Blend(c2, nv[2], s));
  }
  return 0;
}
