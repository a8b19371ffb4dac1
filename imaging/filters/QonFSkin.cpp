// The skin smoothing filter.
#include "imaging/filters/QonFSkin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/colour/QonZHsvWeightMaps.h"

namespace {

SkinParam Defaults() {
  SkinParam p;
  std::memset(&p, 0, sizeof p);
  p.radiusFactor = 96;
  p.smoothControl = 25;
  p.rowThinning = 1;
  p.thinningSize = 7;
  p.maxKernelSize = 21;
  return p;
}

// trunc(v) kept inside the int range (a power that overflows, or a base of 0
// with a negative exponent, gives infinity).
int64_t TruncBounded(double v) {
  // std::clamp hands a NaN back unchanged, and converting one to an integer is undefined, so it is
  // caught first. The bound of 1e9 below also leaves room for KneeCurve to add c in 64 bits before
  // its own clamp.
  if (std::isnan(v)) return 0;
  return int64_t(std::trunc(std::clamp(v, -1e9, 1e9)));
}

// p moves toward t by ceil(q |t - p| / 255).
inline int64_t Toward(int64_t p, int64_t t, int64_t q) {
  // Adding 254 before the division rounds the step up, so a nonzero q moves p by at least 1
  // whenever p and t differ, and q = 255 lands exactly on t. With p = 100, t = 110, q = 100 the
  // step is 1254 / 255 = 4, giving 104.
  const int64_t step = (q * std::llabs(t - p) + 254) / 255;
  return t > p ? p + step : p - step;
}

// Truncates where Toward rounds its step up: p = 100, t = 110, q = 100 gives 26500 / 255 = 103,
// not 104. The two must not be swapped between the unit member and the others.
inline int64_t Average(int64_t p, int64_t t, int64_t q) { return ((255 - q) * p + q * t) / 255; }

// Expects recip to be 2^31 divided by the divisor; the 64-bit product is shifted back down to give
// the quotient.
inline int64_t Mul31(int64_t v, int64_t recip) { return (v * recip) >> 31; }

}  // namespace

QonFSkin::QonFSkin() { param_ = Defaults(); }

int16_t QonFSkin::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(SkinParam)};
  PrepareFilterTables();
  encode_.Init(1.8, 1.8, 1.8, 255, 255, 255, 0);
  // The base gets null, which leaves the block size already stored in info as it is.
  return QonFNxN::Init(nullptr);
}

int16_t QonFSkin::SetDefaultParam(void* block) {
  const SkinParam p = Defaults();
  std::memcpy(block, &p, sizeof p);
  return 0;
}

// Two power curves meet at the knee k: the lower one rises from 0, the upper one mirrors it down
// from 255, and c shifts both. With a = 225, b = 150, c = 0 the exponent is 4 and entry 200
// becomes trunc(225 x (200 / 225)^4) = 140. The strict comparisons keep both divisors nonzero: i <
// k implies k > 0, and i > k implies k < 255.
void QonFSkin::KneeCurve(uint8_t* curve, int32_t a, int32_t b, int32_t c) {
  const int32_t k = std::clamp(a + c, 0, 255);
  const double g = 1.0 + 0.02 * b;
  for (int32_t i = 0; i < 256; ++i) {
    int64_t v;
    if (i < k)
      v = TruncBounded(k * std::pow(double(i) / double(k), g)) + c;
    else if (i > k)
      v = c + 255 - TruncBounded((255 - k) * std::pow(double(255 - i) / double(255 - k), g));
    else
      v = k + c;
    curve[i] = uint8_t(std::clamp<int64_t>(v, 0, 255));
  }
}

int32_t QonFSkin::DiscSide(SkinParam* p, int32_t imageWidth, int32_t imageHeight, double* radius) {
  const double r = DiscRadius(p->radiusFactor, imageWidth, imageHeight);
  p->maxKernelSize = std::clamp(p->maxKernelSize, 3, 63);
  const int32_t n = DiscKernelSide(2.0 * r, p->maxKernelSize);
  // The margin of 0.1 percent keeps a tap whose distance equals the radius inside the disc when
  // Execute compares the rounded square root with it.
  if (radius) *radius = r * 1.001;
  return n;
}

