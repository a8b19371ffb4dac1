// The pixel kernels, each task written once and instantiated per processor
// class with what the class fixes (sampling, mixing, dither row phase,
// error-diffusion rounding, and whether its form reports MMX use).
#include "display/QonXPixelKernels.h"

#include <cassert>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/QonZLookUpTable.h"
#include "platform/CpuFeatures.h"
#include "platform/Random15.h"

namespace {

// The tables are shared state rather than constants: the dither kernels read the origins, the
// lookup kernels read the kind and channel pointers, and DiffusePiece writes errorRow. Two kernels
// running at once would spoil each other's error.
QonXDispTables g_tables;

enum class Samp { Exact, Fixed };
// Exact divides by 255. Bits23 replaces the division with a 23-bit shift. Pairwise shifts by 15
// and tests pixels two at a time. Table16 mixes 6-bit values through the product table. Widened16
// first brings a 5-6-5 destination up to 8-bit channels.
enum class Mix { Exact, Bits23, Pairwise, Table16, Widened16 };
enum class Phase { Row, Remaining };
enum class Diff { Truncate, Shift, ShiftSaturate };

// Equals 255 * 32897, so a weight of a * 32897 and its complement sum to exactly this. It lies
// slightly above 2^23, which makes v * kFull23 >> 23 return v unchanged for 0 to 255; with plain
// 2^23 as the total the two weights would not match alpha 255.
constexpr uint32_t kFull23 = 0x80007F;

// Destination depths as the kernels write them: 15 is the 16-bit surface
// with green kept at 5 bits.
enum Depth { k8 = 8, k15 = 15, k16 = 16, k24 = 24, k32 = 32 };

inline uint32_t B(uint32_t p) { return p & 0xFF; }
inline uint32_t G(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t R(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t A(uint32_t p) { return p >> 24; }

inline uint32_t Pack16(uint32_t b, uint32_t g, uint32_t r) { return (b >> 3) | ((g & 0xFC) << 3) | ((r & 0xF8) << 8); }
// Red stays at bit 11 and green at bits 6 to 10, so this is the 5-6-5 layout with the lowest green
// bit clear, not a 5-5-5 layout.
inline uint32_t Pack15(uint32_t b, uint32_t g, uint32_t r) { return (b >> 3) | ((g & 0xF8) << 3) | ((r & 0xF8) << 8); }
inline uint8_t Index8(uint32_t b, uint32_t g, uint32_t r) {
  return uint8_t(g_tables.blueIndex[b] + g_tables.greenIndex[g] + g_tables.redIndex[r]);
}

// The copy through memcpy allows rows at odd addresses, and the 64-bit offset keeps x * 2 from
// overflowing.
inline void Put16(uint8_t* row, int32_t x, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(row + int64_t{x} * 2, &w, 2);
}
inline uint32_t Get16(const uint8_t* row, int32_t x) {
  uint16_t w;
  std::memcpy(&w, row + int64_t{x} * 2, 2);
  return w;
}
inline void Put32(uint8_t* row, int32_t x, uint32_t v) { std::memcpy(row + int64_t{x} * 4, &v, 4); }
inline uint32_t Get32(const uint8_t* row, int32_t x) {
  uint32_t v;
  std::memcpy(&v, row + int64_t{x} * 4, 4);
  return v;
}

// Writes one 32-bit source pixel in the destination format.
template <int D>
inline void PutPixel(uint8_t* row, int32_t x, uint32_t p) {
  // The 32-bit form clears the top byte, so source alpha does not reach the destination.
  if constexpr (D == k32) {
    Put32(row, x, p & 0x00FFFFFF);
  } else if constexpr (D == k24) {
    uint8_t* q = row + int64_t{x} * 3;
    q[0] = uint8_t(B(p));
    q[1] = uint8_t(G(p));
    q[2] = uint8_t(R(p));
  } else if constexpr (D == k16) {
    Put16(row, x, Pack16(B(p), G(p), R(p)));
  } else if constexpr (D == k15) {
    Put16(row, x, Pack15(B(p), G(p), R(p)));
  } else {
    row[x] = Index8(B(p), G(p), R(p));
  }
}

// Channels of a 24- or 32-bit destination pixel (blue, green, red).
template <int D>
inline void GetChannels(const uint8_t* row, int32_t x, uint32_t* c) {
  const uint8_t* q = row + int64_t{x} * (D == k32 ? 4 : 3);
  c[0] = q[0];
  c[1] = q[1];
  c[2] = q[2];
}
template <int D>
inline void PutChannels(uint8_t* row, int32_t x, const uint32_t* c) {
  if constexpr (D == k32) {
    // Each channel must already be at most 255, since a larger value would spill into the next
    // byte. The top byte is written as 0.
    Put32(row, x, c[0] | c[1] << 8 | c[2] << 16);
  } else {
    uint8_t* q = row + int64_t{x} * 3;
    q[0] = uint8_t(c[0]);
    q[1] = uint8_t(c[1]);
    q[2] = uint8_t(c[2]);
  }
}

// 2 x 2 ordered dither of one pixel to 5-6-5 at phase p.
inline uint32_t Dither16(uint32_t p, int32_t phase) {
  // The phase is 8 * (column & 1) + (row & 1), and the bits about to be lost supply the remaining
  // index. Blue and red use bits 1 and 2 and ignore bit 0; green uses both of its lost bits. A
  // table entry of 1 lowers the kept value by one step: blue 11 keeps 8, which packs to 1 where
  // the entry is 0 and to 0 where it is 1. A kept value of 0 is skipped because the unsigned
  // subtraction would wrap.
  const uint8_t* d = g_tables.dither2x2;
  const uint32_t b = B(p), g = G(p), r = R(p);
  const uint32_t ob = (b & 0xF8) == 0 ? 0 : ((b & 0xF8) - 8 * d[(b & 6) + phase]) >> 3;
  const uint32_t og = (g & 0xFC) == 0 ? 0 : ((g & 0xFC) - 4 * d[2 * (g & 3) + phase]) << 3;
  const uint32_t orr = (r & 0xF8) == 0 ? 0 : ((r & 0xF8) - 8 * d[(r & 6) + phase]) << 8;
  return ob | og | orr;
}

// 4 x 4 ordered dither of one pixel to the 15-bit packing at position q.
inline uint32_t Dither15(uint32_t p, int32_t q) {
  // All three low bits select the level, and green is reduced to 5 bits like the others. q is 4 *
  // (row & 3) + (column & 3), so it must stay within 0 to 15. The zero test prevents a wrap below
  // 0.
  auto ch = [q](uint32_t c) -> uint32_t {
    return (c & 0xF8) == 0 ? 0 : (c & 0xF8) - 8 * g_tables.threshold[q][c & 7];
  };
  return Pack15(ch(B(p)), ch(G(p)), ch(R(p)));
}

// Source index of destination index i (counted in the scaled block).
template <Samp S>
struct Axis {
  int32_t source;
  int32_t scaled;
  uint32_t step;
  // The shift is done in 64 bits because a source size of 65535 would leave no headroom in signed
  // 32 bits. The step is rounded down, so Fixed can land one source pixel before Exact: with
  // source 2 and scaled 6 the step is 21845, and i = 3 gives 65535 >> 16 = 0, where Exact gives 3
  // * 2 / 6 = 1.
  Axis(int32_t s, int32_t d) : source(s), scaled(d), step(uint32_t((uint64_t(uint32_t(s)) << 16) / uint32_t(d))) {}
  int32_t operator()(int32_t i) const {
    if constexpr (S == Samp::Exact)
      return int32_t(int64_t{i} * source / scaled);
    else
      return int32_t((uint32_t(i) * step) >> 16);
  }
};

// The arguments of a part task are usable: a non-empty destination inside
// the scaled block, a block no wider than the 16.16 step allows.
bool PartUsable(int32_t fc, int32_t fr, int32_t w, int32_t h, int32_t bw, int32_t bh, const uint32_t* src,
                int32_t sw, int32_t sh, const uint8_t* dst) {
  if (!src || !dst || w <= 0 || h <= 0 || bw <= 0 || bh <= 0 || sw <= 0 || sh <= 0) return false;
  // With i below the scaled size, i * step stays below source << 16. Limiting the source to 65535
  // therefore keeps the product in Axis within 32 bits.
  if (bw > 65535 || bh > 65535 || fc < 0 || fr < 0) return false;
  // Written as subtractions because fc + w could overflow, while sw - fc cannot once both are
  // known to be non-negative.
  return w <= sw - fc && h <= sh - fr;
}

// ---- CopyBlock -------------------------------------------------------------

template <int D, bool Mmx>
uint32_t CopyBlock(int32_t w, int32_t h, const uint32_t* src, uint8_t* dst, int32_t dstRow) {
  if (!src || !dst || w <= 0 || h <= 0) return 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* s = src + int64_t{y} * w;
    uint8_t* row = dst + int64_t{y} * dstRow;
    if constexpr (D == k32) {
      int32_t x = 0;
#if defined(__SSE2__)
      // Four pixels per step; the same AND as the loop below.
      const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
      // Each pass handles eight pixels in two registers, with unaligned loads and stores because
      // neither row has to start on a 16-byte boundary. The loop after it takes the rest: for w =
      // 21, sixteen pixels go here and five there.
      for (; x + 8 <= w; x += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + int64_t{x} * 4), _mm_and_si128(a, mask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + int64_t{x} * 4 + 16), _mm_and_si128(b, mask));
      }
#endif
      for (; x < w; ++x) Put32(row, x, s[x] & 0x00FFFFFF);
    } else {
      for (int32_t x = 0; x < w; ++x) PutPixel<D>(row, x, s[x]);
    }
  }
  return Mmx ? 1 : 0;
}

