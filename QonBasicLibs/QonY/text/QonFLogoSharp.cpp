// A neighbourhood filter whose kernel is a disc, for glyph masks.
#include "QonBasicLibs/QonY/text/QonFLogoSharp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/CpuFeatures.h"

// Filters one 16-bit sample per pixel with a disc-shaped kernel whose size follows the image.
// Execute builds the kernel, hands it to the QonFNxN base and prepares the tables; it has to
// succeed before ProcessNextLine, and ResetRun ends that state. Each output line starts with one
// full kernel sum, and further pixels update it by the differences between neighbouring kernel
// positions. Padded copies of the window's lines let those updates run over the image's edges
// without tests.
int16_t QonFLogoSharp::Init(FilterInfo* info) {
  const int16_t st = QonFNxN::Init(nullptr);
  if (info) {
    info->prescan = 0;
    info->paramSize = sizeof(LogoSharpParam);
  }
  return st;
}

int16_t QonFLogoSharp::SetDefaultParam(void* block) {
  if (!block) return 0;
  LogoSharpParam p;
  // Cleared as a whole so that padding bytes and fields not set below are 0 as well; the copy at
  // the end puts no demand on the block's alignment.
  std::memset(&p, 0, sizeof p);
  p.size = 96;
  p.centreDivisor = 85;
  p.negative = 1;
  p.thinPositive = 1;
  p.thinNegative = 0;
  p.thinPositiveFrom = 7;
  p.thinNegativeFrom = 7;
  p.largestSize = 21;
  std::memcpy(block, &p, sizeof p);
  return 0;
}

namespace {

double DiscSpan(const LogoSharpParam& p, int32_t cellWidth, int32_t cellHeight) {
  // With size 96, an image whose longer side is 512 gives 512 x 96 / 16384 = 3, and SideOf makes
  // that a kernel side of 7.
  const double d = double(std::max(cellWidth, cellHeight)) * double(p.size) / 16384.0;
  return d < 1.0 ? 1.0 : d;
}

int32_t SideOf(double d, int32_t largest) {
  // Compared as a double, so a huge span is cut to the limit before it is converted to an integer.
  // An even result is raised by one: d = 5.86 gives 12, then 13.
  const double span = std::trunc(2 * d + 1);
  int32_t k = span < 3 ? 3 : span > largest ? largest : static_cast<int32_t>(span);
  return k | 1;
}

}  // namespace

// Applies the same clamp as BuildKernel, so the area announced by GetAreaOfEffect matches the
// kernel that Execute builds.
int32_t QonFLogoSharp::KernelSide(const LogoSharpParam& p, int32_t cellWidth, int32_t cellHeight) {
  return SideOf(DiscSpan(p, cellWidth, cellHeight), std::clamp(p.largestSize, 3, 63));
}

// False means that these parameters describe no disc; Execute then runs with the kernel the base
// already holds. GetAreaOfEffect repeats the condition and has to change with it.
bool QonFLogoSharp::BuildKernel(LogoSharpParam* p, int32_t cellWidth, int32_t cellHeight, NxNParam* kernel) {
  if (p->centreDivisor == 0 || p->size < 2) return false;
  p->largestSize = std::clamp(p->largestSize, 3, 63);
  const double d = DiscSpan(*p, cellWidth, cellHeight);
  const int32_t k = SideOf(d, p->largestSize);
  // The small surplus keeps cells at exactly distance d inside despite rounding: for d = 3 the
  // cell (3, 0) counts, and (3, 1) at 3.16 does not.
  const double r = d * 1.001;
  const int32_t c = k / 2;
  std::memset(kernel, 0, sizeof *kernel);
  const bool positive = p->negative == 0;
  const bool thin = positive ? (p->thinPositive != 0 && k >= p->thinPositiveFrom)
                             : (p->thinNegative != 0 && k >= p->thinNegativeFrom);
  int64_t count = 0;
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j < k; ++j) {
      if (i == c && j == c) continue;
      if (std::sqrt(double((i - c) * (i - c) + (j - c) * (j - c))) > r) continue;
      // Thinning drops the even rows. The centre cell is not affected, because it is skipped above
      // and set after the loop.
      if (thin && i % 2 == 0) continue;
      kernel->kernel[63 * i + j] = positive ? 1 : -1;
      count += positive ? 1 : -1;
    }
  int64_t centre = 1;
  if (p->centreDivisor < 0) {
    count += 1;
  } else {
    // With d = 1, negative weights and divisor 85 there are four cells of -1. The centre is 4 x
    // 256 / 85 = 12 and the total 8, which becomes the divisor, so an even area keeps its value.
    centre = (std::llabs(count) * 256) / p->centreDivisor;
    count += centre;
  }
  kernel->kernel[63 * c + c] = static_cast<int32_t>(centre);
  kernel->kernelSize = k;
  kernel->divisor = count == 0 ? 1 : static_cast<int32_t>(std::llabs(count));
  kernel->offset = 0;
  kernel->maxKernelSize = 63;
  kernel->gain = 1;
  return true;
}

