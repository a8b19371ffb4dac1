// The resampling area filter: run set-up, kernel choice, the copy and
// nearest-neighbour kernels, the halving pyramid, the area reductions with
// the exact half, and the edge-adaptive enlargements.
#include "imaging/filters/QonFZoom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Below this area an unweighted sum of 8-bit samples fits a signed 32-bit accumulator: 255 x
// 8388608 = 2139095040. From here on Execute picks the kernel that sums in doubles.
constexpr double kWideArea = 8388608.0;

int32_t Trunc32(double v) {
  // Saturates instead of overflowing, and a NaN, the one value unequal to itself, becomes 0.
  const double t = std::trunc(v);
  if (!(t == t)) return 0;
  return int32_t(std::clamp(t, double(INT32_MIN), double(INT32_MAX)));
}

// The bound is 2^53, up to which a double holds each integer exactly.
int64_t Trunc64(double v) { return int64_t(std::clamp(std::trunc(v), -9007199254740992.0, 9007199254740992.0)); }

// The quotient table: 16 rows of 4096 entries, [n][s] = min(255, s div n).
struct AreaQuotientTable {
  // Row 0 stays all zero, so a count of 0 looks up 0 instead of dividing by it.
  std::array<uint8_t, 16 * 4096> entries{};
  AreaQuotientTable() {
    for (int32_t n = 1; n < 16; ++n)
      for (int32_t s = 0; s < 4096; ++s) entries[size_t(n) * 4096 + s] = uint8_t(std::min(255, s / n));
  }
};

const AreaQuotientTable& Quotients() {
  static const AreaQuotientTable table;
  return table;
}

// 8-bit value to the 16-bit scale.
inline uint16_t Widen(int32_t v) { return uint16_t(std::min((v & 0xFF) * 16 + 7, 4087)); }
// 16-bit value to 8 bits.
inline uint8_t Narrow(int32_t v) { return uint8_t(std::min((v & 0xFFFF) >> 4, 255)); }

inline void Put16(uint8_t* p, int32_t v) {
  const uint16_t s = uint16_t(v);
  // Rows are plain byte pointers, so 16-bit samples go through memcpy, which needs no alignment.
  // Values keep just their low 16 bits.
  std::memcpy(p, &s, 2);
}
inline int32_t Get16(const uint8_t* p) {
  uint16_t s;
  std::memcpy(&s, p, 2);
  return s;
}

// Tests the pairs one and two places apart, not the whole range. With t = 32 the ramp 0, 16, 32,
// 48, 64, 80 still counts as smooth, since no tested pair differs by more than 32. Callers use
// linear steps for smooth samples and keep the spline for the rest.
inline bool Smooth(const int32_t* s, int32_t t) {
  auto far = [t](int32_t d) { return d > t || d < -t; };
  return !(far(s[0] - s[1]) || far(s[0] - s[2]) || far(s[1] - s[2]) || far(s[1] - s[3]) || far(s[2] - s[3]) ||
           far(s[2] - s[4]) || far(s[3] - s[4]) || far(s[3] - s[5]) || far(s[4] - s[5]));
}

// The weights must add up to 1024. With a = 100, b = 200, wa = 768 and wb = 256 the result is
// 128000 / 1024 = 125.
inline int32_t Lerp(int32_t a, int32_t b, int32_t wa, int32_t wb) { return a == b ? a : (wa * a + wb * b) / 1024; }

// The alpha-weighted linear step between near (weight w0, alpha a0) and far.
inline int32_t AlphaLerp(int32_t nearV, int32_t farV, int32_t w0, int32_t w1, int32_t a0, int32_t a1, bool wide) {
  if (nearV == farV) return nearV;
  const int64_t u0 = wide ? int64_t(w0) * a0 / 32 : int64_t(w0) * a0;
  const int64_t u1 = wide ? int64_t(w1) * a1 / 32 : int64_t(w1) * a1;
  // A side whose weight times alpha is 0 adds no colour, so the other side is returned whole; this
  // also keeps the divisor below nonzero. Near 100 with alpha 255 and far 200 with alpha 85, at
  // equal weights, give 125 and not 150, because the more opaque side counts more.
  if (u0 == 0) return farV;
  if (u1 == 0) return nearV;
  return int32_t((u0 * nearV + u1 * farV) / (u0 + u1));
}

}  // namespace

const uint8_t* QonFZoom::AreaQuotientRow(int32_t n) {
  return Quotients().entries.data() + size_t(std::clamp(n, 0, 15)) * 4096;
}

QonFZoom::QonFZoom() {
  for (auto* b : {&rowCache_, &fractions_, &complements_, &accumulators_, &columnWeights_, &columnStarts_, &windows_})
    b->Alloc(0, true);
  accumulatorsWide_.Alloc(0, true);
  columnWeightsWide_.Alloc(0, true);
  smooth_.Alloc(0, true);
  conversionLine_.Alloc(0, true);
}

QonFZoom::~QonFZoom() {
  ResetKernelState();
  FreePyramid();
}

void QonFZoom::FreePyramid() {
  // The pointers are cleared after deletion so that this can run again, from ExecutePyramid and
  // from the destructor. levelParam_ refers to subZoom_ as its source, so the whole set goes
  // together.
  delete levelSource_;
  levelSource_ = nullptr;
  delete subZoom_;
  subZoom_ = nullptr;
  delete pyramidParam_;
  pyramidParam_ = nullptr;
  delete levelParam_;
  levelParam_ = nullptr;
}

void QonFZoom::ResetKernelState() {
  for (auto* b : {&rowCache_, &fractions_, &complements_, &accumulators_, &columnWeights_, &columnStarts_, &windows_})
    b->Free();
  accumulatorsWide_.Free();
  columnWeightsWide_.Free();
  smooth_.Free();
  conversionLine_.Free();
  cachedRowsLeft_ = 0;
  // Points into rowCache_, which has just been freed, so the pointer and the count of remaining
  // rows are cleared with it. The pyramid objects are left alone.
  nextCachedRow_ = nullptr;
  linear_ = 0;
}

bool QonFZoom::UsesSimdForm() const {
  if (kernel_ == Kernel::EnlargeBilinear8) return mmx_ && (channels_ == 3 || channels_ == 4) && stepX_ >= 0.025;
  // For this kernel the answer changes the output: HalveKernel rounds differently in the two
  // forms.
  if (kernel_ == Kernel::Halve8) return mmx_ && sse_ && dest8_;
  return false;
}

