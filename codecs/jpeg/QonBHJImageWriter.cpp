// Output sink base and colour arithmetic.
#include "codecs/jpeg/QonBHJImageWriter.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <mutex>

#include "codecs/jpeg/QonBHJTargetClones.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/CpuFeatures.h"

#if defined(__GNUC__) && !defined(__clang__)
// The vectors never cross a call boundary that another compiler built.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

// Turns planes of decoded samples into blue, green, red bytes, with a fourth byte of 255 when a
// pixel has four, and prepares the writer base that picks the conversion. The table, lane and wide
// forms each have a one-pixel function that defines their results; the vector code reproduces the
// lane form in groups. JpegConvertRows and JpegConvertRun take full-resolution 32-bit planes,
// JpegConvertSubsampledRows takes 16-bit planes whose chroma may be coarser. A writer settles its
// colour kind and copies the lane switch when constructed; OfferSubsampled builds on both. The
// switches and the table are shared by the whole process.
std::atomic<bool> gLanes{true};
std::atomic<bool> gSubsampled{true};
// This flag alone stands between SubsampledRows and code built for AVX2, so it must never become
// true on a CPU without it; both the initial value and SetJpegDecodeAvx2 ask the CPU.
std::atomic<bool> gDecodeAvx2{plat::CpuHasAvx2()};

// Factors in 1/65536 for samples holding four times the 8-bit value: 22970 / 65536 is 1.402 / 4.
// The two green factors are one smaller in size than the 5638 and 11700 of the lane and wide
// forms, so the sets cannot be merged without changing output.
constexpr int32_t kCbG = -5637;
constexpr int32_t kCrG = -11699;
constexpr int32_t kCrR = 22970;
constexpr int32_t kCbB = 29032;

// Each entry is a finished term in 1/65536 of an output step, so a pixel needs only additions and
// one shift per colour.
struct YccTables {
  int32_t y[4096];
  int32_t cbG[4096];
  int32_t crG[4096];
  int32_t crR[4096];
  int32_t cbB[4096];
};

YccTables gTables;
std::once_flag gTablesOnce;

// The index is the low 12 bits of a sample in two's complement: 2047 stands for itself, 2048 for
// -2048 and 4095 for -1.
void BuildTables() {
  for (int32_t i = 0; i < 4096; ++i) {
    int32_t s = i < 2048 ? i : i - 4096;
    // Adds the level shift of 128 less a small bias: s = 0 gives 8380416, which is 127.875 *
    // 65536. The half in 511.5 becomes 8192 after the product, so the cast to integer loses
    // nothing.
    gTables.y[i] = s >= 0 ? static_cast<int32_t>(16384 * (s + 511.5)) : 16384 * (s + 511);
    // Moves each product half a factor further from zero. At s = 0 the red term is 11485, so an
    // all-zero pixel comes out as r 128, g 127, b 128, where the lane form gives 128 for all
    // three.
    auto chroma = [s](int32_t c) { return s >= 0 ? c * s + c / 2 : c * s - c / 2; };
    gTables.cbG[i] = chroma(kCbG);
    gTables.crG[i] = chroma(kCrG);
    gTables.crR[i] = chroma(kCrR);
    gTables.cbB[i] = chroma(kCbB);
  }
}

// Threads that arrive together wait until one of them has filled the table; after that it is only
// read, so callers may keep the reference and use it without a lock.
const YccTables& Tables() {
  std::call_once(gTablesOnce, BuildTables);
  return gTables;
}

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int32_t Sat16(int64_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int32_t>(v); }
// High half of a 16 x 16 bit product (arithmetic shift).
inline int32_t MulHigh(int32_t a, int32_t b) { return (a * b) >> 16; }

}  // namespace

// The writer's constructor copies this switch into lanes, so a writer that already exists keeps
// the value it started with.
void SetJpegLaneConversion(bool lanes) { gLanes.store(lanes); }
bool GetJpegLaneConversion() { return gLanes.load(); }
void SetJpegSubsampledMcus(bool on) { gSubsampled.store(on); }
bool GetJpegSubsampledMcus() { return gSubsampled.load(); }
// Returns the setting now in effect, which is not always the one asked for: true on a CPU without
// AVX2 stores and returns false.
bool SetJpegDecodeAvx2(bool on) {
  const bool use = on && plat::CpuHasAvx2();
  gDecodeAvx2 = use;
  return use;
}
bool GetJpegDecodeAvx2() { return gDecodeAvx2; }