// The pattern is anchored at the block's own top left corner; the shared dither origin is not read
// here, unlike in ScaleBlockDither16.
uint32_t CopyBlockDither16(int32_t w, int32_t h, const uint32_t* src, uint8_t* dst, int32_t dstRow) {
  if (!src || !dst || w <= 0 || h <= 0) return 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* s = src + int64_t{y} * w;
    uint8_t* row = dst + int64_t{y} * dstRow;
    for (int32_t x = 0; x < w; ++x) Put16(row, x, Dither16(s[x], (x & 1) * 8 + (y & 1)));
  }
  return 0;
}

// ---- Error diffusion to the 8-bit palette ---------------------------------

inline int32_t Sat16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// Only ShiftSaturate clamps, and it does so after each single addition rather than once on the
// final sum.
template <Diff D>
inline int32_t Add(int32_t a, int32_t b) {
  return D == Diff::ShiftSaturate ? Sat16(a + b) : a + b;
}
// The forms differ for negative errors: division rounds toward zero and the shift rounds down. For
// e = -1, -9 / 32 gives 0 and -9 >> 5 gives -1.
template <Diff D>
inline int32_t Share9(int32_t e) {
  return D == Diff::Truncate ? e * 9 / 32 : (e * 9) >> 5;
}
// 3/16 is the same fraction as 6/32, so positive errors get equal shares in both forms and only
// the rounding of negative ones differs.
template <Diff D>
inline int32_t Share6(int32_t e) {
  return D == Diff::Truncate ? e * 6 / 32 : (e * 3) >> 4;
}