int16_t QonFZoom::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                          const void* params) {
  // Cleared first so that after any early return below ProcessNextLine refuses to run instead of
  // using the kernel of an earlier run.
  kernel_ = Kernel::None;
  if (int16_t st = QonFAreaBase::Execute(in, out, reader, params)) return st;
  // Steps that come to 0 in 1/1024 units are refused, because the enlargement code divides by
  // stepY1024_.
  if (stepY1024_ < 1 || stepX1024_ < 1) return -1;
  // Must come before the mode switch, since it sets linear_ back to 0, and before the tables and
  // buffers of the new run are allocated.
  ResetKernelState();
  const AreaParam* p = static_cast<const AreaParam*>(params);
  // The lowest bit is dropped, so modes 10 and 11 select the same behaviour.
  mode_ = p->mode & ~1;
  const bool four = channels_ == 4;
  switch (mode_) {
    case 2:
    case 32:
      linear_ = 0;
      alphaWeighting_ = four;
      break;
    case 8:
    case 16:
    case 64:
      linear_ = 1;
      alphaWeighting_ = 0;
      break;
    case 10:
      linear_ = 1;
      alphaWeighting_ = four;
      break;
    default:
      linear_ = 0;
      alphaWeighting_ = 0;
      break;
  }
  // Every caller passes origins of 0 or more; the ring cannot go back.
  if (!(p->originX >= 0) || !(p->originY >= 0)) return -1;
  originX_ = p->originX;
  originY_ = p->originY;
  sourcePosition_ = originY_;
  // The same origin in three fixed-point scales: 1/1024, 2^20 for the alpha enlargement and 2^16
  // for the other ones. They are derived once, so each line starts from the same column position.
  originX1024_ = Trunc32(originX_ * 1024.0);
  originX20_ = Trunc64(originX_ * 1048576.0);
  originX16_ = Trunc64(originX_ * 65536.0);

  const double sx = stepX_, sy = stepY_;
  const bool s8 = source8_ != 0, d8 = dest8_ != 0;
  const double area = std::trunc(std::ceil(sx) * std::ceil(sy));
  const bool small = sx <= 5.0 && sy <= 5.0;
  // A footprint with a fractional start can touch one row more than its rounded-up height: height
  // 2.5 from 0.75 reaches 3.25 and touches four rows, which is ceil(2.5) + 1.
  const int32_t n = Trunc32(std::ceil(sy)) + 1;
  int32_t ringLines = n, ahead = n;
  Kernel k;
  // The order of these tests matters. Equal sizes are copied in every mode, nearest neighbour
  // comes next, and an enlargement on either axis goes to the enlarging kernels even if the other
  // axis shrinks.
  if (sx == 1.0 && sy == 1.0) {
    k = Kernel::CopyLine;
    ringLines = 1;
    ahead = 0;
  } else if (mode_ == 4) {
    k = Kernel::NearestNeighbour;
    ringLines = 1;
    ahead = 0;
  } else if (sx < 1.0 || sy < 1.0) {
    k = alphaWeighting_           ? Kernel::EnlargeSplineAlpha
        : s8 && d8 && linear_     ? Kernel::EnlargeBilinear8
        : s8 && d8                ? Kernel::EnlargeSpline8
                                  : Kernel::EnlargeSpline;
    // Six rows are needed, from trunc(y) - 2 to trunc(y) + 3, so the ring runs four lines past the
    // position.
    ringLines = 6;
    ahead = 4;
  } else if (s8) {
    // The first match wins, and the area limits keep the 32-bit sums from overflowing. The alpha
    // box sums colour x alpha, at most 65025 per pixel, and 65025 x 32767 still fits. Steps up to
    // 5 get exact coverage weights, while larger ones can use the rounded box.
    if (area >= kWideArea) k = Kernel::AreaCoverageWide;
    else if (alphaWeighting_ && small) k = Kernel::AreaCoverageAlpha;
    else if (alphaWeighting_ && area < 32768) k = Kernel::AreaBoxAlpha;
    else if (alphaWeighting_) k = Kernel::AreaBox;
    else if (sx == 2.0 && sy == 2.0) k = Kernel::Halve8;
    else if (channels_ == 3 && small && mode_ != 16) k = Kernel::AreaCoverageRgb;
    else if (channels_ == 3) k = Kernel::AreaBoxRgb;
    else if (small && mode_ != 16) k = Kernel::AreaCoverage;
    else k = Kernel::AreaBox;
  } else {
    // The limit for the 16-bit box has the same purpose: 65535 x 32767 = 2147385345 just fits.
    // Sources without three channels use the double sums, where alpha is averaged like any other
    // channel.
    if (channels_ == 3 && small) k = Kernel::AreaCoverageRgb16;
    else if (channels_ == 3 && area < 32768) k = Kernel::AreaBoxRgb16;
    else k = Kernel::AreaCoverageWide16;
  }
  const bool reduction = k != Kernel::CopyLine && k != Kernel::NearestNeighbour && k != Kernel::EnlargeSpline &&
                         k != Kernel::EnlargeSplineAlpha && k != Kernel::EnlargeSpline8 &&
                         k != Kernel::EnlargeBilinear8;
  kernel_ = k;
  bool ok = true;
  if (reduction && k != Kernel::Halve8) {
    // The box kernels count whole columns and need just rounded starts; the other reductions also
    // need fractional column weights.
    const bool exact = k != Kernel::AreaBox && k != Kernel::AreaBoxRgb && k != Kernel::AreaBoxAlpha &&
                       k != Kernel::AreaBoxRgb16;
    const bool wide = k == Kernel::AreaCoverageWide || k == Kernel::AreaCoverageWide16;
    ok = BuildColumnTables(exact, wide);
  }
  // A failed step skips the ones after it, and the block below then frees whatever was already
  // allocated.
  ok = ok && SetRing(ringLines, ahead) && AllocateKernelBuffers();
  if (!ok) {
    ResetKernelState();
    kernel_ = Kernel::None;
    return -1;
  }
  return 0;
}

