// Chroma noise reduction: the pre-pass, the two passes, the square-window
// form, the chroma transfer and the colour axis.
#include "QonE/develop/QonEISFilterCromaNR.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "QonE/develop/QonEDevelopLanes.h"
#include "QonE/develop/QonEDevelopPixels.h"
#include "codecs/raw/cpu/QonZCpuFeatures.h"

namespace {

// Smooths the colour of each pixel while keeping its brightness. The pre-pass turns a source pixel
// into seven words: its colour, a smoothed guide colour and a similarity threshold. Either the
// square-window form finishes from these, or the horizontal pass reduces them to four words (new
// colour and threshold) and the vertical pass to three. Both routes sum the neighbours whose
// distance lies below the threshold and hand sums and count to a transfer, which takes the chroma
// from the sums and the brightness from the pixel. GetNeighbourhood must run before ComputeLine,
// because it notes the source format and sizes the work buffers.
typedef uint32_t Words4 __attribute__((vector_size(16)));

inline uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// num / den truncated toward zero. Both are exact doubles and |num| stays
// far below 2^53 here (at most 2^43: sums of 361 words times 4 x 65535), so
// the correctly rounded quotient cannot cross an integer the true quotient
// does not reach, and truncating it gives the integer quotient.
inline int64_t Quotient(int64_t num, int64_t den) {
  return static_cast<int64_t>(static_cast<double>(num) / static_cast<double>(den));
}

// The sum of three absolute differences, at most 3 x 65535 = 196605. Callers test it with a strict
// "less than", so threshold 0 admits no neighbour, not even one of equal colour.
inline int32_t Distance3(const uint16_t* a, const uint16_t* b) {
  return std::abs(int32_t{a[0]} - b[0]) + std::abs(int32_t{a[1]} - b[1]) + std::abs(int32_t{a[2]} - b[2]);
}

// The chroma transfer with the axis off (integers only).
inline void TransferPlain(int64_t s0, int64_t s1, int64_t s2, int32_t m, const int32_t c[3], uint16_t* out) {
  // The brightness comes from the pixel's own colour with weights 1, 2, 1; the sums contribute
  // only the chroma.
  const int64_t y = int64_t{c[0]} + 2 * int64_t{c[1]} + c[2];
  const int64_t ratioY = y > 64 ? y : 64;
  // The same weights on the sums. The lower bound of 64 per counted pixel keeps very dark sums
  // from inflating the ratio and, with m at least 1, keeps the divisor above zero.
  int64_t d = s0 + 2 * s1 + s2;
  if (d < 64 * int64_t{m}) d = 64 * int64_t{m};
  // Both numerator and divisor are sums over the same m pixels, so the count cancels and no mean
  // is formed. With c = {100, 200, 100}, s = {300, 400, 200} and m = 2: y = 600, d = 1300, d0 =
  // -60000 / 1300 = -46 and d2 = -120000 / 1300 = -92.
  const int64_t d0 = Quotient((s0 - s1) * ratioY, d);
  const int64_t d2 = Quotient((s2 - s1) * ratioY, d);
  // Solves (d0 + h) + 2h + (d2 + h) = y for the middle channel, so the result has the pixel's
  // brightness again up to rounding and clamping. In the example h = 738 / 4 = 184, which gives
  // {138, 184, 92} with a weighted sum of 598.
  const int64_t h = (y - d0 - d2) / 4;
  out[0] = Clamp16(d0 + h);
  out[1] = Clamp16(h);
  out[2] = Clamp16(d2 + h);
}

// The pre-pass box in lanes over the samples of the line (a column of the
// same channel is S samples away; the samples between the colours of wider
// pixels are summed too and never read): first the sums of the box's lines
// sample by sample, then the box of each sample from them and its mean.
// The box sum stays below 2^21 and its mean below 2^16, where the rounding
// of a single-float quotient cannot reach the next integer, so truncating
// it gives the integer quotient.
template <int N, class Sample>
__attribute__((always_inline)) inline typename qonlanes::Lanes<N>::I LoadSamples(const Sample* p) {
  using I = typename qonlanes::Lanes<N>::I;
  // Bytes and words both widen to 32-bit lanes, so the code after this is the same for 8-bit and
  // 16-bit sources.
  if constexpr (sizeof(Sample) == 1)
    return __builtin_convertvector(qonlanes::Load<typename qonlanes::Bytes<N>::B>(p), I);
  else
    return __builtin_convertvector(qonlanes::Load<typename qonlanes::Lanes<N>::U>(p), I);
}

template <int N, class Sample, int32_t S, int32_t R>
__attribute__((always_inline)) inline void BoxMeansBody(const Sample* const* rows, int32_t samples, int32_t* vertical,
                                                        uint16_t* means) {
  using namespace qonlanes;
  using U = typename Lanes<N>::U;
  using I = typename Lanes<N>::I;
  using F = typename Lanes<N>::F;
  // N counts 16-bit words in a vector, so K = N / 2 is its number of 32-bit lanes: 4 for N = 8 and
  // 8 for N = 16. M is the reach of the box in samples.
  constexpr int32_t K = N / 2, M = R * S;
  constexpr float kArea = float((2 * R + 1) * (2 * R + 1));
  // Sums start M samples before the line and end M after it, because the boxes of the first and
  // last pixels reach that far. The rows must be readable over that range, and vertical needs M
  // entries before its index 0.
  int32_t j = -M;
  for (; j + K <= samples + M; j += K) {
    I v = LoadSamples<N>(rows[0] + j);
    for (int32_t k = 1; k < 2 * R + 1; ++k) v += LoadSamples<N>(rows[k] + j);
    std::memcpy(vertical + j, &v, sizeof v);
  }
  // The remaining sums are made singly, so no source sample beyond the margin is read.
  for (; j < samples + M; ++j) {
    int32_t v = 0;
    for (int32_t k = 0; k < 2 * R + 1; ++k) v += rows[k][j];
    vertical[j] = v;
  }
  // This loop has no single-sample tail: its last block may read past the sums and write past the
  // last mean. The 32 spare entries the caller adds to both arrays take that overrun.
  for (j = 0; j < samples; j += K) {
    I b = Load<I>(vertical + j - M);
    for (int32_t k = 1 - R; k <= R; ++k) b += Load<I>(vertical + j + k * S);
    const U m = __builtin_convertvector(__builtin_convertvector(__builtin_convertvector(b, F) / kArea, I), U);
    std::memcpy(means + j, &m, sizeof m);
  }
}

template <class Sample, int32_t S, int32_t R>
void BoxMeans128(const Sample* const* rows, int32_t samples, int32_t* vertical, uint16_t* means) {
  BoxMeansBody<8, Sample, S, R>(rows, samples, vertical, means);
}
// The body is forced inline, so it is compiled here with AVX2 allowed while the rest of the file
// keeps the default target. Call this only after qonlanes::HasAvx2() has returned true.
template <class Sample, int32_t S, int32_t R>
__attribute__((target("avx2,tune=haswell"))) void BoxMeans256(const Sample* const* rows, int32_t samples, int32_t* vertical,
                                                 uint16_t* means) {
  BoxMeansBody<16, Sample, S, R>(rows, samples, vertical, means);
}

// The pre-pass's blend of MV1x pixels in lanes over their first four
// words (colour and the word whose high byte is the strength byte) and the
// box means: per pixel the guide words and, in the fourth word, the
// threshold.
struct BlendArgs {
  const uint16_t* centre;
  const uint16_t* means;
  // May be the same array as means, since each block loads its means before it stores its result.
  uint16_t* out;
  int32_t samples;
  uint32_t strength, sens, level;
};

// Each lane takes the value of the last lane of its group of four.
template <class V, size_t... L>
__attribute__((always_inline)) inline V LastOfEachFour(V v, std::index_sequence<L...>) {
  return __builtin_shufflevector(v, v, static_cast<int>((L & ~size_t{3}) + 3)...);
}

template <int N>
__attribute__((always_inline)) inline void BlendMv1xBody(const BlendArgs& a) {
  using namespace qonlanes;
  using U = typename Lanes<N>::U;
  using I = typename Lanes<N>::I;
  constexpr int32_t K = N / 2;
  I fourth;
  // A mask that is set in the fourth lane of every pixel. There the blend is meaningless and the
  // threshold takes its place in the final selection.
  for (int32_t l = 0; l < K; ++l) fourth[l] = (l & 3) == 3 ? -1 : 0;
  for (int32_t j = 0; j < a.samples; j += K) {
    const I p = __builtin_convertvector(Load<U>(a.centre + j), I);
    const I m = __builtin_convertvector(Load<U>(a.means + j), I);
    // The high byte of a pixel's fourth word is spread over all four of its lanes, so each channel
    // is blended with the same weight.
    const I b = LastOfEachFour(p >> 8, std::make_index_sequence<K>{});
    // The weight is capped at 256, which stands for the mean alone. With byte 128, sens 256 and
    // strength 64 it is 128 + 64 = 192.
    const I w = Min(((b * int32_t(a.sens)) >> 8) + int32_t(a.strength), I{} + 256);
    // At most 65535 x 256 = 16776960 before the shift, so signed 32-bit lanes hold the blend.
    const I g = (m * w + p * (256 - w)) >> 8;
    // Two separate truncating shifts, in the order of the scalar code's divisions by 256 and 16.
    // Weight 192 and level 65535 give 49151, then 3071.
    const I t = ((w * int32_t(a.level)) >> 8) >> 4;
    const U r = __builtin_convertvector(fourth ? t : g, U);
    std::memcpy(a.out + j, &r, sizeof r);
  }
}

void BlendMv1x128(const BlendArgs& a) { BlendMv1xBody<8>(a); }
__attribute__((target("avx2,tune=haswell"))) void BlendMv1x256(const BlendArgs& a) { BlendMv1xBody<16>(a); }

}  // namespace