// Rows of w <= 1024 columns; pixel(x, y) gives the 32-bit source pixel; the
// index goes to out(y)[x]. The error row starts clear.
template <Diff D, class Pixel, class Out>
void DiffusePiece(int32_t w, int32_t h, Pixel pixel, Out out) {
  // E holds the error that the previous row left for each column. It lives in the shared tables,
  // so it must be cleared before the first row or a strip would start with the error of an earlier
  // call.
  int16_t (*E)[4] = g_tables.errorRow;
  std::memset(E, 0, sizeof(E[0]) * size_t(w));
  int32_t next[kErrorRowColumns + 1][3];
  for (int32_t y = 0; y < h; ++y) {
    // Cleared for the full width before the row starts, because pixel x already adds to column x +
    // 1 below.
    std::memset(next, 0, sizeof(next[0]) * size_t(w));
    int32_t carry[3] = {0, 0, 0};
    uint8_t* o = out(y);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = pixel(x, y);
      const uint32_t s[3] = {B(p), G(p), R(p)};
      int32_t v[3];
      uint32_t c[3];
      for (int k = 0; k < 3; ++k) {
        // v keeps the unclamped sum and only the palette lookup uses the clamped c. The excess is
        // thus passed on: 250 with 20 of error gives v = 270 and c = 255, and if the palette holds
        // 255 there, 15 is still distributed.
        v[k] = Add<D>(Add<D>(int32_t(s[k]), E[x][k]), carry[k]);
        c[k] = uint32_t(v[k] < 0 ? 0 : v[k] > 255 ? 255 : v[k]);
      }
      const uint8_t index = Index8(c[0], c[1], c[2]);
      o[x] = index;
      const bool right = x + 1 < w;
      for (int k = 0; k < 3; ++k) {
        const int32_t e = v[k] - int32_t(g_tables.palette[index][k]);
        // An error of 32 sends 9 to the right, 9 straight down and 6 to each lower diagonal. The
        // remaining 2 are dropped, so the error fades instead of building up. At the row's ends
        // the shares that would leave the strip are dropped too.
        const int32_t s9 = Share9<D>(e), s6 = Share6<D>(e);
        carry[k] = right ? s9 : 0;
        next[x][k] = Add<D>(next[x][k], s9);
        if (x > 0) next[x - 1][k] = Add<D>(next[x - 1][k], s6);
        if (right) next[x + 1][k] = Add<D>(next[x + 1][k], s6);
      }
    }
    // The next row's error becomes the current one. Narrowing to 16 bits loses nothing: a pixel
    // adds at most 255 of its own difference and receives at most 30/32 of its neighbours' error,
    // which holds the total near 255 * 16 = 4080.
    for (int32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) E[x][k] = int16_t(next[x][k]);
  }
}

template <Diff D, class Pixel, class Out>
void Diffuse(int32_t w, int32_t h, Pixel pixel, Out out) {
  // Each strip runs through all rows before the next begins, because the single errorRow has to
  // carry one strip's error from row to row. A width of 2500 gives strips of 1024, 1024 and 452.
  for (int32_t x0 = 0; x0 < w; x0 += kErrorRowColumns) {
    const int32_t n = w - x0 < kErrorRowColumns ? w - x0 : kErrorRowColumns;
    DiffusePiece<D>(
        n, h, [&](int32_t x, int32_t y) { return pixel(x0 + x, y); }, [&](int32_t y) { return out(y) + x0; });
  }
}

template <Diff D, bool Mmx>
uint32_t CopyBlockDither8(int32_t w, int32_t h, const uint32_t* src, uint8_t* dst, int32_t dstRow) {
  if (!src || !dst || w <= 0 || h <= 0) return 0;
  Diffuse<D>(
      w, h, [&](int32_t x, int32_t y) { return src[int64_t{y} * w + x]; },
      [&](int32_t y) { return dst + int64_t{y} * dstRow; });
  return Mmx ? 1 : 0;
}

// ---- Scaled copies ---------------------------------------------------------