bool QonFZoom::BuildColumnTables(bool exact, bool wide) {
  const int32_t dw = destWidth_, sw = sourceWidth_, ch = channels_;
  // Each destination pixel has one accumulator per channel plus one for the total weight or pixel
  // count.
  const int64_t accCount = int64_t(ch + 1) * dw;
  if (accCount > INT32_MAX || sw == INT32_MAX) return false;
  if (wide ? !accumulatorsWide_.Alloc(int32_t(accCount), true) : !accumulators_.Alloc(int32_t(accCount), true))
    return false;
  if (!columnStarts_.Alloc(dw + 1, true)) return false;
  int32_t* start = columnStarts_.GetData();
  double x = 0.0;
  for (int32_t i = 0; i < dw; ++i) {
    // Exact coverage starts at the column that contains x, the box at the nearest column boundary.
    // With a step of 2.5 the starts are 0, 2, 5, 7 for exact coverage and 0, 3, 5, 8 for the box.
    start[i] = exact ? Trunc32(std::floor(x)) : Trunc32(x + 0.5);
    x += stepX_;
  }
  // The extra entry ends the last footprint at the source width, so a kernel can read start[i + 1]
  // for every pixel.
  start[dw] = sw;
  // A footprint that starts past the source has no columns to average.
  if (start[dw - 1] >= sw) return false;
  if (!exact) return true;
  if (wide ? !columnWeightsWide_.Alloc(sw + 1, true) : !columnWeights_.Alloc(sw + 1, true)) return false;
  int32_t* weight = columnWeights_.GetData();
  double* weightWide = columnWeightsWide_.GetData();
  x = 0.0;
  for (int32_t i = 0; i < dw; ++i) {
    // A column's weight is the share owned by the pixel that starts in it; the pixel before takes
    // the rest. With a step of 2.5 pixel 1 starts at 2.5, so column 2 weighs 128 for pixel 1 and
    // 256 - 128 for pixel 0.
    const double f = x - std::floor(x);
    if (wide) weightWide[start[i]] = 1.0 - f;
    else weight[start[i]] = Trunc32((1.0 - f) * 256.0 + 0.5);
    for (int32_t c = start[i] + 1; c < start[i + 1] && c < sw; ++c) {
      if (wide) weightWide[c] = 1.0;
      else weight[c] = 256;
    }
    x += stepX_;
  }
  // The entry past the last column holds full weight, so the remainder computed from it is 0.
  if (wide) weightWide[sw] = 1.0;
  else weight[sw] = 256;
  return true;
}

bool QonFZoom::AllocateKernelBuffers() {
  switch (kernel_) {
    case Kernel::EnlargeSpline:
    case Kernel::EnlargeSplineAlpha:
    case Kernel::EnlargeBilinear8:
    case Kernel::EnlargeSpline8: {
      const int32_t yq = stepY1024_;
      const int64_t length = int64_t(channels_) * sourceWidth_;
      // Enough rows for one vertical pass, with some to spare. At yq = 256 a pass makes at most 4
      // rows and 12 are reserved; the fraction tables get 1024 / 256 + 3 = 7 entries.
      const int64_t rows = int64_t(std::ceil(1024.0 / yq)) + 8;
      if (length * rows > INT32_MAX) return false;
      rowLength_ = int32_t(length);
      const int32_t tables = 1024 / yq + 3;
      return rowCache_.Alloc(int32_t(length * rows), true) && fractions_.Alloc(tables, true) &&
             complements_.Alloc(tables, true);
    }
    case Kernel::CopyLine:
    case Kernel::NearestNeighbour: {
      // Sized for the wider of the two widths, because CopyLineKernel extends a short source line
      // in place before converting it.
      const int64_t bytes = int64_t(std::max(sourceWidth_, destWidth_)) * sourceBytesPerPixel_;
      return bytes <= INT32_MAX && conversionLine_.Alloc(int32_t(bytes), true);
    }
    default: return true;
  }
}

int16_t QonFZoom::ProcessNextLine(void* lineContext, void* outLine) {
  QonFAreaBase::ProcessNextLine(lineContext, outLine);
  if (kernel_ == Kernel::None || !outLine) return -1;
  return RunKernel(static_cast<uint8_t*>(outLine)) ? int16_t(0) : int16_t(-1);
}

bool QonFZoom::RunKernel(uint8_t* out) {
  // Every kernel refuses a line past the last one.
  if (currentLine_ >= destHeight_) return false;
  switch (kernel_) {
    case Kernel::CopyLine: return CopyLineKernel(out);
    case Kernel::NearestNeighbour: return NearestKernel(out);
    case Kernel::Halve8: return HalveKernel(out);
    case Kernel::EnlargeSpline:
    case Kernel::EnlargeSplineAlpha:
    case Kernel::EnlargeSpline8:
    case Kernel::EnlargeBilinear8: return EnlargeKernel(out);
    case Kernel::None: return false;
    default: return AreaKernel(out);
  }
}

int16_t QonFZoom::EndRun() {
  // Ends the run of the level below as well. The sub-zoom object itself stays until FreePyramid.
  if (subZoom_) subZoom_->EndRun();
  ResetKernelState();
  kernel_ = Kernel::None;
  return QonFAreaBase::EndRun();
}

int32_t QonFZoom::SkipLines(int32_t n) {
  const int32_t k = QonFAreaBase::SkipLines(n);
  // The cached rows belong to the position before the skip, so the next line has to run
  // VerticalPass again.
  cachedRowsLeft_ = 0;
  nextCachedRow_ = nullptr;
  return k;
}

// Converts count pixels of the source format at from into the target format.
static void ConvertPixels(const uint8_t* from, uint8_t* to, int32_t samples, int32_t sourceBits, int32_t destBits) {
  const bool widen = (sourceBits == 24 && destBits == 48) || (sourceBits == 32 && destBits == 64) ||
                     (sourceBits == 8 && destBits == 16);
  if (widen) {
    // Adding 7 puts the value in the middle of its 16 wide step, so narrowing with a shift of 4
    // returns the original: 100 becomes 1607 and then 100 again. 255 becomes 4087, the cap.
    for (int32_t i = 0; i < samples; ++i) Put16(to + 2 * i, std::min(from[i] * 16 + 7, 4087));
  } else if (sourceBits != destBits) {
    // Format pairs that differ and are not in the widening list above are narrowed, so a new pair
    // would have to be added there first.
    for (int32_t i = 0; i < samples; ++i) to[i] = uint8_t(std::min(Get16(from + 2 * i) >> 4, 255));
  } else {
    std::memcpy(to, from, size_t(samples) * (sourceBits >= 48 || sourceBits == 16 ? 2 : 1));
  }
}