// Form 2 selects the 256-bit bodies and form 1 the 128-bit ones. In the pre-pass and the
// horizontal pass a laneForm_ below 1 keeps the per-pixel loops.
int32_t QonEISFilterCromaNR::BestLaneForm() { return qonlanes::HasAvx2() ? 2 : 1; }

namespace {

double Det3(const double m[9]) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

}  // namespace

QonEISFilterCromaNR::~QonEISFilterCromaNR() {
  if (GetThreadCount() > 1) QuitWorker();
}

// A source in a format that Reads refuses is turned away before the base sees it, so the base is
// not called at all. A null source skips the test and is passed on.
int16_t QonEISFilterCromaNR::SetSource(QonEImageServer* source) {
  if (source != nullptr && !Reads(source->GetPixelFormat())) return kFail;
  return QonEISFilterNxNBase::SetSource(source);
}

int16_t QonEISFilterCromaNR::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t) {
  // The format is remembered here because ComputeLine decides by sourceFormat_ how to read its
  // lines.
  sourceFormat_ = source_ ? source_->GetPixelFormat() : 0;
  if (!Reads(sourceFormat_)) return kFail;
  *nx = radius_;
  *ny = radius_;
  return 0;
}

int16_t QonEISFilterCromaNR::SetParam(int32_t strength, int32_t radius, int32_t) {
  if (strength < 0 || strength > 256) return kFail;
  // The automatic radius grows with strength and is rounded: 0 gives 3, 128 gives (768 + 128) /
  // 256 + 3 = 6, and 256 gives 9. The upper limit of 9 matters elsewhere: the vertical pass has
  // fixed arrays for 18 neighbour lines, and the square window stays at 361 pixels.
  if (radius == -1)
    radius = (6 * strength + 128) / 256 + 3;
  else if (radius < 3 || radius > 9)
    return kFail;
  radius_ = radius;
  return 0;
}

// Builds an orthogonal basis whose first vector is the brightness axis, plus its inverse, for the
// floating-point transfer. A pair that yields no usable basis turns the axis off, and the call
// still returns 0.
int16_t QonEISFilterCromaNR::SetColorAxis(double first, double second) {
  axis_[0] = first;
  axis_[1] = second;
  bool on = false;
  if (first > 0 && second > 0) {
    const double a = first, b = second;
    // The normal of the plane through (0, -1, a) and (b, -1, 0), scaled so
    // that its components add up to 1.
    const double sum = a + a * b + b;
    // These become the brightness weights. For first = second = 2 the sum is 8 and the normal is
    // (0.25, 0.5, 0.25), the same proportions as the 1, 2, 1 of the integer transfer.
    const double n[3] = {a / sum, a * b / sum, b / sum};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The first chroma direction is perpendicular to the normal, and the cross product below gives
    // a second one perpendicular to both. All three vectors are brought to the same length.
    double u[3] = {n[1], -n[0], 0.0};
    const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    for (double& v : u) v *= len / lu;
    double w[3] = {u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2], u[0] * n[1] - u[1] * n[0]};
    const double lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (double& v : w) v *= len / lw;
    double m[9];
    for (int i = 0; i < 3; ++i) {
      // The vectors form the columns of m, so a colour taken as a row and multiplied by m yields
      // its brightness followed by its two chroma coordinates.
      m[3 * i] = n[i];
      m[3 * i + 1] = u[i];
      m[3 * i + 2] = w[i];
    }
    const double det = Det3(m);
    // The isfinite test also stops a NaN, which would pass the comparison with 0.
    if (det != 0 && std::isfinite(det)) {
      // Cramer's rule: entry (i, j) is the determinant with row j replaced
      // by the unit vector e_i, over the determinant.
      double inv[9];
      bool finite = true;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double r[9];
          for (int k = 0; k < 9; ++k) r[k] = m[k];
          for (int k = 0; k < 3; ++k) r[3 * j + k] = k == i ? 1.0 : 0.0;
          inv[3 * i + j] = Det3(r) / det;
          finite = finite && std::isfinite(inv[3 * i + j]);
        }
      // The members are overwritten only once all nine entries of the inverse have proved finite,
      // so basis_ and inverse_ belong together.
      if (finite) {
        for (int k = 0; k < 9; ++k) {
          basis_[k] = m[k];
          inverse_[k] = inv[k];
        }
        on = true;
      }
    }
  }
  // Every rejected pair ends in one state, with both axis values at -1 and both matrices zero, so
  // nothing remains of an earlier axis.
  if (!on) {
    axis_[0] = axis_[1] = -1.0;
    for (int k = 0; k < 9; ++k) basis_[k] = inverse_[k] = 0.0;
  }
  axisOn_ = on ? 1 : 0;
  return 0;
}

