// The N x N convolution: kernel preparation and the line kernels.
#include "imaging/filters/QonFNxN.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Wide = __int128;

// Convolves 48- and 64-bit lines with an N x N integer kernel by running sums: the first pixel of
// a line is summed in full, and each later one adds the differences between neighbouring kernel
// columns. PrepareKernel builds those differences when the parameters change, ProcessNextLine
// resolves them to pointers into edge-padded copies of the window lines, and Line48 or Line64
// walks them through a Job. The sums are then normalised and clamped to 16 bits. Execute has to
// come first, since it clamps the sizes that the fixed arrays and the padding rely on.
constexpr int64_t kTwo31 = int64_t(1) << 31;
constexpr int64_t kTwo32 = int64_t(1) << 32;

inline uint16_t Clamp16(int64_t v) { return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// The outputs only look at 0 .. 65535 after adding a 32-bit offset, so a
// scaled sum can be bounded before it narrows.
inline int64_t Bound(Wide q) {
  const Wide limit = Wide(1) << 40;
  return int64_t(q < -limit ? -limit : q > limit ? limit : q);
}

// (s x gain x reciprocal) >> 31, in 64 bits where that is exact.
inline int64_t ScaleSum(int64_t s, int64_t gain, int64_t recip) {
  // Keeps s * gain within 64 bits for a 32-bit gain, so the product can be formed before it is
  // tested.
  if (s >= INT32_MIN && s <= INT32_MAX) {
    const int64_t gs = s * gain;
    // Below 2^32, times a reciprocal of at most 2^31, the product stays under 2^63. The shift
    // rounds down: -3 with reciprocal 2^30 gives -2, not -1.
    if (gs > -kTwo32 && gs < kTwo32) return (gs * recip) >> 31;
  }
  return Bound((Wide(s) * gain * recip) >> 31);
}

// (s x reciprocal) >> 31 for |reciprocal| <= 2^31.
template <class Acc>
inline int64_t MulShift(Acc s, int64_t recip) {
  if (s > -kTwo32 && s < kTwo32) return (int64_t(s) * recip) >> 31;
  return Bound((Wide(s) * recip) >> 31);
}

// What one line of the convolution reads.
struct Job {
  const int32_t* kernel;
  int32_t n;
  int32_t h;
  int32_t width;
  const uint16_t* rows[QonFBuffer::kMaxWindow];  // column 0 of each padded window line
  const uint16_t* centre;
  // Tap pointers stand at output pixel 0; the loops add x times the channel count.
  const QonFNxN::Tap* taps;
  int32_t tapCount;
  const uint16_t* const* plus;
  int32_t plusCount;
  const uint16_t* const* minus;
  int32_t minusCount;
  const QonFNxN::Tap* other;
  int32_t otherCount;
  bool unit;
  bool sparse;
  int64_t gain;
  int64_t recip;
  int64_t offset;
  int64_t divisor;  // at least 1
  int64_t kernelSum;
  uint8_t alphaMode;
};

void Line48(const Job& j, uint16_t* out) {
  int64_t s0 = 0, s1 = 0, s2 = 0;
  for (int32_t r = 0; r < j.n; ++r)
    for (int32_t k = 0; k < j.n; ++k) {
      const int64_t v = j.kernel[63 * r + k];
      if (v == 0) continue;
      const uint16_t* q = j.rows[r] + (k - j.h) * 3;
      s0 += v * q[0];
      s1 += v * q[1];
      s2 += v * q[2];
    }
  auto emit = [&](int32_t x) {
    uint16_t* o = out + x * 3;
    o[0] = Clamp16(j.offset + ScaleSum(s0, j.gain, j.recip));
    o[1] = Clamp16(j.offset + ScaleSum(s1, j.gain, j.recip));
    o[2] = Clamp16(j.offset + ScaleSum(s2, j.gain, j.recip));
  };
  // The first pixel needs the full sum alone; the taps describe the step from x - 1 to x.
  emit(0);
  if (j.unit) {
    for (int32_t x = 1; x < j.width; ++x) {
      const int32_t at = x * 3;
      int64_t a0 = 0, a1 = 0, a2 = 0;
      // Differences of 1 and -1 come as bare pointers, which spares the multiplication; the sums
      // equal those of the tap loop below.
      for (int32_t i = 0; i < j.plusCount; ++i) {
        const uint16_t* q = j.plus[i] + at;
        a0 += q[0];
        a1 += q[1];
        a2 += q[2];
      }
      for (int32_t i = 0; i < j.minusCount; ++i) {
        const uint16_t* q = j.minus[i] + at;
        a0 -= q[0];
        a1 -= q[1];
        a2 -= q[2];
      }
      for (int32_t i = 0; i < j.otherCount; ++i) {
        const uint16_t* q = j.other[i].p + at;
        const int64_t v = j.other[i].value;
        a0 += v * q[0];
        a1 += v * q[1];
        a2 += v * q[2];
      }
      s0 += a0;
      s1 += a1;
      s2 += a2;
      emit(x);
    }
  } else {
    for (int32_t x = 1; x < j.width; ++x) {
      const int32_t at = x * 3;
      for (int32_t i = 0; i < j.tapCount; ++i) {
        const uint16_t* q = j.taps[i].p + at;
        const int64_t v = j.taps[i].value;
        if (j.sparse && v == 1) {
          s0 += q[0];
          s1 += q[1];
          s2 += q[2];
        } else if (j.sparse && v == -1) {
          s0 -= q[0];
          s1 -= q[1];
          s2 -= q[2];
        } else {
          s0 += v * q[0];
          s1 += v * q[1];
          s2 += v * q[2];
        }
      }
      emit(x);
    }
  }
}

// The normaliser of the alpha-weighted colours of one pixel: centre when the
// pixel takes the centre line's pixel; else the reciprocal (integer form) or
// the divisor itself (double form).
struct Normaliser {
  bool centre = false;
  int64_t recip = 0;
  double d = 0;
};

inline Wide TruncDiv(Wide a, Wide b) { return a / b; }

inline Normaliser Normalise(const Job& j, int64_t weight) {
  Normaliser nm;
  if (j.gain == 0) {
    nm.centre = true;
    return nm;
  }
  if (j.divisor >= QonFNxN::kDoubleDivisor) {
    // Dividing by d turns the sum of weight * colour into the mean colour times kernelSum * gain /
    // divisor. A kernel that sums to 0 has no such mean, so constants stand in for weight and
    // kernelSum.
    nm.d = j.kernelSum != 0 ? double(j.divisor) * double(weight) / double(j.gain) / double(j.kernelSum)
                            : double(j.divisor) * 4087.0 / double(j.gain) / 64.0;
    nm.centre = nm.d == 0.0;
    return nm;
  }
  const Wide d = j.kernelSum != 0 ? TruncDiv(TruncDiv(Wide(j.divisor) * weight, j.gain), j.kernelSum)
                                  : TruncDiv(TruncDiv(Wide(j.divisor) * 4087, j.gain), 64);
  // Happens, for one, when the window carries no alpha weight; the division below needs d to be
  // non-zero.
  if (d == 0) {
    nm.centre = true;
    return nm;
  }
  nm.recip = d == 1 ? kTwo31 - 1 : int64_t(Wide(kTwo31) / d);
  return nm;
}

template <class Acc>
inline uint16_t WeightedColour(const Job& j, const Normaliser& nm, Acc sc) {
  if (j.divisor >= QonFNxN::kDoubleDivisor) {
    // The caller has already handled centre, so d is not 0 here. The clamp comes before the
    // conversion because an out-of-range double has no defined uint16_t value.
    const double v = double(j.offset) + std::trunc(double(sc) / nm.d);
    return uint16_t(v < 0.0 ? 0.0 : v > 65535.0 ? 65535.0 : v);
  }
  return Clamp16(j.offset + MulShift(sc, nm.recip));
}

// Mode 0: plain colour sums; 3: alpha-weighted colours, alpha copied; 4:
// alpha-weighted colours and a plain alpha sum; 5: colours copied, alpha sum.
template <int Mode, class Acc>
void Line64(const Job& j, uint16_t* out) {
  Acc sc[3] = {0, 0, 0};
  int64_t weight = 0, alpha = 0;
  auto add = [&](const uint16_t* q, int64_t v) {
    if constexpr (Mode == 0) {
      sc[0] += v * q[0];
      sc[1] += v * q[1];
      sc[2] += v * q[2];
    } else if constexpr (Mode == 5) {
      alpha += v * q[3];
    } else {
      // Alpha is cut to 0 .. 1023, the bound on which PrepareKernel bases its choice of 64 or 128
      // bits.
      const int64_t t = v * (q[3] >> 6);
      sc[0] += Acc(t) * q[0];
      sc[1] += Acc(t) * q[1];
      sc[2] += Acc(t) * q[2];
      weight += t;
      if constexpr (Mode == 4) alpha += v * q[3];
    }
  };
  for (int32_t r = 0; r < j.n; ++r)
    for (int32_t k = 0; k < j.n; ++k) {
      const int64_t v = j.kernel[63 * r + k];
      if (v != 0) add(j.rows[r] + (k - j.h) * 4, v);
    }
  for (int32_t x = 0; x < j.width; ++x) {
    const int32_t at = x * 4;
    if (x > 0)
      for (int32_t i = 0; i < j.tapCount; ++i) add(j.taps[i].p + at, j.taps[i].value);
    const uint16_t* cp = j.centre + at;
    uint16_t* o = out + at;
    if constexpr (Mode == 0) {
      for (int32_t c = 0; c < 3; ++c) o[c] = Clamp16(j.offset + ScaleSum(int64_t(sc[c]), j.gain, j.recip));
      o[3] = cp[3];
    } else if constexpr (Mode == 5) {
      o[0] = cp[0];
      o[1] = cp[1];
      o[2] = cp[2];
      const uint16_t fresh = Clamp16(ScaleSum(alpha, j.gain, j.recip));
      // Mode 1 lets alpha only fall and mode 2 lets it only rise; modes beyond 2 keep it. The
      // offset is not added to alpha.
      o[3] = j.alphaMode == 0   ? fresh
             : j.alphaMode == 1 ? std::min(cp[3], fresh)
             : j.alphaMode == 2 ? std::max(cp[3], fresh)
                                : cp[3];
    } else {
      const Normaliser nm = Normalise(j, weight);
      if (nm.centre) {
        // Copies all four samples, so in mode 4 the alpha sum is dropped as well.
        std::memcpy(o, cp, 8);
        continue;
      }
      for (int32_t c = 0; c < 3; ++c) o[c] = WeightedColour(j, nm, sc[c]);
      o[3] = Mode == 3 ? cp[3] : Clamp16(ScaleSum(alpha, j.gain, j.recip));
    }
  }
}

}  // namespace