template <int D, Samp S, bool Mmx>
uint32_t ScalePart(int32_t fc, int32_t fr, int32_t w, int32_t h, int32_t bw, int32_t bh, const uint32_t* src,
                   int32_t sw, int32_t sh, uint8_t* dst, int32_t dstRow) {
  if (!PartUsable(fc, fr, w, h, bw, bh, src, sw, sh, dst)) return 0;
  // The axes span the whole scaled block, not just the requested part, so a block drawn in several
  // parts samples the same source pixels as one drawn at once.
  const Axis<S> ax(bw, sw), ay(bh, sh);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* s = src + int64_t{ay(fr + y)} * bw;
    uint8_t* row = dst + int64_t{y} * dstRow;
    for (int32_t x = 0; x < w; ++x) PutPixel<D>(row, x, s[ax(fc + x)]);
  }
  return Mmx ? 1 : 0;
}

// A whole block is the part that starts at 0, 0 and covers the full scaled size.
template <int D, Samp S, bool Mmx>
uint32_t ScaleBlock(int32_t bw, int32_t bh, const uint32_t* src, int32_t dw, int32_t dh, uint8_t* dst,
                    int32_t dstRow) {
  return ScalePart<D, S, Mmx>(0, 0, dw, dh, bw, bh, src, dw, dh, dst, dstRow);
}

template <Samp S, Phase P>
uint32_t ScaleBlockDither16(int32_t bw, int32_t bh, const uint32_t* src, int32_t dw, int32_t dh, uint8_t* dst,
                            int32_t dstRow) {
  if (!PartUsable(0, 0, dw, dh, bw, bh, src, dw, dh, dst)) return 0;
  const Axis<S> ax(bw, dw), ay(bh, dh);
  const int32_t ox = g_tables.ditherOriginX, oy = g_tables.ditherOriginY;
  for (int32_t y = 0; y < dh; ++y) {
    const uint32_t* s = src + int64_t{ay(y)} * bw;
    uint8_t* row = dst + int64_t{y} * dstRow;
    // Counting the rows still to go changes the phase only when the height is odd: for dh = 5, row
    // 0 gets parity 1 instead of 0, while for an even height both ways agree.
    const int32_t ry = ((P == Phase::Row ? y : dh - y) + oy) & 1;
    for (int32_t x = 0; x < dw; ++x) Put16(row, x, Dither16(s[ax(x)], ((x + ox) & 1) * 8 + ry));
  }
  return 0;
}

// ---- Alpha mixing ----------------------------------------------------------

// One pixel over a 24- or 32-bit destination.
template <int D, Mix M>
inline void MixPixel(uint8_t* row, int32_t x, uint32_t p) {
  const uint32_t a = A(p);
  const uint32_t s[3] = {B(p), G(p), R(p)};
  uint32_t d[3];
  if constexpr (M == Mix::Exact) {
    GetChannels<D>(row, x, d);
    // The quotient is truncated: source 200, alpha 128 and destination 100 give 38300 / 255 = 150.
    // Even at alpha 0 the pixel is rewritten, which clears the top byte of a 32-bit destination.
    for (int k = 0; k < 3; ++k) d[k] = (s[k] * a + d[k] * (255 - a)) / 255;
    PutChannels<D>(row, x, d);
  } else if constexpr (M == Mix::Bits23) {
    // Returning here leaves the whole pixel alone, including the top byte of a 32-bit destination
    // that PutChannels would clear.
    if (a == 0) return;
    if (a == 255) return PutPixel<D>(row, x, p);
    const uint32_t w = a * 32897;
    GetChannels<D>(row, x, d);
    // The largest sum is 255 * kFull23, about 2.14 billion, which fits in unsigned 32 bits. Source
    // 200, alpha 128 and destination 100 give 150, as in the Exact form.
    for (int k = 0; k < 3; ++k) d[k] = (s[k] * w + d[k] * (kFull23 - w)) >> 23;
    PutChannels<D>(row, x, d);
  } else {
    GetChannels<D>(row, x, d);
    // This amounts to a division by 256, so results can be a level lower than in the other forms:
    // 38300 / 256 gives 149, and 255 over 255 gives 254.
    for (int k = 0; k < 3; ++k) d[k] = (s[k] * a * 128 + d[k] * (255 - a) * 128) >> 15;
    PutChannels<D>(row, x, d);
  }
}

// One pixel over a 5-6-5 destination.
template <Mix M, bool Opaque254>
inline void MixPixel16(uint8_t* row, int32_t x, uint32_t p) {
  const uint32_t a = A(p), dw = Get16(row, x);
  const uint32_t db = dw & 31, dg = (dw >> 5) & 63, dr = dw >> 11;
  if constexpr (M == Mix::Widened16) {
    // The low bits are filled with zeros, so full blue becomes 248 and full green 252. Pack16
    // drops those bits again, so alpha 0 gives back the same destination pixel.
    const uint32_t d[3] = {db * 8, dg * 4, dr * 8};
    const uint32_t s[3] = {B(p), G(p), R(p)};
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = (s[k] * a + d[k] * (255 - a)) / 255;
    Put16(row, x, Pack16(c[0], c[1], c[2]));
  } else {
    // Alpha 0 and 1 must leave early: the table mix rounds down and would darken the destination
    // even with a source weight of 0.
    if (a <= 1) return;
    if (a == 255 || (Opaque254 && a == 254)) return Put16(row, x, Pack16(B(p), G(p), R(p)));
    const uint8_t(*m)[64] = g_tables.product;
    // Alpha and channels are cut to 6 bits, and 5-bit destination channels are doubled to the same
    // scale. For alpha 128, blue 200 and destination blue 12, the products are 32 * 50 >> 4 = 100
    // and 31 * 24 >> 4 = 46, and 146 >> 3 = 18. The two weights sum to 63, so no result outgrows
    // its field.
    const uint32_t a6 = a >> 2, i6 = 63 - a6;
    const uint32_t b = (m[a6][B(p) >> 2] + m[i6][2 * db]) >> 3;
    const uint32_t g = (m[a6][G(p) >> 2] + m[i6][dg]) >> 2;
    const uint32_t r = (m[a6][R(p) >> 2] + m[i6][2 * dr]) >> 3;
    Put16(row, x, b | g << 5 | r << 11);
  }
}