// With the axis on, the work is done in the coordinates of the basis: the pixel supplies the first
// one, the sums supply the other two. As in the integer form, the count m is needed only for the
// lower bound of the divisor.
void QonEISFilterCromaNR::Transfer(const int64_t s[3], int32_t m, const int32_t c[3], uint16_t* out) const {
  if (!axisOn_) {
    TransferPlain(s[0], s[1], s[2], m, c, out);
    return;
  }
  const double* b = basis_;
  const double* i = inverse_;
  const double l = c[0] * b[0] + c[1] * b[3] + c[2] * b[6];
  double d = double(s[0]) * b[0] + double(s[1]) * b[3] + double(s[2]) * b[6];
  // The axis weights add up to 1 and those of the integer form to 4, so the same 64 bounds the
  // mean brightness at 64 here and at 16 there.
  if (d < 64.0 * m) d = 64.0 * m;
  // Each chroma coordinate of the sums is scaled by l / d, the pixel's brightness over that of the
  // sums, so the chroma follows the pixel's brightness.
  const double e1 = (double(s[0]) * b[1] + double(s[1]) * b[4] + double(s[2]) * b[7]) * l / d;
  const double e2 = (double(s[0]) * b[2] + double(s[1]) * b[5] + double(s[2]) * b[8]) * l / d;
  for (int j = 0; j < 3; ++j) {
    // Goes back to the three channels through the inverse; adding 0.5 before floor rounds to the
    // nearest integer.
    const double v = std::floor(l * i[j] + e1 * i[3 + j] + e2 * i[6 + j] + 0.5);
    // Saturated to 32 bits first (NaN counts as 0), then to the word.
    const int64_t n = v >= 2147483647.0 ? 2147483647 : (v <= -2147483648.0 ? -2147483648LL : (v == v ? int64_t(v) : 0));
    out[j] = Clamp16(n);
  }
}

// The square-window form: it compares guides over (2r + 1) x (2r + 1) pixels and goes from seven
// words to three in one pass. The input pointer is the centre of an array of lines, indexed from
// -r to r, and each line must have r readable pixels beyond both ends.
int16_t QonEISFilterCromaNR::ComputeLine(void* output, const void* input, int32_t, uint32_t*, int32_t part,
                                         int32_t threadCount) {
  if (sourceFormat_ != kFormatCNRP) return kFail;
  auto* out = static_cast<uint16_t*>(output);
  auto* const* lines = static_cast<const uint8_t* const*>(input);
  const int32_t r = radius_;
  ForEachPixel(part, threadCount, [&](int32_t x) {
    const auto* p = reinterpret_cast<const uint16_t*>(lines[0]) + 7 * int64_t{x};
    uint16_t* o = out + 3 * int64_t{x};
    const int32_t t = p[6];
    // Threshold 0 keeps the colour. Leaving here also guarantees m of at least 1 below, because
    // the centre has distance 0 to itself and passes any positive threshold.
    if (t == 0) {
      o[0] = p[0], o[1] = p[1], o[2] = p[2];
      return;
    }
    int64_t s[3] = {0, 0, 0};
    int32_t m = 0;
    for (int32_t dy = -r; dy <= r; ++dy) {
      const auto* l = reinterpret_cast<const uint16_t*>(lines[dy]);
      for (int32_t dx = -r; dx <= r; ++dx) {
        const uint16_t* q = l + 7 * (int64_t{x} + dx);
        if (Distance3(q + 3, p + 3) < t) {
          s[0] += q[3], s[1] += q[4], s[2] += q[5];
          ++m;
        }
      }
    }
    const int32_t c[3] = {p[0], p[1], p[2]};
    Transfer(s, m, c, o);
  });
  return 0;
}

// ---- pre-pass ----

bool QonEISFilterCromaNRPreprocess::Reads(int32_t format) const {
  return format == 24 || format == 32 || format == 48 || format == 64 || format == kFormatMV1x;
}

int16_t QonEISFilterCromaNRPreprocess::SetParam(int32_t strength, int32_t radius, int32_t sensitivity) {
  if (strength < 0 || strength > 256) return kFail;
  // The automatic radius is 1 for strengths up to 127 and 2 from 128 on. The automatic sensitivity
  // is four times the strength up to 256, so strength 30 gives 120 and strength 64 already gives
  // the maximum.
  if (radius == -1)
    radius = (strength + 128) / 256 + 1;
  else if (radius != 1 && radius != 2)
    return kFail;
  if (sensitivity == -1)
    sensitivity = 4 * strength < 256 ? 4 * strength : 256;
  else if (sensitivity < 0 || sensitivity > 256)
    return kFail;
  // Everything is checked before the first store, so a refused call leaves all three settings as
  // they were.
  strength_ = strength;
  radius_ = radius;
  sensitivity_ = sensitivity;
  return 0;
}

int16_t QonEISFilterCromaNRPreprocess::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) {
  const int16_t st = QonEISFilterCromaNR::GetNeighbourhood(nx, ny, width);
  if (st != 0) return st;
  uint16_t level[4] = {0, 0, 0, 0};
  source_->GetMaxPixel(level);
  // The mean of the source's three colour maxima scales the thresholds to its value range.
  level_ = (int32_t{level[0]} + level[1] + level[2]) / 3;
  const int32_t parts = std::max<int32_t>(GetThreadCount(), 1);
  work_.resize(size_t(parts));
  // INT32_MIN marks a slot that holds no line. Without this reset, lines compacted earlier could
  // be taken for lines of the coming rectangle that have the same row number.
  for (Work& w : work_)
    for (int32_t& l : w.compactLine) l = INT32_MIN;
  prefetch_ = (GetCpuFeatures() & 0x1000u) != 0 ? 1 : 0;
  // Four words for each column, with the radius on both sides and two columns to spare. The 64-bit
  // arithmetic lets the size be tested before it is narrowed.
  const int64_t stride = 4 * (int64_t{width} + 2 * int64_t{radius_} + 2);
  // Zero until the allocation has succeeded, so that after a failure ComputeLine refuses every
  // part.
  columnRows_ = 0;
  if (width < 1 || parts * stride > INT32_MAX ||
      columns_.Alloc(static_cast<int32_t>(parts * stride), true) == nullptr)
    return kFail;
  columnStride_ = static_cast<int32_t>(stride);
  columnRows_ = parts;
  return 0;
}