namespace {

inline void TablePixel(const YccTables& t, int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  // The mask keeps the index inside the table, but a sample outside -2048..2047 wraps round: 2048
  // reads the entry for -2048.
  int32_t yv = t.y[y & 0xFFF];
  *r = Clamp255((yv + t.crR[cr & 0xFFF]) >> 16);
  *g = Clamp255((yv + t.cbG[cb & 0xFFF] + t.crG[cr & 0xFFF]) >> 16);
  *b = Clamp255((yv + t.cbB[cb & 0xFFF]) >> 16);
}

// The reference for all vector code below; a change here has to be made in LanesBgra8, LaneRunBody
// and BgraRowsAvx2 too, or pixels will depend on their place in a row.
inline void LanePixel(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  y = Sat16(y);
  cb = Sat16(cb);
  cr = Sat16(cr);
  // The division drops the fraction toward zero, while MulHigh rounds down: y = -3 still gives
  // 128, but cr = -1 already takes one off red. The vector forms have to copy both habits.
  int32_t y8 = Sat16(y / 4 + 128);
  *r = Clamp255(Sat16(y8 + MulHigh(cr, 22970)));
  *b = Clamp255(Sat16(y8 + MulHigh(cb, 29032)));
  *g = Clamp255(Sat16(Sat16(y8 - MulHigh(cb, 5638)) - MulHigh(cr, 11700)));
}

// Differs from the lane form in two ways: inputs are not limited to 16 bits, and the products
// round toward zero. With y = 0 and cr = -1 red stays 128 here and is 127 in LanePixel.
inline void WidePixel(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  // The sums stay in 64 bits and are cut to -1..256 before they are narrowed, so a huge value
  // still lands on the correct side of Clamp255 instead of wrapping.
  int64_t y8 = y / 4 + 128;
  *r = Clamp255(static_cast<int32_t>(std::clamp<int64_t>(y8 + int64_t{cr} * 22970 / 65536, -1, 256)));
  *b = Clamp255(static_cast<int32_t>(std::clamp<int64_t>(y8 + int64_t{cb} * 29032 / 65536, -1, 256)));
  int64_t gv = y8 - int64_t{cb} * 5638 / 65536 - int64_t{cr} * 11700 / 65536;
  *g = Clamp255(static_cast<int32_t>(std::clamp<int64_t>(gv, -1, 256)));
}

}  // namespace

void JpegYccToRgbTable(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  TablePixel(Tables(), y, cb, cr, r, g, b);
}

// The pointers lead into the shared table, which lasts as long as the process; nothing is copied
// and the caller frees nothing.
QonBHJYccTableSet GetJpegYccTables() {
  const YccTables& t = Tables();
  return {t.y, t.cbG, t.crG, t.crR, t.cbB};
}

void JpegYccToRgbLanes(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  LanePixel(y, cb, cr, r, g, b);
}

void JpegYccToRgbWide(int32_t y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  WidePixel(y, cb, cr, r, g, b);
}

namespace {

typedef int32_t V8 __attribute__((vector_size(32)));

// Limits every lane of *v to lo..hi, in place (a vector result would change
// the calling convention in builds without AVX enabled).
[[gnu::always_inline]] inline void Clamp(V8* v, int32_t lo, int32_t hi) {
  // Adding a scalar to a zero vector puts it in every lane.
  V8 l = V8{} + lo;
  V8 h = V8{} + hi;
  // A vector comparison gives all ones in the lanes where it holds and zero elsewhere, so the mask
  // picks between limit and value without a branch.
  V8 below = *v < l;
  *v = (*v & ~below) | (l & below);
  V8 above = *v > h;
  *v = (*v & ~above) | (h & above);
}

#if defined(__SSE2__)
// Eight int32 samples as int16, saturating: the lane form's limit to 16 bits.
[[gnu::always_inline]] inline __m128i Load16(const int32_t* p) {
  return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)));
}