bool QonFZoom::CopyLineKernel(uint8_t* out) {
  const int32_t r = Trunc32(sourcePosition_);
  // nextSourceLine_ is the next unread line. Rows before the wanted one are skipped, and a skip
  // that falls short fails the line.
  if (r > nextSourceLine_) {
    const int32_t skip = r - nextSourceLine_;
    if (SkipSourceLines(skip) != skip) return false;
  }
  // Straight into the destination only when it holds exactly one source line.
  const bool direct = sourceBits_ == destBits_ && destWidth_ == sourceWidth_;
  uint8_t* line = direct ? out : conversionLine_.GetData();
  if (ReadSourceLine(callbackContext_, line) != 0) return false;
  // Counted after a successful read, so a failed line leaves the position unchanged.
  ++nextSourceLine_;
  if (!direct) {
    // A destination wider than the source repeats its last pixel.
    const int32_t bpp = sourceBytesPerPixel_;
    for (int32_t x = sourceWidth_; x < destWidth_; ++x) std::memcpy(line + x * bpp, line + lastPixelOffset_, size_t(bpp));
    ConvertPixels(line, out, destWidth_ * channels_, sourceBits_, destBits_);
  }
  sourcePosition_ += stepY_;
  ++currentLine_;
  return true;
}

bool QonFZoom::NearestKernel(uint8_t* out) {
  // The distance from the next unread line to the wanted row. With a vertical step of 0.5 the
  // positions 0, 0.5 and 1 give 0, -1 and 0: a negative value means that the row was already read,
  // so no new line is fetched.
  const int32_t d = Trunc32(sourcePosition_) - nextSourceLine_;
  if (d > 0 && SkipSourceLines(d) != d) return false;
  const bool same = sourceBits_ == destBits_;
  uint8_t* target = same ? out : conversionLine_.GetData();
  if (d >= 0) {
    uint8_t* row = GetRingLine(0);
    if (ReadSourceLine(callbackContext_, row) != 0) return false;
    ++nextSourceLine_;
    const int32_t bpp = sourceBytesPerPixel_;
    double x = 0.0;
    for (int32_t i = 0; i < destWidth_; ++i) {
      // The minimum keeps a step sum that reaches the source width on the last column.
      const int32_t c = std::min(Trunc32(x), sourceWidth_ - 1);
      std::memcpy(target + size_t(i) * bpp, row + size_t(c) * bpp, size_t(bpp));
      x += stepX_;
    }
  }
  // conversionLine_ keeps the last expanded row, so a repeated row is just converted again.
  if (!same) ConvertPixels(target, out, destWidth_ * channels_, sourceBits_, destBits_);
  sourcePosition_ += stepY_;
  ++currentLine_;
  return true;
}

// index counts samples, not bytes, and samples8 tells which scale value is in. Each kernel can
// thus hand over its average in source scale and leave the change of depth to this method.
void QonFZoom::StoreOutput(uint8_t* out, int32_t index, int32_t value, bool samples8) const {
  if (dest8_) out[index] = samples8 ? uint8_t(value) : Narrow(value);
  else Put16(out + 2 * index, samples8 ? Widen(value) : value);
}


// The common frame of the area kernels: the ring advanced to trunc(y), the
// footprint's rows (exact coverage or rounded box), then the kernel's rows.
bool QonFZoom::AreaKernel(uint8_t* out) {
  const double y = sourcePosition_;
  const int32_t n = ringLines_;
  // The number of lines to load so that the ring starts at trunc(y) and holds n lines. For y = 2.5
  // with n = 4 and four lines read so far, k = 2 + 4 - 4 = 2.
  const int32_t k = Trunc32(y) + n - nextSourceLine_;
  if (k != 0 && !LoadLines(k)) return false;
  switch (kernel_) {
    case Kernel::AreaCoverage:
      // A channel count fixed at compile time lets the inner loops unroll; 0 stands for the count
      // known at run time.
      if (channels_ == 1) AreaCoverageRows<1, false>(out);
      else if (channels_ == 4) AreaCoverageRows<4, false>(out);
      else AreaCoverageRows<0, false>(out);
      break;
    case Kernel::AreaCoverageRgb: AreaCoverageRows<3, false>(out); break;
    case Kernel::AreaBox:
      if (channels_ == 1) AreaBoxRows<1, false>(out);
      else if (channels_ == 4) AreaBoxRows<4, false>(out);
      else AreaBoxRows<0, false>(out);
      break;
    case Kernel::AreaBoxRgb: AreaBoxRows<3, false>(out); break;
    case Kernel::AreaCoverageAlpha: AreaAlphaRows(out, true); break;
    case Kernel::AreaBoxAlpha: AreaAlphaRows(out, false); break;
    case Kernel::AreaCoverageRgb16: AreaCoverageRows<3, true>(out); break;
    case Kernel::AreaBoxRgb16: AreaBoxRows<3, true>(out); break;
    default: AreaWideRows(out); break;
  }
  sourcePosition_ += stepY_;
  ++currentLine_;
  return true;
}

namespace {

struct RowGeometry {
  int32_t fTop, fBottom, last, boxFirst, boxEnd;
  double fracTop, fracEnd;
};

// Row offsets are relative to floor(y). For y = 2.5 and sy = 2.5 the footprint ends at 5.0: fTop
// is 128, fBottom 0 and last 3, so coverage visits offsets 0, 1 and 2 and skips the untouched row
// 3. The box range takes in an edge row from half coverage on, so a row split exactly in half
// between two footprints counts in both.
RowGeometry RowsOf(double y, double sy) {
  RowGeometry g;
  const double y0 = std::floor(y), yEnd = y + sy;
  const double y1 = std::floor(yEnd) + 1.0;
  g.fracTop = y - y0;
  g.fracEnd = yEnd - std::floor(yEnd);
  g.fTop = Trunc32((1.0 - g.fracTop) * 256.0 + 0.5);
  g.fBottom = Trunc32(g.fracEnd * 256.0 + 0.5);
  g.last = Trunc32(y1 - y0) - 1;
  g.boxFirst = g.fTop >= 128 ? 0 : 1;
  g.boxEnd = g.last + (g.fBottom >= 128 ? 1 : 0);
  return g;
}

// Calls row(offset, weight, first) for each exact-coverage row of the footprint.
template <class F>
void ForCoverageRows(const RowGeometry& g, F&& row) {
  // A sliver of the top row can round to weight 0. The next row then becomes the first one at full
  // weight, since the first call is the one that resets the accumulators.
  const int32_t first = g.fTop > 0 ? 0 : 1;
  row(first, g.fTop > 0 ? g.fTop : 256, true);
  for (int32_t r = first + 1; r < g.last; ++r) row(r, 256, false);
  if (g.fBottom > 0) row(g.last, g.fBottom, false);
}

template <class F>
void ForBoxRows(const RowGeometry& g, F&& row) {
  // The first row is visited without testing boxEnd, so the accumulators are cleared for every
  // line, however small the box is.
  row(g.boxFirst, true);
  for (int32_t r = g.boxFirst + 1; r < g.boxEnd; ++r) row(r, false);
}

}  // namespace