int16_t QonEISFilterCromaNRPreprocess::ComputeLine(void* output, const void* input, int32_t width, uint32_t*,
                                                   int32_t part, int32_t threadCount) {
  // The buffers were sized for the width and thread count known to GetNeighbourhood. A wider line
  // or a higher part number fails here instead of running past them.
  if (4 * (int64_t{width} + 2 * radius_ + 2) > columnStride_ || part < 0 || part >= columnRows_ ||
      size_t(part) >= work_.size())
    return kFail;
  auto* out = static_cast<uint16_t*>(output);
  auto* const* lines = static_cast<const uint8_t* const*>(input);
  const bool two = radius_ == 2;
  if (radius_ != 1 && !two) return kFail;
  // Sample type, words per pixel and radius become template constants, so each Run has fixed
  // strides and divides by a constant 9 or 25.
  switch (sourceFormat_) {
    case 24:
      two ? Run<uint8_t, 3, 2, false>(out, lines, part, threadCount) : Run<uint8_t, 3, 1, false>(out, lines, part, threadCount);
      return 0;
    case 32:
      two ? Run<uint8_t, 4, 2, false>(out, lines, part, threadCount) : Run<uint8_t, 4, 1, false>(out, lines, part, threadCount);
      return 0;
    case 48:
      two ? Run<uint16_t, 3, 2, false>(out, lines, part, threadCount)
          : Run<uint16_t, 3, 1, false>(out, lines, part, threadCount);
      return 0;
    case 64:
      two ? Run<uint16_t, 4, 2, false>(out, lines, part, threadCount)
          : Run<uint16_t, 4, 1, false>(out, lines, part, threadCount);
      return 0;
    case kFormatMV1x:
      two ? Run<uint16_t, 7, 2, true>(out, lines, part, threadCount) : Run<uint16_t, 7, 1, true>(out, lines, part, threadCount);
      return 0;
    default:
      return kFail;
  }
}

