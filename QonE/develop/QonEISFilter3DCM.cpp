// The 3-D colour map stage.
#include "QonE/develop/QonEISFilter3DCM.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "QonBasicLibs/colour/QonZColor3DMapping.h"
#include "platform/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QON_3DCM_AVX2 1
#endif

namespace {

using Defs = QonZColor3DTypeDefine;
static_assert(sizeof(QonZColor3DNode) == 6, "nodes are three packed words");
constexpr int32_t kG = Defs::kNodesPerAxis, kB = Defs::kNodesPerAxis * Defs::kNodesPerAxis;

// What the kernels need for one line.
struct LineWork {
  const int32_t* matrix;        // fixed-point coefficients; null: the limit only
  int32_t level;                // 0..65535
  const QonZColor3DNode* grid;  // null: no mapping
  const uint16_t* axis;         // grid positions of 0..level (one spare entry)
  uint32_t scale;               // the mapping's output scale (the level)
};

// Trilinear interpolation of one pixel in the grid, the mapping's own
// integer arithmetic: 8-bit weights along r, then g, then b, and the
// result scaled from the grid's full scale to the level.
inline void MapPixel(const QonZColor3DNode* grid, const uint16_t* axis, uint32_t scale, uint16_t* px) {
  const uint32_t pr = axis[px[0]], pg = axis[px[1]], pb = axis[px[2]];
  const uint32_t fr = pr & 255, fg = pg & 255, fb = pb & 255;
  const uint32_t gr = 256 - fr, gg = 256 - fg, gb = 256 - fb;
  const QonZColor3DNode* n = grid + ((pb >> 8) * kB + (pg >> 8) * kG + (pr >> 8));
  const QonZColor3DNode* m = n + kB;
  for (int c = 0; c < 3; ++c) {
    const uint32_t a00 = n[0].value[c] * gr + n[1].value[c] * fr;
    const uint32_t a01 = n[kG].value[c] * gr + n[kG + 1].value[c] * fr;
    const uint32_t a10 = m[0].value[c] * gr + m[1].value[c] * fr;
    const uint32_t a11 = m[kG].value[c] * gr + m[kG + 1].value[c] * fr;
    const uint32_t b0 = (gg * a00 + fg * a01) >> 16;
    const uint32_t b1 = (gg * a10 + fg * a11) >> 16;
    const uint32_t t = (gb * b0 + fb * b1) >> 8;
    px[c] = static_cast<uint16_t>(std::min<uint32_t>(scale * t / Defs::kFullScale, 65535));
  }
}

void PortableLine(uint16_t* px, int32_t width, const LineWork& w) {
  if (!w.matrix) {
    const uint16_t l = static_cast<uint16_t>(std::max(w.level, 0));
    for (int32_t i = 0; i < width * 3; ++i) px[i] = std::min(px[i], l);
    if (w.grid)
      for (int32_t x = 0; x < width; ++x) MapPixel(w.grid, w.axis, w.scale, px + 3 * x);
    return;
  }
  const int32_t* a = w.matrix;
  for (int32_t x = 0; x < width; ++x, px += 3) {
    const int64_t b = px[0], g = px[1], r = px[2];
    for (int c = 0; c < 3; ++c) {
      // 64-bit sums: strong user matrices overflow 32 bits. Below zero
      // the floor and the truncated quotient both limit to 0.
      const int64_t v = (a[c * 3] * b + a[c * 3 + 1] * g + a[c * 3 + 2] * r) >> 10;
      px[c] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, w.level));
    }
    if (w.grid) MapPixel(w.grid, w.axis, w.scale, px);
  }
}

#ifdef QON_3DCM_AVX2

// Byte shuffles between eight interleaved pixels (three 8-word registers)
// and three registers of one channel each.
struct ShuffleMasks {
  // split[c][s]: the words of channel c that register s holds, in pixel order.
  alignas(16) uint8_t split[3][3][16];
  // join[o][c]: the words of channel c that output register o takes.
  alignas(16) uint8_t join[3][3][16];
};