QonZRect* QonFSkin::GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) {
  SkinParam p = Defaults();
  if (params) {
    // Copies just the two fields that decide the side, because DiscSide clamps maxKernelSize in
    // place and the caller's record is const.
    const auto* q = static_cast<const SkinParam*>(params);
    p.radiusFactor = q->radiusFactor;
    p.maxKernelSize = q->maxKernelSize;
  }
  *out = NeighbourhoodArea(DiscSide(&p, run ? run->imageWidth : 0, run ? run->imageHeight : 0, nullptr));
  return out;
}

int16_t QonFSkin::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                          const void* params) {
  if (int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  TakeParams(&param_, params);
  desc_ = *in;
  if (out) *out = *in;
  runReader_ = reader;
  // The work line has four samples per pixel for both formats, and the width limit keeps width x 4
  // inside 32 bits. An unusable width returns the same status as a failed allocation.
  if (in->width < 1 || in->width > INT32_MAX / 4 || !workLine_.Alloc(in->width * 4, true)) return kFilterNoMemory;

  // The second modulo brings negative sums back into range: entry 3 with a shift of -10 gives -7
  // and then 249.
  for (int32_t i = 0; i < 256; ++i) hue_[i] = uint8_t(((i + param_.hueShift) % 256 + 256) % 256);
  KneeCurve(saturation_, 82, param_.saturationShift, param_.saturationShift);
  // The value curve moves against the saturation curve. A saturationShift of 10 maps saturation 92
  // to 102 at its knee and value 150 to 140 at its own.
  KneeCurve(value_, 160, 0, -param_.saturationShift);
  const int32_t sc = param_.smoothControl;
  // A larger smoothControl lowers both the knee and the exponent, which raises the curve. At 25
  // the knee is 225 with exponent 4; at 50 the knee is 100 and the exponent 1, a straight line.
  KneeCurve(strength_, std::clamp((70 - sc) * 5, 5, 250), (50 - sc) * 6, 0);
  colourStage_ = param_.saturationShift != 0 || param_.hueShift != 0;

  double r = 0;
  const int32_t n = DiscSide(&param_, in->imageWidth, in->imageHeight, &r);
  // Thinning keeps the odd rows: a side of 7 retains rows 1, 3 and 5. The tap count below shrinks
  // with it, so the means stay correct.
  const bool thin = (param_.rowThinning & 0xFF) && n >= param_.thinningSize;
  std::unique_ptr<NxNParam> k(new (std::nothrow) NxNParam);
  if (!k) return kFilterNoMemory;
  QonFNxN::SetDefaultParam(k.get());
  k->kernelSize = n;
  k->maxKernelSize = param_.maxKernelSize;
  std::memset(k->kernel, 0, sizeof k->kernel);
  taps_ = 0;
  const int32_t m = n / 2;
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      if (std::sqrt(double((x - m) * (x - m) + (y - m) * (y - m))) > r || (thin && y % 2 == 0)) continue;
      // The kernel array has a fixed row stride of 63 whatever n is. disc_ lists the same taps for
      // the full sum at pixel 0, so the two must be filled together.
      k->kernel[63 * y + x] = 1;
      disc_[taps_++] = DiscTap{y, x - m};
    }
  k->divisor = taps_;
  TakeKernel(*k);
  FilterRunDescription records = *in;
  // The window holds records instead of source pixels, so its lines are sized for 18 bytes, or 144
  // bits, per pixel. desc_ keeps the real format for MakeRecords and RunLine.
  records.bitsPerPixel = int32_t(sizeof(SkinPixel) * 8);
  return SetupBuffers(&records, ReadRecords, n);
}

int16_t QonFSkin::EndRun() {
  workLine_.Free();
  return QonFNxN::EndRun();
}

int16_t QonFSkin::ResetRun() {
  // Ends just the buffer layer's run; the work line, the curves and the tap list stay as Execute
  // left them.
  QonFBuffer::EndRun();
  return 0;
}

int16_t QonFSkin::ReadRecords(void* self, void* buffer) {
  auto* f = static_cast<QonFSkin*>(self);
  if (!f->runReader_ || !f->workLine_.GetData()) return kFilterFailed;
  if (int16_t st = f->runReader_(f->lineContext_, f->workLine_.GetData())) return st;
  // A null buffer still consumes a source line but builds no records.
  if (buffer) f->MakeRecords(static_cast<SkinPixel*>(buffer));
  return 0;
}