// The box of every pixel comes from column sums: the part's pixels come in
// runs with a fixed step of one or two, so each column entering the box
// along a run is summed once and kept until it leaves; a run starts with
// the whole box. The sums equal the per-pixel sums over the box.
template <class Sample, int32_t Stride, int32_t R, bool Mv1x>
void QonEISFilterCromaNRPreprocess::Run(uint16_t* out, const uint8_t* const* lines, int32_t part,
                                        int32_t threadCount) {
  constexpr int32_t kArea = (2 * R + 1) * (2 * R + 1);
  const Sample* rows[2 * R + 1];
  for (int32_t dy = -R; dy <= R; ++dy) rows[dy + R] = reinterpret_cast<const Sample*>(lines[dy]);
  const Sample* centre = rows[R];
  // col[4 x + c], x >= -R; each column's sums are stored and read back as
  // one four-word vector, so a read follows its store without a stall.
  uint32_t* col = reinterpret_cast<uint32_t*>(columns_.GetData()) + int64_t{part} * columnStride_ + 4 * R;
  const int32_t level = level_;
  const int32_t strength = strength_ < 256 ? strength_ : 256;
  const int32_t sens = sensitivity_;
  const bool prefetch = prefetch_ != 0;

  const int32_t n = GetJobLength();
  // Lanes work on adjacent pixels of a complete line, whereas the runs of a shared line may step
  // by two. The bound on n keeps the sample counts, up to four per pixel plus margins, within
  // int32_t.
  if (laneForm_ > 0 && threadCount < 2 && n > 0 && n < INT32_MAX / 16) {
    // The whole line on one thread: box means in lanes, then per pixel the
    // blend of mean and pixel by the effective strength (w = 0 gives the
    // pixel and threshold 0, w = 256 the mean, as the steps above).
    Work& wk = work_[size_t(part)];
    // MV1x pixels are seven words wide but only the first four matter here, so they are compacted
    // to four before the box is summed.
    constexpr int32_t S = Mv1x ? 4 : Stride;
    const int32_t samples = S * n;
    const size_t run = size_t(samples) + 2 * R * S + 32;
    if (wk.vertical.size() != run) wk.vertical.assign(run, 0);
    if (wk.means.size() != size_t(samples) + 32) wk.means.assign(size_t(samples) + 32, 0);
    int32_t* vertical = wk.vertical.data() + R * S;
    const Sample* boxRows[2 * R + 1];
    for (int32_t k = 0; k < 2 * R + 1; ++k) boxRows[k] = rows[k];
    if constexpr (Mv1x) {
      const int32_t length = 4 * (n + 2 * R);
      // A new line length moves every slot's start, so all slots are cleared and marked empty
      // together.
      if (length != wk.compactLength) {
        wk.compact.assign(size_t(kSlots) * size_t(length), 0);
        wk.compactLength = length;
        for (int32_t& l : wk.compactLine) l = INT32_MIN;
      }
      for (int32_t dy = -R; dy <= R; ++dy) {
        const int32_t line = KernelRow(part) + dy;
        // Lines are kept in a ring by row number. The second modulo maps the negative rows above
        // the image to valid slots: row -1 goes to the last one. The slot count must not be below
        // 2R + 1, or two lines of one window would share a slot.
        const int32_t slot = static_cast<int32_t>(((int64_t{line} % kSlots) + kSlots) % kSlots);
        uint16_t* c = wk.compact.data() + size_t(slot) * size_t(length) + 4 * R;
        // A line compacted for an earlier window is used again. When rows come in order, only the
        // line entering at the bottom has to be copied.
        if (wk.compactLine[slot] != line) {
          const Sample* q = rows[dy + R];
          for (int32_t x = -R; x < n + R; ++x) std::memcpy(c + 4 * int64_t{x}, q + 7 * int64_t{x}, 8);
          wk.compactLine[slot] = line;
        }
        boxRows[dy + R] = c;
      }
    }
    if (laneForm_ >= 2 && qonlanes::HasAvx2())
      BoxMeans256<Sample, S, R>(boxRows, samples, vertical, wk.means.data());
    else
      BoxMeans128<Sample, S, R>(boxRows, samples, vertical, wk.means.data());
    if constexpr (Mv1x) {
      // Guides and thresholds in lanes, where the box means were.
      BlendArgs b;
      b.centre = boxRows[R];
      // The blend overwrites the means, which are not needed afterwards.
      b.means = b.out = wk.means.data();
      b.samples = samples;
      b.strength = uint32_t(strength_);
      b.sens = uint32_t(sens);
      b.level = uint32_t(level);
      if (laneForm_ >= 2 && qonlanes::HasAvx2())
        BlendMv1x256(b);
      else
        BlendMv1x128(b);
      for (int32_t x = 0; x < n; ++x) {
        uint16_t* o = out + 7 * int64_t{x};
        // Six bytes carry the untouched colour; the eight bytes after them carry the three guide
        // words and the threshold.
        std::memcpy(o, centre + int64_t{x} * Stride, 6);
        std::memcpy(o + 3, b.out + 4 * int64_t{x}, 8);
      }
      return;
    }
    const uint16_t* mean = wk.means.data();
    for (int32_t x = 0; x < n; ++x, mean += S) {
      const Sample* p = centre + int64_t{x} * Stride;
      uint16_t* o = out + 7 * int64_t{x};
      uint32_t w = uint32_t(strength);
      if constexpr (Mv1x) {
        w = uint32_t(reinterpret_cast<const uint8_t*>(p)[7]) * uint32_t(sens) / 256 + uint32_t(strength_);
        if (w > 256) w = 256;
      }
      o[0] = p[0], o[1] = p[1], o[2] = p[2];
      // The weights add up to 256, so the sum is at most 65535 x 256 and fits 32 bits.
      for (int c = 0; c < 3; ++c) o[3 + c] = static_cast<uint16_t>((mean[c] * w + uint32_t(p[c]) * (256 - w)) / 256);
      o[6] = static_cast<uint16_t>((uint32_t(level) * w / 256) / 16);
    }
    return;
  }

  // Sums one column over the rows of the box and stores it, so that it can be subtracted when the
  // box has moved past it.
  auto enter = [&](int32_t i) {
    uint32_t s0 = 0, s1 = 0, s2 = 0;
    for (int32_t k = 0; k < 2 * R + 1; ++k) {
      const Sample* q = rows[k] + int64_t{i} * Stride;
      s0 += q[0], s1 += q[1], s2 += q[2];
    }
    const Words4 c = {s0, s1, s2, 0};
    std::memcpy(col + 4 * int64_t{i}, &c, sizeof c);
    return c;
  };
  auto column = [&](int32_t i) {
    Words4 c;
    std::memcpy(&c, col + 4 * int64_t{i}, sizeof c);
    return c;
  };

  // Every sum, weight and blend is non-negative: unsigned words let the
  // divisions by the box area and by 256 become a multiply and a shift.
  auto run = [&](int32_t first, int32_t end, auto stepC) {
    constexpr int32_t step = decltype(stepC)::value;
    Words4 box = {0, 0, 0, 0};
    for (int32_t i = first - R; i <= first + R; ++i) box += enter(i);
    for (int32_t x = first; x < end; x += step) {
      if (x != first) {
        // As many columns enter as the step is wide, and those 2R + 1 further left leave. With R =
        // 1 and step 2, going from x = 4 to 6 adds columns 6 and 7 and drops 3 and 4, so the box
        // covers 5 to 7. A difference may wrap in unsigned words, but the box total still comes
        // out right.
        for (int32_t i = x + R - step + 1; i <= x + R; ++i) box += enter(i) - column(i - 2 * R - 1);
      }
      const Sample* p = centre + int64_t{x} * Stride;
      uint16_t* o = out + 7 * int64_t{x};
      uint32_t w = uint32_t(strength);
      if constexpr (Mv1x) {
        if (prefetch) __builtin_prefetch(p + Stride);
        // On a little-endian processor byte 7 is the high byte of the fourth word, the same value
        // the lanes obtain by shifting that word right by 8.
        const uint32_t byte7 = reinterpret_cast<const uint8_t*>(p)[7];
        w = byte7 * uint32_t(sens) / 256 + uint32_t(strength_);
        if (w > 256) w = 256;
      }
      o[0] = p[0], o[1] = p[1], o[2] = p[2];
      // With weight 0 the guide is the pixel itself, and threshold 0 tells the later passes to
      // keep its colour.
      if (w < 1) {
        o[3] = p[0], o[4] = p[1], o[5] = p[2];
        o[6] = 0;
        continue;
      }
      o[6] = static_cast<uint16_t>((uint32_t(level) * w / 256) / 16);
      if (w >= 256) {
        for (int c = 0; c < 3; ++c) o[3 + c] = static_cast<uint16_t>(box[c] / uint32_t(kArea));
      } else {
        for (int c = 0; c < 3; ++c)
          o[3 + c] = static_cast<uint16_t>((box[c] / uint32_t(kArea) * w + uint32_t(p[c]) * (256 - w)) / 256);
      }
    }
  };
  ForEachRun(part, threadCount, [&](int32_t first, int32_t end, int32_t step) {
    if (step == 1)
      run(first, end, std::integral_constant<int32_t, 1>());
    else
      run(first, end, std::integral_constant<int32_t, 2>());
  });
}

// ---- horizontal pass ----

int16_t QonEISFilterCromaNRH::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) {
  // This pass looks along its own line only, so it asks for no lines above or below.
  const int16_t st = QonEISFilterCromaNR::GetNeighbourhood(nx, ny, width);
  *ny = 0;
  if (st != 0) return st;
  // Per part: three guide planes, the thresholds, the sums and counts of a
  // run and its new colours; each with room for a block beyond the run.
  const int64_t length = int64_t{width} + 2 * int64_t{radius_} + 16;
  const int32_t parts = std::max<int32_t>(GetThreadCount(), 1);
  const int64_t words = 12 * int64_t{parts} * length;
  // Stays 0 if the allocation fails, which makes ComputeLine refuse every part.
  parts_ = 0;
  if (width < 1 || words > INT32_MAX || planes_.Alloc(static_cast<int32_t>(words), true) == nullptr) return kFail;
  // Blocks reach past the end of a run and read plane words that the fill loops never wrote;
  // zeroing gives those words a defined value.
  std::memset(planes_.GetData(), 0, size_t(words) * sizeof(int32_t));
  planeLength_ = static_cast<int32_t>(length);
  parts_ = parts;
  return 0;
}