constexpr ShuffleMasks MakeShuffleMasks() {
  ShuffleMasks m{};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 8; ++k) {
        const int word = 3 * k + c;  // pixel k's word of channel c
        for (int b = 0; b < 2; ++b)
          m.split[c][r][2 * k + b] = word / 8 == r ? uint8_t((word % 8) * 2 + b) : uint8_t(0x80);
        const int at = 8 * r + k;  // output word k of register r
        for (int b = 0; b < 2; ++b)
          m.join[r][c][2 * k + b] = at % 3 == c ? uint8_t((at / 3) * 2 + b) : uint8_t(0x80);
      }
  return m;
}

constexpr ShuffleMasks kShuffles = MakeShuffleMasks();

// x / 20000 for every 32-bit x: (x * 0xD1B71759) >> 46 in 64 bits.
__attribute__((target("avx2"))) inline __m256i DivideByFullScale(__m256i x) {
  static_assert(Defs::kFullScale == 20000, "the reciprocal belongs to 20000");
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(0xD1B71759u));
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, m), 46);
  const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), m), 46);
  return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// A node pair's 16 bytes (the pair at word 0, or at word 2 of a read that
// ends with the pair) to the words n0.c, n1.c for c = 0..2, then zeros.
constexpr std::array<uint8_t, 32> MakePairMask(int hiStart) {
  std::array<uint8_t, 32> m{};
  for (int lane = 0; lane < 2; ++lane) {
    const int start = lane ? hiStart : 0;
    for (int c = 0; c < 4; ++c)
      for (int node = 0; node < 2; ++node)
        for (int b = 0; b < 2; ++b)
          m[16 * lane + 4 * c + 2 * node + b] = c < 3 ? uint8_t((start + 3 * node + c) * 2 + b) : uint8_t(0x80);
  }
  return m;
}

alignas(32) constexpr std::array<uint8_t, 32> kPairMaskLow = MakePairMask(0);
alignas(32) constexpr std::array<uint8_t, 32> kPairMaskHigh = MakePairMask(2);
// Words 0-2 and 4-6 of a lane (two pixels of four words) to six words.
alignas(16) constexpr uint8_t kDropFourth[16] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 0x80, 0x80, 0x80, 0x80};

struct PairMasks {
  __m256i low, high, flip, half;
};

// One pixel's interpolation along r, g and b from the cell's first node n:
// the three channels' values before scaling, in lanes 0-2.
__attribute__((target("avx2"))) inline __m128i AlongAllAxes(const uint8_t* n, int32_t wr, int32_t fg, int32_t fb,
                                                            const PairMasks& m) {
  constexpr int32_t kNode = sizeof(QonZColor3DNode);
  // Pairs n, n + b in one register, n + g, n + b + g in the other; the
  // last pair is read ending with it, so no read passes the grid.
  const __m256i lowPairs =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + kNode * kB)), 1);
  const __m256i highPairs =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n + kNode * kG))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + kNode * (kB + kG) - 4)), 1);
  const __m256i weights = _mm256_set1_epi32(wr);
  const __m256i a0 = _mm256_madd_epi16(_mm256_xor_si256(_mm256_shuffle_epi8(lowPairs, m.low), m.flip), weights);
  const __m256i a1 = _mm256_madd_epi16(_mm256_xor_si256(_mm256_shuffle_epi8(highPairs, m.high), m.flip), weights);
  // (256 - fg) a0 + fg a1 as 256 a0 + fg (a1 - a0): the sum lies in
  // 0..2^32, so the 32-bit wrap of the product cancels.
  const __m256i b = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(a0, 8), m.half),
                                                       _mm256_mullo_epi32(_mm256_set1_epi32(fg), _mm256_sub_epi32(a1, a0))),
                                      16);
  const __m128i b0 = _mm256_castsi256_si128(b), b1 = _mm256_extracti128_si256(b, 1);
  return _mm_srli_epi32(
      _mm_add_epi32(_mm_slli_epi32(b0, 8), _mm_mullo_epi32(_mm_set1_epi32(fb), _mm_sub_epi32(b1, b0))), 8);
}

