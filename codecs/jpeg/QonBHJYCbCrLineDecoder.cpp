// Reduced-size line decoder.
#include "codecs/jpeg/QonBHJYCbCrLineDecoder.h"

#include <cstring>
#include <new>

#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJHuffmanDecoder.h"
#include "codecs/jpeg/QonBHJImageWriter.h"
#include "codecs/jpeg/QonBHJSegment.h"
#include "codecs/jpeg/QonBHJTargetClones.h"

#if defined(__GNUC__) && !defined(__clang__)
// The vectors never cross a call boundary that another compiler built.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

constexpr int32_t kShift = 64 - QonBHJHuffmanTable::kLookBits;

inline int32_t Sat16(int64_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int32_t>(v); }
inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
// Table indices cover -2048..2047; a mean beyond them is held at the edge
// instead of wrapping round to the other end of the tables.
inline int32_t Clamp12(int32_t v) { return v < -2048 ? -2048 : v > 2047 ? 2047 : v; }

bool IsEndOfData(const QonBHError& e) { return e.kind == QON_JPEG_KIND_PROBLEM && e.code == QON_JPEG_PROBLEM_END; }
bool IsFatal(const QonBHError& e) {
  return IsEndOfData(e) ||
         (e.kind == QON_JPEG_KIND_ERR && (e.code == QON_JPEG_ERR_CANCELLED || e.code == QON_JPEG_ERR_MEMORY));
}

// ---- Entropy decoding ----

// Decodes and drops the AC symbols from position k to the end of the block.
inline void SkipAc(QonBHJLocalBits& b, const QonBHJHuffmanTable& ac, int32_t k) {
  while (k < 64) {
    b.Ensure32();
    int32_t f = ac.fast[b.bits >> kShift];
    if (f) {
      k += ((f >> 12) & 15) + 1;
      b.Consume(f & 0xFF);
      continue;
    }
    int32_t length;
    uint32_t symbol = ac.Decode(static_cast<uint32_t>(b.bits >> 32), &length);
    b.Consume(length);
    if (symbol == 0) break;
    k += static_cast<int32_t>(symbol >> 4) + 1;
    b.Consume(static_cast<int32_t>(symbol & 15));
  }
}

// Coefficients up to zig-zag position 46 kept, the rest decoded and dropped.
// The first loop starts below 47 and a run adds at most 15, so a position
// there never passes 63.
void DecodeLevel6(QonBHJReadBitBuffer* br, const QonBHJHuffmanTable& dc, const QonBHJHuffmanTable& ac,
                  int32_t* prediction, int16_t* block) {
  std::memset(block, 0, 64 * sizeof(int16_t));
  QonBHJLocalBits b(br);
  *prediction = JpegWrap16(*prediction + JpegDcDifference(b, dc));
  block[0] = static_cast<int16_t>(*prediction);
  int32_t k = 1;
  while (k < 47) {
    b.Ensure32();
    int32_t f = ac.fast[b.bits >> kShift];
    if (f) {
      k += (f >> 12) & 15;
      b.Consume(f & 0xFF);
      block[kJpegNaturalOrder[k]] = static_cast<int16_t>(f >> 16);
      ++k;
      continue;
    }
    int32_t length;
    uint32_t symbol = ac.Decode(static_cast<uint32_t>(b.bits >> 32), &length);
    b.Consume(length);
    if (symbol == 0) {
      b.Store();
      return;
    }
    k += static_cast<int32_t>(symbol >> 4);
    int32_t size = static_cast<int32_t>(symbol & 15);
    if (size) block[kJpegNaturalOrder[k]] = JpegWrap16(b.Extended(size));
    ++k;
  }
  SkipAc(b, ac, k);
  b.Store();
}

void DecodeDcOnly(QonBHJReadBitBuffer* br, const QonBHJHuffmanTable& dc, const QonBHJHuffmanTable& ac,
                  int32_t* prediction, int16_t* block) {
  QonBHJLocalBits b(br);
  *prediction = JpegWrap16(*prediction + JpegDcDifference(b, dc));
  block[0] = static_cast<int16_t>(*prediction);
  SkipAc(b, ac, 1);
  b.Store();
}

