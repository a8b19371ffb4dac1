// Zipper correction: the row pass and the column pass with their building
// blocks on runs of four pixels.
#include "QonE/demosaic/QonEISDevelopDC.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>

#include "QonE/demosaic/QonEDirectionJudge.h"

namespace {

using Px = _QONEMV1xPIXEL;

constexpr int32_t kBlue = 0, kGreen = 1, kRed = 2;

inline int32_t Word(const Px& p, int32_t c) { return c == kBlue ? p.blue : (c == kGreen ? p.green : p.red); }
inline uint16_t& WordRef(Px& p, int32_t c) { return c == kBlue ? p.blue : (c == kGreen ? p.green : p.red); }

// Four pixels p-1, p0, p+1, p+2 along one direction.
struct Run {
  const Px *m, *c, *p, *q;
  // The zipper gap of word k: the odd pair against the even pair.
  int32_t Gap(int32_t k) const { return PairGap(Word(*m, k), Word(*p, k), Word(*c, k), Word(*q, k)); }
  int32_t Smoothed(int32_t k) const { return (Word(*m, k) + 2 * Word(*c, k) + Word(*p, k)) / 4; }
  int64_t DCZipperGapSum() const {
    int64_t s = 0;
    for (int32_t k = 0; k < 3; ++k) s += std::max(Gap(k), 0);
    return s;
  }
  void SmoothAll(Px* out) const {
    for (int32_t k = 0; k < 3; ++k) WordRef(*out, k) = static_cast<uint16_t>(Smoothed(k));
  }
};

// One correction: word ch smoothed or replaced when its zipper gap exceeds
// the threshold.
struct Op {
  int8_t ch;
  bool smooth;
};
struct Ops {
  int8_t n;
  Op op[2];
};

constexpr Ops kRowOps[4] = {{2, {{kBlue, true}, {kGreen, false}}},
                            {2, {{kBlue, true}, {kRed, false}}},
                            {2, {{kBlue, false}, {kRed, true}}},
                            {2, {{kGreen, false}, {kRed, true}}}};
constexpr Ops kColumnOps[4] = {{2, {{kBlue, true}, {kGreen, false}}},
                               {2, {{kBlue, false}, {kRed, true}}},
                               {2, {{kBlue, true}, {kRed, false}}},
                               {2, {{kGreen, false}, {kRed, true}}}};
constexpr Ops kDiagonalOps[4] = {{2, {{kBlue, false}, {kGreen, true}}},
                                 {0, {{0, false}, {0, false}}},
                                 {0, {{0, false}, {0, false}}},
                                 {2, {{kGreen, true}, {kRed, false}}}};

// One correction with its word known at compile time: true when it changed
// the word.
template <int32_t K, bool Smooth>
inline bool CorrectWord(const Run& r, int64_t t, Px* out) {
  if (r.Gap(K) <= t) return false;
  WordRef(*out, K) = static_cast<uint16_t>(Smooth ? r.Smoothed(K) : (Word(*r.m, K) + Word(*r.p, K)) / 2);
  return true;
}

// The corrections of one phase of a table, each word fixed at compile time.
template <const Ops* Table, int32_t Phase>
inline bool CorrectPhase(const Run& r, int64_t t, Px* out) {
  constexpr Ops ops = Table[Phase];
  bool corrected = false;
  if constexpr (ops.n > 0) corrected = CorrectWord<ops.op[0].ch, ops.op[0].smooth>(r, t, out);
  if constexpr (ops.n > 1) corrected = CorrectWord<ops.op[1].ch, ops.op[1].smooth>(r, t, out) || corrected;
  return corrected;
}

// Applies the corrections of the phase (none outside 0..3), in the table's
// order; true when any word changed.
template <const Ops* Table>
inline bool Correct(int32_t phase, const Run& r, int64_t t, Px* out) {
  switch (phase) {
    case 0: return CorrectPhase<Table, 0>(r, t, out);
    case 1: return CorrectPhase<Table, 1>(r, t, out);
    case 2: return CorrectPhase<Table, 2>(r, t, out);
    case 3: return CorrectPhase<Table, 3>(r, t, out);
    default: return false;
  }
}

// Moves each word the fraction w / 255 of the way to its target, the step
// rounded away from zero; 255 and more reach the targets.
inline void DCBlendToward(const Px& target, int64_t w, Px* out) {
  for (int32_t k = 0; k < 3; ++k) {
    uint16_t& word = WordRef(*out, k);
    if (w >= 255) {
      word = static_cast<uint16_t>(Word(target, k));
      continue;
    }
    const int64_t d = int64_t(Word(target, k)) - word;
    if (d > 0)
      word = static_cast<uint16_t>(word + (w * d + 254) / 255);
    else if (d < 0)
      word = static_cast<uint16_t>(word - (254 - w * d) / 255);
  }
}

inline bool Marked(const Px& p) { return (p.marks[0] | p.marks[1] | p.marks[2] | p.marks[3]) != 0; }

// flat != 0, a mark, or hvWeight >= 128, read as one word: the bytes from
// flat to the last mark, little-endian (flat lowest, hvWeight third, the
// marks the high four).
static_assert(offsetof(Px, strength) == offsetof(Px, flat) + 1 && offsetof(Px, hvWeight) == offsetof(Px, flat) + 2 &&
              offsetof(Px, diagWeight) == offsetof(Px, flat) + 3 && offsetof(Px, marks) == offsetof(Px, flat) + 4 &&
              sizeof(Px::marks) == 4);
inline bool FlatMarkedOrAcross(const Px& p) {
  uint64_t w;
  std::memcpy(&w, &p.flat, sizeof w);
  if constexpr (std::endian::native == std::endian::little) return (w & 0xFFFFFFFF008000FFull) != 0;
  return p.flat != 0 || Marked(p) || p.hvWeight >= 128;
}

// A directional correction on run r (threshold t) whose result blends
// toward the all-words smoothing of the run, or back toward the input
// words, by four times the strength.
template <const Ops* Table>
inline bool CorrectAndBlend(int32_t phase, const Run& r, int64_t t, const Px& in, Px* out) {
  if (!Correct<Table>(phase, r, t, out)) return false;
  if (in.strength != 0) {
    Px target = in;
    if (r.DCZipperGapSum() > t) r.SmoothAll(&target);
    DCBlendToward(target, 4 * int64_t(in.strength), out);
  }
  return true;
}

void DCRowPass(int64_t t, int32_t phase, Px* out, const Px* in, int32_t width, bool smoothingOnly) {
  for (int32_t x = 0; x < width; ++x) {
    const Px& p = in[x];
    out[x] = p;
    if (FlatMarkedOrAcross(p)) continue;
    const Run r{&in[x - 1], &in[x], &in[x + 1], &in[x + 2]};
    bool changed = false;
    if (smoothingOnly || p.strength >= 64) {
      if (r.DCZipperGapSum() > t) {
        r.SmoothAll(&out[x]);
        changed = true;
      }
    } else {
      changed = Correct<kRowOps>(QonEDevelopPhaseAt(phase, x), r, t, &out[x]);
    }
    out[x].marks[0] = changed ? 1 : 0;
  }
}

inline Run Vertical(const Px* const* t, int32_t x) { return {&t[-1][x], &t[0][x], &t[1][x], &t[2][x]}; }
inline Run MainDiagonal(const Px* const* t, int32_t x) {
  return {&t[-1][x - 1], &t[0][x], &t[1][x + 1], &t[2][x + 2]};
}
inline Run OtherDiagonal(const Px* const* t, int32_t x) {
  return {&t[-1][x + 1], &t[0][x], &t[1][x - 1], &t[2][x - 2]};
}

// Smoothing of all words along r when its gap sum exceeds t; the mark.
inline uint8_t SmoothAlong(const Run& r, int64_t t, Px* out) {
  if (r.DCZipperGapSum() <= t) return 0;
  r.SmoothAll(out);
  return 1;
}

void DCColumnPass(int64_t t1, int64_t t2, int32_t phase, Px* out, const Px* const* table, int32_t width,
                bool smoothingOnly) {
  int64_t tM = t2, tA = t2;
  auto decay = [t2](int64_t t) { return std::max(t / 2, t2); };
  for (int32_t x = 0; x < width; ++x) {
    const Px& p = table[0][x];
    out[x] = p;
    const int32_t ph = QonEDevelopPhaseAt(phase, x);
    const bool green = ph == 1 || ph == 2;
    if (p.flat != 0) {
      if (!smoothingOnly && green) {
        tM = decay(tM);
        tA = decay(tA);
      }
      continue;
    }
    const bool diagFree = p.marks[2] == 0 && p.marks[3] == 0;
    if (smoothingOnly) {
      if (!Marked(p) && p.hvWeight >= 129) {
        out[x].marks[1] = SmoothAlong(Vertical(table, x), t1, &out[x]);
      } else if (diagFree && p.diagWeight >= 129) {
        out[x].marks[3] = SmoothAlong(MainDiagonal(table, x), t2, &out[x]);
      } else if (diagFree && p.diagWeight <= 127) {
        out[x].marks[2] = SmoothAlong(OtherDiagonal(table, x), t2, &out[x]);
      }
      continue;
    }
    if (!Marked(p) && p.hvWeight >= 129) {
      out[x].marks[1] = CorrectAndBlend<kColumnOps>(ph, Vertical(table, x), t1, p, &out[x]) ? 1 : 0;
      continue;
    }
    if (green) {
      const int32_t gM = MainDiagonal(table, x).Gap(kGreen);
      tM = gM >= 1 ? tM + 4 * int64_t(gM) : decay(tM);
      const int32_t gA = OtherDiagonal(table, x).Gap(kGreen);
      tA = gA >= 1 ? tA + 4 * int64_t(gA) : decay(tA);
    } else if (ph == 0 || ph == 3) {
      if (diagFree && p.diagWeight >= 129)
        out[x].marks[3] = CorrectAndBlend<kDiagonalOps>(ph, MainDiagonal(table, x), tM, p, &out[x]) ? 1 : 0;
      else if (diagFree && p.diagWeight <= 127)
        out[x].marks[2] = CorrectAndBlend<kDiagonalOps>(ph, OtherDiagonal(table, x), tA, p, &out[x]) ? 1 : 0;
    }
  }
}

}  // namespace