// The mapping of eight pixels, channels in v[0..2] (each 0..level), the
// arithmetic of MapPixel, written as eight interleaved pixels to out.
__attribute__((target("avx2"))) inline void MapEight(const __m256i v[3], const LineWork& w, uint16_t* out) {
  const int* axis = reinterpret_cast<const int*>(w.axis);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF), low8 = _mm256_set1_epi32(255);
  // Grid positions (cell << 8 | weight); the spare table entry covers the
  // upper half word of the last one.
  const __m256i pr = _mm256_and_si256(_mm256_i32gather_epi32(axis, v[0], 2), low16);
  const __m256i pg = _mm256_and_si256(_mm256_i32gather_epi32(axis, v[1], 2), low16);
  const __m256i pb = _mm256_and_si256(_mm256_i32gather_epi32(axis, v[2], 2), low16);
  const __m256i fr = _mm256_and_si256(pr, low8);
  alignas(32) int32_t offsets[8], alongR[8], alongG[8], alongB[8];
  // (256 - fr) | fr << 16: the weights of a node pair along r.
  _mm256_store_si256(reinterpret_cast<__m256i*>(alongR),
                     _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), fr), _mm256_slli_epi32(fr, 16)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(alongG), _mm256_and_si256(pg, low8));
  _mm256_store_si256(reinterpret_cast<__m256i*>(alongB), _mm256_and_si256(pb, low8));
  // Byte offset of the cell's first node.
  const __m256i cell =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(pb, 8), _mm256_set1_epi32(kB)),
                                        _mm256_mullo_epi32(_mm256_srli_epi32(pg, 8), _mm256_set1_epi32(kG))),
                       _mm256_srli_epi32(pr, 8));
  _mm256_store_si256(reinterpret_cast<__m256i*>(offsets),
                     _mm256_mullo_epi32(cell, _mm256_set1_epi32(int32_t(sizeof(QonZColor3DNode)))));

  const uint8_t* grid = reinterpret_cast<const uint8_t*>(w.grid);
  const __m256i maskLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairMaskLow.data()));
  const __m256i maskHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairMaskHigh.data()));
  // Words biased to signed for the multiply-add lack 32768 x 256 in each
  // sum; 256 times that is 2^31, added back in the blend along g.
  const __m256i flip = _mm256_set1_epi32(static_cast<int32_t>(0x80008000u));
  const __m256i half = _mm256_set1_epi32(static_cast<int32_t>(0x80000000u));
  const PairMasks masks{maskLow, maskHigh, flip, half};
  // Scaled to the level, two pixels a register, and packed back to six
  // words a pixel (the unsigned saturation of the pack is the limit at
  // 65535: every quotient is below 2^31).
  const __m256i scale = _mm256_set1_epi32(static_cast<int32_t>(w.scale));
  const __m256i drop = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kDropFourth)));
  __m128i six[4];  // pixels 0-1, 2-3, 4-5, 6-7 in the low 12 bytes
  for (int q = 0; q < 2; ++q) {
    __m256i y[2];
    for (int k = 0; k < 2; ++k) {
      const int i = 4 * q + 2 * k;
      const __m128i t0 = AlongAllAxes(grid + offsets[i], alongR[i], alongG[i], alongB[i], masks);
      const __m128i t1 = AlongAllAxes(grid + offsets[i + 1], alongR[i + 1], alongG[i + 1], alongB[i + 1], masks);
      y[k] = DivideByFullScale(_mm256_mullo_epi32(scale, _mm256_inserti128_si256(_mm256_castsi128_si256(t0), t1, 1)));
    }
    // Words: lane 0 pixels 0 and 2, lane 1 pixels 1 and 3; then in order.
    const __m256i words = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(_mm256_packus_epi32(y[0], y[1]), 0xD8), drop);
    six[2 * q] = _mm256_castsi256_si128(words);
    six[2 * q + 1] = _mm256_extracti128_si256(words, 1);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(six[0], _mm_slli_si128(six[1], 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_or_si128(_mm_srli_si128(six[1], 4), _mm_slli_si128(six[2], 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_or_si128(_mm_srli_si128(six[2], 8), _mm_slli_si128(six[3], 4)));
}

// Eight pixels at a time, the rest as PortableLine. The matrix sums must
// fit 32 bits.
__attribute__((target("avx2"))) void Avx2Line(uint16_t* px, int32_t width, const LineWork& w) {
  const int32_t whole = width & ~7;
  __m128i split[3][3], join[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      split[i][j] = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles.split[i][j]));
      join[i][j] = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles.join[i][j]));
    }
  const __m256i level = _mm256_set1_epi32(std::max(w.level, 0));
  const __m256i zero = _mm256_setzero_si256();
  __m256i a[9];
  for (int i = 0; i < 9; ++i) a[i] = _mm256_set1_epi32(w.matrix ? w.matrix[i] : 0);
  for (int32_t x = 0; x < whole; x += 8) {
    uint16_t* p = px + 3 * x;
    const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))};
    __m256i v[3];
    for (int c = 0; c < 3; ++c)
      v[c] = _mm256_cvtepu16_epi32(_mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(in[0], split[c][0]), _mm_shuffle_epi8(in[1], split[c][1])),
          _mm_shuffle_epi8(in[2], split[c][2])));
    if (w.matrix) {
      __m256i o[3];
      for (int c = 0; c < 3; ++c) {
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(a[c * 3], v[0]), _mm256_mullo_epi32(a[c * 3 + 1], v[1])),
            _mm256_mullo_epi32(a[c * 3 + 2], v[2]));
        o[c] = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(sum, 10), zero), level);
      }
      for (int c = 0; c < 3; ++c) v[c] = o[c];
    } else {
      for (int c = 0; c < 3; ++c) v[c] = _mm256_min_epu32(v[c], level);
    }
    if (w.grid) {
      MapEight(v, w, p);
      continue;
    }
    __m128i words[3];
    for (int c = 0; c < 3; ++c)
      words[c] = _mm_packus_epi32(_mm256_castsi256_si128(v[c]), _mm256_extracti128_si256(v[c], 1));
    for (int r = 0; r < 3; ++r)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 * r),
                       _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(words[0], join[r][0]),
                                                 _mm_shuffle_epi8(words[1], join[r][1])),
                                    _mm_shuffle_epi8(words[2], join[r][2])));
  }
  PortableLine(px + 3 * whole, width - whole, w);
}