template <int D, Samp S, Mix M, bool Opaque254, bool Mmx>
uint32_t BlendScaleBlockPart(int32_t fc, int32_t fr, int32_t w, int32_t h, int32_t bw, int32_t bh, const uint32_t* src,
                   int32_t sw, int32_t sh, uint8_t* dst, int32_t dstRow) {
  if (!PartUsable(fc, fr, w, h, bw, bh, src, sw, sh, dst)) return 0;
  const Axis<S> ax(bw, sw), ay(bh, sh);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* s = src + int64_t{ay(fr + y)} * bw;
    uint8_t* row = dst + int64_t{y} * dstRow;
    if constexpr (M == Mix::Pairwise) {
      // Pixels in pairs from the row's start; a last odd pixel is a pair of
      // one.
      for (int32_t x = 0; x < w; x += 2) {
        const int32_t n = x + 1 < w ? 2 : 1;
        // For a lone last pixel p1 repeats p0, so the pair tests below depend on that pixel alone
        // and no column past the part is sampled.
        const uint32_t p0 = s[ax(fc + x)], p1 = n == 2 ? s[ax(fc + x + 1)] : p0;
        // The shortcuts need both pixels to qualify. An opaque pixel beside a translucent one is
        // mixed, and its 255 is stored as 254. Where the pairs start therefore affects the output.
        if (A(p0) == 0 && A(p1) == 0) continue;
        if (A(p0) == 255 && A(p1) == 255) {
          PutPixel<D>(row, x, p0);
          if (n == 2) PutPixel<D>(row, x + 1, p1);
          continue;
        }
        MixPixel<D, M>(row, x, p0);
        if (n == 2) MixPixel<D, M>(row, x + 1, p1);
      }
    } else {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = s[ax(fc + x)];
        if constexpr (D == k16)
          MixPixel16<M, Opaque254>(row, x, p);
        else
          MixPixel<D, M>(row, x, p);
      }
    }
  }
  return Mmx ? 1 : 0;
}

// Passes false for Opaque254, so in the Table16 form alpha 254 is still mixed here.
template <int D, Samp S, Mix M, bool Mmx>
uint32_t BlendScaleBlock(int32_t bw, int32_t bh, const uint32_t* src, int32_t dw, int32_t dh, uint8_t* dst,
                    int32_t dstRow) {
  return BlendScaleBlockPart<D, S, M, false, Mmx>(0, 0, dw, dh, bw, bh, src, dw, dh, dst, dstRow);
}

// ---- Lookup-table kernels --------------------------------------------------

inline void LookUpPixel(uint32_t kind, uint32_t p, uint8_t* q) {
  // Each channel table is indexed by destination * 256 + source. q[3] is never written, so the
  // fourth byte of the destination pixel survives.
  const uint8_t* const* T = g_tables.lookUpChannel;
  const uint32_t* W = g_tables.lookUpWeights;
  uint64_t w = W[A(p)];
  if (w > kFull23) w = kFull23;  // weights above full weight count as full
  const uint32_t s[3] = {B(p), G(p), R(p)};
  switch (kind) {
    // Looks up the full source value first, then mixes the result with the old destination by
    // weight.
    case 1:
      for (int k = 0; k < 3; ++k)
        q[k] = uint8_t((T[k][q[k] * 256u + s[k]] * w + q[k] * (kFull23 - w)) >> 23);
      break;
    // Scales the source toward 0 before the lookup and does not mix afterwards. With a weight of
    // 128 * 32897, source 200 selects column 100.
    case 2:
      for (int k = 0; k < 3; ++k) q[k] = T[k][q[k] * 256u + uint32_t((s[k] * w) >> 23)];
      break;
    // Like kind 2, but the complement of the source is scaled, so a source of 255 selects column 0
    // at any weight.
    case 3:
      for (int k = 0; k < 3; ++k) q[k] = T[k][q[k] * 256u + uint32_t(((255 - s[k]) * w) >> 23)];
      break;
    // Moves the source toward 255 as the weight falls: source 200 at a weight of 128 * 32897
    // becomes 200 + 27 = 227. At weight 0 it reaches exactly 255, so the index stays within its
    // row.
    case 4:
      for (int k = 0; k < 3; ++k)
        q[k] = T[k][q[k] * 256u + s[k] + uint32_t(((255 - s[k]) * (kFull23 - w)) >> 23)];
      break;
    // The weight acts as a chance of replacing the pixel outright, not as a mix. Only weights
    // strictly between none and full draw a random number, so the image's content decides how far
    // the generator advances. The lookup uses the table's first row and ignores the old
    // destination.
    case 5: {
      const uint32_t a8 = uint32_t((w * 255) >> 23);
      if (a8 == 0) break;
      if (a8 < 255 && uint32_t(plat::Random15()) * 255 / 32767 > a8) break;
      for (int k = 0; k < 3; ++k) q[k] = T[k][s[k]];
      break;
    }
    default:
      break;
  }
}