template <int CH, bool S16>
void QonFZoom::AreaCoverageRows(uint8_t* out) {
  const int32_t ch = CH ? CH : channels_, dw = destWidth_, stride = ch + 1, bpp = sourceBytesPerPixel_;
  const int32_t* start = columnStarts_.GetData();
  const int32_t* weight = columnWeights_.GetData();
  int32_t* acc = accumulators_.GetData();
  const RowGeometry g = RowsOf(sourcePosition_, stepY_);
  ForCoverageRows(g, [&](int32_t r, int32_t fr, bool first) {
    const uint8_t* src = GetRingLine(WrapRingIndex(ringHead_ + r));
    for (int32_t i = 0; i < dw; ++i) {
      int32_t s[CH ? CH + 1 : 5] = {};
      int32_t* sums = CH ? s : acc + i * stride;
      if (!CH && first) std::fill(sums, sums + stride, 0);
      auto add = [&](int32_t col, int32_t wc) {
        // Column and row weights are both out of 256, so half of each gives 128 x 128 / 256 = 64.
        // The shift can lose a little, but the truncated weight itself is added to the total, so
        // the final division still gives a true average.
        const int32_t w = (wc * fr) >> 8;
        const uint8_t* p = src + col * bpp;
        for (int32_t c = 0; c < ch; ++c) sums[c] += (S16 ? Get16(p + 2 * c) : p[c]) * w;
        sums[ch] += w;
      };
      const int32_t c0 = start[i], c1 = start[i + 1];
      add(c0, weight[c0]);
      for (int32_t c = c0 + 1; c < c1; ++c) add(c, weight[c]);
      // Adds the part of the shared boundary column that the next pixel does not own. At the right
      // edge there is no such column, and the bound prevents a read past the row.
      if (c1 < sourceWidth_ && 256 - weight[c1] > 0) add(c1, 256 - weight[c1]);
      if (CH) {
        int32_t* a = acc + i * stride;
        if (first) std::copy(s, s + stride, a);
        else
          for (int32_t c = 0; c < stride; ++c) a[c] += s[c];
      }
    }
  });
  for (int32_t i = 0; i < dw; ++i) {
    const int32_t* a = acc + i * stride;
    for (int32_t c = 0; c < ch; ++c) StoreOutput(out, i * ch + c, a[ch] ? a[c] / a[ch] : 0, !S16);
  }
}

template <int CH, bool S16>
void QonFZoom::AreaBoxRows(uint8_t* out) {
  const int32_t ch = CH ? CH : channels_, dw = destWidth_, stride = ch + 1, bpp = sourceBytesPerPixel_;
  const int32_t* start = columnStarts_.GetData();
  int32_t* acc = accumulators_.GetData();
  const RowGeometry g = RowsOf(sourcePosition_, stepY_);
  ForBoxRows(g, [&](int32_t r, bool first) {
    const uint8_t* src = GetRingLine(WrapRingIndex(ringHead_ + r));
    for (int32_t i = 0; i < dw; ++i) {
      int32_t* a = acc + i * stride;
      if (first) std::fill(a, a + stride, 0);
      const int32_t c0 = start[i], c1 = start[i + 1];
      const uint8_t* p = src + c0 * bpp;
      for (int32_t c = c0; c < c1; ++c, p += bpp)
        for (int32_t j = 0; j < ch; ++j) a[j] += S16 ? Get16(p + 2 * j) : p[j];
      // Counts the pixels taken, row by row, to serve as the divisor below.
      a[ch] += c1 - c0;
    }
  });
  for (int32_t i = 0; i < dw; ++i) {
    const int32_t* a = acc + i * stride;
    const int32_t count = a[ch];
    for (int32_t c = 0; c < ch; ++c) {
      int32_t v;
      // Gives the same quotient as the division: with fewer than 16 pixels of 8 bits the sum is at
      // most 15 x 255 = 3825, inside the 4096 entries of a row.
      if (CH == 3 && !S16 && dest8_ && count < 16) v = AreaQuotientRow(count)[std::clamp(a[c], 0, 4095)];
      else v = count ? a[c] / count : 0;
      StoreOutput(out, i * ch + c, v, !S16);
    }
  }
}

void QonFZoom::AreaAlphaRows(uint8_t* out, bool exact) {
  const int32_t dw = destWidth_;
  const int32_t* start = columnStarts_.GetData();
  const int32_t* weight = columnWeights_.GetData();
  int32_t* acc = accumulators_.GetData();
  const RowGeometry g = RowsOf(sourcePosition_, stepY_);
  auto add = [](int32_t* a, const uint8_t* p, int32_t w) {
    // Colour is weighted by alpha as well as coverage, so transparent pixels do not tint the
    // result. Slot 3 sums the alpha weights and slot 4 the coverage alone.
    const int32_t aw = p[3] * w;
    a[0] += p[0] * aw;
    a[1] += p[1] * aw;
    a[2] += p[2] * aw;
    a[3] += aw;
    a[4] += w;
  };
  auto row = [&](int32_t r, int32_t fr, bool first) {
    const uint8_t* src = GetRingLine(WrapRingIndex(ringHead_ + r));
    for (int32_t i = 0; i < dw; ++i) {
      int32_t* a = acc + i * 5;
      if (first) std::fill(a, a + 5, 0);
      const int32_t c0 = start[i], c1 = start[i + 1];
      if (exact) {
        add(a, src + c0 * 4, (weight[c0] * fr) >> 8);
        for (int32_t c = c0 + 1; c < c1; ++c) add(a, src + c * 4, (weight[c] * fr) >> 8);
        if (c1 < sourceWidth_ && 256 - weight[c1] > 0) add(a, src + c1 * 4, ((256 - weight[c1]) * fr) >> 8);
      } else {
        for (int32_t c = c0; c < c1; ++c) add(a, src + c * 4, 1);
      }
    }
  };
  if (exact) ForCoverageRows(g, row);
  else ForBoxRows(g, [&](int32_t r, bool first) { row(r, 256, first); });
  for (int32_t i = 0; i < dw; ++i) {
    const int32_t* a = acc + i * 5;
    for (int32_t c = 0; c < 4; ++c) {
      int32_t v = 0;
      // Colours are divided by the alpha sum, alpha by the coverage. An opaque 200 next to a fully
      // transparent 50 gives colour 200 with alpha 127. A footprint without any alpha becomes all
      // zeros, which also avoids dividing by 0.
      if (a[3] != 0) v = c < 3 ? a[c] / a[3] : a[3] / a[4];
      StoreOutput(out, i * 4 + c, v, true);
    }
  }
}

