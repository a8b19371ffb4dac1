// Detail-curve sharpening with overshoot folding.
#include "imaging/QonFSmartSharp.h"

#include <algorithm>
#include <cstring>

namespace {

// Sharpens lines by adding a curve of local detail, the difference between a sample and the mean
// around it. QonFSmartSharpPreprocess widens each pixel to eight samples, with the input in slots
// 0 to 3 and signed detail in slots 4 to 6, or in slot 7 in luminance mode. QonFSmartSharp owns
// such a stage and keeps a three-line window of its output, pulled through Source, so one
// ProcessNextLine call drives both. Response then turns a detail and its eight neighbours into the
// amount to add.
bool LumaMode(const FilterRunDescription& r) {
  return r.bitsPerPixel == 64 && r.channelMode == QonFSmartSharpPreprocess::kLuminanceMode;
}

}  // namespace

// ---- preprocess ----

int16_t QonFSmartSharpPreprocess::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(SmartSharpParam)};
  PrepareFilterTables();
  return 0;
}

int16_t QonFSmartSharpPreprocess::SetDefaultParam(void*) { return 0; }

int16_t QonFSmartSharpPreprocess::CheckBitsPerPixel(int32_t bits) {
  return bits == 48 || bits == 64 ? 0 : kFilterBadFormat;
}

QonZRect* QonFSmartSharpPreprocess::GetAreaOfEffect(QonZRect* out, const FilterRunDescription*, const void*) {
  if (out) *out = NeighbourhoodArea(5);
  return out;
}

int16_t QonFSmartSharpPreprocess::Execute(const FilterRunDescription* in, FilterRunDescription* out,
                                          FilterLineReader reader, const void*) {
  if (!in) return kFilterFailed;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (out) *out = *in;
  return SetupBuffers(in, reader, 5);
}

int16_t QonFSmartSharpPreprocess::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[5] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t w = run_.width, spp = run_.bitsPerPixel / 16;
  const bool luma = LumaMode(run_);
  const uint16_t* rows[5];
  for (int32_t k = 0; k < 5; ++k) rows[k] = reinterpret_cast<const uint16_t*>(win[k]);
  auto* out = static_cast<uint16_t*>(outLine);
  // Eight samples of 2 bytes per pixel; the detail slots that the current mode does not fill stay
  // 0.
  std::memset(out, 0, size_t(w) * 16);
  const uint16_t* centre = rows[2];
  for (int32_t x = 0; x < w; ++x) {
    uint16_t* o = out + 8 * size_t(x);
    const uint16_t* c = centre + size_t(x) * spp;
    o[0] = c[0], o[1] = c[1], o[2] = c[2];
    o[3] = spp == 4 ? c[3] : 4087;
  }
  // Column sums of the five rows, then a running box sum along the line.
  auto detailOf = [&](int32_t ch, int32_t slot) {
    auto colSum = [&](int32_t x) {
      int32_t s = 0;
      for (int32_t k = 0; k < 5; ++k) s += rows[k][size_t(x) * spp + ch];
      return s;
    };
    int64_t box = 0;
    for (int32_t i = -2; i <= 2; ++i) box += colSum(std::clamp(i, 0, w - 1));
    for (int32_t x = 0; x < w; ++x) {
      // The box moves one pixel right by adding the column at x + 2 and dropping the one at x - 3.
      // Both are clamped as in the first sum, so the edge columns count repeatedly and the running
      // sum stays exact.
      if (x > 0) box += colSum(std::min(x + 2, w - 1)) - colSum(std::max(x - 3, 0));
      const int64_t c = centre[size_t(x) * spp + ch];
      // The centre is taken out of the 25-sample box, leaving the mean of the other 24: c = 1000
      // among neighbours of 900 gives a detail of 100.
      const int64_t d = c - (box - c) / 24;
      // Stored as the bit pattern of a signed value; readers must cast back to int16_t, as detail
      // does in the sharpening stage.
      out[8 * size_t(x) + slot] = uint16_t(int16_t(std::clamp<int64_t>(d, -32768, 32767)));
    }
  };
  if (luma) {
    detailOf(3, 7);
  } else {
    for (int32_t ch = 0; ch < 3; ++ch) detailOf(ch, 4 + ch);
  }
  return 0;
}

// ---- the sharpening stage ----

int16_t QonFSmartSharp::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(SmartSharpParam)};
  return pre_.Init(nullptr);
}

int16_t QonFSmartSharp::SetDefaultParam(void* block) {
  if (!block) return 0;
  const SmartSharpParam p{0, 3, 32, 112, 128, 64, 200, -1, 0};
  std::memcpy(block, &p, sizeof p);
  return 0;
}

int16_t QonFSmartSharp::CheckBitsPerPixel(int32_t bits) { return bits == 48 || bits == 64 ? 0 : kFilterBadFormat; }

QonZRect* QonFSmartSharp::GetAreaOfEffect(QonZRect* out, const FilterRunDescription*, const void*) {
  if (out) *out = NeighbourhoodArea(3);
  return out;
}

int16_t QonFSmartSharp::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                                const void* params) {
  if (!in) return kFilterFailed;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  TakeParams(&param_, params);
  // Keeps both mixing weights, mixWeight and 256 - mixWeight, from going negative.
  param_.mixWeight = std::clamp(param_.mixWeight, 0, 256);
  if (out) *out = *in;
  spp_ = in->bitsPerPixel / 16;
  luma_ = LumaMode(*in);
  // The inner stage needs its own run set up before Source can draw lines from it.
  if (const int16_t st = pre_.Execute(in, nullptr, reader, nullptr)) return st;
  FilterRunDescription wide = *in;
  // The window must be sized for the widened lines of eight 16-bit samples, not for the input
  // format.
  wide.bitsPerPixel = 128;
  return SetupBuffers(&wide, Source, 3);
}