// Eight four-byte pixels of the lane form in 16-bit lanes, the same values:
// the saturating pack is the limit to 16 bits, the signed high product is
// the 32-bit product shifted down by 16, no sum leaves 16 bits (|y8| <= 8320,
// the products below 14517), and the unsigned saturating pack is the limit
// to 0..255.
[[gnu::always_inline]] inline void LanesBgra8(__m128i y, __m128i cb, __m128i cr, uint8_t* out) {
  // The high product takes signed 16-bit factors; the largest here, 29032, still fits below 32767.
  const __m128i crR = _mm_set1_epi16(22970), cbB = _mm_set1_epi16(29032);
  const __m128i cbG = _mm_set1_epi16(5638), crG = _mm_set1_epi16(11700);
  const __m128i three = _mm_set1_epi16(3), offset = _mm_set1_epi16(128);
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  // A plain arithmetic shift would round down, so negative lanes first get 3 added to match y / 4.
  // For y = -5: -5 + 3 = -2, shifted by 2 gives -1, where -5 alone would give -2.
  const __m128i y8 =
      _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(y, _mm_and_si128(_mm_srai_epi16(y, 15), three)), 2), offset);
  const __m128i r = _mm_add_epi16(y8, _mm_mulhi_epi16(cr, crR));
  const __m128i b = _mm_add_epi16(y8, _mm_mulhi_epi16(cb, cbB));
  const __m128i g = _mm_sub_epi16(_mm_sub_epi16(y8, _mm_mulhi_epi16(cb, cbG)), _mm_mulhi_epi16(cr, crG));
  // Interleaving bytes gives blue-green and red-alpha pairs; interleaving those pairs as 16-bit
  // units gives whole pixels, 0 to 3 in the low result and 4 to 7 in the high one.
  const __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
  const __m128i ra = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), alpha);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, ra));
}