QonZRect* QonFLogoSharp::GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) {
  LogoSharpParam p;
  TakeParams(&p, params);
  const int32_t cw = run ? run->imageWidth : 0, ch = run ? run->imageHeight : 0;
  const bool own = p.centreDivisor != 0 && p.size >= 2;
  *out = NeighbourhoodArea(own ? KernelSide(p, cw, ch) : GetKernelSide());
  return out;
}

int16_t QonFLogoSharp::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                               const void* params) {
  if (!in) return kFilterFailed;
  TakeParams(&own_, params);
  auto kernel = std::unique_ptr<NxNParam>(new (std::nothrow) NxNParam);
  if (!kernel) return kFilterNoMemory;
  if (!BuildKernel(&own_, in->imageWidth, in->imageHeight, kernel.get())) *kernel = GetParam();
  if (int16_t st = QonFNxN::Execute(in, out, reader, kernel.get())) return st;
  side_ = GetKernelSide();
  // Wider than the reach of a tap, which lies between -1 - c and k - 1 - c, so offset row pointers
  // also stay inside the padded line.
  pad_ = side_ + 1;
  const NxNParam& p = GetParam();
  divisor_ = std::max(p.divisor, 1);
  offset_ = p.offset;
  try {
    PrepareTaps();
    padded_.assign(size_t(GetWindowSize()), std::vector<uint16_t>(size_t(run_.width) + 2 * size_t(pad_)));
  } catch (const std::bad_alloc&) {
    return kFilterNoMemory;
  }
  firstLine_ = true;
  return 0;
}

int16_t QonFLogoSharp::ResetRun() {
  // Without padded lines ProcessNextLine fails until Execute has run again.
  padded_.clear();
  firstLine_ = true;
  return QonFNxN::ResetRun();
}

void QonFLogoSharp::PrepareTaps() {
  const NxNParam& p = GetParam();
  const int32_t k = side_, c = k / 2;
  weights_.assign(size_t(k) * size_t(k), 0);
  for (int32_t r = 0; r < k; ++r)
    for (int32_t q = 0; q < k; ++q) weights_[size_t(r) * size_t(k) + size_t(q)] = p.kernel[63 * r + q];
  dense_.clear();
  list_.clear();
  plus_.clear();
  minus_.clear();
  other_.clear();
  // Moving from pixel x - 1 to x adds (w[col - 1] - w[col]) times the
  // sample at x + col - 1 - c, for col 0 .. k.
  for (int32_t r = 0; r < k; ++r)
    for (int32_t col = 0; col <= k; ++col) {
      const int64_t before = col > 0 ? weights_[size_t(r) * size_t(k) + size_t(col - 1)] : 0;
      const int64_t here = col < k ? weights_[size_t(r) * size_t(k) + size_t(col)] : 0;
      // A row of weights 1, 1, 1 leaves two taps, -1 at offset -2 and +1 at offset 1: the sample
      // left behind goes out and the new one comes in. The zeros between them stay in dense_
      // alone.
      const Tap t{r, col - 1 - c, before - here};
      dense_.push_back(t);
      if (t.value == 0) continue;
      list_.push_back(t);
      (t.value == 1 ? plus_ : t.value == -1 ? minus_ : other_).push_back(t);
    }
}