int16_t QonFSmartSharp::EndRun() {
  pre_.EndRun();
  return QonFBuffer::EndRun();
}

int16_t QonFSmartSharp::ResetRun() {
  pre_.ResetRun();
  pre_.EndRun();
  QonFBuffer::EndRun();
  return 0;
}

// Reader for the stage's own window: self is the stage, and the caller's real line context travels
// in context_.
int16_t QonFSmartSharp::Source(void* self, void* line) {
  auto* me = static_cast<QonFSmartSharp*>(self);
  return me->pre_.ProcessNextLine(me->context_, line);
}

int32_t QonFSmartSharp::Response(const SmartSharpParam& p, int32_t d, const int32_t n[8]) {
  const int32_t t1 = p.lowThreshold, t2 = p.highThreshold;
  int32_t dp = d;
  bool folded = false;
  // Details up to lowThreshold skip the overshoot test, which is meant for a value that stands out
  // from its neighbours.
  if (std::abs(d) > t1) {
    int32_t sorted[8];
    std::copy(n, n + 8, sorted);
    std::sort(sorted, sorted + 8);
    if (d > 0) {
      const int32_t m = sorted[6];  // the largest after dropping one largest
      if (d > m) {
        folded = true;
        // Just past m the detail is held at m; from m + overshoot on it falls by one for each
        // further step, but not below -d. With m = 40 and overshoot 64, d = 50 gives 40 and d =
        // 200 gives -56.
        dp = d - m < p.overshoot ? m : std::max(-d, 2 * m - d + p.overshoot);
      }
    } else {
      const int32_t m = sorted[1];
      if (d < m) {
        folded = true;
        dp = m - d < p.overshoot ? m : std::min(-d, 2 * m - d - p.overshoot);
      }
    }
  }
  // Measured along the sign of d, so a fold that went through zero makes a negative.
  const int32_t a = folded ? (d > 0 ? dp : -dp) : std::abs(d);
  // A detail folded past zero is returned as it is and pulls the pixel back towards its
  // surroundings.
  if (a <= 0) return dp;
  const bool negative = dp < 0;
  const int32_t strength = negative && p.negativeStrength >= 0 ? p.negativeStrength : p.strength;
  // The middle segment's value at highThreshold, from which the last segment continues without a
  // jump.
  const int64_t k2 = int64_t(strength) * (t2 - t1) / 256;
  int64_t r;
  if (a <= t1) {
    // Below lowThreshold a positive lowSlope works against the detail: with t1 = 10, a = 4 and
    // slope 128 the result is -3. The clamp stops it from removing more than the detail itself.
    r = int64_t(a - t1) * p.lowSlope / 256;
    if (negative) r = -r;
    r = std::clamp<int64_t>(r, -a, a);
  } else if (a <= t2) {
    r = int64_t(a - t1) * strength / 256;
    if (negative) r = -r;
  } else {
    r = int64_t(a - t2) * p.highSlope / 256 + k2;
    // A negative highSlope can bring the sum under 1; it is held at 0 so that strong detail is not
    // reversed.
    if (r < 1) r = 0;
    else if (negative) r = -r;
  }
  return int32_t(r);
}

int16_t QonFSmartSharp::ProcessNextLine(void* lineContext, void* outLine) {
  // Must be set before GetLineWindow, which may call Source and so read context_.
  context_ = lineContext;
  uint8_t* win[3] = {};
  if (const int16_t st = GetLineWindow(this, win)) return st;
  const int32_t w = run_.width, spp = spp_;
  const uint16_t* rows[3];
  for (int32_t k = 0; k < 3; ++k) rows[k] = reinterpret_cast<const uint16_t*>(win[k]);
  auto* out = static_cast<uint16_t*>(outLine);
  const int32_t mw = param_.mixWeight;
  auto detail = [&](int32_t row, int32_t x, int32_t slot) { return int32_t(int16_t(rows[row][8 * size_t(x) + slot])); };
  for (int32_t x = 0; x < w; ++x) {
    const int32_t xl = std::max(x - 1, 0), xr = std::min(x + 1, w - 1);
    const uint16_t* c = rows[1] + 8 * size_t(x);
    uint16_t* o = out + size_t(x) * spp;
    // Samples that are not sharpened pass through: the fourth in colour mode, the first three in
    // luminance mode.
    for (int32_t s = 0; s < spp; ++s) o[s] = c[s];
    auto respond = [&](int32_t slot) {
      const int32_t n[8] = {detail(0, xl, slot), detail(0, x, slot), detail(0, xr, slot), detail(1, xl, slot),
                            detail(1, xr, slot), detail(2, xl, slot), detail(2, x, slot), detail(2, xr, slot)};
      return Response(param_, detail(1, x, slot), n);
    };
    if (luma_) {
      o[3] = uint16_t(std::clamp<int64_t>(int64_t(c[3]) + respond(7), 0, 65535));
      continue;
    }
    int64_t r[3] = {respond(4), respond(5), respond(6)};
    if (mw > 0) {
      const int64_t sum = r[0] + r[1] + r[2];
      // Moves each response towards the mean of the three. With mw = 128, responses 30, 0, 0
      // become 20, 5, 5; at 256 all three are equal. The sum is taken beforehand because the loop
      // overwrites r.
      for (auto& v : r) v = (3 * (256 - mw) * v + mw * sum) / 768;
    }
    for (int32_t ch = 0; ch < 3; ++ch) o[ch] = uint16_t(std::clamp<int64_t>(c[ch] + r[ch], 0, 65535));
  }
  return 0;
}