// The same footprint walk as AreaCoverageRows, but with unrounded weights from 0 to 1 and sums in
// doubles, for areas or depths whose sums could outgrow 32 bits. It needs the wide column tables,
// so Execute must build them with wide set.
void QonFZoom::AreaWideRows(uint8_t* out) {
  const int32_t ch = channels_, dw = destWidth_, stride = ch + 1;
  const bool s8 = source8_ != 0;
  const int32_t bpp = sourceBytesPerPixel_;
  const int32_t* start = columnStarts_.GetData();
  const double* weight = columnWeightsWide_.GetData();
  double* acc = accumulatorsWide_.GetData();
  const RowGeometry g = RowsOf(sourcePosition_, stepY_);
  auto row = [&](int32_t r, double wr, bool first) {
    const uint8_t* src = GetRingLine(WrapRingIndex(ringHead_ + r));
    for (int32_t i = 0; i < dw; ++i) {
      double* a = acc + i * stride;
      if (first) std::fill(a, a + stride, 0.0);
      auto add = [&](int32_t col, double wc) {
        const double w = wc * wr;
        const uint8_t* p = src + col * bpp;
        for (int32_t c = 0; c < ch; ++c) a[c] += double(s8 ? p[c] : Get16(p + 2 * c)) * w;
        a[ch] += w;
      };
      const int32_t c0 = start[i], c1 = start[i + 1];
      add(c0, weight[c0]);
      for (int32_t c = c0 + 1; c < c1; ++c) add(c, weight[c]);
      if (c1 < sourceWidth_ && 1.0 - weight[c1] > 0.0) add(c1, 1.0 - weight[c1]);
    }
  };
  double top = 1.0 - g.fracTop;
  int32_t first = 0;
  if (top == 0.0) {
    first = 1;
    top = 1.0;
  }
  row(first, top, true);
  for (int32_t r = first + 1; r < g.last; ++r) row(r, 1.0, false);
  // A footprint that ends exactly on a row boundary covers nothing of the last row, so that row is
  // not read.
  if (g.fracEnd > 0.0) row(g.last, g.fracEnd, false);
  for (int32_t i = 0; i < dw; ++i) {
    const double* a = acc + i * stride;
    for (int32_t c = 0; c < ch; ++c) StoreOutput(out, i * ch + c, a[ch] > 0.0 ? Trunc32(a[c] / a[ch]) : 0, s8);
  }
}

bool QonFZoom::HalveKernel(uint8_t* out) {
  // The lines are source rows 2j and 2j + 1 whatever the origin.
  const int32_t k = 2 * currentLine_ + ringLines_ - nextSourceLine_;
  if (k != 0 && !LoadLines(k)) return false;
  const uint8_t* top = GetRingLine(WrapRingIndex(ringHead_));
  const uint8_t* bottom = GetRingLine(WrapRingIndex(ringHead_ + 1));
  const int32_t ch = channels_ == 3 ? 3 : channels_ == 1 ? 1 : 4;
  const bool simd = UsesSimdForm();
  const int32_t last = sourceWidth_ - 1;
  for (int32_t i = 0; i < destWidth_; ++i) {
    // Columns past a source narrower than twice the destination repeat its last.
    const int32_t x0 = std::min(2 * i, last) * ch, x1 = std::min(2 * i + 1, last) * ch;
    for (int32_t c = 0; c < ch; ++c) {
      int32_t v;
      if (simd) {
        // Averages vertically and then horizontally, rounding up each time. One sample of 1 among
        // three zeros gives 1 here, whereas the plain sum in the other branch gives 1 >> 2 = 0.
        const int32_t l = (top[x0 + c] + bottom[x0 + c] + 1) >> 1, r = (top[x1 + c] + bottom[x1 + c] + 1) >> 1;
        v = (l + r + 1) >> 1;
      } else {
        v = (top[x0 + c] + top[x1 + c] + bottom[x0 + c] + bottom[x1 + c]) >> 2;
      }
      StoreOutput(out, i * ch + c, v, true);
    }
  }
  sourcePosition_ += 2.0;
  ++currentLine_;
  return true;
}

// ---- Enlargements ----

void QonFZoom::VerticalPass(int32_t fy) {
  const int32_t yq = stepY1024_;
  // The number of output rows that fall between the same two source rows. For fy = 100 and yq =
  // 300 it is 923 / 300 + 1 = 4, with fractions 100, 400, 700 and 1000; all of them are computed
  // now and handed out line by line.
  const int32_t K = (1023 - fy) / yq + 1;
  int32_t* F = fractions_.GetData();
  int32_t* G = complements_.GetData();
  for (int32_t k = 0; k < K; ++k) {
    F[k] = fy + k * yq;
    G[k] = 1024 - F[k];
  }
  const int32_t ch = channels_, sw = sourceWidth_, len = rowLength_;
  const bool s8 = source8_ != 0;
  // The smoothness threshold is 16 times larger for 16-bit samples, matching the factor between
  // the two scales.
  const int32_t T = s8 ? 32 : 512;
  const uint8_t* rows[6];
  // ringHead_ stands at trunc(y), so rows[2] and rows[3] enclose the position and the other four
  // just serve the spline and the smoothness test.
  for (int32_t r = 0; r < 6; ++r) rows[r] = GetRingLine(WrapRingIndex(ringHead_ + r - 2));
  int32_t* cache = rowCache_.GetData();
  const bool spline = !linear_ && kernel_ != Kernel::EnlargeBilinear8;
  const bool alpha = kernel_ == Kernel::EnlargeSplineAlpha;
  auto sample = [&](int32_t r, int32_t idx) { return s8 ? int32_t(rows[r][idx]) : Get16(rows[r] + 2 * idx); };
  int32_t s[6];
  for (int32_t x = 0; x < sw; ++x) {
    int32_t a[6] = {};
    bool alphaFlat = false;
    if (alpha) {
      for (int32_t r = 0; r < 6; ++r) a[r] = sample(r, x * 4 + 3);
      alphaFlat = a[0] == a[1] && a[1] == a[2] && a[2] == a[3] && a[3] == a[4] && a[4] == a[5];
    }
    for (int32_t cc = 0; cc < ch; ++cc) {
      const int32_t c = alpha ? 3 - cc : cc;
      const int32_t idx = x * ch + c;
      if (kernel_ == Kernel::EnlargeBilinear8) {
        const int32_t above = rows[2][idx], below = rows[3][idx];
        for (int32_t k = 0; k < K; ++k) cache[k * len + idx] = (F[k] * below + G[k] * above) / 1024;
        continue;
      }
      for (int32_t r = 0; r < 6; ++r) s[r] = sample(r, idx);
      // With alpha, a colour channel uses the spline only where alpha is equal over all six rows;
      // elsewhere colours must be blended by alpha. The alpha channel itself is interpolated
      // linearly.
      const bool useSpline = spline && !Smooth(s, T) && (!alpha || (c != 3 && alphaFlat));
      if (useSpline) {
        // One fit serves all K rows of this sample. The pointer refers to a local array, so it is
        // cleared after the loops.
        zoom.samples = s;
        zoom.Fit();
        for (int32_t k = 0; k < K; ++k) cache[k * len + idx] = s8 ? zoom.Evaluate(F[k]) : zoom.EvaluateWide(F[k]);
      } else if (alpha && c != 3 && a[2] != a[3]) {
        for (int32_t k = 0; k < K; ++k) cache[k * len + idx] = AlphaLerp(s[2], s[3], G[k], F[k], a[2], a[3], !s8);
      } else {
        for (int32_t k = 0; k < K; ++k) cache[k * len + idx] = Lerp(s[2], s[3], G[k], F[k]);
      }
    }
  }
  zoom.samples = nullptr;
  // The caller uses row 0 at once, so K - 1 rows remain and the next one starts a row length
  // further on.
  cachedRowsLeft_ = K - 1;
  nextCachedRow_ = K > 1 ? cache + len : nullptr;
}