void QonFSkin::MakeRecords(SkinPixel* out) const {
  const int32_t ch = desc_.bitsPerPixel / 16;
  const uint16_t* p = workLine_.GetData();
  for (int32_t x = 0; x < desc_.width; ++x, p += ch) {
    SkinPixel& rec = out[x];
    uint8_t e[3];
    for (int c = 0; c < 3; ++c) {
      rec.colour[c] = p[c];
      e[c] = p[c] >= GammaEncodeTable::kEntries ? 255 : encode_.Get(c, p[c]);
    }
    rec.alpha = ch == 4 ? p[3] : 0;
    uint8_t h, s, v;
    RGBToHSV8(e[0], e[1], e[2], &h, &s, &v);
    // Each map index combines 16 value steps, saturation in steps of 18 and 32 hue steps. For v =
    // 200, s = 90, h = 20 the row is 192 + 5 = 197 and the index 197 x 32 + 2 = 6306.
    const size_t at = size_t((v / 16 * 16 + s / 18) * 32 + h / 8);
    rec.smoothing = HsvWeightMap1[at];
    rec.colourWeight = HsvWeightMap2[at];
    for (int c = 0; c < 3; ++c) rec.weighted[c] = uint16_t(rec.smoothing * p[c] / 256);
    int32_t d = 0;
    if (x > 0)
      for (int c = 0; c < 3; ++c) d += std::abs(int32_t(p[c]) - int32_t(p[c - ch]));
    rec.difference = uint16_t(d);
  }
}

int16_t QonFSkin::ProcessNextLine(void* lineContext, void* outLine) {
  if (!outLine) return kFilterFailed;
  // Must be set before the window is fetched, since ReadRecords passes it on to the caller's
  // reader.
  lineContext_ = lineContext;
  uint8_t* window[kMaxWindow];
  if (int16_t st = GetLineWindow(this, window)) return st;
  const bool wide = desc_.bitsPerPixel == 64;
  Member member = forced_;
  if (member == Member::Chosen)
    member = wide ? (UsesSparseList() ? Member::List64 : Member::Full64)
                  : (UsesUnitLists() ? Member::Unit48 : UsesSparseList() ? Member::Sparse48 : Member::Full48);
  lastMember_ = member;
  auto* out = static_cast<uint16_t*>(outLine);
  if (wide)
    RunLine<true>(window, out, false);
  else
    RunLine<false>(window, out, member == Member::Unit48);
  return 0;
}

