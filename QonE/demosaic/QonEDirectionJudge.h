// Direction judgement at one site of a Bayer mosaic from its eight
// neighbours, for the MV10 pre-pass and the zipper stages here and for the
// classic pipeline's stages.
//
// PairGap(a, b, c, d): the distance between the value ranges of {a, b} and
// {c, d} when they do not overlap (positive), else zero or negative.
//
// JudgeDirectionRB (a red or blue site: the four orthogonal neighbours are
// green) and JudgeDirectionG (a green site: the diagonal neighbours are
// green) return the direction code 1..255 (128 none; above 128 the values
// change from left to right, below from top to bottom), and write the
// diagonal code 1..255 (128 none; above 128 the structure runs from upper
// left to lower right, below along the other diagonal) and the gap
// strength 0..255 (the primary gap between the neighbours' value ranges).
// Samples are 16-bit values; every sum and difference fits 32 bits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

inline int32_t PairGap(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (b > c) return std::min(a, b) - std::max(c, d);
  return std::min(c, d) - std::max(a, b);
}

namespace qon_judge_detail {

// How far the range of Q strictly encloses that of {a, b} (the smaller
// overhang); zero or negative when it does not.
inline int32_t Enclosure(int32_t pmin, int32_t pmax, int32_t q1, int32_t q2) {
  return std::min(std::max(q1, q2) - pmax, pmin - std::min(q1, q2));
}
inline int32_t Up(int32_t v) { return std::min(128 + v, 255); }
inline int32_t Down(int32_t v) { return std::max(128 - v, 1); }

struct Site {
  int32_t c, u, d, l, r, ul, ur, dl, dr;
};

// The edge (g 1..64) and strong (g 65 and more) cases, the same at every
// site: the diagonal values decide.
// flatForm: the last formula of the strong case reads the diagonal column
// and row sums (the flat-aware variants) in place of the centre.
inline int32_t JudgeByDiagonals(const Site& s, int32_t g, uint32_t* diagonal, uint32_t* gapStrength,
                                bool flatForm = false) {
  const int32_t lr = PairGap(s.ul, s.dl, s.ur, s.dr);
  const int32_t tb = PairGap(s.ul, s.ur, s.dl, s.dr);
  const int32_t ma = Enclosure(std::min(s.ul, s.dr), std::max(s.ul, s.dr), s.ur, s.dl);
  const int32_t am = Enclosure(std::min(s.ur, s.dl), std::max(s.ur, s.dl), s.ul, s.dr);
  *gapStrength = static_cast<uint32_t>(std::min(g, 255));
  if (g <= 64) {
    if (lr >= 1) return Up(lr);
    if (tb >= 1) return Down(tb);
    if (ma >= 1) *diagonal = static_cast<uint32_t>(Up(ma));
    else if (am >= 1) *diagonal = static_cast<uint32_t>(Down(am));
    return 128;
  }
  if (lr >= 64) return Up(lr);
  if (lr <= 0 && tb >= 64) return Down(tb);
  if (lr <= 0 && tb <= 0 && ma >= 64) {
    *diagonal = static_cast<uint32_t>(Up(ma));
    return 128;
  }
  if (lr <= 0 && tb <= 0 && ma <= 0 && am >= 64) {
    *diagonal = static_cast<uint32_t>(Down(am));
    return 128;
  }
  if (flatForm) {
    const int32_t d = std::abs((s.ul + s.dl) - (s.ur + s.dr)) - std::abs((s.ul + s.ur) - (s.dl + s.dr));
    return std::clamp(128 + d, 65, 191);
  }
  const int32_t d = std::abs(2 * s.c - s.l - s.r) - std::abs(2 * s.c - s.u - s.d);
  return std::clamp(128 + d, 1, 255);
}

// The gap strength of the quiet case (no primary gap).
inline void QuietGap(const Site& s, uint32_t* gapStrength) {
  const int32_t g = std::max(std::min(s.ul, s.dr) - std::max(s.ur, s.dl), std::min(s.ur, s.dl) - std::max(s.ul, s.dr));
  if (g > 0) *gapStrength = static_cast<uint32_t>(std::min(g, 255));
}

}  // namespace qon_judge_detail