namespace {

typedef int32_t Lanes4 __attribute__((vector_size(16)));

inline Lanes4 Load4(const int32_t* p) {
  Lanes4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The shift yields 0 or -1, and with -1 the two steps negate the value: -5 becomes 4, then 5.
inline Lanes4 Abs4(Lanes4 a) {
  const Lanes4 s = a >> 31;
  return (a ^ s) - s;
}

// The horizontal pass's neighbour tests of K pixels at once: the guides of
// a run as planes of 32-bit words (with r pixels before and after), the
// sums and counts of the run's pixels out (computed for whole blocks; the
// words beyond the run are not read).
struct GuideBlocks {
  const int32_t* g[3];
  const int32_t* t;
  int32_t* s[3];
  int32_t* m;
  int32_t count, r;
};

template <int N>
__attribute__((always_inline)) inline void GuideBlocksBody(const GuideBlocks& a) {
  using namespace qonlanes;
  using I = typename Lanes<N>::I;
  constexpr int32_t K = N / 2;
  for (int32_t i = 0; i < a.count; i += K) {
    // The guide planes begin r pixels before the run, so pixel i has its guide at i + r, while
    // thresholds and results start at index 0.
    const int32_t j = i + a.r;
    const I c0 = Load<I>(a.g[0] + j), c1 = Load<I>(a.g[1] + j), c2 = Load<I>(a.g[2] + j);
    const I t = Load<I>(a.t + i);
    // The centre is counted from the outset, so m is at least 1 even where the threshold is 0 and
    // nothing else passes.
    I s0 = c0, s1 = c1, s2 = c2, m = I{} + 1;
    for (int32_t k = 1; k <= a.r; ++k) {
      for (const int32_t at : {j + k, j - k}) {
        const I q0 = Load<I>(a.g[0] + at), q1 = Load<I>(a.g[1] + at), q2 = Load<I>(a.g[2] + at);
        const I d0 = q0 - c0, d1 = q1 - c1, d2 = q2 - c2;
        // A lane is -1 where the neighbour is similar and 0 elsewhere. It therefore serves as a
        // mask for the guides, and subtracting it adds one to the count.
        const I in = (Max(d0, -d0) + Max(d1, -d1) + Max(d2, -d2)) < t;
        s0 += q0 & in, s1 += q1 & in, s2 += q2 & in;
        m -= in;
      }
    }
    std::memcpy(a.s[0] + i, &s0, sizeof s0);
    std::memcpy(a.s[1] + i, &s1, sizeof s1);
    std::memcpy(a.s[2] + i, &s2, sizeof s2);
    std::memcpy(a.m + i, &m, sizeof m);
  }
}

void GuideBlocks128(const GuideBlocks& a) { GuideBlocksBody<8>(a); }
__attribute__((target("avx2,tune=haswell"))) void GuideBlocks256(const GuideBlocks& a) { GuideBlocksBody<16>(a); }

// The chroma transfer with the axis off of K pixels at once from the sums,
// counts, centre colours and thresholds of a run (threshold 0 keeps the
// colour). The ratios are the same double quotients as Quotient's.
struct TransferBlocks {
  const int32_t *s[3], *m, *c[3], *t;
  int32_t* o[3];
  int32_t count;
};

template <int N>
__attribute__((always_inline)) inline void TransferBlocksBody(const TransferBlocks& a) {
  using namespace qonlanes;
  using I = typename Lanes<N>::I;
  constexpr int32_t K = N / 2;
  int32_t n0[K], n2[K], ry[K], dd[K], q0[K], q2[K];
  for (int32_t i = 0; i < a.count; i += K) {
    const I s0 = Load<I>(a.s[0] + i), s1 = Load<I>(a.s[1] + i), s2 = Load<I>(a.s[2] + i);
    const I c0 = Load<I>(a.c[0] + i), c1 = Load<I>(a.c[1] + i), c2 = Load<I>(a.c[2] + i);
    const I m = Load<I>(a.m + i), t = Load<I>(a.t + i);
    const I y = c0 + c1 + c1 + c2;
    const I r = Max(y, I{} + 64), d = Max(s0 + s1 + s1 + s2, m * 64), e0 = s0 - s1, e2 = s2 - s1;
    std::memcpy(n0, &e0, sizeof e0);
    std::memcpy(n2, &e2, sizeof e2);
    std::memcpy(ry, &r, sizeof r);
    std::memcpy(dd, &d, sizeof d);
    for (int32_t h = 0; h < K; h += 4) {
      // The products can exceed 32 bits, hence the doubles. The quotients fit again: a difference
      // of sums is never larger than d, so they stay within the brightness r, at most 4 x 65535.
      const Doubles r4 = __builtin_convertvector(Load<Quad>(ry + h), Doubles);
      const Doubles d4 = __builtin_convertvector(Load<Quad>(dd + h), Doubles);
      const Quad a0 = __builtin_convertvector(__builtin_convertvector(Load<Quad>(n0 + h), Doubles) * r4 / d4, Quad);
      const Quad a2 = __builtin_convertvector(__builtin_convertvector(Load<Quad>(n2 + h), Doubles) * r4 / d4, Quad);
      std::memcpy(q0 + h, &a0, sizeof a0);
      std::memcpy(q2 + h, &a2, sizeof a2);
    }
    const I d0 = Load<I>(q0), d2 = Load<I>(q2);
    const I v = y - d0 - d2;
    // Divides by 4 with truncation toward zero, as the integer division in TransferPlain does. For
    // v = -5 the added 3 gives -2 and the shift -1, where a plain shift would give -2.
    const I hh = (v + ((v >> 31) & 3)) >> 2;
    // Lanes with threshold 0 are computed like the others and then replaced by the original
    // colour.
    const I keep = t == 0;
    const I o0 = keep ? c0 : Min(Max(d0 + hh, I{}), I{} + 65535);
    const I o1 = keep ? c1 : Min(Max(hh, I{}), I{} + 65535);
    const I o2 = keep ? c2 : Min(Max(d2 + hh, I{}), I{} + 65535);
    std::memcpy(a.o[0] + i, &o0, sizeof o0);
    std::memcpy(a.o[1] + i, &o1, sizeof o1);
    std::memcpy(a.o[2] + i, &o2, sizeof o2);
  }
}

void TransferBlocks128(const TransferBlocks& a) { TransferBlocksBody<8>(a); }
__attribute__((target("avx2,tune=haswell"))) void TransferBlocks256(const TransferBlocks& a) {
  TransferBlocksBody<16>(a);
}

}  // namespace

int16_t QonEISFilterCromaNRH::ComputeLine(void* output, const void* input, int32_t width, uint32_t*, int32_t part,
                                          int32_t threadCount) {
  if (sourceFormat_ != kFormatCNRP) return kFail;
  if (part < 0 || part >= parts_ || int64_t{width} + 2 * radius_ + 16 > planeLength_) return kFail;
  auto* out = static_cast<uint16_t*>(output);
  const auto* line = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t* const*>(input)[0]);
  const int32_t r = radius_;
  const bool axisOn = axisOn_ != 0;