// ---- The 6 x 6 transform ----

// One pass over six inputs (the seventh and eighth taken as zero) into
// eight outputs; right shifts are arithmetic.
template <typename T>
[[gnu::always_inline]] inline void Pass6(const T* z, T* w) {
  const T z0 = z[0], z1 = z[1], z2 = z[2], z3 = z[3], z4 = z[4], z5 = z[5];
  T t10 = z0 + z4;
  T t11 = z0 - z4;
  T u = (z2 >> 4) * 6;
  T t0 = t10 + z2;
  T t3 = t10 - z2;
  T t1 = t11 + u;
  T t2 = t11 - u;
  T z13 = z5 + z3;
  T z10 = z5 - z3;
  T t7 = z13 + z1;
  T e = ((z10 + z1) >> 4) * 29;
  T t6 = e - (z10 >> 4) * 41 - t7;
  T t5 = ((z1 - z13) >> 4) * 22 - t6;
  T t4 = (z1 >> 4) * 17 - e + t5;
  w[0] = t0 + t7;
  w[7] = t0 - t7;
  w[1] = t1 + t6;
  w[6] = t1 - t6;
  w[2] = t2 + t5;
  w[5] = t2 - t5;
  w[4] = t3 + t4;
  w[3] = t3 - t4;
}

// The transform in 64-bit steps, for blocks whose sums could leave 32 bits.
// Output transposed: sample (r, c) at out[8 * c + r].
void Transform6Wide(const int32_t* z, int16_t* out) {
  int64_t w[8][6];
  for (int c = 0; c < 6; ++c) {
    int64_t col[8];
    const int64_t in[6] = {z[c], z[6 + c], z[12 + c], z[18 + c], z[24 + c], z[30 + c]};
    Pass6<int64_t>(in, col);
    for (int r = 0; r < 8; ++r) w[r][c] = col[r];
  }
  for (int r = 0; r < 8; ++r) {
    int64_t o[8];
    Pass6<int64_t>(w[r], o);
    for (int k = 0; k < 8; ++k) out[8 * k + r] = static_cast<int16_t>(Sat16(o[k] >> 8));
  }
}

typedef int32_t V8 __attribute__((vector_size(32)));
typedef int16_t V8s __attribute__((vector_size(16)));

// Coefficient-multiplier products of rows and columns 0 to 5 always fit 32
// bits (at most 32768 x 65535); their sums may not. Blocks whose products
// stay below 2^21 (every block of an 8-bit image) run in 32-bit lanes,
// where no step can overflow: the column pass on eight lanes of columns, the
// row pass on eight lanes of rows; others (damaged data, 16-bit tables) take
// the 64-bit form. A column whose rows 1 to 5 are zero gives its first value
// in all eight rows either way. Output transposed: sample (r, c) at
// out[8 * c + r].
}  // namespace