int16_t QonEISDevelopDCPreprocess::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 2;
  *vertical = 0;
  return 0;
}

int16_t QonEISDevelopDCPreprocess::SetParam(uint8_t smoothingOnly) {
  smoothingOnly_ = smoothingOnly;
  return 0;
}

namespace {
// A block's line costs its output and its window line.
int64_t DcLineBytes(int32_t width) { return int64_t{width} * 2 * int64_t{sizeof(_QONEMV1xPIXEL)}; }
// The column pass's blocks within 4 MiB: at 100 MP the common 2 MiB gave
// blocks of six lines for fifteen threads, each block waiting for its
// slowest part. (The row pass keeps 2 MiB: the pair's windows at 4 MiB took
// the 100 MP develop's peak memory to its limit.)
constexpr int64_t kDcBlockBudget = int64_t{4} << 20;
}  // namespace

int32_t QonEISDevelopDCPreprocess::GetLinesPerJob(int32_t width) { return BlockLinesFor(DcLineBytes(width)); }

int16_t QonEISDevelopDCPreprocess::DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV1xPIXEL* const* table,
                                               int32_t width, int32_t phase, uint32_t*, int32_t part,
                                               int32_t threadCount) {
  // The pass runs along the line: part 0 takes all of it.
  if (threadCount > 1 && part != 0) return 0;
  DCRowPass(threshold_, phase, output, table[0], width, smoothingOnly_ != 0);
  return 0;
}