#endif  // QON_3DCM_AVX2

int32_t RoundFixed(double x) {
  const double r = std::floor(x + 0.5);
  if (!(r >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

bool NearUnit(double a, double b, double c, int axis) {
  const double v[3] = {a, b, c};
  double norm = 0, diff = 0;
  for (int i = 0; i < 3; ++i) {
    norm += v[i] * v[i];
    const double d = v[i] - (i == axis ? 1.0 : 0.0);
    diff += d * d;
  }
  return std::sqrt(diff) <= 1e-10 * std::sqrt(norm);
}

}  // namespace

QonEISFilter3DCM::QonEISFilter3DCM() = default;

QonEISFilter3DCM::~QonEISFilter3DCM() { mapping_.SetLocked(nullptr); }

int16_t QonEISFilter3DCM::SetMatrix(const double m[9]) {
  std::copy(m, m + 9, matrix_);
  const bool identity = NearUnit(m[0], m[1], m[2], 0) && NearUnit(m[3], m[4], m[5], 1) && NearUnit(m[6], m[7], m[8], 2);
  matrixOn_ = identity ? 0 : 1;
  if (matrixOn_) {
    // Each row's middle coefficient takes the rounding remainder, so a row
    // sums to its rounded sum and greys stay grey when rows sum to 1.
    for (int row = 0; row < 3; ++row) {
      const double b = m[row], g = m[row + 3], r = m[row + 6];
      const int32_t first = RoundFixed(1024 * b), last = RoundFixed(1024 * r);
      const int64_t middle = int64_t(RoundFixed(1024 * (b + g + r))) - first - last;
      fixed_[row * 3] = first;
      fixed_[row * 3 + 1] = static_cast<int32_t>(
          std::clamp<int64_t>(middle, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
      fixed_[row * 3 + 2] = last;
    }
  }
  fitsInt32_ = true;
  for (int row = 0; row < 3; ++row) {
    int64_t size = 0;
    for (int k = 0; k < 3; ++k) size += std::abs(int64_t(fixed_[row * 3 + k]));
    if (size > 32767) fitsInt32_ = false;
  }
  return 0;
}

int16_t QonEISFilter3DCM::SetMapping(QonZColor3DMapping* mapping) {
  mapping_.SetLocked(mapping);
  return 0;
}

int16_t QonEISFilter3DCM::SetLevel(int32_t level) {
  levelSetting_ = level;
  return 0;
}

int32_t QonEISFilter3DCM::Level() {
  if (levelSetting_ >= 1) return levelSetting_;
  uint16_t m[4] = {0, 0, 0, 0};
  QonEImageServerFilter::GetMaxPixel(m);
  return std::min({m[0], m[1], m[2]});
}

int16_t QonEISFilter3DCM::GetMaxPixel(uint16_t out[4]) {
  const uint16_t l = static_cast<uint16_t>(std::min(Level(), 65535));
  for (int i = 0; i < 4; ++i) out[i] = l;
  return 0;
}

int16_t QonEISFilter3DCM::SetSource(QonEImageServer* source) {
  if (source == nullptr) return 0;
  if (source->GetPixelFormat() != kFormatRGB48) return -1;
  return QonEImageServerFilter::SetSource(source);
}

int16_t QonEISFilter3DCM::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (GetPixelFormat() != kFormatRGB48) return -1;
  return QonEImageServerFilter::BeginRect(rect, progress);
}

const uint16_t* QonEISFilter3DCM::AxisPositions(int32_t level) {
  if (axisLevel_ != level) {
    // floor(kDivisions * 256 * v / level): the grid cell in the high byte,
    // the weight of the next node in the low byte (cell 50 at full scale).
    // One spare entry: the vector kernel reads two entries at a time.
    axis_.assign(size_t(level) + 2, 0);
    for (int32_t v = 0; v <= level; ++v)
      axis_[v] = static_cast<uint16_t>(uint64_t(Defs::kDivisions) * 256 * uint32_t(v) / uint32_t(level));
    axisLevel_ = level;
  }
  return axis_.data();
}

int16_t QonEISFilter3DCM::ReadLine(void* line) {
  const int16_t st = QonEImageServerFilter::ReadLine(line);
  if (st != 0 || line == nullptr) return st;
  const int32_t width = requestedRect_.right - requestedRect_.left;
  const int32_t level = std::min(Level(), 65535);
  // A reference of the line's own, so a mapping replaced meanwhile stays alive.
  QonZObjRef held(mapping_);
  const QonZColor3DLut* lut =
      held.object && level > 0 ? static_cast<QonZColor3DMapping*>(held.object)->GetTable() : nullptr;
  const bool map = lut && lut->IsLoaded();
  // Every word is within 0..level after the matrix or the limit, so the
  // mapping's own clipping at its scale (the level) changes nothing.
  const QonZColor3DNode* grid = map ? &lut->NodeAt(0, 0, 0) : nullptr;
  const LineWork work{matrixOn_ ? fixed_ : nullptr, level, grid, map ? AxisPositions(level) : nullptr,
                      static_cast<uint32_t>(level)};
  uint16_t* px = static_cast<uint16_t*>(line);
#ifdef QON_3DCM_AVX2
  if (form_ != KernelForm::kPortable && (!matrixOn_ || fitsInt32_) && HasAvx2()) {
    Avx2Line(px, width, work);
    return 0;
  }
#endif
  PortableLine(px, width, work);
  return 0;
}

bool QonEISFilter3DCM::HasAvx2() {
#ifdef QON_3DCM_AVX2
  return plat::CpuHasAvx2();
#else
  return false;
#endif
}