QON_AVX2_CLONES void JpegTransform6(const int16_t* coef, const int32_t* mult, int16_t* out) {
  V8 z[6];
  V8 big = V8{};
  for (int r = 0; r < 6; ++r) {
    V8s c16;
    V8 m;
    std::memcpy(&c16, coef + 8 * r, sizeof c16);
    std::memcpy(&m, mult + 8 * r, sizeof m);
    V8 v = __builtin_convertvector(c16, V8) * m;
    z[r] = v;
    V8 negative = v < 0;
    big |= (v & ~negative) | (-v & negative);
  }
  uint32_t any = 0;
  for (int c = 0; c < 8; ++c) any |= static_cast<uint32_t>(big[c]);
  if (any >= (1u << 21)) {
    int32_t flat[36];
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 6; ++c) flat[6 * r + c] = z[r][c];
    Transform6Wide(flat, out);
    return;
  }
  V8 w[8];
  Pass6<V8>(z, w);
  // Rows to columns (columns 6 and 7 are not needed).
  V8 a0 = __builtin_shufflevector(w[0], w[1], 0, 8, 1, 9, 4, 12, 5, 13);
  V8 a1 = __builtin_shufflevector(w[0], w[1], 2, 10, 3, 11, 6, 14, 7, 15);
  V8 a2 = __builtin_shufflevector(w[2], w[3], 0, 8, 1, 9, 4, 12, 5, 13);
  V8 a3 = __builtin_shufflevector(w[2], w[3], 2, 10, 3, 11, 6, 14, 7, 15);
  V8 a4 = __builtin_shufflevector(w[4], w[5], 0, 8, 1, 9, 4, 12, 5, 13);
  V8 a5 = __builtin_shufflevector(w[4], w[5], 2, 10, 3, 11, 6, 14, 7, 15);
  V8 a6 = __builtin_shufflevector(w[6], w[7], 0, 8, 1, 9, 4, 12, 5, 13);
  V8 a7 = __builtin_shufflevector(w[6], w[7], 2, 10, 3, 11, 6, 14, 7, 15);
  V8 b0 = __builtin_shufflevector(a0, a2, 0, 1, 8, 9, 4, 5, 12, 13);
  V8 b1 = __builtin_shufflevector(a0, a2, 2, 3, 10, 11, 6, 7, 14, 15);
  V8 b2 = __builtin_shufflevector(a1, a3, 0, 1, 8, 9, 4, 5, 12, 13);
  V8 b3 = __builtin_shufflevector(a1, a3, 2, 3, 10, 11, 6, 7, 14, 15);
  V8 b4 = __builtin_shufflevector(a4, a6, 0, 1, 8, 9, 4, 5, 12, 13);
  V8 b5 = __builtin_shufflevector(a4, a6, 2, 3, 10, 11, 6, 7, 14, 15);
  V8 b6 = __builtin_shufflevector(a5, a7, 0, 1, 8, 9, 4, 5, 12, 13);
  V8 b7 = __builtin_shufflevector(a5, a7, 2, 3, 10, 11, 6, 7, 14, 15);
  V8 t[6];
  t[0] = __builtin_shufflevector(b0, b4, 0, 1, 2, 3, 8, 9, 10, 11);
  t[1] = __builtin_shufflevector(b1, b5, 0, 1, 2, 3, 8, 9, 10, 11);
  t[2] = __builtin_shufflevector(b2, b6, 0, 1, 2, 3, 8, 9, 10, 11);
  t[3] = __builtin_shufflevector(b3, b7, 0, 1, 2, 3, 8, 9, 10, 11);
  t[4] = __builtin_shufflevector(b0, b4, 4, 5, 6, 7, 12, 13, 14, 15);
  t[5] = __builtin_shufflevector(b1, b5, 4, 5, 6, 7, 12, 13, 14, 15);
  V8 o[8];
  Pass6<V8>(t, o);
  const V8 lo = V8{} - 32768;
  const V8 hi = V8{} + 32767;
  for (int k = 0; k < 8; ++k) {
    V8 v = o[k] >> 8;
    V8 below = v < lo;
    v = (v & ~below) | (lo & below);
    V8 above = v > hi;
    v = (v & ~above) | (hi & above);
    V8s narrow = __builtin_convertvector(v, V8s);
    std::memcpy(out + 8 * k, &narrow, sizeof narrow);
  }
}