QonFNxN::QonFNxN() { SetDefaultParam(&param_); }

QonFNxN::~QonFNxN() = default;

int16_t QonFNxN::Init(FilterInfo* info) {
  if (info) {
    info->prescan = 0;
    info->paramSize = kParamSize;
  }
  PrepareFilterTables();
  cpuFeatures_ = GetCpuFeatures();
  return 0;
}

int16_t QonFNxN::SetDefaultParam(void* block) {
  NxNParam p;
  std::memset(&p, 0, sizeof p);
  p.kernelSize = 3;
  p.kernel[63 * 1 + 1] = 1;
  p.divisor = 1;
  p.maxKernelSize = 21;
  p.gain = 1;
  std::memcpy(block, &p, sizeof p);
  return 0;
}

int16_t QonFNxN::CheckBitsPerPixel(int32_t bits) { return bits == 48 || bits == 64 ? 0 : kFilterBadFormat; }

void QonFNxN::ClampSizes(NxNParam* p) const {
  // The maximum goes first because it is the upper bound of the next clamp: size 40 with maximum
  // 21 becomes 21. Even sizes stay even.
  p->maxKernelSize = std::clamp(p->maxKernelSize, 3, 63);
  p->kernelSize = std::clamp(p->kernelSize, 3, p->maxKernelSize);
}

