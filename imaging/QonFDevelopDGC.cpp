// Local luminance adjustment: the DGC and AVGC stages.
#include "imaging/QonFDevelopDGC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Adjusts luminance in two passes, with a fifth sample carrying the result between them. The first
// pass puts a locally adjusted luminance beside the four input samples; the second averages the
// gap between samples 3 and 4 over a box and adds it to the colours. Both take their lines from a
// window set up in Execute, which must succeed before ProcessNextLine is called. The square-root
// table serves the first pass only.
constexpr int32_t kWhite = 4087;

// Maps 0..4087 onto the same range, with both ends fixed and the low values lifted: 1022 becomes
// 2044.
struct Table {
  uint16_t v[kWhite + 1];
  Table() {
    for (int32_t i = 0; i <= kWhite; ++i) v[i] = uint16_t(std::floor(kWhite * std::pow(double(i) / kWhite, 0.5) + 0.5));
  }
};

}  // namespace

const uint16_t* SqrtTable12() {
  static const Table table;  // built once, under the language's guard
  return table.v;
}

// ---- DGC ----

int16_t QonFDevelopDGC::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopDGC::SetDefaultParam(void* block) {
  if (!block) return 0;
  DGCParam p{};
  p.strength = 255;
  // The whole structure is copied, so block must have room for 260 bytes, though it needs no
  // particular alignment.
  std::memcpy(block, &p, sizeof p);
  return 0;
}

int16_t QonFDevelopDGC::CheckBitsPerPixel(int32_t bits) { return bits == 64 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopDGC::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                                const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  TakeParams(&param_, params);
  if (out) *out = *in;
  if (const int16_t st = SetupBuffers(in, reader, 3)) return st;
  table_.reset(new (std::nothrow) int32_t[size_t(std::max(in->width, 1)) * 3]);
  return table_ ? 0 : int16_t(-10003);
}

int16_t QonFDevelopDGC::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[3] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const uint16_t* sqrtTable = SqrtTable12();
  const int32_t w = run_.width, k = param_.strength;
  const uint16_t* rows[3];
  for (int32_t r = 0; r < 3; ++r) rows[r] = reinterpret_cast<const uint16_t*>(win[r]);
  auto* out = static_cast<uint16_t*>(outLine);
  for (int32_t x = 0; x < w; ++x) {
    const uint16_t* c = rows[1] + 4 * size_t(x);
    uint16_t* o = out + 5 * size_t(x);
    std::memcpy(o, c, 8);
    // The value is final for columns 0 and w - 1, which the 3 x 3 pass does not reach: with k
    // above 0 they keep the fourth sample. With k at or below 0 every column gets its plain
    // luminance.
    o[4] = k <= 0 ? uint16_t(Luminance(c)) : c[3];
  }
  if (k <= 0 || w < 3) return 0;
  int32_t* t = table_.get();
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t y = Luminance(rows[r] + 4 * size_t(x));
      // The table ends at kWhite, so brighter pixels take kWhite directly instead of indexing past
      // it.
      t[size_t(r) * w + x] = y > kWhite ? kWhite : sqrtTable[y];
    }
  for (int32_t x = 1; x <= w - 2; ++x) {
    int64_t sum = 0;
    for (int32_t r = 0; r < 3; ++r) sum += t[size_t(r) * w + x - 1] + t[size_t(r) * w + x] + t[size_t(r) * w + x + 1];
    const int64_t tc = t[size_t(w) + x], y = Luminance(rows[1] + 4 * size_t(x));
    // The mean root of the eight neighbours times the centre's root returns to the linear scale.
    // On an even area of 1022 every root is 2044, and 2044 * 2044 / 4087 gives 1022 again.
    const int64_t a = ((sum - tc) * tc / 8) / kWhite;
    // k weighs the local value against the plain luminance in 255ths: a = 1000, y = 2000 and k =
    // 51 give 1800.
    out[5 * size_t(x) + 4] = uint16_t(std::clamp<int64_t>((a * k + (255 - k) * y) / 255, 0, 65535));
  }
  return 0;
}

// ---- AVGC ----

int16_t QonFDevelopAVGC::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopAVGC::SetDefaultParam(void*) { return 0; }

int16_t QonFDevelopAVGC::CheckBitsPerPixel(int32_t bits) { return bits == 80 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopAVGC::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                                 const void*) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (out) *out = *in;
  return SetupBuffers(in, reader, 5);
}

int16_t QonFDevelopAVGC::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[5] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t w = run_.width;
  const uint16_t* rows[5];
  for (int32_t r = 0; r < 5; ++r) rows[r] = reinterpret_cast<const uint16_t*>(win[r]);
  // Column sums of (sample 3 - sample 4) over the five rows; a running sum
  // of five columns (clamped at the sides) along the line.
  auto column = [&](int32_t x) {
    int64_t s = 0;
    for (int32_t r = 0; r < 5; ++r) s += int32_t(rows[r][5 * size_t(x) + 3]) - rows[r][5 * size_t(x) + 4];
    return s;
  };
  int64_t box = 0;
  // At x = 0 the clamp makes the box columns 0, 0, 0, 1, 2, so the border column counts three
  // times.
  for (int32_t i = -2; i <= 2; ++i) box += column(std::clamp(i, 0, w - 1));
  auto* out = static_cast<uint16_t*>(outLine);
  for (int32_t x = 0; x < w; ++x) {
    // The same clamps must apply to the column that enters and the one that leaves. At x = 1
    // column 3 enters and one copy of column 0 leaves, giving 0, 0, 1, 2, 3.
    if (x > 0) box += column(std::min(x + 2, w - 1)) - column(std::max(x - 3, 0));
    // The box always holds 25 differences, repeated columns included; the division truncates
    // toward zero, so a sum of -30 gives -1.
    const int64_t d = box / 25;
    const uint16_t* c = rows[2] + 5 * size_t(x);
    uint16_t* o = out + 4 * size_t(x);
    for (int32_t ch = 0; ch < 3; ++ch) o[ch] = uint16_t(std::clamp<int64_t>(c[ch] + d, 0, 65535));
    o[3] = c[4];
  }
  return 0;
}