// Eight 16-bit samples.
[[gnu::always_inline]] inline __m128i Load16(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four 16-bit samples, each twice.
[[gnu::always_inline]] inline __m128i Load16Doubled(const int16_t* p) {
  // Reads just the eight bytes of the four samples, so the last group of a row does not touch
  // memory beyond its chroma.
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_unpacklo_epi16(v, v);
}
#endif

// Eight pixels of the lane form at a time. After the inputs are limited to
// 16 bits no step of the lane form can saturate, so 32-bit lanes give its
// values exactly; what is left over (count mod 8) goes pixel by pixel.
[[gnu::always_inline]] inline void LaneRunBody(const int32_t* p0, const int32_t* p1, const int32_t* p2,
                                              int32_t count, uint8_t* out, int32_t pixelBytes) {
  // One index runs through all the loops, each going on where the one before stopped.
  int32_t i = 0;
#if defined(__SSE2__)
  // After this loop fewer than eight pixels remain, so with SSE2 the next loop has work only for
  // three-byte pixels.
  if (pixelBytes == 4) {
    for (; i + 8 <= count; i += 8)
      LanesBgra8(Load16(p0 + i), Load16(p1 + i), Load16(p2 + i), out + int64_t{i} * 4);
  }
#endif
  for (; i + 8 <= count; i += 8) {
    V8 y, cb, cr;
    // Copying through memcpy puts no alignment demand on the planes.
    std::memcpy(&y, p0 + i, sizeof y);
    std::memcpy(&cb, p1 + i, sizeof cb);
    std::memcpy(&cr, p2 + i, sizeof cr);
    Clamp(&y, -32768, 32767);
    Clamp(&cb, -32768, 32767);
    Clamp(&cr, -32768, 32767);
    // The shift by 31 is -1 for negative lanes, so only they get the 3 that makes the shift round
    // toward zero like y / 4.
    V8 y8 = ((y + ((y >> 31) & 3)) >> 2) + 128;
    V8 r = y8 + ((cr * 22970) >> 16);
    V8 b = y8 + ((cb * 29032) >> 16);
    V8 g = y8 - ((cb * 5638) >> 16) - ((cr * 11700) >> 16);
    Clamp(&r, 0, 255);
    Clamp(&b, 0, 255);
    Clamp(&g, 0, 255);
    // Blue sits in the lowest byte, so on a little-endian machine the bytes land in memory as
    // blue, green, red, 255.
    V8 bgra = b | (g << 8) | (r << 16) | static_cast<int32_t>(0xFF000000u);
    if (pixelBytes == 4) {
      std::memcpy(out + int64_t{i} * 4, &bgra, sizeof bgra);
    } else {
      // Three-byte pixels are written byte by byte, so a group touches exactly 24 bytes and
      // nothing after the last pixel of the row.
      for (int k = 0; k < 8; ++k) {
        uint8_t* o = out + int64_t{i + k} * 3;
        o[0] = static_cast<uint8_t>(b[k]);
        o[1] = static_cast<uint8_t>(g[k]);
        o[2] = static_cast<uint8_t>(r[k]);
      }
    }
  }
  for (; i < count; ++i) {
    uint8_t r, g, b;
    LanePixel(p0[i], p1[i], p2[i], &r, &g, &b);
    uint8_t* o = out + int64_t{i} * pixelBytes;
    o[0] = b;
    o[1] = g;
    o[2] = r;
    if (pixelBytes == 4) o[3] = 255;
  }
}

// The body is always inlined, so it is compiled with the target settings of this function and not
// with those of the file.
QON_AVX2_CLONES void LaneRun(const int32_t* p0, const int32_t* p1, const int32_t* p2, int32_t count, uint8_t* out,
                             int32_t pixelBytes) {
  LaneRunBody(p0, p1, p2, count, out, pixelBytes);
}

// LaneRun over rows: the planes' rows planeStride samples apart, the output's
// outStride bytes apart.
QON_AVX2_CLONES void LaneRows(const int32_t* p0, const int32_t* p1, const int32_t* p2, int64_t planeStride,
                              int32_t rows, int32_t count, uint8_t* out, int64_t outStride, int32_t pixelBytes) {
  for (int32_t i = 0; i < rows; ++i, p0 += planeStride, p1 += planeStride, p2 += planeStride, out += outStride)
    LaneRunBody(p0, p1, p2, count, out, pixelBytes);
}

// Rows of subsampled planes gathered to full resolution, runs of up to 32
// pixels at a time, and converted by LaneRunBody: any shifts, any pixel size.
[[gnu::always_inline]] inline void GatheredRows(const QonBHJMcuPlanes& pl, int32_t row0, int32_t col0, int32_t rows,
                                               int32_t count, uint8_t* out, int64_t outStride, int32_t pixelBytes) {
  // Room for one run of each plane; 32 is a multiple of eight, so only the last run of a row can
  // leave pixels for the slower loop.
  int32_t g[3][32];
  for (int32_t r = row0; r < row0 + rows; ++r, out += outStride) {
    const int16_t* p[3];
    // Rows count from the start of the planes, not of the area: row 5 with a vertical shift of 1
    // reads plane row 2.
    for (int i = 0; i < 3; ++i) p[i] = pl.p[i] + static_cast<int64_t>(r >> pl.vShift[i]) * pl.stride[i];
    for (int32_t k = 0; k < count; k += 32) {
      const int32_t n = count - k < 32 ? count - k : 32;
      for (int i = 0; i < 3; ++i) {
        // The shift comes after the sum, which lets an area start at an odd column: from col0 = 3
        // with a shift of 1, the pixels read samples 1, 2, 2, 3.
        for (int32_t j = 0; j < n; ++j) g[i][j] = p[i][(col0 + k + j) >> pl.hShift[i]];
      }
      LaneRunBody(g[0], g[1], g[2], n, out + int64_t{k} * pixelBytes, pixelBytes);
    }
  }
}

#if defined(__SSE2__)
// Pixels k to count of one row of four-byte pixels: groups of eight in
// 16-bit lanes, the rest pixel by pixel (chroma b and c shifted hs across).
template <int hs>
[[gnu::always_inline]] inline void BgraRowFrom(const int16_t* y, const int16_t* b, const int16_t* c, int32_t k,
                                              int32_t count, uint8_t* out) {
  // Starts at the caller's k so that BgraRowsAvx2 can hand over its remainder. The k it gets must
  // be a multiple of eight, so that k / 2 is a whole chroma sample: with 29 pixels and k = 16, one
  // group and five single pixels follow.
  for (; k + 8 <= count; k += 8) {
    if (hs)
      LanesBgra8(Load16(y + k), Load16Doubled(b + k / 2), Load16Doubled(c + k / 2), out + int64_t{k} * 4);
    else
      LanesBgra8(Load16(y + k), Load16(b + k), Load16(c + k), out + int64_t{k} * 4);
  }
  for (; k < count; ++k) {
    uint8_t* o = out + int64_t{k} * 4;
    LanePixel(y[k], b[k >> hs], c[k >> hs], &o[2], &o[1], &o[0]);
    o[3] = 255;
  }
}

// Four-byte pixels from full-resolution luminance and two chroma planes
// alike (shifted hs across, vs down), chroma starting on a whole sample:
// groups of eight in 16-bit lanes, the rest pixel by pixel.
template <int hs, int vs>
[[gnu::always_inline]] inline void BgraRows(const QonBHJMcuPlanes& pl, int32_t row0, int32_t col0, int32_t rows,
                                           int32_t count, uint8_t* out, int64_t outStride) {
  const int16_t* y = pl.p[0] + static_cast<int64_t>(row0) * pl.stride[0] + col0;
  const int16_t* cb = pl.p[1] + (col0 >> hs);
  const int16_t* cr = pl.p[2] + (col0 >> hs);
  for (int32_t r = row0; r < row0 + rows; ++r, y += pl.stride[0], out += outStride) {
    // One offset serves both chroma planes, which holds only because SubsampledRows has checked
    // that their strides agree. It is worked out anew per row since neighbouring rows can share
    // chroma: with vs = 1, rows 4 and 5 both read row 2.
    const int64_t at = static_cast<int64_t>(r >> vs) * pl.stride[1];
    const int16_t* b = cb + at;
    const int16_t* c = cr + at;
    BgraRowFrom<hs>(y, b, c, 0, count, out);
  }
}
#endif

#if defined(__SSE2__)
// Sixteen 16-bit samples.
__attribute__((target("avx2"), always_inline)) inline __m256i Load16x16(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight 16-bit samples, each twice, in order: the first four doubled in the
// low half, the last four in the high half.
__attribute__((target("avx2"), always_inline)) inline __m256i Load16x16Doubled(const int16_t* p) {
  const __m256i v = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  // Unpacking works within each 128-bit half, so samples 0 to 3 must first go to the low half and
  // 4 to 7 to the high one. The pattern 0x50 picks quarters 0, 0, 1, 1 and so never the undefined
  // upper part left by the cast.
  const __m256i w = _mm256_permute4x64_epi64(v, 0x50);
  return _mm256_unpacklo_epi16(w, w);
}

// BgraRows sixteen pixels at a time in 256-bit lanes: the same steps in
// each 128-bit half, the halves put back in pixel order at the end; a group
// of eight left over goes through the 128-bit form, the rest pixel by pixel.
template <int hs, int vs>
__attribute__((target("avx2"))) void BgraRowsAvx2(const QonBHJMcuPlanes& pl, int32_t row0, int32_t col0,
                                                  int32_t rows, int32_t count, uint8_t* out, int64_t outStride) {
  const int16_t* y = pl.p[0] + static_cast<int64_t>(row0) * pl.stride[0] + col0;
  const int16_t* cb = pl.p[1] + (col0 >> hs);
  const int16_t* cr = pl.p[2] + (col0 >> hs);
  const __m256i crR = _mm256_set1_epi16(22970), cbB = _mm256_set1_epi16(29032);
  const __m256i cbG = _mm256_set1_epi16(5638), crG = _mm256_set1_epi16(11700);
  const __m256i three = _mm256_set1_epi16(3), offset = _mm256_set1_epi16(128);
  const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
  // Pixels in whole groups of sixteen: 29 gives 16, and BgraRowFrom takes the other 13.
  const int32_t wide = count / 16 * 16;
  for (int32_t r = row0; r < row0 + rows; ++r, y += pl.stride[0], out += outStride) {
    const int64_t at = static_cast<int64_t>(r >> vs) * pl.stride[1];
    const int16_t* b = cb + at;
    const int16_t* c = cr + at;
    int32_t k = 0;
    for (; k < wide; k += 16) {
      const __m256i yv = Load16x16(y + k);
      const __m256i bv = hs ? Load16x16Doubled(b + k / 2) : Load16x16(b + k);
      const __m256i cv = hs ? Load16x16Doubled(c + k / 2) : Load16x16(c + k);
      const __m256i y8 = _mm256_add_epi16(
          _mm256_srai_epi16(_mm256_add_epi16(yv, _mm256_and_si256(_mm256_srai_epi16(yv, 15), three)), 2), offset);
      const __m256i rr = _mm256_add_epi16(y8, _mm256_mulhi_epi16(cv, crR));
      const __m256i bb = _mm256_add_epi16(y8, _mm256_mulhi_epi16(bv, cbB));
      const __m256i gg =
          _mm256_sub_epi16(_mm256_sub_epi16(y8, _mm256_mulhi_epi16(bv, cbG)), _mm256_mulhi_epi16(cv, crG));
      // Per half: blue then green bytes, red then alpha bytes, interleaved.
      const __m256i bg = _mm256_packus_epi16(bb, gg);
      const __m256i ra = _mm256_packus_epi16(rr, rr);
      // In each half the blue bytes fill the lower eight places and the green ones the upper
      // eight; the byte shift brings green down to be interleaved with blue.
      const __m256i bgI = _mm256_unpacklo_epi8(bg, _mm256_srli_si256(bg, 8));
      const __m256i raI = _mm256_unpacklo_epi8(ra, alpha);
      // Because the halves stay apart, lo now holds pixels 0 to 3 and 8 to 11, hi holds 4 to 7 and
      // 12 to 15.
      const __m256i lo = _mm256_unpacklo_epi16(bgI, raI);
      const __m256i hi = _mm256_unpackhi_epi16(bgI, raI);
      // 0x20 joins the two low halves into pixels 0 to 7, and 0x31 below joins the high halves
      // into 8 to 15.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + int64_t{k} * 4), _mm256_permute2x128_si256(lo, hi, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + int64_t{k} * 4 + 32),
                          _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    BgraRowFrom<hs>(y, b, c, k, count, out);
  }
}

#endif

QON_AVX2_CLONES void SubsampledRows(const QonBHJMcuPlanes& pl, int32_t row0, int32_t col0, int32_t rows,
                                    int32_t count, uint8_t* out, int64_t outStride, int32_t pixelBytes) {
#if defined(__SSE2__)
  const int32_t hs = pl.hShift[1], vs = pl.vShift[1];
  // The direct forms need full-resolution luminance and two chroma planes of the same shape. The
  // last test turns away an odd col0 over halved chroma, which would begin in the middle of a
  // doubled sample; GatheredRows handles that and every other layout with the same results.
  if (pixelBytes == 4 && pl.hShift[0] == 0 && pl.vShift[0] == 0 && pl.hShift[2] == hs && pl.vShift[2] == vs &&
      pl.stride[2] == pl.stride[1] && (col0 & hs) == 0) {
    // Relaxed order is enough: the flag guards no other data, and both branches give the same
    // pixels, so a change between two calls does not show.
    if (gDecodeAvx2.load(std::memory_order_relaxed)) {
      if (hs && vs) return BgraRowsAvx2<1, 1>(pl, row0, col0, rows, count, out, outStride);
      if (hs) return BgraRowsAvx2<1, 0>(pl, row0, col0, rows, count, out, outStride);
      if (vs) return BgraRowsAvx2<0, 1>(pl, row0, col0, rows, count, out, outStride);
      return BgraRowsAvx2<0, 0>(pl, row0, col0, rows, count, out, outStride);
    }
    if (hs && vs) return BgraRows<1, 1>(pl, row0, col0, rows, count, out, outStride);
    if (hs) return BgraRows<1, 0>(pl, row0, col0, rows, count, out, outStride);
    if (vs) return BgraRows<0, 1>(pl, row0, col0, rows, count, out, outStride);
    return BgraRows<0, 0>(pl, row0, col0, rows, count, out, outStride);
  }
#endif
  GatheredRows(pl, row0, col0, rows, count, out, outStride, pixelBytes);
}

inline void Store(uint8_t* o, uint8_t r, uint8_t g, uint8_t b, int32_t pixelBytes) {
  o[0] = b;
  o[1] = g;
  o[2] = r;
  if (pixelBytes == 4) o[3] = 255;
}

}  // namespace

// Gives the same bytes as JpegConvertRun called for each row, but does the grouped part of all
// rows in one call.
void JpegConvertRows(const QonBHJImageInfo* frame, int32_t colourKind, QonBHJConversion form, const int32_t* p0,
                     const int32_t* p1, const int32_t* p2, int64_t planeStride, int32_t rows, int32_t count,
                     uint8_t* out, int64_t outStride, int32_t pixelBytes) {
  if (count <= 0 || rows <= 0) return;
  if (colourKind != QON_JPEG_COLOUR_YCBCR || form == QonBHJConversion::kTable) {
    for (int32_t i = 0; i < rows; ++i)
      JpegConvertRun(frame, colourKind, form, p0 + i * planeStride, p1 + i * planeStride, p2 + i * planeStride,
                     count, out + i * outStride, pixelBytes);
    return;
  }
  // With kLanesWideRest the pixels after the last whole group of eight use the wide form: of 21
  // pixels, 16 go through the lanes and 5 through WidePixel. A row shorter than eight is wide
  // throughout.
  const int32_t grouped = form == QonBHJConversion::kLanesWideRest ? count / 8 * 8 : count;
  LaneRows(p0, p1, p2, planeStride, rows, grouped, out, outStride, pixelBytes);
  if (grouped == count) return;
  // A second pass down the rows fills in the columns right of the grouped part, which the call
  // above left unwritten.
  for (int32_t i = 0; i < rows; ++i) {
    uint8_t* o = out + i * outStride + int64_t{grouped} * pixelBytes;
    for (int32_t k = grouped; k < count; ++k, o += pixelBytes) {
      const int64_t at = i * planeStride + k;
      uint8_t r, g, b;
      WidePixel(p0[at], p1[at], p2[at], &r, &g, &b);
      Store(o, r, g, b, pixelBytes);
    }
  }
}

// Always uses the lane arithmetic and takes the planes as YCbCr without asking; OfferSubsampled
// checks both conditions before it sets subsampled.
void JpegConvertSubsampledRows(const QonBHJMcuPlanes& planes, int32_t row0, int32_t col0, int32_t rows,
                               int32_t count, uint8_t* out, int64_t outStride, int32_t pixelBytes) {
  if (count > 0 && rows > 0) SubsampledRows(planes, row0, col0, rows, count, out, outStride, pixelBytes);
}

// The form matters for YCbCr only; the other kinds turn each sample into a byte directly.
void JpegConvertRun(const QonBHJImageInfo*, int32_t colourKind, QonBHJConversion form, const int32_t* p0,
                    const int32_t* p1, const int32_t* p2, int32_t count, uint8_t* out, int32_t pixelBytes) {
  if (count <= 0) return;
  uint8_t r, g, b;
  if (colourKind == QON_JPEG_COLOUR_YCBCR) {
    if (form == QonBHJConversion::kTable) {
      const YccTables& t = Tables();
      for (int32_t i = 0; i < count; ++i, out += pixelBytes) {
        TablePixel(t, p0[i], p1[i], p2[i], &r, &g, &b);
        Store(out, r, g, b, pixelBytes);
      }
      return;
    }
    int32_t grouped = form == QonBHJConversion::kLanesWideRest ? count / 8 * 8 : count;
    LaneRun(p0, p1, p2, grouped, out, pixelBytes);
    out += int64_t{grouped} * pixelBytes;
    for (int32_t i = grouped; i < count; ++i, out += pixelBytes) {
      WidePixel(p0[i], p1[i], p2[i], &r, &g, &b);
      Store(out, r, g, b, pixelBytes);
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i, out += pixelBytes) {
    if (colourKind == QON_JPEG_COLOUR_RGB) {
      r = JpegSampleToByte(p0[i]);
      g = JpegSampleToByte(p1[i]);
      b = JpegSampleToByte(p2[i]);
    } else {
      // Every kind other than YCbCr and RGB ends up here as grey from the first plane; p1 and p2
      // are not read.
      r = g = b = JpegSampleToByte(p0[i]);
    }
    Store(out, r, g, b, pixelBytes);
  }
}

// A null frame is accepted and skips the size and colour setup. OfferSubsampled looks at the frame
// again, so the info has to be still valid then.
QonBHJImageWriter::QonBHJImageWriter(const QonBHJImageInfo* frameInfo) : frame(frameInfo) {
  if (frame) {
    frameWidth = frame->width;
    frameHeight = frame->height;
    SelectConverter();
  }
  lanes = GetJpegLaneConversion();
}

// Needs a frame, which the constructor checks first. A kind the frame states is kept unless it
// lacks planes; QON_JPEG_COLOUR_OTHER is settled from the component count and ids, and stays as it
// is for two components or more than three.
void QonBHJImageWriter::SelectConverter() {
  colourKind = frame->colourKind;
  if (colourKind == QON_JPEG_COLOUR_OTHER) {
    const QonBHJComponentInfo* c = frame->components;
    if (frame->componentCount == 1) {
      colourKind = QON_JPEG_COLOUR_GREY;
    } else if (frame->componentCount == 3) {
      // 82, 71, 66 are the ASCII codes of R, G and B; three components with any other ids count as
      // YCbCr.
      colourKind = (c[0].id == 82 && c[1].id == 71 && c[2].id == 66) ? QON_JPEG_COLOUR_RGB : QON_JPEG_COLOUR_YCBCR;
    }
  }
  // The three-plane converters need three planes.
  if ((colourKind == QON_JPEG_COLOUR_YCBCR || colourKind == QON_JPEG_COLOUR_RGB) && frame->componentCount < 3) {
    colourKind = QON_JPEG_COLOUR_GREY;
  }
  // Fills the table during setup, so that the first converted row does not have to wait for it.
  if (colourKind == QON_JPEG_COLOUR_YCBCR) Tables();
}

// The MCU size arrives in blocks of 8 x 8 samples and is kept in pixels: 2 x 2 blocks become 16 x
// 16.
void QonBHJImageWriter::SetArea(int32_t mcusPerRow, int32_t mcuRows, int32_t mcuWidthBlocks, int32_t mcuHeightBlocks) {
  areaMcusPerRow = mcusPerRow;
  areaMcuRows = mcuRows;
  areaMcuWidth = 8 * mcuWidthBlocks;
  areaMcuHeight = 8 * mcuHeightBlocks;
}

// Combines the lane setting copied at construction with the subsampling switch as it stands at
// this call, so a later change of that switch takes effect only when this is called again.
void QonBHJImageWriter::OfferSubsampled() {
  subsampled = lanes && GetJpegSubsampledMcus() && frame && frame->componentCount == 3 &&
               colourKind == QON_JPEG_COLOUR_YCBCR;
}

// Cuts an area to the part inside the frame: 16 pixels from x = 96 in a frame 100 wide leave 4. A
// negative corner is refused, not trimmed, and on false *w and *h keep their old values.
bool QonBHJImageWriter::Clip(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* w, int32_t* h) const {
  // The subtraction is done in 64 bits because a very negative x, refused only further down, would
  // overflow 32.
  int64_t cw = std::min<int64_t>(width, int64_t{frameWidth} - x);
  int64_t ch = std::min<int64_t>(height, int64_t{frameHeight} - y);
  if (cw < 1 || ch < 1 || x < 0 || y < 0) return false;
  *w = static_cast<int32_t>(cw);
  *h = static_cast<int32_t>(ch);
  return true;
}