namespace {

// ---- Output kernels ----

struct Shape {
  int hBlocks, vBlocks;           // luminance blocks across and down
  int hRatio, vRatio;             // chroma subsampling
  int cRows, cCols, cShift;       // chroma window of one pixel
};

constexpr Shape ShapeOf(int layout, int scale) {
  switch (layout) {
    case QON_JPEG_LAYOUT_422:
      return scale == 2 ? Shape{2, 1, 2, 1, 2, 1, 1} : Shape{2, 1, 2, 1, 2, 2, 2};
    case QON_JPEG_LAYOUT_440:
      return scale == 2 ? Shape{1, 2, 1, 2, 1, 2, 1} : Shape{1, 2, 1, 2, 1, 4, 2};
    case QON_JPEG_LAYOUT_420:
      return scale == 2 ? Shape{2, 2, 2, 2, 1, 1, 0} : Shape{2, 2, 2, 2, 2, 2, 2};
    case QON_JPEG_LAYOUT_444:
      return scale == 2 ? Shape{1, 1, 1, 1, 2, 2, 2} : Shape{1, 1, 1, 1, 2, 4, 3};
    default:
      return Shape{1, 1, 1, 1, 0, 0, 0};
  }
}

inline void TablePixel(const int32_t* const* t, int32_t y, int32_t cb, int32_t cr, uint8_t* o) {
  int32_t yv = t[0][Clamp12(y) & 0xFFF];
  cb = Clamp12(cb) & 0xFFF;
  cr = Clamp12(cr) & 0xFFF;
  o[0] = Clamp255((yv + t[4][cb]) >> 16);
  o[1] = Clamp255((yv + t[1][cb] + t[2][cr]) >> 16);
  o[2] = Clamp255((yv + t[3][cr]) >> 16);
}

// The 16-bit lane arithmetic: y8 is the pixel's luminance byte, cb and cr
// means with two fraction bits; products keep their high halves.
inline void LanePixel(int32_t y8, int32_t cb, int32_t cr, uint8_t* o) {
  o[0] = Clamp255(Sat16(y8 + ((cb * 29032) >> 16)));
  o[1] = Clamp255(Sat16(Sat16(y8 - ((cb * 5638) >> 16)) - ((cr * 11700) >> 16)));
  o[2] = Clamp255(Sat16(y8 + ((cr * 22970) >> 16)));
}

// Sample (r, c) of a block of samples (the transform stores them by column).
inline int32_t At(const int16_t* block, int r, int c) { return block[8 * c + r]; }

// Scales 2 and 4 of the colour layouts. Each output pixel takes the mean of
// two rows of scale columns of the luminance block under it (at scale 4
// only the first two of its four rows) and of its chroma window. The lane
// form sums in 16 bits with saturation (taken once on the exact sum).
template <int L, int S, bool Lanes>
void ColourKernel(QonBHJYCbCr422Decoder* d, int32_t x, int32_t) {
  constexpr Shape sh = ShapeOf(L, S);
  constexpr int outW = 8 * sh.hBlocks / S;
  constexpr int outH = 8 * sh.vBlocks / S;
  constexpr int yShift = S == 2 ? 2 : 3;
  constexpr int cb = sh.hBlocks * sh.vBlocks;
  const int16_t* cbs = d->samples[cb];
  const int16_t* crs = d->samples[cb + 1];
  uint8_t* base = d->bandRows + 3 * static_cast<int64_t>(x) * outW;
  for (int j = 0; j < outH; ++j) {
    uint8_t* o = base + static_cast<int64_t>(j) * d->stride;
    const int fy = S * j;
    for (int i = 0; i < outW; ++i, o += 3) {
      const int fx = S * i;
      const int16_t* yb = d->samples[(fy / 8) * sh.hBlocks + fx / 8];
      const int yr = fy % 8, yc = fx % 8;
      const int cr0 = fy / sh.vRatio, cc0 = fx / sh.hRatio;
      int32_t ys = 0, cs = 0, rs = 0;
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < S; ++c) ys += At(yb, yr + r, yc + c);
      for (int r = 0; r < sh.cRows; ++r)
        for (int c = 0; c < sh.cCols; ++c) {
          cs += At(cbs, cr0 + r, cc0 + c);
          rs += At(crs, cr0 + r, cc0 + c);
        }
      if constexpr (Lanes) {
        LanePixel(Sat16((Sat16(ys) >> (yShift + 2)) + 128), Sat16(cs) >> sh.cShift, Sat16(rs) >> sh.cShift, o);
      } else {
        TablePixel(d->ycc, ys >> yShift, cs >> sh.cShift, rs >> sh.cShift, o);
      }
    }
  }
}