QonZRect* QonFNxN::GetAreaOfEffect(QonZRect* out, const FilterRunDescription*, const void* params) {
  NxNParam p;
  p.kernelSize = 3;
  p.maxKernelSize = 21;
  if (params) {
    std::memcpy(&p.kernelSize, &static_cast<const NxNParam*>(params)->kernelSize, 4);
    std::memcpy(&p.maxKernelSize, &static_cast<const NxNParam*>(params)->maxKernelSize, 4);
  }
  ClampSizes(&p);
  *out = NeighbourhoodArea(p.kernelSize);
  return out;
}

int16_t QonFNxN::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                         const void* params) {
  if (int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  TakeParams(&param_, params);
  desc_ = *in;
  if (out) *out = *in;
  ClampSizes(&param_);
  // Needs the clamped size, because diff_ is filled up to index n and kernel rows hold 63 entries.
  PrepareKernel();
  if (int16_t st = SetupBuffers(in, reader, param_.kernelSize)) return st;
  return PreparePaddedLines() ? 0 : kFilterFailed;
}

double QonFNxN::DiscRadius(int32_t radiusFactor, int32_t imageWidth, int32_t imageHeight) {
  // Factor 32 on a 4000 x 3000 image gives 32 * 4000 / 16384 = 7.8125.
  const double r = double(radiusFactor) * double(std::max(imageWidth, imageHeight)) / 16384.0;
  return r < 1.0 ? 1.0 : r;
}

int32_t QonFNxN::DiscKernelSide(double span, int32_t maxKernelSize) {
  const int64_t s = int64_t(std::trunc(span + 1.0));
  // The low bit is set last, so the side is odd and has a centre: span 7.8 gives 8, then 9.
  return s < 3 ? 3 : int32_t(std::min<int64_t>(maxKernelSize, s)) | 1;
}

// Doesn't touch the window or the padding, so during a run the new side has to match the one
// Execute set up.
void QonFNxN::TakeKernel(const NxNParam& p) {
  std::memcpy(&param_, &p, sizeof param_);
  ClampSizes(&param_);
  PrepareKernel();
}

void QonFNxN::PrepareKernel() {
  const int32_t n = param_.kernelSize;
  const int32_t* k = param_.kernel;
  all_.clear();
  kernelSum_ = 0;
  int64_t magnitude = 0;
  for (int32_t r = 0; r < n; ++r) {
    // These are the weights for moving the window one pixel right. Row 1 2 1 gives -1 -1 1 1: over
    // pixels 10 20 30 40 the sum goes from 80 to 120, and -10 - 20 + 30 + 40 = 40.
    diff_[r][0] = -int64_t(k[63 * r]);
    diff_[r][n] = k[63 * r + n - 1];
    // Widened before subtracting, since the difference of two 32-bit entries may not fit 32 bits.
    for (int32_t c = 1; c < n; ++c) diff_[r][c] = int64_t(k[63 * r + c - 1]) - k[63 * r + c];
    // Equal neighbours cancel, so a 5 x 5 kernel of ones leaves 10 entries instead of 25.
    for (int32_t c = 0; c <= n; ++c)
      if (diff_[r][c] != 0) all_.push_back(Entry{c, r, diff_[r][c]});
    for (int32_t c = 0; c < n; ++c) {
      kernelSum_ += k[63 * r + c];
      magnitude += std::abs(int64_t(k[63 * r + c]));
    }
  }
  // Running sums stay within three times the magnitude times the largest
  // weighted sample (1023 x 65535): past 2^62 they take 128 bits.
  wideSums_ = magnitude >= (int64_t(1) << 34);
  sparseFlag_ = 0;
  unitFlag_ = 0;
  sparseCount_ = plusCount_ = minusCount_ = otherCount_ = 0;
  if (n >= 5 && all_.size() <= size_t(kMaxListEntries)) {
    for (const Entry& e : all_) sparse_[sparseCount_++] = e;
    sparseFlag_ = 1;
    bool fits = true;
    for (const Entry& e : all_) {
      Entry* list = e.value == 1 ? plus_ : e.value == -1 ? minus_ : other_;
      int32_t& count = e.value == 1 ? plusCount_ : e.value == -1 ? minusCount_ : otherCount_;
      if (count == kMaxListEntries) {
        fits = false;
        break;
      }
      list[count++] = e;
    }
    unitFlag_ = fits ? 1 : 0;
  }
  divisor_.SetDivisorWithReciprocal(std::max(param_.divisor, 1));
}

bool QonFNxN::PreparePaddedLines() {
  const int32_t ch = bytesPerPixel_ / 2;
  // One column more than the side leaves room for the furthest tap pointer, which stands at column
  // -1 - h. Side 3 pads 4 columns: width 100 at 3 channels takes 108 * 3 = 324 samples.
  pad_ = param_.kernelSize + 1;
  const int64_t count = (int64_t(run_.width) + 2 * pad_) * ch;
  if (count > INT32_MAX) return false;
  for (int32_t i = 0; i < windowSize_; ++i)
    if (!padded_[i].Alloc(int32_t(count), true)) return false;
  return true;
}

void QonFNxN::RefreshPadded(int32_t index) {
  const int32_t ch = bytesPerPixel_ / 2;
  const int32_t w = run_.width;
  uint16_t* dst = padded_[index].GetData();
  // Goes first, as the padding below is copied from the line's own ends in dst. Repeating the edge
  // pixels lets the line kernels read past the edges without clamping columns.
  std::memcpy(dst + pad_ * ch, lines_[index].GetData(), size_t(w) * ch * 2);
  const uint16_t* first = dst + pad_ * ch;
  const uint16_t* last = dst + (pad_ + w - 1) * ch;
  for (int32_t p = 0; p < pad_; ++p) {
    std::memcpy(dst + p * ch, first, size_t(ch) * 2);
    std::memcpy(dst + (pad_ + w + p) * ch, last, size_t(ch) * 2);
  }
}

int16_t QonFNxN::ProcessNextLine(void* lineContext, void* outLine) {
  if (!outLine) return kFilterFailed;
  uint8_t* window[kMaxWindow];
  if (int16_t st = GetLineWindow(lineContext, window)) return st;
  const int32_t c = windowSize_;
  // The first line pads the whole window. Later ones pad just the newest line, as the others keep
  // their copies from earlier calls; this relies on the window moving one line per call.
  if (linesDelivered_ == 1) {
    for (int32_t i = 0; i < c; ++i) RefreshPadded(i);
  } else {
    RefreshPadded(BufferIndexOf(window[c - 1]));
  }
  const int32_t ch = bytesPerPixel_ / 2;
  Job j;
  j.kernel = param_.kernel;
  j.n = param_.kernelSize;
  j.h = j.n / 2;
  j.width = run_.width;
  // BufferIndexOf finds the buffer behind a window line, because window order and buffer order
  // need not agree. Adding pad_ * ch makes index 0 the first real column.
  for (int32_t r = 0; r < c; ++r) j.rows[r] = padded_[BufferIndexOf(window[r])].GetData() + pad_ * ch;
  j.centre = j.rows[j.h];
  j.gain = param_.gain;
  j.recip = divisor_.GetReciprocal();
  j.offset = param_.offset;
  j.divisor = std::max(param_.divisor, 1);
  j.kernelSum = kernelSum_;
  j.alphaMode = param_.alphaMode;
  // The entries resolved to this line's rows: a difference at column k of
  // row r reads column x - 1 - h + k.
  auto tap = [&](const Entry& e) { return Tap{j.rows[e.row] + (e.col - 1 - j.h) * ch, e.value}; };
  // Rebuilt for every line, because the rows point at different buffers as the window moves.
  taps_.clear();
  j.unit = ch == 3 && unitFlag_;
  j.sparse = sparseFlag_ != 0;
  if (j.unit) {
    plusTaps_.clear();
    minusTaps_.clear();
    otherTaps_.clear();
    for (int32_t i = 0; i < plusCount_; ++i) plusTaps_.push_back(tap(plus_[i]).p);
    for (int32_t i = 0; i < minusCount_; ++i) minusTaps_.push_back(tap(minus_[i]).p);
    for (int32_t i = 0; i < otherCount_; ++i) otherTaps_.push_back(tap(other_[i]));
  } else if (j.sparse) {
    for (int32_t i = 0; i < sparseCount_; ++i) taps_.push_back(tap(sparse_[i]));
  } else {
    for (const Entry& e : all_) taps_.push_back(tap(e));
  }
  j.taps = taps_.data();
  j.tapCount = int32_t(taps_.size());
  j.plus = plusTaps_.data();
  j.plusCount = j.unit ? plusCount_ : 0;
  j.minus = minusTaps_.data();
  j.minusCount = j.unit ? minusCount_ : 0;
  j.other = otherTaps_.data();
  j.otherCount = j.unit ? otherCount_ : 0;
  uint16_t* out = static_cast<uint16_t*>(outLine);
  if (ch == 3) {
    Line48(j, out);
    return 0;
  }
  switch (run_.channelMode) {
    case 3:
      wideSums_ ? Line64<3, Wide>(j, out) : Line64<3, int64_t>(j, out);
      break;
    case 4:
      wideSums_ ? Line64<4, Wide>(j, out) : Line64<4, int64_t>(j, out);
      break;
    case 5:
      // The alpha sum fits 64 bits for any kernel: 3969 entries of up to 2^31 times 65535 stay
      // below 2^59. Modes 3 and 4 multiply by alpha too and may need 128 bits.
      Line64<5, int64_t>(j, out);
      break;
    default:
      Line64<0, int64_t>(j, out);
      break;
  }
  return 0;
}

int16_t QonFNxN::ResetRun() {
  EndRun();
  // The next Execute sizes these again in PreparePaddedLines.
  for (auto& p : padded_) p.Alloc(0, true);
  return 0;
}
