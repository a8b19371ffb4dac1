// Back-end colour kernels.
#include "QonE/server/QonEBackEndConversion.h"

#include <algorithm>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"

const uint8_t kBackEndDither[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

namespace {

constexpr int16_t kFail = int16_t(0xFFFF);

// The block's members for one line, kept in locals.
struct BackEnd {
  const int32_t* m;
  const uint16_t* t[3];
  const uint16_t* u[3];
  int64_t n;       // entries of each output table
  int64_t n2;      // entries of each dithered table
  int64_t f, g;    // highlight pre-scale and post-scale
  int64_t p, s;    // luminance and hue factors, 256 = 1.0
  int64_t limit;   // the highlight limit in the working domain
  int32_t shift;   // of the matrix: its divisor is 1 << shift
};

// x / (1 << shift), truncated toward zero as the division would.
inline int64_t DivPow2(int64_t x, int32_t shift) {
  return (x + ((x >> 63) & ((int64_t(1) << shift) - 1))) >> shift;
}

// Brings the channels above the limit back to it while keeping the hue and
// the pixel's total; v holds non-negative values afterwards, none above the
// limit. Products are formed in 64 bits throughout.
inline void Highlight(const BackEnd& b, int64_t v[3]) {
  const int64_t lim = b.limit;
  for (int c = 0; c < 3; ++c) v[c] = std::max<int64_t>(v[c], 0);
  const int64_t top = std::max(v[0], std::max(v[1], v[2]));
  if (top <= lim) return;
  if (v[0] > lim && v[1] > lim && v[2] > lim) {
    v[0] = v[1] = v[2] = lim;
    return;
  }
  int64_t rec[3];
  for (int c = 0; c < 3; ++c) {
    if (v[c] > lim) {
      rec[c] = b.p > 0 ? lim + (v[c] - lim) * b.p / 256 : lim;
      if (b.s != 256) v[c] = lim + (v[c] - lim) * b.s / 256;
    } else {
      rec[c] = v[c];
    }
  }
  const int64_t e = rec[0] + rec[1] + rec[2] - 2 * lim;
  int x, y, z;
  if (v[2] >= v[0] && v[2] >= v[1]) {
    x = 2, y = 0, z = 1;
  } else if (v[0] > v[1]) {
    x = 0, y = 1, z = 2;
  } else {
    x = 1, y = 0, z = 2;
  }
  const int64_t d = 2 * v[x] - v[y] - v[z];
  if (d <= 0) {
    // Only three equal values get here, none above the limit.
    for (int c = 0; c < 3; ++c) v[c] = std::clamp<int64_t>(v[c], 0, lim);
    return;
  }
  const int64_t dy = v[x] - v[y], dz = v[x] - v[z];
  const int64_t ny = (dy * e + dz * lim) / d;
  const int64_t nz = (dz * e + dy * lim) / d;
  v[y] = std::clamp<int64_t>(ny, 0, lim);
  v[z] = std::clamp<int64_t>(nz, 0, lim);
  v[x] = lim;
}

template <int kStep, bool kMatrix, bool kFine, bool kHighlight>
void Kernel(const BackEnd& b, uint16_t* px, int32_t count, int32_t row) {
  const uint8_t* dither = kBackEndDither + 4 * (row & 3);
  const int32_t* m = b.m;
  for (int32_t i = 0; i < count; ++i, px += kStep) {
    int64_t v[3];
    if constexpr (kMatrix) {
      for (int c = 0; c < 3; ++c)
        v[c] = DivPow2(int64_t(m[3 * c]) * px[0] + int64_t(m[3 * c + 1]) * px[1] + int64_t(m[3 * c + 2]) * px[2],
                       b.shift);
    } else {
      for (int c = 0; c < 3; ++c) v[c] = (kFine && kHighlight) ? b.f * px[c] : px[c];
    }
    // Highlight leaves values within 0..limit as they are: most pixels
    // skip the call.
    if constexpr (kHighlight) {
      const int64_t lim = b.limit;
      if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] > lim || v[1] > lim || v[2] > lim) Highlight(b, v);
    }
    const int64_t d = dither[i & 3];
    for (int c = 0; c < 3; ++c) {
      if constexpr (!kFine) {
        const int64_t k = kHighlight ? v[c] : std::clamp<int64_t>(v[c], 0, b.n - 1);
        px[c] = b.t[c][k];
      } else if constexpr (!kHighlight) {
        const int64_t k = kMatrix ? v[c] + d : 16 * v[c] + d;
        px[c] = b.u[c][std::clamp<int64_t>(k, 0, b.n2 - 1)];
      } else {
        px[c] = b.u[c][b.g * v[c] + d];
      }
    }
  }
}

template <int kStep>
int16_t Apply(QonZColorConversionBlock* block, uint16_t* line, int32_t count, uint8_t matrixFlag, int32_t row) {
  if (!block) return kFail;
  if (count < 1) return 0;
  block->BuildTables();
  if (!block->TablesValid()) return kFail;
  const int32_t s = block->fineTableFactor;
  BackEnd b{};
  b.m = block->fixedBackEndMatrix;
  for (int c = 0; c < 3; ++c) {
    b.t[c] = block->outputTables[c].GetData();
    b.u[c] = block->fineOutputTables[c].GetData();
  }
  b.n = block->outputTables[0].GetCount();
  b.n2 = block->fineOutputTables[0].GetCount();
  b.f = block->fineStep;
  b.g = block->fineCountPerStep;
  b.p = block->stageValues[0];
  b.s = block->stageValues[1];
  const bool fine = s == 16;
  if (b.n < 1 || (fine && b.n2 < 16 * (b.n + 1))) return kFail;
  const bool highlight = b.p >= 0;
  const int64_t l = std::min<int64_t>(block->stageValues[2], b.n - 1);
  b.limit = fine && highlight ? b.f * l : l;
  // Divisors 1024, 1024 / 16 or 1024 / f; f is a power of two up to 16.
  int32_t fshift = 0;
  while ((int64_t(1) << fshift) < b.f) ++fshift;
  if ((int64_t(1) << fshift) != b.f || fshift > 4) return kFail;
  b.shift = !fine ? 10 : highlight ? 10 - fshift : 6;

  using K = void (*)(const BackEnd&, uint16_t*, int32_t, int32_t);
  static constexpr K kernels[8] = {
      Kernel<kStep, false, false, false>, Kernel<kStep, false, false, true>, Kernel<kStep, false, true, false>,
      Kernel<kStep, false, true, true>,   Kernel<kStep, true, false, false>, Kernel<kStep, true, false, true>,
      Kernel<kStep, true, true, false>,   Kernel<kStep, true, true, true>};
  const int index = (matrixFlag ? 4 : 0) | (fine ? 2 : 0) | (highlight ? 1 : 0);
  kernels[index](b, line, count, row);
  return 0;
}

}  // namespace

int16_t ApplyBackEndConversionLine48(QonZColorConversionBlock* block, uint16_t* line, int32_t count, uint16_t,
                                     uint8_t matrixFlag, int32_t row) {
  return Apply<3>(block, line, count, matrixFlag, row);
}

int16_t ApplyBackEndConversionLine64(QonZColorConversionBlock* block, uint16_t* line, int32_t count, uint16_t,
                                     uint8_t matrixFlag, int32_t row) {
  return Apply<4>(block, line, count, matrixFlag, row);
}