namespace qon_judge_detail {

inline int32_t CascadeRB(const Site& s, uint32_t* diagonal, uint32_t* gapStrength, bool flatForm) {
  const int32_t up = s.u, down = s.d, left = s.l, right = s.r;
  *diagonal = 128;
  *gapStrength = 0;
  const int32_t g = std::max(std::min(up, down) - std::max(left, right), std::min(left, right) - std::max(up, down));
  if (g > 0) return JudgeByDiagonals(s, g, diagonal, gapStrength, flatForm);
  QuietGap(s, gapStrength);
  if (const int32_t e = Enclosure(std::min(up, down), std::max(up, down), left, right); e >= 1) return Up(e);
  if (const int32_t e = Enclosure(std::min(left, right), std::max(left, right), up, down); e >= 1) return Down(e);
  if (const int32_t v = PairGap(up, right, down, left); v >= 1) {
    *diagonal = static_cast<uint32_t>(Up(v));
  } else if (const int32_t w = PairGap(up, left, down, right); w >= 1) {
    *diagonal = static_cast<uint32_t>(Down(w));
  }
  return 128;
}

inline int32_t CascadeG(const Site& s, uint32_t* diagonal, uint32_t* gapStrength, bool flatForm) {
  const int32_t centre = s.c, upLeft = s.ul, upRight = s.ur, downLeft = s.dl, downRight = s.dr;
  *diagonal = 128;
  *gapStrength = 0;
  const int32_t lo = std::min({upLeft, upRight, downLeft, downRight});
  const int32_t hi = std::max({upLeft, upRight, downLeft, downRight});
  const int32_t g = std::max(lo - centre, centre - hi);
  if (g > 0) return JudgeByDiagonals(s, g, diagonal, gapStrength, flatForm);
  QuietGap(s, gapStrength);
  const int32_t mlo = std::min({upLeft, centre, downRight}), mhi = std::max({upLeft, centre, downRight});
  const int32_t alo = std::min({upRight, centre, downLeft}), ahi = std::max({upRight, centre, downLeft});
  if (const int32_t e = Enclosure(mlo, mhi, upRight, downLeft); e >= 1) {
    *diagonal = static_cast<uint32_t>(Up(e));
    return 128;
  }
  if (const int32_t e = Enclosure(alo, ahi, upLeft, downRight); e >= 1) {
    *diagonal = static_cast<uint32_t>(Down(e));
    return 128;
  }
  if (const int32_t v = PairGap(upLeft, downLeft, upRight, downRight); v >= 1) return Up(v);
  if (const int32_t v = PairGap(upLeft, upRight, downLeft, downRight); v >= 1) return Down(v);
  return 128;
}

// The flat tolerance at level v for strength s.
inline int32_t FlatThreshold(int32_t s, int32_t v) { return s * v / 4087 + s / 4; }
inline int32_t Spread4(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::max({a, b, c, d}) - std::min({a, b, c, d});
}

}  // namespace qon_judge_detail

inline int32_t JudgeDirectionRB(uint32_t* diagonal, uint32_t* gapStrength, int32_t centre, int32_t up, int32_t down,
                                int32_t left, int32_t right, int32_t upLeft, int32_t upRight, int32_t downLeft,
                                int32_t downRight) {
  const qon_judge_detail::Site s = {centre, up, down, left, right, upLeft, upRight, downLeft, downRight};
  return qon_judge_detail::CascadeRB(s, diagonal, gapStrength, false);
}

inline int32_t JudgeDirectionG(uint32_t* diagonal, uint32_t* gapStrength, int32_t centre, int32_t up, int32_t down,
                               int32_t left, int32_t right, int32_t upLeft, int32_t upRight, int32_t downLeft,
                               int32_t downRight) {
  const qon_judge_detail::Site s = {centre, up, down, left, right, upLeft, upRight, downLeft, downRight};
  return qon_judge_detail::CascadeG(s, diagonal, gapStrength, false);
}

// The flat-aware judgements. A red or blue site is flat when the four
// diagonal values lie within the tolerance at upLeft of each other and the
// four green neighbours within the tolerance at up; it then gets flag 1,
// codes 128, gap 0 and the two neighbour means as estimates. Otherwise the
// flag is 0, the estimates keep the caller's values and the judgement runs
// as JudgeDirectionRB, but for the strong case's last formula (diagonal
// column and row sums, 65 .. 191).
inline int32_t JudgeFlatDirectionRB(int32_t strength, uint32_t* diagonal, uint32_t* gapStrength, uint8_t* flat,
                                    uint16_t* green, uint16_t* other, int32_t up, int32_t down, int32_t left,
                                    int32_t right, int32_t upLeft, int32_t upRight, int32_t downLeft,
                                    int32_t downRight) {
  using namespace qon_judge_detail;
  if (Spread4(upLeft, upRight, downLeft, downRight) <= FlatThreshold(strength, upLeft) &&
      Spread4(up, down, left, right) <= FlatThreshold(strength, up)) {
    *diagonal = 128;
    *gapStrength = 0;
    *flat = 1;
    *green = static_cast<uint16_t>((up + down + left + right) / 4);
    *other = static_cast<uint16_t>((upLeft + upRight + downLeft + downRight) / 4);
    return 128;
  }
  *flat = 0;
  const Site s = {0, up, down, left, right, upLeft, upRight, downLeft, downRight};
  return CascadeRB(s, diagonal, gapStrength, true);
}