// Kind 0: the published kind word decides, row by row.
template <Samp S, uint32_t Kind>
uint32_t LookUpPart(int32_t fc, int32_t fr, int32_t w, int32_t h, int32_t bw, int32_t bh, const uint32_t* src,
                    int32_t sw, int32_t sh, uint8_t* dst, int32_t dstRow) {
  if (!PartUsable(fc, fr, w, h, bw, bh, src, sw, sh, dst)) return 0;
  const uint8_t* const* T = g_tables.lookUpChannel;
  // Unset tables make the kernel return without drawing, as for an unusable part.
  if (!T[0] || !T[1] || !T[2] || !g_tables.lookUpWeights) return 0;
  const Axis<S> ax(bw, sw), ay(bh, sh);
  for (int32_t y = 0; y < h; ++y) {
    // The kind sits in bits 12 to 15, so 0x3000 selects kind 3. Values 0 and 6 to 15 match no case
    // and leave the row as it is.
    const uint32_t kind = Kind ? Kind : (g_tables.lookUpKind >> 12) & 0xF;
    const uint32_t* s = src + int64_t{ay(fr + y)} * bw;
    uint8_t* row = dst + int64_t{y} * dstRow;
    for (int32_t x = 0; x < w; ++x) LookUpPixel(kind, s[ax(fc + x)], row + int64_t{x} * 4);
  }
  return 0;
}

// ---- Work surface to display ----------------------------------------------

template <int D, bool Mmx>
uint32_t WorkPlain(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst, int32_t srcRow, int32_t dstRow) {
  if (!src || !dst || w <= 0 || h <= 0) return 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + int64_t{y} * srcRow;
    uint8_t* row = dst + int64_t{y} * dstRow;
    // Left to right: pixel x is read before anything is written at or
    // after byte x * bytes per pixel.
    for (int32_t x = 0; x < w; ++x) PutPixel<D>(row, x, Get32(s, x));
  }
  return Mmx ? 1 : 0;
}

uint32_t WorkDither15(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst, int32_t srcRow, int32_t dstRow) {
  if (!src || !dst || w <= 0 || h <= 0) return 0;
  const int32_t ox = g_tables.ditherOriginX, oy = g_tables.ditherOriginY;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + int64_t{y} * srcRow;
    uint8_t* row = dst + int64_t{y} * dstRow;
    // The origin shifts the 4 x 4 pattern, and the mask by 3 keeps the position in range for a
    // negative origin as well.
    for (int32_t x = 0; x < w; ++x) Put16(row, x, Dither15(Get32(s, x), ((y + oy) & 3) * 4 + ((x + ox) & 3)));
  }
  return 0;
}

template <Phase P>
uint32_t WorkDither16(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst, int32_t srcRow, int32_t dstRow) {
  if (!src || !dst || w <= 0 || h <= 0) return 0;
  const int32_t ox = g_tables.ditherOriginX, oy = g_tables.ditherOriginY;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + int64_t{y} * srcRow;
    uint8_t* row = dst + int64_t{y} * dstRow;
    const int32_t ry = ((P == Phase::Row ? y : h - y) + oy) & 1;
    for (int32_t x = 0; x < w; ++x) Put16(row, x, Dither16(Get32(s, x), ((x + ox) & 1) * 8 + ry));
  }
  return 0;
}

// Conversion in place also holds for rows wider than one strip. The first strip writes only bytes
// 0 to 1023 of a row, while the second reads its source from byte 4096 on.
uint32_t WorkDiffuse8(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst, int32_t srcRow, int32_t dstRow) {
  if (!src || !dst || w <= 0 || h <= 0) return 0;
  Diffuse<Diff::Truncate>(
      w, h, [&](int32_t x, int32_t y) { return Get32(src + int64_t{y} * srcRow, x); },
      [&](int32_t y) { return dst + int64_t{y} * dstRow; });
  return 0;
}

uint32_t WorkNone0(int32_t, int32_t, const uint8_t*, uint8_t*, int32_t, int32_t) { return 0; }
// Fills slots for modes without such a drawing form, so the slot can still be called; nothing is
// drawn and no MMX use is reported.
uint32_t ScaleNone(int32_t, int32_t, const uint32_t*, int32_t, int32_t, uint8_t*, int32_t) { return 0; }
uint32_t PartNone(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const uint32_t*, int32_t, int32_t, uint8_t*,
                  int32_t) {
  return 0;
}

// ---- Tables per class ------------------------------------------------------