template <bool Wide>
void QonFSkin::RunLine(uint8_t* const* window, uint16_t* out, bool unit) {
  const int32_t n = GetKernelSide(), h = n / 2, width = desc_.width;
  const SkinPixel* rows[kMaxWindow];
  for (int32_t i = 0; i < n; ++i) rows[i] = reinterpret_cast<const SkinPixel*>(window[i]);
  const int64_t taps = taps_, tapRecip = GetReciprocal();
  const int64_t damping = 50 - param_.smoothControl;
  const bool overlay = Wide && (param_.overlayOutput & 0xFF);
  const std::vector<Entry>& diffs = GetDifferences();
  int64_t sb = 0, sg = 0, sr = 0, sd = 0, sw = 0;
  auto add = [&](const SkinPixel& q, int64_t v) {
    sb += v * q.weighted[0];
    sg += v * q.weighted[1];
    sr += v * q.weighted[2];
    sd += v * q.difference;
    sw += v * q.smoothing;
  };
  for (int32_t x = 0; x < width; ++x) {
    if (x == 0) {
      for (int32_t t = 0; t < taps_; ++t) add(rows[disc_[t].row][std::clamp(disc_[t].dx, 0, width - 1)], 1);
    } else {
      // Each entry adds or removes a record relative to the window of pixel x - 1, so the sums
      // carry over from pixel to pixel. Leaving and entering columns are clamped alike, which
      // keeps the sums equal to a full disc sum with the edge pixels repeated.
      for (const Entry& e : diffs) add(rows[e.row][std::clamp(x - 1 - h + e.col, 0, width - 1)], e.value);
    }
    const SkinPixel& centre = rows[h][x];
    int64_t p[3] = {centre.colour[0], centre.colour[1], centre.colour[2]};
    int64_t alpha = centre.alpha;
    bool smoothed = false;
    int64_t m = 0;
    if (sw >= 1) {
      m = unit ? Mul31(sw, tapRecip) : sw / taps;
      const int64_t mean = unit ? Mul31(sd, tapRecip) : sd / taps;
      // Texture lowers the mean skin weight before the strength lookup. With smoothControl 25, a
      // mean difference of 200 gives 625 / 16 = 39; a mean weight of 180 then leaves d = 141 and a
      // strength of 34.
      const int64_t t = std::min<int64_t>(uint16_t(mean * damping / 8) / 16, 255);
      const int64_t d = m - t;
      const int64_t q = m >= 1 && d >= 1 ? strength_[std::min<int64_t>(d, 255)] : 0;
      if (q >= 1) {
        const int64_t sums[3] = {sb, sg, sr};
        const int64_t wr = unit ? weightDivisor_.SetDivisorWithReciprocal(int32_t(sw)) : 0;
        for (int c = 0; c < 3; ++c) {
          // The records hold w x colour / 256, so multiplying by 256 and dividing by the summed
          // weights gives the weighted mean colour. sw is at least 1 here.
          const int64_t target = unit ? Mul31(sums[c] * 256, wr) : sums[c] * 256 / sw;
          p[c] = overlay || q == 255 ? target : unit ? Average(p[c], target, q) : Toward(p[c], target, q);
        }
        if (overlay) alpha = std::min<int64_t>(q * 16 + 7, 4087);
        smoothed = true;
      }
    }
    if (overlay && !smoothed) alpha = 0;
    const int64_t c = smoothed ? std::max<int64_t>(centre.colourWeight, m) : centre.colourWeight;
    if (colourStage_ && c >= 1) {
      uint8_t e[3], hh, ss, vv;
      for (int k = 0; k < 3; ++k) e[k] = uint8_t(std::min<int64_t>(p[k] / 16, 255));
      RGBToHSV8(e[0], e[1], e[2], &hh, &ss, &vv);
      HSVToRGB8(hue_[hh], saturation_[ss], value_[vv], &e[0], &e[1], &e[2]);
      int64_t target[3];
      for (int k = 0; k < 3; ++k) target[k] = std::min(e[k] * 16 + 7, 4087);
      if (overlay) {
        const int64_t a = std::min<int64_t>(c * 16 + 7, 4087), a8 = a / 16, b8 = alpha / 16;
        if (a8 < 255 && b8 > 0) {
          // Places the colour layer over the smoothing layer, with coverage on a scale of 255 x
          // 255. For a8 = 100 and b8 = 51 it is 25500 + 7905 = 33405, which becomes 131 of 255;
          // each colour is divided by the same total.
          const int64_t cover = a8 * 255 + (255 - a8) * b8;
          const uint64_t recip = uint64_t(coverDivisor_.SetDivisorWithReciprocal(int32_t(cover)));
          for (int k = 0; k < 3; ++k)
            p[k] = int64_t((uint64_t(p[k] * (255 - a8) * b8 + target[k] * a8 * 255) * recip) >> 31);
          alpha = cover / 255 * 16;
        } else {
          for (int k = 0; k < 3; ++k) p[k] = target[k];
          alpha = a;
        }
      } else {
        for (int k = 0; k < 3; ++k)
          p[k] = c == 255 ? target[k] : unit ? Average(p[k], target[k], c) : Toward(p[k], target[k], c);
      }
    }
    if constexpr (Wide) {
      uint16_t* o = out + x * 4;
      // A pixel with zero alpha is written as all zeros, also when the alpha came straight from
      // the input.
      if (alpha == 0) p[0] = p[1] = p[2] = 0;
      for (int k = 0; k < 3; ++k) o[k] = uint16_t(p[k]);
      o[3] = uint16_t(alpha);
    } else {
      uint16_t* o = out + x * 3;
      for (int k = 0; k < 3; ++k) o[k] = uint16_t(p[k]);
    }
  }
}
