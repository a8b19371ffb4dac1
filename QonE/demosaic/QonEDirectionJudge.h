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
inline int32_t JudgeByDiagonals(const Site& s, int32_t g, uint32_t* diagonal, uint32_t* gapStrength) {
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
  const int32_t d = std::abs(2 * s.c - s.l - s.r) - std::abs(2 * s.c - s.u - s.d);
  return std::clamp(128 + d, 1, 255);
}

// The gap strength of the quiet case (no primary gap).
inline void QuietGap(const Site& s, uint32_t* gapStrength) {
  const int32_t g = std::max(std::min(s.ul, s.dr) - std::max(s.ur, s.dl), std::min(s.ur, s.dl) - std::max(s.ul, s.dr));
  if (g > 0) *gapStrength = static_cast<uint32_t>(std::min(g, 255));
}

}  // namespace qon_judge_detail

inline int32_t JudgeDirectionRB(uint32_t* diagonal, uint32_t* gapStrength, int32_t centre, int32_t up, int32_t down,
                                int32_t left, int32_t right, int32_t upLeft, int32_t upRight, int32_t downLeft,
                                int32_t downRight) {
  using namespace qon_judge_detail;
  const Site s = {centre, up, down, left, right, upLeft, upRight, downLeft, downRight};
  *diagonal = 128;
  *gapStrength = 0;
  const int32_t g = std::max(std::min(up, down) - std::max(left, right), std::min(left, right) - std::max(up, down));
  if (g > 0) return JudgeByDiagonals(s, g, diagonal, gapStrength);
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

inline int32_t JudgeDirectionG(uint32_t* diagonal, uint32_t* gapStrength, int32_t centre, int32_t up, int32_t down,
                               int32_t left, int32_t right, int32_t upLeft, int32_t upRight, int32_t downLeft,
                               int32_t downRight) {
  using namespace qon_judge_detail;
  const Site s = {centre, up, down, left, right, upLeft, upRight, downLeft, downRight};
  *diagonal = 128;
  *gapStrength = 0;
  const int32_t lo = std::min({upLeft, upRight, downLeft, downRight});
  const int32_t hi = std::max({upLeft, upRight, downLeft, downRight});
  const int32_t g = std::max(lo - centre, centre - hi);
  if (g > 0) return JudgeByDiagonals(s, g, diagonal, gapStrength);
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