template <int S>
void GreyKernel(QonBHJYCbCr422Decoder* d, int32_t x, int32_t) {
  constexpr int out = 8 / S;
  constexpr int shift = S == 2 ? 4 : 5;
  const int16_t* y = d->samples[0];
  uint8_t* base = d->bandRows + 3 * static_cast<int64_t>(x) * out;
  for (int j = 0; j < out; ++j) {
    uint8_t* o = base + static_cast<int64_t>(j) * d->stride;
    for (int i = 0; i < out; ++i, o += 3) {
      int32_t s = 0;
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < S; ++c) s += At(y, S * j + r, S * i + c);
      o[0] = o[1] = o[2] = Clamp255((s >> shift) + 128);
    }
  }
}

// Scale 8: the DC mean of each block kept per MCU column; the band is
// converted once the MCU row is done.
void DcKernel(QonBHJYCbCr422Decoder* d, int32_t x, int32_t) {
  for (int32_t k = 0; k < d->blockCount; ++k) {
    int64_t v = (int64_t{d->coefficients[k][0]} * d->dcMultiplier[d->blockComponent[k]]) >> 1;
    d->dcLines[k][x] = static_cast<int16_t>(Sat16(v));
  }
}

template <int L>
void DcRowEnd(QonBHJYCbCr422Decoder* d, int32_t) {
  const int16_t* l[6];
  for (int k = 0; k < 6; ++k) l[k] = d->dcLines[k].get();
  uint8_t* r0 = d->bandRows;
  uint8_t* r1 = d->bandRows + d->stride;
  for (int32_t m = 0; m < d->mcusPerRow; ++m) {
    if constexpr (L == QON_JPEG_LAYOUT_422) {
      TablePixel(d->ycc, l[0][m], l[2][m], l[3][m], r0 + 6 * m);
      TablePixel(d->ycc, l[1][m], l[2][m], l[3][m], r0 + 6 * m + 3);
    } else if constexpr (L == QON_JPEG_LAYOUT_440) {
      TablePixel(d->ycc, l[0][m], l[2][m], l[3][m], r0 + 3 * m);
      TablePixel(d->ycc, l[1][m], l[2][m], l[3][m], r1 + 3 * m);
    } else if constexpr (L == QON_JPEG_LAYOUT_420) {
      TablePixel(d->ycc, l[0][m], l[4][m], l[5][m], r0 + 6 * m);
      TablePixel(d->ycc, l[1][m], l[4][m], l[5][m], r0 + 6 * m + 3);
      TablePixel(d->ycc, l[2][m], l[4][m], l[5][m], r1 + 6 * m);
      TablePixel(d->ycc, l[3][m], l[4][m], l[5][m], r1 + 6 * m + 3);
    } else if constexpr (L == QON_JPEG_LAYOUT_444) {
      TablePixel(d->ycc, l[0][m], l[1][m], l[2][m], r0 + 3 * m);
    } else {
      uint8_t* o = r0 + 3 * m;
      o[0] = o[1] = o[2] = Clamp255((l[0][m] >> 2) + 128);
    }
  }
}

template <int L>
QonBHJReducedKernel ColourKernelFor(int32_t scale, bool lanes) {
  if (L == QON_JPEG_LAYOUT_422 && lanes) {
    return scale == 2 ? ColourKernel<L, 2, true> : ColourKernel<L, 4, true>;
  }
  return scale == 2 ? ColourKernel<L, 2, false> : ColourKernel<L, 4, false>;
}

}  // namespace

QonBHJReducedKernel JpegReducedKernel(int32_t layout, int32_t scale, bool lanes) {
  if (scale == 8) return DcKernel;
  switch (layout) {
    case QON_JPEG_LAYOUT_422:
      return ColourKernelFor<QON_JPEG_LAYOUT_422>(scale, lanes);
    case QON_JPEG_LAYOUT_440:
      return ColourKernelFor<QON_JPEG_LAYOUT_440>(scale, lanes);
    case QON_JPEG_LAYOUT_420:
      return ColourKernelFor<QON_JPEG_LAYOUT_420>(scale, lanes);
    case QON_JPEG_LAYOUT_444:
      return ColourKernelFor<QON_JPEG_LAYOUT_444>(scale, lanes);
    default:
      return scale == 2 ? GreyKernel<2> : GreyKernel<4>;
  }
}