bool QonFZoom::EnlargeKernel(uint8_t* out) {
  const double y = sourcePosition_;
  // Loads up to row trunc(y) + 3, the last of the six that VerticalPass reads.
  const int32_t k = Trunc32(y) + 4 - nextSourceLine_;
  if (k != 0 && !LoadLines(k)) return false;
  const bool needsSpline = kernel_ != Kernel::EnlargeBilinear8 && !linear_;
  // The spline's storage is allocated at its first use; if that fails the line fails before
  // anything is written.
  if (needsSpline && !zoom.flag && !zoom.Allocate()) return false;
  const int32_t* row;
  // A new vertical pass runs just when the rows of the last one are used up. Otherwise the line
  // needs no more than the horizontal pass.
  if (cachedRowsLeft_ == 0 || !nextCachedRow_) {
    const double y0 = std::floor(y);
    const int32_t fy = Trunc32((y - y0) * 1024.0);
    VerticalPass(fy);
    row = rowCache_.GetData();
  } else {
    row = nextCachedRow_;
    --cachedRowsLeft_;
    nextCachedRow_ = cachedRowsLeft_ > 0 ? nextCachedRow_ + rowLength_ : nullptr;
  }
  HorizontalPass(row, out);
  sourcePosition_ += stepY_;
  ++currentLine_;
  return true;
}

void QonFZoom::HorizontalPass(const int32_t* row, uint8_t* out) {
  if (kernel_ == Kernel::EnlargeBilinear8) HorizontalBilinear8(row, out);
  else if (kernel_ == Kernel::EnlargeSpline8) HorizontalSpline8(row, out);
  else HorizontalGeneral(row, out);
}

namespace {

// Destination pixel positions: source column and fraction in 1/1024.
struct Positions {
  // Chooses between two ways of stepping. Small horizontal steps would lose too much precision
  // when rounded to 1/65536 and then added for every pixel, so those are tracked in doubles.
  bool doubles;
  double x, dx;
  int64_t p, dp;
  Positions(bool d, double originX, double sx, int64_t origin16, int32_t step16)
      : doubles(d), x(originX * 1024.0), dx(sx * 1024.0), p(origin16), dp(step16) {}
  void Next(int32_t* cx, int32_t* f) {
    if (doubles) {
      // Both branches give the same split: position 1.25 is 1280 in 1/1024 units, which is column
      // 1 and fraction 256. In the other branch it is 81920, and shifts by 16 and by 6 give the
      // same pair.
      const int64_t q = int64_t(std::trunc(x));
      *cx = int32_t(q >> 10);
      *f = int32_t(q & 1023);
      x += dx;
    } else {
      *cx = int32_t(p >> 16);
      *f = int32_t((p >> 6) & 1023);
      p += dp;
    }
  }
};

}  // namespace

void QonFZoom::HorizontalBilinear8(const int32_t* row, uint8_t* out) {
  const int32_t ch = channels_, last = sourceWidth_ - 1;
  // The MMX form computes the same values four samples at a time; here
  // both forms share this loop.
  Positions pos(stepX_ < 0.025, originX_, stepX_, originX16_, stepX16_);
  for (int32_t i = 0; i < destWidth_; ++i) {
    int32_t cx, f;
    pos.Next(&cx, &f);
    // Past the right edge both neighbours become the last column, so the edge pixel is repeated.
    const int32_t l = std::min(cx, last), r = std::min(cx + 1, last);
    const int32_t* L = row + l * ch;
    const int32_t* R = row + r * ch;
    uint8_t* o = out + i * ch;
    for (int32_t c = 0; c < ch; ++c) {
      const int32_t v = f == 0 ? L[c] : (L[c] * (1024 - f) + R[c] * f) / 1024;
      o[c] = uint8_t(std::min(v, 255));
    }
  }
}

void QonFZoom::HorizontalSpline8(const int32_t* row, uint8_t* out) {
  const int32_t ch = channels_, last = sourceWidth_ - 1;
  Positions pos(stepX_ < 0.025, originX_, stepX_, originX16_, stepX16_);
  int32_t s[6];
  zoom.samples = s;
  for (int32_t i = 0; i < destWidth_; ++i) {
    int32_t cx, f;
    pos.Next(&cx, &f);
    int32_t cols[6];
    // The six columns run from cx - 2 to cx + 3; clamping repeats the edge pixels for positions
    // near either side.
    for (int32_t j = 0; j < 6; ++j) cols[j] = std::clamp(cx - 2 + j, 0, last) * ch;
    uint8_t* o = out + i * ch;
    for (int32_t c = 0; c < ch; ++c) {
      for (int32_t j = 0; j < 6; ++j) s[j] = row[cols[j] + c];
      int32_t v;
      if (Smooth(s, 32)) {
        v = s[2] == s[3] ? s[2] : (s[2] * (1024 - f) + s[3] * f) / 1024;
      } else {
        zoom.Fit();
        v = zoom.Evaluate(f);
      }
      // A spline can overshoot its samples in both directions, so the result is limited before it
      // is cut to a byte.
      o[c] = uint8_t(std::clamp(v, 0, 255));
    }
  }
  zoom.samples = nullptr;
}