bool IsMmxClass(QonXKernelClass c) {
  return c == kKernelSse || c == kKernelP6Mmx || c == kKernel3DNow || c == kKernelAmdMmx || c == kKernelMmx;
}
// The classes whose dithered 16-bit scaled copy and conversion take the row
// phase from the rows still to go.
bool InvertsRowPhase(QonXKernelClass c) {
  // Not the same set as IsMmxClass: kKernelCmov is included and kKernelMmx is not.
  return c == kKernelSse || c == kKernelP6Mmx || c == kKernelCmov || c == kKernel3DNow || c == kKernelAmdMmx;
}

// Sets the copy, scale, blend and conversion slots for one undithered depth. The lookUp and
// convertSource slots are left as they were.
template <int D>
void PlainKernels(QonXKernelClass c, QonXKernelTable* t) {
  const bool ref = c == kKernelReference, mmx = IsMmxClass(c);
  t->copyBlock = mmx ? CopyBlock<D, true> : CopyBlock<D, false>;
  if (ref)
    t->scaleBlock = ScaleBlock<D, Samp::Exact, false>;
  else if (D == k32)
    t->scaleBlock = ScaleBlock<D, Samp::Fixed, false>;
  else
    t->scaleBlock = mmx ? ScaleBlock<D, Samp::Fixed, true> : ScaleBlock<D, Samp::Fixed, false>;
  t->scaleBlockPart = ref ? ScalePart<D, Samp::Exact, false> : ScalePart<D, Samp::Fixed, false>;
  if constexpr (D == k16) {
    // The whole-block and part forms are chosen separately. For the reference class the block
    // widens the destination, while the part mixes through the table and takes alpha 254 as
    // opaque.
    t->blendScaleBlock = ref ? BlendScaleBlock<k16, Samp::Exact, Mix::Widened16, false>
                             : BlendScaleBlock<k16, Samp::Fixed, Mix::Table16, false>;
    t->blendScaleBlockPart = ref ? BlendScaleBlockPart<k16, Samp::Exact, Mix::Table16, true, false>
                                 : BlendScaleBlockPart<k16, Samp::Fixed, Mix::Table16, false, false>;
  } else {
    // MMX classes blend whole blocks pairwise but parts with Bits23, so the same pixel can differ
    // by a level between the two.
    t->blendScaleBlock = ref   ? BlendScaleBlock<D, Samp::Exact, Mix::Exact, false>
                         : mmx ? BlendScaleBlock<D, Samp::Fixed, Mix::Pairwise, true>
                               : BlendScaleBlock<D, Samp::Fixed, Mix::Bits23, false>;
    t->blendScaleBlockPart = ref ? BlendScaleBlockPart<D, Samp::Exact, Mix::Exact, false, false>
                                 : BlendScaleBlockPart<D, Samp::Fixed, Mix::Bits23, false, false>;
  }
  if constexpr (D == k32)
    t->workToDisplay = WorkNone0;
  else
    t->workToDisplay = mmx ? WorkPlain<D, true> : WorkPlain<D, false>;
}

// Indexed by 8 * column + 2 * level + row, the way Dither16 forms its index.
const uint8_t kDither2x2[16] = {1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0};