int32_t QonEISDevelopDC::GetLinesPerJob(int32_t width) { return BlockLinesFor(DcLineBytes(width), kDcBlockBudget); }

int16_t QonEISDevelopDC::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) {
  *horizontal = 2;
  *vertical = 2;
  parts_ = 0;
  const int32_t parts = std::max<int32_t>(GetThreadCount(), 1);
  if (width < 0 || width > INT32_MAX / parts - 3 || work_.Alloc((width + 3) * parts, true) == nullptr) return kFail;
  workStride_ = width + 3;
  parts_ = parts;
  return 0;
}

int16_t QonEISDevelopDC::EndDevelop() {
  work_.Alloc(0, true);
  parts_ = 0;
  return 0;
}

int16_t QonEISDevelopDC::SetParam(uint8_t a, uint8_t b) {
  flagA_ = a;
  flagB_ = b;
  return 0;
}

int16_t QonEISDevelopDC::DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV1xPIXEL* const* table, int32_t width,
                                     int32_t phase, uint32_t*, int32_t part, int32_t threadCount) {
  // The row pass runs along the line: part 0 takes all of it.
  if (threadCount > 1 && part != 0) return 0;
  if (flagB_ == 0 || flagA_ != 0) {
    DCColumnPass(t1_, t2_, phase, output, table, width, flagA_ != 0);
    return 0;
  }
  if (work_.GetData() == nullptr || part < 0 || part >= parts_ || width < 1 || width + 3 > workStride_) return kFail;
  _QONEMV1xPIXEL* work = work_.GetData() + int64_t{part} * workStride_;
  DCColumnPass(t1_, t2_, phase, work + 1, table, width, false);
  // The pads repeat the line's edges with period two, as the line window
  // does; a line of one pixel repeats that pixel.
  if (width >= 2) {
    work[0] = work[2];
    work[width + 1] = work[width - 1];
    work[width + 2] = work[width];
  } else {
    work[0] = work[2] = work[3] = work[1];
  }
  DCRowPass(t1_, phase, output, work + 1, width, true);
  return 0;
}