  // Writes one pixel from its sums. The threshold travels along as the fourth word, because the
  // vertical pass needs it and sees only this output.
  auto finish = [&](int32_t x, int32_t s0, int32_t s1, int32_t s2, int32_t m) {
    const uint16_t* p = line + 7 * int64_t{x};
    uint16_t* o = out + 4 * int64_t{x};
    o[3] = p[6];
    if (p[6] == 0) {
      o[0] = p[0], o[1] = p[1], o[2] = p[2];
      return;
    }
    const int32_t c[3] = {p[0], p[1], p[2]};
    if (axisOn) {
      const int64_t s[3] = {s0, s1, s2};
      Transfer(s, m, c, o);
    } else {
      TransferPlain(s0, s1, s2, m, c, o);
    }
  };
  auto pixel = [&](int32_t x) {
    const uint16_t* p = line + 7 * int64_t{x};
    const int32_t t = p[6];
    // At most 19 words a sum: 32 bits hold it.
    int32_t s0 = p[3], s1 = p[4], s2 = p[5];
    int32_t m = 1;
    for (int32_t k = 1; k <= r; ++k) {
      for (const uint16_t* q : {p + 7 * k, p - 7 * k}) {
        // Without branches: whether a neighbour is similar is noise.
        const int32_t in = Distance3(q + 3, p + 3) < t;
        const int32_t mask = -in;
        s0 += q[3] & mask, s1 += q[4] & mask, s2 += q[5] & mask;
        m += in;
      }
    }
    finish(x, s0, s1, s2, m);
  };

  ForEachRun(part, threadCount, [&](int32_t first, int32_t end, int32_t step) {
    // The blocks need adjacent pixels, so stepped runs go pixel by pixel, as do runs shorter than
    // eight.
    if (step != 1 || end - first < 8 || laneForm_ < 1) {
      for (int32_t x = first; x < end; x += step) pixel(x);
      return;
    }
    GuideBlocks a;
    // Each part has its own twelve planes, so parts computed at the same time do not write to each
    // other's words.
    int32_t* base = planes_.GetData() + int64_t{part} * 12 * planeLength_;
    int32_t* g[3] = {base, base + planeLength_, base + 2 * planeLength_};
    int32_t* t = base + 3 * planeLength_;
    const int32_t count = end - first;
    const int32_t length = count + 2 * r;
    // Reading starts r pixels before the run and ends r after it, which covers the neighbours of
    // its first and last pixels.
    const uint16_t* q = line + 7 * (int64_t{first} - r);
    for (int32_t i = 0; i < length; ++i, q += 7) g[0][i] = q[3], g[1][i] = q[4], g[2][i] = q[5];
    q = line + 7 * int64_t{first};
    for (int32_t i = 0; i < count; ++i, q += 7) t[i] = q[6];
    for (int c = 0; c < 3; ++c) a.g[c] = g[c], a.s[c] = base + (4 + c) * planeLength_;
    a.t = t;
    a.m = base + 7 * planeLength_;
    a.count = count;
    a.r = r;
    if (laneForm_ >= 2 && qonlanes::HasAvx2())
      GuideBlocks256(a);
    else
      GuideBlocks128(a);
    // With the axis on, only the sums come from the lanes; the floating-point transfer then runs
    // pixel by pixel.
    if (axisOn) {
      for (int32_t i = 0; i < count; ++i) finish(first + i, a.s[0][i], a.s[1][i], a.s[2][i], a.m[i]);
      return;
    }
    // The colours go where the guides were, the new colours where the
    // thresholds are not.
    TransferBlocks b;
    q = line + 7 * int64_t{first};
    // Colours are stored from index 0, not from r as the guides were. This may happen only now
    // that the sums are complete.
    for (int32_t i = 0; i < count; ++i, q += 7) g[0][i] = q[0], g[1][i] = q[1], g[2][i] = q[2];
    for (int c = 0; c < 3; ++c) b.s[c] = a.s[c], b.c[c] = g[c], b.o[c] = base + (8 + c) * planeLength_;
    b.m = a.m;
    b.t = t;
    b.count = count;
    if (laneForm_ >= 2 && qonlanes::HasAvx2())
      TransferBlocks256(b);
    else
      TransferBlocks128(b);
    uint16_t* o = out + 4 * int64_t{first};
    // Only the pixels of the run are copied, so the surplus lanes of the last block never reach
    // the output line.
    for (int32_t i = 0; i < count; ++i, o += 4) {
      o[0] = static_cast<uint16_t>(b.o[0][i]);
      o[1] = static_cast<uint16_t>(b.o[1][i]);
      o[2] = static_cast<uint16_t>(b.o[2][i]);
      o[3] = static_cast<uint16_t>(t[i]);
    }
  });
  return 0;
}

// ---- vertical pass ----

int16_t QonEISFilterCromaNRV::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) {
  // This pass compares pixels of the same column only, so it needs no pixels to the left or right.
  const int16_t st = QonEISFilterCromaNR::GetNeighbourhood(nx, ny, width);
  *nx = 0;
  if (st != 0) return st;
  const int64_t length = int64_t{width} + 4;
  const int32_t parts = std::clamp<int32_t>(GetThreadCount(), 1, kMostWorkLineThreads);
  // One slot more than the 2r + 1 lines of the window, as VectorLine's ring uses 2r + 2.
  const int32_t slots = std::min(2 * std::min(radius_, 9) + 2, kSlots);
  parts_ = 0;
  if (width < 1 || 3 * int64_t{parts} * slots * length > INT32_MAX ||
      planes_.Alloc(static_cast<int32_t>(3 * parts * slots * length), true) == nullptr)
    return kFail;
  planeLength_ = static_cast<int32_t>(length);
  slots_ = slots;
  parts_ = parts;
  // Slots filled for an earlier rectangle must not match row numbers of the next one.
  for (auto& part : slotLine_)
    for (int32_t& l : part) l = INT32_MIN;
  return 0;
}