// One row per level, 1 where the value drops one step.
const uint8_t kThreshold[8][16] = {
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0},
    {0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1},
    {1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

QonXDispTables& QonXGetDispTables() { return g_tables; }

void QonXFillDitherTables() {
  QonXDispTables& t = QonXGetDispTables();
  std::memcpy(t.dither2x2, kDither2x2, 16);
  // The source table has a row per level and is turned here so that Dither15 can index by position
  // first.
  for (int p = 0; p < 16; ++p)
    for (int level = 0; level < 8; ++level) t.threshold[p][level] = kThreshold[level][p];
  // The largest product, 63 * 63 >> 4 = 248, fits in a byte.
  for (int i = 0; i < 64; ++i)
    for (int n = 0; n < 64; ++n) t.product[i][n] = uint8_t((i * n) >> 4);
}

LookUpTableSet& QonXGetLookUpCopy() {
  static LookUpTableSet copy;
  return copy;
}

void QonXAssertPaintThread() {
#ifndef NDEBUG
  static const std::thread::id painter = std::this_thread::get_id();
  assert(painter == std::this_thread::get_id() && "painting runs on one thread");
#endif
}

QonXKernelClass QonXKernelClassOf(uint32_t code) {
  if (code == 0) return kKernelReference;
  // The order of the tests decides: a word with both the SSE and 3DNow bits is classed as SSE. The
  // comparisons with == match only that one exact word, not a set of bits.
  if ((code & plat::kCpuSse) || code == 0x1005F04) return kKernelSse;
  if (code == 0x1004F04) return kKernelP6Mmx;
  // Reached only without the SSE bit. A word that also has the MMX bit is refused here and falls
  // through to the MMX tests below.
  if (((code & plat::kCpuCmov) || code == 0x1004704) && !(code & plat::kCpuMmx)) return kKernelCmov;
  if ((code & plat::kCpu3DNow) && (code & plat::kCpuMmx)) return kKernel3DNow;
  if ((code & plat::kCpuClassMask) == 0x60 && (code & plat::kCpuMmx)) return kKernelAmdMmx;
  if ((code & plat::kCpuMmx) || code == 0x1004B03) return kKernelMmx;
  return kKernelBasic;
}

QonXKernelTable QonXKernelsFor(QonXKernelClass c, uint32_t mode, bool workSurface) {
  QonXKernelTable t;
  const uint32_t depth = mode & 0x7FFF;
  const bool dither = (mode & 0x8000) != 0;
  const bool ref = c == kKernelReference, mmx = IsMmxClass(c);
  if (depth == 15) {
    // Chosen with the work surface; without it the 16-bit surface gets the
    // 16-bit block kernels.
    PlainKernels<k16>(c, &t);
    // Replaces the 16-bit conversion that PlainKernels has just set, so it has to come after that
    // call.
    t.workToDisplay = dither ? WorkDither15 : WorkPlain<k15, false>;
  } else if (depth == 8) {
    if (!dither)
      t.copyBlock = CopyBlock<k8, false>;
    else if (ref || c == kKernelBasic)
      t.copyBlock = CopyBlockDither8<Diff::Truncate, false>;
    else if (c == kKernelCmov)
      t.copyBlock = CopyBlockDither8<Diff::Shift, false>;
    else
      t.copyBlock = CopyBlockDither8<Diff::ShiftSaturate, true>;
    // Every class samples exactly at this depth, and this copy is not dithered even when the
    // dither flag is set.
    t.scaleBlock = ScaleBlock<k8, Samp::Exact, false>;
    t.blendScaleBlock = ScaleNone;
    t.scaleBlockPart = PartNone;
    t.blendScaleBlockPart = PartNone;
    t.workToDisplay = WorkDiffuse8;
  } else if (depth == 16 && dither) {
    const bool invert = InvertsRowPhase(c);
    t.copyBlock = CopyBlockDither16;
    t.scaleBlock = ref      ? ScaleBlockDither16<Samp::Exact, Phase::Row>
                   : invert ? ScaleBlockDither16<Samp::Fixed, Phase::Remaining>
                            : ScaleBlockDither16<Samp::Fixed, Phase::Row>;
    t.workToDisplay = invert ? WorkDither16<Phase::Remaining> : WorkDither16<Phase::Row>;
    t.blendScaleBlock = ScaleNone;
    t.scaleBlockPart = PartNone;
    t.blendScaleBlockPart = PartNone;
  } else if (depth == 16) {
    PlainKernels<k16>(c, &t);
  } else if (depth == 32) {
    PlainKernels<k32>(c, &t);
  } else {
    PlainKernels<k24>(c, &t);
  }
  // With a work surface all drawing goes to 32 bits, so the five drawing slots are replaced while
  // workToDisplay keeps the form chosen for the display depth. This must follow the depth
  // branches, which would otherwise overwrite it.
  if (workSurface) {
    QonXKernelTable w;
    PlainKernels<k32>(c, &w);
    t.copyBlock = w.copyBlock;
    t.scaleBlock = w.scaleBlock;
    t.blendScaleBlock = w.blendScaleBlock;
    t.scaleBlockPart = w.scaleBlockPart;
    t.blendScaleBlockPart = w.blendScaleBlockPart;
  }
  (void)mmx;
  const QonXScalePartFn generic = LookUpPart<Samp::Exact, 0>;
  // The generic form reads its kind from lookUpKind on each row, so that word must be set before a
  // slot still holding it is called. Kind 5 keeps it for every class, and kind 4 for those outside
  // the list below.
  for (auto& k : t.lookUp) k = generic;
  if (!ref) {
    t.lookUp[0] = LookUpPart<Samp::Fixed, 1>;
    t.lookUp[1] = LookUpPart<Samp::Fixed, 2>;
    t.lookUp[2] = LookUpPart<Samp::Fixed, 3>;
    const bool fourth = c == kKernelSse || c == kKernelP6Mmx || c == kKernelCmov || c == kKernel3DNow;
    if (fourth) t.lookUp[3] = LookUpPart<Samp::Fixed, 4>;
  }
  return t;
}

uint32_t QonXWorkToDisplayNone1(int32_t, int32_t, const uint8_t*, uint8_t*, int32_t, int32_t) { return 1; }

uint32_t QonXGenericLookUpKernel(int32_t fc, int32_t fr, int32_t w, int32_t h, int32_t bw, int32_t bh,
                                 const uint32_t* src, int32_t sw, int32_t sh, uint8_t* dst, int32_t dstRow) {
  if (!PartUsable(fc, fr, w, h, bw, bh, src, sw, sh, dst)) return 0;
  // The composite uses whatever this copy holds at the time of the call, so it must be filled
  // beforehand.
  const LookUpTableSet& table = QonXGetLookUpCopy();
  const Axis<Samp::Fixed> ax(bw, sw), ay(bh, sh);
  std::vector<uint32_t> line(static_cast<size_t>(w)), out(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* s = src + int64_t{ay(fr + y)} * bw;
    for (int32_t x = 0; x < w; ++x) line[size_t(x)] = s[ax(fc + x)];
    uint8_t* row = dst + int64_t{y} * dstRow;
    // The band row is copied out first because CompositeLine works over existing pixels. Going
    // through a buffer also gives it aligned 32-bit words when the band row is not aligned.
    std::memcpy(out.data(), row, size_t(w) * 4);
    table.CompositeLine(line.data(), out.data(), w);
    std::memcpy(row, out.data(), size_t(w) * 4);
  }
  return 0;
}