QonBHJReducedRowEnd JpegReducedRowEnd(int32_t layout) {
  switch (layout) {
    case QON_JPEG_LAYOUT_422:
      return DcRowEnd<QON_JPEG_LAYOUT_422>;
    case QON_JPEG_LAYOUT_440:
      return DcRowEnd<QON_JPEG_LAYOUT_440>;
    case QON_JPEG_LAYOUT_420:
      return DcRowEnd<QON_JPEG_LAYOUT_420>;
    case QON_JPEG_LAYOUT_444:
      return DcRowEnd<QON_JPEG_LAYOUT_444>;
    default:
      return DcRowEnd<QON_JPEG_LAYOUT_GREY>;
  }
}

int32_t JpegReducedLayout(const QonBHJImageInfo& info, const QonBHJMcuGeometry& g, bool anyColourKind) {
  if (info.componentCount == 1) return info.colourKind == QON_JPEG_COLOUR_GREY ? QON_JPEG_LAYOUT_GREY : -1;
  if (info.componentCount != 3) return QON_JPEG_LAYOUT_NONE;
  if (!anyColourKind && info.colourKind != QON_JPEG_COLOUR_YCBCR) return QON_JPEG_LAYOUT_NONE;
  // Chroma of one block per MCU each; the luminance blocks decide the layout.
  if (g.compH[1] != 1 || g.compV[1] != 1 || g.compH[2] != 1 || g.compV[2] != 1) return QON_JPEG_LAYOUT_NONE;
  const int32_t h = g.compH[0];
  const int32_t v = g.compV[0];
  if (h == 2 && v == 1) return QON_JPEG_LAYOUT_422;
  if (h == 1 && v == 2) return QON_JPEG_LAYOUT_440;
  if (h == 2 && v == 2) return QON_JPEG_LAYOUT_420;
  if (h == 1 && v == 1) return QON_JPEG_LAYOUT_444;
  return QON_JPEG_LAYOUT_NONE;
}

QonBHJYCbCr422Decoder::QonBHJYCbCr422Decoder() : lanes(GetJpegLaneConversion()) {}

QonBHJYCbCr422Decoder::~QonBHJYCbCr422Decoder() = default;

void QonBHJYCbCr422Decoder::DecodeMcu() {
  QonBHJReadBitBuffer* br = bits.get();
  for (int32_t k = 0; k < blockCount; ++k) {
    const int32_t c = blockComponent[k];
    if (dcOnly) {
      DecodeDcOnly(br, *dcTable[c], *acTable[c], &dcPrediction[c], coefficients[k]);
    } else {
      DecodeLevel6(br, *dcTable[c], *acTable[c], &dcPrediction[c], coefficients[k]);
    }
  }
}