int16_t QonEISFilterCromaNRV::ComputeLine(void* output, const void* input, int32_t width, uint32_t*,
                                          int32_t part, int32_t threadCount) {
  if (sourceFormat_ != kFormatCNRH) return kFail;
  auto* out = static_cast<uint16_t*>(output);
  auto* const* lines = static_cast<const uint8_t* const*>(input);
  // The limit of 9 keeps the neighbour lines within rows[18] here and plane[19] in VectorLine.
  const int32_t r = radius_ < 9 ? radius_ : 9;
  const bool axisOn = axisOn_ != 0;
  // The neighbour lines +1, -1, +2, -2, ...
  const uint16_t* rows[18];
  for (int32_t k = 1; k <= r; ++k) {
    rows[2 * k - 2] = reinterpret_cast<const uint16_t*>(lines[k]);
    rows[2 * k - 1] = reinterpret_cast<const uint16_t*>(lines[-k]);
  }
  const uint16_t* centre = reinterpret_cast<const uint16_t*>(lines[0]);
  const int32_t count = 2 * r;
  // The planes are used only when one thread computes whole lines. If a condition fails, the pixel
  // loop below does the work without them, so this is no error.
  if (threadCount < 2 && part >= 0 && part < parts_ && r >= 1 && 2 * r + 2 <= slots_ &&
      width + 4 <= planeLength_) {
    VectorLine(out, lines, width, part);
    return 0;
  }
  ForEachPixel(part, threadCount, [&](int32_t x) {
    const int64_t at = 4 * int64_t{x};
    const uint16_t* v = centre + at;
    uint16_t* o = out + 3 * int64_t{x};
    const int32_t t = v[3];
    int32_t s0 = 0, s1 = 0, s2 = 0, m = 0;
    if (t != 0) {
      for (int32_t k = 0; k < count; ++k) {
        const uint16_t* q = rows[k] + at;
        // The horizontal pass has dropped the guides, so similarity is judged here on the colours
        // it wrote.
        const int32_t in = Distance3(q, v) < t;
        const int32_t mask = -in;
        s0 += q[0] & mask, s1 += q[1] & mask, s2 += q[2] & mask;
        m += in;
      }
    }
    // The centre is left out of the sums until this test. A pixel with threshold 0 or without a
    // similar neighbour thus keeps its exact value and skips the rounding of a transfer.
    if (m == 0) {
      o[0] = v[0], o[1] = v[1], o[2] = v[2];
      return;
    }
    s0 += v[0], s1 += v[1], s2 += v[2];
    const int32_t c[3] = {v[0], v[1], v[2]};
    if (axisOn) {
      const int64_t s[3] = {s0, s1, s2};
      Transfer(s, m + 1, c, o);
    } else {
      TransferPlain(s0, s1, s2, m + 1, c, o);
    }
  });
  return 0;
}

// Does the work of the pixel loop in ComputeLine on lines split into three planes, which are kept
// from one line to the next in a ring for each part.
void QonEISFilterCromaNRV::VectorLine(uint16_t* out, const uint8_t* const* lines, int32_t width, int32_t part) {
  const int32_t r = radius_ < 9 ? radius_ : 9;
  const int32_t slots = 2 * r + 2;
  const bool axisOn = axisOn_ != 0;
  int32_t* const own = planes_.GetData() + int64_t{part} * slots_ * 3 * planeLength_;
  int32_t* const slotLine = slotLine_[part];
  // The planes of line dy (-r..r) of the window, made when missing.
  const int32_t* plane[19];
  for (int32_t dy = -r; dy <= r; ++dy) {
    const int32_t line = KernelRow(part) + dy;
    // For r = 3 there are 8 slots, and rows -3 to 3 take slots 5, 6, 7, 0, 1, 2, 3, so no two
    // lines of a window collide.
    const int32_t slot = static_cast<int32_t>(((int64_t{line} % slots) + slots) % slots);
    int32_t* p0 = own + int64_t{slot} * 3 * planeLength_;
    // When rows come in order, only the newest line has to be split; the others still carry their
    // row numbers.
    if (slotLine[slot] != line) {
      const uint16_t* q = reinterpret_cast<const uint16_t*>(lines[dy]);
      int32_t* p1 = p0 + planeLength_;
      int32_t* p2 = p1 + planeLength_;
      for (int32_t x = 0; x < width; ++x, q += 4) p0[x] = q[0], p1[x] = q[1], p2[x] = q[2];
      slotLine[slot] = line;
    }
    plane[dy + r] = p0;
  }
  const uint16_t* centre = reinterpret_cast<const uint16_t*>(lines[0]);
  const int32_t* c0p = plane[r];
  const int32_t* c1p = c0p + planeLength_;
  const int32_t* c2p = c1p + planeLength_;

  auto finish = [&](int32_t x, int32_t s0, int32_t s1, int32_t s2, int32_t m) {
    const uint16_t* v = centre + 4 * int64_t{x};
    uint16_t* o = out + 3 * int64_t{x};
    if (m == 0) {
      o[0] = v[0], o[1] = v[1], o[2] = v[2];
      return;
    }
    const int32_t c[3] = {v[0], v[1], v[2]};
    s0 += v[0], s1 += v[1], s2 += v[2];
    if (axisOn) {
      const int64_t s[3] = {s0, s1, s2};
      Transfer(s, m + 1, c, o);
    } else {
      TransferPlain(s0, s1, s2, m + 1, c, o);
    }
  };
  int32_t x = 0;
  // Four pixels at a time, and only while all four lie inside the line, so neither planes nor
  // output are overrun.
  for (; x + 4 <= width; x += 4) {
    const uint16_t* v = centre + 4 * int64_t{x};
    const Lanes4 t = {v[3], v[7], v[11], v[15]};
    const Lanes4 c0 = Load4(c0p + x), c1 = Load4(c1p + x), c2 = Load4(c2p + x);
    Lanes4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, m = s0;
    for (int32_t k = 0; k <= 2 * r; ++k) {
      // The centre is skipped because finish adds it, after testing whether any neighbour was
      // similar.
      if (k == r) continue;
      const int32_t* q0p = plane[k] + x;
      const Lanes4 q0 = Load4(q0p), q1 = Load4(q0p + planeLength_), q2 = Load4(q0p + 2 * planeLength_);
      const Lanes4 in = (Abs4(q0 - c0) + Abs4(q1 - c1) + Abs4(q2 - c2)) < t;
      s0 += q0 & in, s1 += q1 & in, s2 += q2 & in;
      m -= in;
    }
    for (int l = 0; l < 4; ++l) finish(x + l, s0[l], s1[l], s2[l], m[l]);
  }
  // The last one to three pixels go through the same test singly, reading the same planes.
  for (; x < width; ++x) {
    const uint16_t* v = centre + 4 * int64_t{x};
    const int32_t t = v[3];
    int32_t s0 = 0, s1 = 0, s2 = 0, m = 0;
    for (int32_t k = 0; k <= 2 * r; ++k) {
      if (k == r) continue;
      const int32_t* q = plane[k] + x;
      const int32_t in = std::abs(q[0] - c0p[x]) + std::abs(q[planeLength_] - c1p[x]) +
                             std::abs(q[2 * planeLength_] - c2p[x]) <
                         t;
      const int32_t mask = -in;
      s0 += q[0] & mask, s1 += q[planeLength_] & mask, s2 += q[2 * planeLength_] & mask;
      m += in;
    }
    finish(x, s0, s1, s2, m);
  }
}