void QonFZoom::HorizontalGeneral(const int32_t* row, uint8_t* out) {
  const int32_t ch = channels_, last = sourceWidth_ - 1;
  const bool s8 = source8_ != 0, alpha = kernel_ == Kernel::EnlargeSplineAlpha;
  const int32_t T = s8 ? 32 : 512;
  int64_t p20 = originX20_;
  Positions pos(false, originX_, stepX_, originX16_, stepX16_);
  int32_t s[6];
  for (int32_t i = 0; i < destWidth_; ++i) {
    int32_t cx, f;
    if (alpha) {
      // The alpha kernel steps with 20 fractional bits. Position 1.25 is 1310720, and dividing by
      // 1024 gives 1280, the same 1/1024 units as elsewhere.
      const int64_t q = p20 / 1024;
      cx = int32_t(q >> 10);
      f = int32_t(q & 1023);
      p20 += stepX20_;
    } else {
      pos.Next(&cx, &f);
    }
    int32_t cols[6];
    for (int32_t j = 0; j < 6; ++j) cols[j] = std::clamp(cx - 2 + j, 0, last) * ch;
    bool alphaFlat = false;
    int32_t a0 = 0, a1 = 0;
    if (alpha) {
      const int32_t* A = row + 3;
      // Works on the alpha values after the vertical pass, so the test for flat alpha is repeated
      // here across columns. a0 and a1 are the alphas of the two pixels that enclose the position.
      alphaFlat = A[cols[0]] == A[cols[1]] && A[cols[1]] == A[cols[2]] && A[cols[2]] == A[cols[3]] &&
                  A[cols[3]] == A[cols[4]] && A[cols[4]] == A[cols[5]];
      a0 = A[cols[2]];
      a1 = A[cols[3]];
    }
    for (int32_t cc = 0; cc < ch; ++cc) {
      const int32_t c = alpha ? 3 - cc : cc;
      for (int32_t j = 0; j < 6; ++j) s[j] = row[cols[j] + c];
      int32_t v;
      const bool useSpline = !linear_ && !Smooth(s, T) && (!alpha || (c != 3 && alphaFlat));
      if (useSpline) {
        zoom.samples = s;
        zoom.Fit();
        v = s8 ? zoom.Evaluate(f) : zoom.EvaluateWide(f);
      } else if (alpha && c != 3 && a0 != a1) {
        v = AlphaLerp(s[2], s[3], 1024 - f, f, a0, a1, !s8);
      } else {
        v = Lerp(s[2], s[3], 1024 - f, f);
      }
      const int32_t idx = i * ch + c;
      // v is still in source scale here, so each pair of depths has its own final step. An 8-bit
      // source is capped at 255 before it is stored or widened.
      if (s8 && dest8_) out[idx] = uint8_t(std::min(v, 255));
      else if (s8) Put16(out + 2 * idx, std::min(std::min(v, 255) * 16 + 7, 4087));
      else if (dest8_) out[idx] = Narrow(v);
      else Put16(out + 2 * idx, v);
    }
  }
  zoom.samples = nullptr;
}

// ---- Pyramid ----

int16_t QonFZoom::ExecutePyramid(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                                 const void* params) {
  // Drops the levels of an earlier call first, so the returns below that run a single pass leave
  // no stale sub-zoom behind.
  FreePyramid();
  if (!params || !in) return Execute(in, out, reader, params);
  const AreaParam* p = static_cast<const AreaParam*>(params);
  const int32_t sw = in->width, sh = in->height;
  if (p->destWidth == -1) return Execute(in, out, reader, params);
  if (p->destWidth < 1 || p->destHeight < 1) {
    kernel_ = Kernel::None;
    return -1;
  }
  const int32_t dw = p->destWidth, dh = p->destHeight;
  // Both axes must shrink to less than half, otherwise one pass does it all. This also makes the
  // ratio below at least 2.
  if (dw >= sw / 2 || dh >= sh / 2) return Execute(in, out, reader, params);
  const int32_t ratio = std::min(sw / dw, sh / dh);
  // Ends at the largest power of two not above the ratio: 10 gives 8, and 5 gives 4.
  int32_t level = 1;
  while (level <= ratio / 2) level *= 2;
  // If this level would already match the target on one axis, a smaller factor leaves real work
  // for the last pass. The recursion depends on it: 1000 x 800 to 100 x 80 asks the sub-zoom for
  // 125 x 100, that one asks for 250 x 200 and the next for 500 x 400, which is a single halving
  // and ends the chain.
  if (sw / level == dw || sh / level == dh) level /= 2;
  pyramidParam_ = new (std::nothrow) AreaParam(*p);
  levelParam_ = new (std::nothrow) AreaParam(*p);
  subZoom_ = new (std::nothrow) QonFZoom();
  levelSource_ = new (std::nothrow) FilterRunDescription(*in);
  if (!pyramidParam_ || !levelParam_ || !subZoom_ || !levelSource_) {
    FreePyramid();
    return -1;
  }
  pyramidParam_->destWidth = sw / level;
  pyramidParam_->destHeight = sh / level;
  // Passed down because the halving kernel rounds according to these flags, so all levels must
  // agree.
  subZoom_->SetProcessorFlags(mmx_, sse_);
  // The lower level is set up first, as this level's Execute takes it as its source. On failure
  // the objects stay allocated until the next FreePyramid.
  if (int16_t st = subZoom_->ExecutePyramid(in, nullptr, reader, pyramidParam_)) return st;
  levelParam_->sourceFilter = subZoom_;
  levelParam_->callbackContext = nullptr;
  // Skips and rewinds of this level go through the sub-zoom, not the
  // caller's source.
  levelParam_->skipCallback = nullptr;
  levelParam_->rewindCallback = nullptr;
  // The sub-zoom delivers a complete image of its own, so the last pass sees one that starts at 0,
  // 0 and has the reduced size.
  levelSource_->x = levelSource_->y = 0;
  levelSource_->width = levelSource_->imageWidth = sw / level;
  levelSource_->height = levelSource_->imageHeight = sh / level;
  // The reader is null because the lines come from sourceFilter, set above. levelParam_ still has
  // the caller's target size and mode.
  return Execute(levelSource_, out, nullptr, levelParam_);
}