bool QonFLogoSharp::RefreshPadded(const uint8_t* line) {
  const int32_t index = BufferIndexOf(line);
  if (index < 0 || size_t(index) >= padded_.size()) return false;
  const uint16_t* src = reinterpret_cast<const uint16_t*>(line);
  std::vector<uint16_t>& dst = padded_[size_t(index)];
  const int32_t n = run_.width;
  if (n < 1) return true;
  uint16_t* d = dst.data() + pad_;
  // Takes the first of the three samples of a pixel. The fills below repeat the first and last
  // value into the padding, so the edge pixels continue outward.
  for (int32_t x = 0; x < n; ++x) d[x] = src[3 * size_t(x)];
  std::fill(dst.begin(), dst.begin() + pad_, d[0]);
  std::fill(dst.begin() + pad_ + n, dst.end(), d[n - 1]);
  return true;
}

int64_t QonFLogoSharp::FullSum(const uint16_t* const* rows) const {
  const int32_t k = side_, c = k / 2;
  int64_t s = 0;
  for (int32_t r = 0; r < k; ++r)
    for (int32_t q = 0; q < k; ++q) s += int64_t{weights_[size_t(r) * size_t(k) + size_t(q)]} * rows[r][q - c];
  return s;
}

int16_t QonFLogoSharp::ProcessNextLine(void* lineContext, void* outLine) {
  if (!outLine || padded_.empty()) return kFilterFailed;
  uint8_t* window[kMaxWindow] = {};
  if (int16_t st = GetLineWindow(lineContext, window)) return st;
  const int32_t k = side_;
  // The loops below index k lines, so a window of another size must not get through.
  if (GetWindowSize() != k) return kFilterFailed;
  if (firstLine_) {
    for (int32_t r = 0; r < k; ++r)
      if (!RefreshPadded(window[r])) return kFilterFailed;
    // From now on just the newest line is copied; the other k - 1 are still in padded_ under their
    // buffer index.
    firstLine_ = false;
  } else if (!RefreshPadded(window[k - 1])) {
    return kFilterFailed;
  }
  const uint16_t* rows[kMaxWindow];
  for (int32_t r = 0; r < k; ++r) rows[r] = padded_[size_t(BufferIndexOf(window[r]))].data() + pad_;

  Evaluation e = forced_;
  if (e == Evaluation::kAuto) {
    sparseChosen_ = (plat::GetCpuFeatures() & plat::kCpuSse) != 0 && k >= 5;
    e = sparseChosen_ ? Evaluation::kSparse : UsesSparseList() ? Evaluation::kList : Evaluation::kFull;
  }
  last_ = e;

  uint16_t* out = static_cast<uint16_t*>(outLine);
  const int32_t n = run_.width;
  auto put = [&](int32_t x, int64_t sum) {
    // The division truncates toward zero before the offset is added, and the result is then
    // limited to 0 .. 65535.
    const int64_t v = sum / divisor_ + offset_;
    out[3 * size_t(x)] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
  };
  if (n < 1) return 0;
  int64_t sum = FullSum(rows);
  put(0, sum);
  if (e == Evaluation::kFull) {
    for (int32_t x = 1; x < n; ++x) {
      for (const Tap& t : dense_) sum += t.value * rows[t.row][x + t.offset];
      put(x, sum);
    }
  } else if (e == Evaluation::kList) {
    for (int32_t x = 1; x < n; ++x) {
      for (const Tap& t : list_) {
        const uint16_t v = rows[t.row][x + t.offset];
        if (t.value == 1)
          sum += v;
        else if (t.value == -1)
          sum -= v;
        else
          sum += t.value * v;
      }
      put(x, sum);
    }
  } else {
    // The three lists as pointers of this line.
    const uint16_t* plus[64 * kMaxWindow];
    const uint16_t* minus[64 * kMaxWindow];
    size_t np = 0, nm = 0;
    for (const Tap& t : plus_) plus[np++] = rows[t.row] + t.offset;
    for (const Tap& t : minus_) minus[nm++] = rows[t.row] + t.offset;
    for (int32_t x = 1; x < n; ++x) {
      int64_t add = 0, sub = 0;
      for (size_t i = 0; i < np; ++i) add += plus[i][x];
      for (size_t i = 0; i < nm; ++i) sub += minus[i][x];
      sum += add - sub;
      for (const Tap& t : other_) sum += t.value * rows[t.row][x + t.offset];
      put(x, sum);
    }
  }
  return 0;
}