// A green site is flat when the diagonal greens lie within the tolerance at
// upLeft, each chroma pair within the tolerance at its first member, and
// upLeft within the tolerance at the centre (plus a quarter of |up - left|)
// of the centre; the centre then becomes (upLeft + 4 centre + upRight +
// downLeft + downRight) / 8 and the pair means the estimates (horizontal
// pair first).
inline int32_t JudgeFlatDirectionG(int32_t strength, uint32_t* diagonal, uint32_t* gapStrength, uint8_t* flat,
                                   uint16_t* horizontal, uint16_t* vertical, uint16_t* centre, int32_t up,
                                   int32_t down, int32_t left, int32_t right, int32_t upLeft, int32_t upRight,
                                   int32_t downLeft, int32_t downRight) {
  using namespace qon_judge_detail;
  const int32_t c = *centre;
  if (Spread4(upLeft, upRight, downLeft, downRight) <= FlatThreshold(strength, upLeft) &&
      std::abs(up - down) <= FlatThreshold(strength, up) && std::abs(left - right) <= FlatThreshold(strength, left) &&
      std::abs(upLeft - c) <= FlatThreshold(strength, c) + std::abs(up - left) / 4) {
    *diagonal = 128;
    *gapStrength = 0;
    *flat = 1;
    *centre = static_cast<uint16_t>((upLeft + 4 * c + upRight + downLeft + downRight) / 8);
    *horizontal = static_cast<uint16_t>((left + right) / 2);
    *vertical = static_cast<uint16_t>((up + down) / 2);
    return 128;
  }
  *flat = 0;
  const Site s = {c, up, down, left, right, upLeft, upRight, downLeft, downRight};
  return CascadeG(s, diagonal, gapStrength, true);
}

// ---- alternation smoothing along four values in a row (p-1, p, p+1, p+2) ----

// The separation of the value ranges of {a, c} and {b, d}; positive only
// when the pairs do not overlap.
inline int32_t AlternationGap(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::max(std::min(a, c) - std::max(b, d), std::min(b, d) - std::max(a, c));
}

// When the separation exceeds t: marks and returns (a + 2b + c) / 4; else b.
inline uint16_t SmoothAlternation121(int32_t t, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint8_t* mark) {
  if (AlternationGap(a, b, c, d) > t) {
    *mark = 1;
    return static_cast<uint16_t>((uint32_t(a) + 2u * b + c) >> 2);
  }
  return b;
}

// When the separation exceeds t: marks and returns (a + c) / 2; else b.
inline uint16_t AverageAlternation(int32_t t, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint8_t* mark) {
  if (AlternationGap(a, b, c, d) > t) {
    *mark = 1;
    return static_cast<uint16_t>((uint32_t(a) + c) / 2);
  }
  return b;
}

// Four consecutive 7-sample pixels from p (pixel p-1): out becomes a copy of
// the second, its sample 0 smoothed (1, 2, 1) and its sample 1 averaged
// across the alternation.
inline void SmoothAlternationRB(uint16_t* out, int32_t t, const uint16_t* p, uint8_t* mark) {
  for (int k = 0; k < 7; ++k) out[k] = p[7 + k];
  out[0] = SmoothAlternation121(t, p[0], p[7], p[14], p[21], mark);
  out[1] = AverageAlternation(t, p[1], p[8], p[15], p[22], mark);
}

// The two largest of four values into out[0..1], the two smallest into
// out[2..3].
inline void SplitTopTwo(const int32_t in[4], int32_t out[4]) {
  const int32_t hi1 = std::max(in[0], in[1]), lo1 = std::min(in[0], in[1]);
  const int32_t hi2 = std::max(in[2], in[3]), lo2 = std::min(in[2], in[3]);
  out[0] = std::max(hi1, hi2);
  out[1] = std::max(std::min(hi1, hi2), std::max(lo1, lo2));
  out[2] = std::min(std::min(hi1, hi2), std::max(lo1, lo2));
  out[3] = std::min(lo1, lo2);
}