bool QonBHJYCbCrLineDecoder::Begin(QonBHJReadBuffer* byteReader, const QonBHJScanInfo* scan, QonBHJImageInfo* info,
                                   const QonBHJMcuGeometry* g, const QonBHJHuffmanTable* dcTables,
                                   const QonBHJHuffmanTable* acTables, const uint16_t (*quantTables)[64],
                                   uint8_t quantDefined, int32_t interval, int32_t, int32_t newScale,
                                   bool acceptAnyColourKind) {
  if (!byteReader || !scan || !info || !g || !dcTables || !acTables || !quantTables) return false;
  // Kernels exist for these three reductions only.
  if (newScale != 2 && newScale != 4 && newScale != 8) return false;
  layout = JpegReducedLayout(*info, *g, acceptAnyColourKind);
  if (layout == QON_JPEG_LAYOUT_NONE) return false;
  // A sequential scan of all the frame's components.
  if (scan->spectralStart != 0 || scan->spectralEnd != 63 || scan->approxHigh != 0 || scan->approxLow != 0) {
    return false;
  }
  scale = newScale;
  dcOnly = scale == 8;
  const int32_t n = info->componentCount;
  for (int32_t c = 0; c < n; ++c) {
    const QonBHJComponentInfo& ci = info->components[c];
    if (!(scan->componentMask & (1 << c))) return false;
    if (ci.dcTable < 0 || ci.dcTable > 3 || ci.acTable < 0 || ci.acTable > 3 || ci.quantTable < 0 ||
        ci.quantTable > 3) {
      return false;
    }
    // Tables the scan would decode with must have been given.
    if (!dcTables[ci.dcTable].HasCodes() || !acTables[ci.acTable].HasCodes() ||
        !(quantDefined & (1u << ci.quantTable))) {
      return false;
    }
    dcTable[c] = &dcTables[ci.dcTable];
    acTable[c] = &acTables[ci.acTable];
    dcPrediction[c] = 0;
    idct[c].SetQuantTable(quantTables[ci.quantTable]);
    dcMultiplier[c] = quantTables[ci.quantTable][0];
    for (int32_t r = 0; r < 6; ++r)
      for (int32_t k = 0; k < 8; ++k) multipliers[c][8 * r + k] = k < 6 ? idct[c].multipliers[8 * r + k] : 0;
  }

  // Geometry. One component is coded block by block whatever its factors.
  int32_t hBlocks = 1, vBlocks = 1;
  if (layout == QON_JPEG_LAYOUT_GREY) {
    mcusPerRow = (info->width + 7) / 8;
    mcuRows = (info->height + 7) / 8;
    blockCount = 1;
    blockComponent[0] = 0;
  } else {
    hBlocks = g->compH[0];
    vBlocks = g->compV[0];
    mcusPerRow = g->mcusPerRow;
    mcuRows = g->mcuRows;
    blockCount = hBlocks * vBlocks + 2;
    for (int32_t k = 0; k < blockCount; ++k) blockComponent[k] = k < blockCount - 2 ? 0 : k - blockCount + 3;
  }
  if (info->width <= 0 || info->height <= 0 || mcusPerRow <= 0 || mcuRows <= 0) return false;
  mcuWidth = hBlocks * 8 / scale;
  mcuHeight = vBlocks * 8 / scale;
  const int64_t paddedWidth = int64_t{mcusPerRow} * mcuWidth;
  const int64_t paddedHeight = int64_t{mcuRows} * mcuHeight;
  if (scale == 8) {
    outputWidth = static_cast<int32_t>(paddedWidth);
    outputHeight = static_cast<int32_t>(paddedHeight);
  } else {
    outputWidth = info->width / scale;
    outputHeight = info->height / scale;
  }
  // A frame smaller than the reduction has no rows to give.
  if (outputWidth <= 0 || outputHeight <= 0) return false;
  info->outputWidth = outputWidth;
  info->outputHeight = outputHeight;

  stride = static_cast<int32_t>((paddedWidth * 3 + 3) & ~int64_t{3});
  band.reset(new (std::nothrow) uint8_t[static_cast<size_t>(stride) * mcuHeight]());
  if (!band) return false;
  bandRows = band.get();
  lineMask = mcuHeight - 1;
  // Whole rows of the output size (at one eighth the padded width).
  lineBytes = outputWidth * 3;

  outputKernel = JpegReducedKernel(layout, scale, lanes);
  rowEnd = nullptr;
  if (scale == 8) {
    rowEnd = JpegReducedRowEnd(layout);
    for (int32_t k = 0; k < blockCount; ++k) {
      dcLines[k].reset(new (std::nothrow) int16_t[static_cast<size_t>(mcusPerRow)]());
      if (!dcLines[k]) return false;
    }
  }
  const QonBHJYccTableSet t = GetJpegYccTables();
  ycc[0] = t.y;
  ycc[1] = t.cbG;
  ycc[2] = t.crG;
  ycc[3] = t.crR;
  ycc[4] = t.cbB;

  reader = byteReader;
  bits.reset(new (std::nothrow) QonBHJReadBitBuffer(byteReader));
  if (!bits) return false;
  restartInterval = interval;
  lineIndex = 0;
  firstCall = true;
  rowFailed = false;
  return true;
}

