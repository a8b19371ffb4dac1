// The sharpening filter's kernel construction.
#include "imaging/filters/QonFSharp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Turns strength and radius into a square convolution kernel that QonFNxN runs, or hands lines
// through when there is nothing to convolve. Execute makes that choice, ProcessNextLine follows it
// through passThrough_, and ResetRun clears it. BuildKernel and GetAreaOfEffect share one size
// calculation, so the reported neighbourhood matches the kernel.
SharpParam Defaults() {
  SharpParam p;
  std::memset(&p, 0, sizeof p);
  p.radiusFactor = 96;
  p.amount = 85;
  p.sharpenMode = 1;
  p.smoothRowThinning = 1;
  p.sharpenRowThinning = 0;
  p.smoothThinningSize = 7;
  p.sharpenThinningSize = 7;
  p.maxKernelSize = 21;
  p.kernelSize = 0;
  return p;
}

// The side and radius of step 5 (maxKernelSize already clamped).
int32_t Side(const SharpParam& p, double* radius, int32_t imageWidth, int32_t imageHeight) {
  double r = QonFNxN::DiscRadius(p.radiusFactor, imageWidth, imageHeight);
  int32_t n;
  if (p.kernelSize >= 1) {
    n = p.kernelSize < 3 ? 3 : std::min(p.kernelSize, p.maxKernelSize);
    // An odd side gives the kernel a centre tap: 8 becomes 9, with radius 4. As the limit is at
    // most 63, itself odd, the side never passes the kernel's row length.
    n |= 1;
    r = double(n - 1) / 2.0;
  } else {
    n = QonFNxN::DiscKernelSide(p.sharpenMode ? r / 2.0 : 2.0 * r, p.maxKernelSize);
    // The slight widening keeps taps lying exactly on the circle from failing the d > r test
    // through rounding.
    r *= 1.001;
  }
  *radius = r;
  return n;
}

}  // namespace

int16_t QonFSharp::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(SharpParam)};
  return QonFNxN::Init(nullptr);
}

int16_t QonFSharp::SetDefaultParam(void* block) {
  const SharpParam p = Defaults();
  std::memcpy(block, &p, sizeof p);
  return 0;
}

bool QonFSharp::BuildKernel(SharpParam* p, int32_t imageWidth, int32_t imageHeight, NxNParam* k) {
  if (p->amount == 0 || p->radiusFactor < 0) return false;
  QonFNxN().SetDefaultParam(k);
  p->maxKernelSize = std::clamp(p->maxKernelSize, 3, 63);
  k->maxKernelSize = p->maxKernelSize;
  double r = 0;
  const int32_t n = Side(*p, &r, imageWidth, imageHeight);
  k->kernelSize = n;
  std::memset(k->kernel, 0, sizeof k->kernel);
  const int32_t m = n / 2;
  const bool sharpen = p->sharpenMode != 0;
  const bool thin = sharpen ? p->sharpenRowThinning && n >= p->sharpenThinningSize
                            : p->smoothRowThinning && n >= p->smoothThinningSize;
  int64_t c = 0;
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      if (x == m && y == m) continue;
      const double d = std::sqrt(double((x - m) * (x - m) + (y - m) * (y - m)));
      // Thinning drops the even rows. The centre is written after the loop, so it stands even if
      // its row is skipped, like row 4 of 9.
      if (d > r || (thin && y % 2 == 0)) continue;
      const int32_t tap = sharpen ? -1 : 1;
      k->kernel[63 * y + x] = tap;
      c += tap;
    }
  // Four taps of -1 and an amount of 85 give a centre of 1024 / 85 = 12 and a divisor of 8, so
  // flat areas keep their level: (12 - 4) / 8 = 1. A larger amount lowers the centre and sharpens
  // more.
  const int64_t centre = p->amount > 0 ? std::llabs(c) * 256 / p->amount : 1;
  k->kernel[63 * m + m] = int32_t(centre);
  const int64_t divisor = std::llabs(c + centre);
  // At an amount of 256 a sharpening centre cancels its ring exactly; 1 then stands in for a zero
  // divisor.
  k->divisor = divisor == 0 ? 1 : int32_t(divisor);
  k->alphaMode = p->alphaMode;
  return true;
}

int16_t QonFSharp::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                           const void* params) {
  // Checked here because a pass-through run never reaches the base's Execute.
  if (int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  TakeParams(&param_, params);
  std::unique_ptr<NxNParam> kernel(new (std::nothrow) NxNParam);
  if (!kernel) return kFilterNoMemory;
  passThrough_ = !BuildKernel(&param_, in->imageWidth, in->imageHeight, kernel.get());
  if (passThrough_) {
    // Nothing to convolve: the lines go out as they came in.
    if (out) *out = *in;
    passReader_ = reader;
    return 0;
  }
  return QonFNxN::Execute(in, out, reader, kernel.get());
}

int16_t QonFSharp::ProcessNextLine(void* lineContext, void* outLine) {
  if (!passThrough_) return QonFNxN::ProcessNextLine(lineContext, outLine);
  if (!outLine || !passReader_) return kFilterFailed;
  return passReader_(lineContext, outLine);
}

int16_t QonFSharp::ResetRun() {
  passThrough_ = false;
  passReader_ = nullptr;
  return QonFNxN::ResetRun();
}

QonZRect* QonFSharp::GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) {
  SharpParam p = Defaults();
  if (params) {
    const auto* q = static_cast<const SharpParam*>(params);
    // Copies just the fields that decide the side; the clamp below then works on the local copy
    // and leaves the caller's block alone.
    p.radiusFactor = q->radiusFactor;
    p.maxKernelSize = q->maxKernelSize;
    p.kernelSize = q->kernelSize;
    p.sharpenMode = q->sharpenMode;
  }
  p.maxKernelSize = std::clamp(p.maxKernelSize, 3, 63);
  double r = 0;
  *out = NeighbourhoodArea(Side(p, &r, run ? run->imageWidth : 0, run ? run->imageHeight : 0));
  return out;
}