uint8_t* QonBHJYCbCrLineDecoder::NextLine(uint8_t* destination) {
  rowFailed = false;
  if (!band || !outputKernel) return nullptr;
  if (firstCall) {
    firstCall = false;
    nextRestartMcu = restartInterval - 1;
    restartCount = 0;
    restartBase = restartInterval;
    mcuRowsDone = 0;
    mcuIndex = 0;
  }
  if (lineIndex >= outputHeight) return nullptr;
  uint8_t* row = GetLine(lineIndex);
  if ((lineIndex & lineMask) == 0) {
    if (mcuRowsDone >= mcuRows) return nullptr;
    const bool damaged = DecodeMcuRow();
    ++mcuRowsDone;
    if (damaged) {
      ++lineIndex;
      rowFailed = true;
      return nullptr;
    }
  }
  ++lineIndex;
  if (destination) std::memcpy(destination, row, static_cast<size_t>(lineBytes));
  return row;
}

bool QonBHJYCbCrLineDecoder::DecodeMcuRow() {
  bool damaged = false;
  const int32_t row = mcuRowsDone;
  const int32_t rowStart = row * mcusPerRow;
  const int32_t rowEndIndex = rowStart + mcusPerRow;
  // Driven by the MCU index, which a restart marker may move on: MCUs a
  // resynchronisation skips keep what the band held, and later MCUs keep
  // their columns. An index moved back before this row decodes MCUs that
  // have no place any more.
  for (; mcuIndex < rowEndIndex; ++mcuIndex) {
    try {
      DecodeMcu();
      // Bits taken past a marker or the end of the data: the MCU was decoded
      // from zeros and is not shown.
      bits->CheckOverrun();
      const int32_t x = mcuIndex - rowStart;
      if (x >= 0) {
        if (!dcOnly) {
          for (int32_t k = 0; k < blockCount; ++k) {
            JpegTransform6(coefficients[k], multipliers[blockComponent[k]], samples[k]);
          }
        }
        outputKernel(this, x, row);
      }
      RestartStep();
    } catch (const QonBHError& e) {
      if (IsFatal(e)) throw;
      damaged = true;
      if (e.kind == QON_JPEG_KIND_MARKER) {
        Resynchronise(e);
      } else if (bits->Overrun()) {
        // Damaged data that also ran into a marker or the end.
        try {
          bits->ThrowOverrun();
        } catch (const QonBHError& overrun) {
          if (IsFatal(overrun)) throw;
          Resynchronise(overrun);
        }
      }
    }
  }
  if (rowEnd) rowEnd(this, row);
  return damaged;
}

void QonBHJYCbCrLineDecoder::RestartStep() {
  if (restartInterval <= 0 || mcuIndex != nextRestartMcu || int64_t{mcuIndex} + 1 >= int64_t{mcusPerRow} * mcuRows) {
    return;
  }
  bits->Reset();
  const uint32_t m = NextMarker(reader);
  if (m < 0xD0 || m > 0xD7) {
    reader->pushedMarker = static_cast<uint8_t>(m);
    ThrowJpegMarker(static_cast<int32_t>(m));
  }
  const int32_t n = static_cast<int32_t>(m) - 0xD0;
  if (n == restartCount % 8) {
    ResetPredictions();
    mcuIndex = restartInterval * n + restartBase - 1;
  }
  ++restartCount;
  if (restartCount % 8 == 0) restartBase = restartInterval + mcuIndex + 1;
  nextRestartMcu = restartInterval + mcuIndex;
}

void QonBHJYCbCrLineDecoder::Resynchronise(const QonBHError& error) {
  int32_t n = error.GetMarker() - 0xD0;
  if (n < 0 || n > 7 || restartInterval == 0) throw error;
  // The restart marker is taken here.
  reader->pushedMarker = 0;
  ResetPredictions();
  bits->Reset();
  restartCount %= 8;
  const int32_t distance = nextRestartMcu - mcuIndex;
  if (distance < restartInterval / 4 || distance > 3 * restartInterval / 4) {
    const int32_t wrap = n - restartCount + 8;
    if (wrap >= 0 && wrap <= 2) n += 8;
    mcuIndex = restartInterval * n + restartBase - 1;
    restartCount = n + 1;
    if (restartCount % 8 == 0) restartBase = restartInterval + mcuIndex + 1;
    nextRestartMcu = restartInterval + mcuIndex;
  }
}
