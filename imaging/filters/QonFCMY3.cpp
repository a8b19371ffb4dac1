// The auto-correction filter: tone tables, line mapping and the prescan with
// its report.
#include "imaging/filters/QonFCMY3.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int32_t kBlockCount = QonFCMY3::kBlocks * QonFCMY3::kBlocks;

// Truncating division; 0 for a zero divisor.
int64_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }

int32_t Clamp16(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 65535)); }
int64_t Clamp32(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// Row weights of the block weight (rows 8 .. 14 mirror rows 6 .. 0).
constexpr uint16_t kPositionWeights[8][15] = {
    {75, 80, 90, 100, 120, 150, 170, 190, 170, 150, 120, 100, 90, 80, 75},
    {80, 85, 100, 110, 130, 160, 180, 200, 180, 160, 130, 110, 100, 85, 80},
    {85, 90, 110, 120, 140, 170, 190, 210, 190, 170, 140, 120, 110, 90, 85},
    {90, 100, 120, 130, 150, 180, 200, 220, 200, 180, 150, 130, 120, 100, 90},
    {95, 110, 125, 140, 160, 190, 210, 230, 210, 190, 160, 140, 125, 110, 95},
    {110, 120, 130, 150, 170, 210, 230, 240, 230, 210, 170, 150, 130, 120, 110},
    {115, 125, 140, 170, 190, 220, 256, 256, 256, 220, 190, 170, 140, 125, 115},
    {120, 150, 180, 200, 220, 240, 256, 256, 256, 240, 220, 200, 180, 150, 120},
};

// Row 8 uses table row 6 and row 14 uses row 0. A weight of 256 stands for a factor of 1, reached
// only around the centre of the image.
int32_t PositionWeight(int32_t row, int32_t col) { return kPositionWeights[row <= 7 ? row : 14 - row][col]; }

// Saturation-like measure of a chroma k at brightness l.
int32_t Spread(int64_t k, int32_t l) { return int32_t(Div(4087 * k, l / 2 + 2043)); }

// The largest difference between two channels, which is 0 for a pure grey.
int32_t Chroma(int64_t b, int64_t g, int64_t r) {
  return int32_t(std::max({std::llabs(r - b), std::llabs(g - r), std::llabs(b - g)}));
}

// Averages a weighted mean with the largest channel, so a grey keeps its own level. Blue 1000,
// green 2000, red 3000 give (2200 + 3000) / 2 = 2600.
int32_t Brightness(int64_t b, int64_t g, int64_t r) {
  return int32_t(((b + 6 * g + 3 * r) / 10 + std::max({b, g, r})) / 2);
}

}  // namespace

CMY3CorrectionSettings CMY3CorrectionSettings::Defaults() {
  // Words not set below stay 0. That covers the contrast centre and colour offsets and
  // maxShadowLift, so the defaults never ask for a shadow lift.
  CMY3CorrectionSettings s{};
  s.minBrightnessRange = 127;
  s.lowerBrightness = 1634;
  s.upperBrightness = 3065;
  s.minBrightnessShift = -2043;
  s.maxBrightnessShift = 2043;
  s.brightnessStrength = 256;
  s.lowerContrast = 170;
  s.upperContrast = 219;
  s.minContrastGain = 128;
  s.maxContrastGain = 512;
  s.contrastStrength = 256;
  s.neutralSharePercent = 5;
  s.neutralSaturation = 583;
  s.neutralBrightness = 2724;
  s.colourStrength = 256;
  s.textureWeight = 192;
  s.saturationWeight = 64;
  s.busyFactor = 64;
  s.highlightTextureDivisor = 256;
  s.lift1536Percent = 71;
  s.lift2560Percent = 42;
  return s;
}

int16_t QonFCMY3::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{1, sizeof(CMY3Param)};
  // Settings, steps and targets go back to their defaults here, so a caller has to install its own
  // values after Init.
  PrepareFilterTables();
  settings_ = CMY3CorrectionSettings::Defaults();
  stepX_ = stepY_ = 1;
  targetX_ = targetY_ = 300;
  return 0;
}

int16_t QonFCMY3::SetDefaultParam(void* block) {
  ResetParam(static_cast<CMY3Param*>(block));
  return 0;
}

void QonFCMY3::ResetParam(CMY3Param* p) {
  *p = CMY3Param{};
  // At gain 256 the centre cancels out in Tone, so this record maps each level to itself.
  p->contrastGain = 256;
  p->contrastCentre = 2043;
}

// The contrast centre is not tested, because it has no effect while the gain is 256.
bool QonFCMY3::IsParamActive(const CMY3Param& p) {
  return p.brightness != 0 || p.cyan != 0 || p.magenta != 0 || p.yellow != 0 || p.contrastGain != 256 ||
         p.levelOffset != 0;
}

int16_t QonFCMY3::CheckBitsPerPixel(int32_t bits) { return (bits == 48 || bits == 64) ? 0 : kFilterBadFormat; }

int16_t QonFCMY3::SetCorrectionSettings(const CMY3CorrectionSettings* settings) {
  settings_ = settings ? *settings : CMY3CorrectionSettings::Defaults();
  return 0;
}

int16_t QonFCMY3::SetSampleStep(int32_t x, int32_t y) {
  stepX_ = x, stepY_ = y;
  return 0;
}

int16_t QonFCMY3::SetSampleTarget(int32_t x, int32_t y) {
  targetX_ = x, targetY_ = y;
  return 0;
}

int16_t QonFCMY3::EndRun() {
  // ProcessLine leaves pixels alone while this flag is 0; the tone tables themselves are kept.
  active_ = 0;
  return 0;
}

int16_t QonFCMY3::ResetRun() {
  // Text obtained earlier from GetReport must not be used after this.
  report_.clear();
  report_.shrink_to_fit();
  return 0;
}

// Computes one level in three steps: the brightness and colour shift, the contrast gain around the
// centre, then the optional shadow lift. BuildTables and ProcessLine both use it, so table entries
// and directly computed words follow the same curve.
int32_t QonFCMY3::Tone(const CMY3Param& p, int32_t channel, int32_t x, bool lift) {
  const int64_t correction = channel == 0 ? p.yellow : channel == 1 ? p.magenta : p.cyan;
  // A positive correction lowers its channel: brightness 100 with cyan 30 shifts red by 70.
  const int64_t shift = int64_t(p.brightness) - correction;
  const int64_t gainDelta = int64_t(p.contrastGain) - 256;
  // The shift fades out toward both ends of the 12-bit scale, so black and 4095 stay where they
  // are. A shift of 400 is 200 at level 512, 400 from 1024 to 3071, and 200 again at 3583.
  auto offsetAt = [&](int64_t i) -> int64_t {
    if (i < 1024) return shift * i / 1024;
    if (i <= 3071) return shift;
    return shift * (4095 - i) / 1024;
  };
  // The gain fades to 256 at both ends in the same way. Levels above 4095 are looked up as 4095,
  // so they get no shift and no gain, and only levelOffset can move them.
  auto gainAt = [&](int64_t i) -> int64_t {
    if (i < 1024) return gainDelta * i / 1024 + 256;
    if (i <= 3071) return p.contrastGain;
    return gainDelta * (4095 - i) / 1024 + 256;
  };
  // Intermediate levels are kept to 32 bits, so that no record (it may come
  // from stored data) can overflow the products below.
  const int64_t v =
      Clamp32(p.levelOffset + std::max<int64_t>(0, x + offsetAt(std::clamp<int64_t>(x, 0, 4095))));
  // Distances from the centre are scaled by gain / 256. With centre 2043 and gain 512, level 2143
  // lies 100 above the centre and ends up 200 above it, at 2243.
  const __int128 scaled = __int128(v - p.contrastCentre) * gainAt(std::clamp<int64_t>(v, 0, 4095)) / 256;
  int64_t o = Clamp32(int64_t(std::clamp<__int128>(scaled, INT64_MIN / 2, INT64_MAX / 2)) + p.contrastCentre);
  // The lift is interpolated between 0 at black, the three stored values at 512, 1536 and 2560,
  // and 0 again at 4095. With lifts 100, 71 and 42, level 1024 gains 86. A zero first value
  // disables the other two as well.
  if (lift && p.shadowLift512 != 0) {
    const int64_t l0 = p.shadowLift512, l1 = p.shadowLift1536, l2 = p.shadowLift2560;
    if (o < 512)
      o += l0 * o / 512;
    else if (o < 1536)
      o += (l1 - l0) * (o - 512) / 1024 + l0;
    else if (o < 2560)
      o += (l2 - l1) * (o - 1536) / 1024 + l1;
    else if (o < 4095)
      o += (4095 - o) * l2 / 1535;
  }
  return Clamp16(o);
}

// Reads param_, so the record has to be in place before this runs. The shadow lift is included,
// unlike in the levels PreScan measures through ToneOf.
void QonFCMY3::BuildTables() {
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t i = 0; i < kLevels; ++i) tone_[c][i] = uint16_t(Tone(param_, c, i, true));
}

int16_t QonFCMY3::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                          const void* params) {
  const int16_t st = BeginRun(in, out, reader, params, &param_, sizeof param_);
  if (st != 0) return st;
  BuildTables();
  bytesPerPixel_ = in->bitsPerPixel / 8;
  // With a record that changes nothing the tables are still built, but ProcessLine returns early
  // and leaves the pixels as they are.
  active_ = IsParamActive(param_) ? 1 : 0;
  return 0;
}

int16_t QonFCMY3::ProcessLine(void* pixels, int32_t count) {
  if (!active_ || count < 1 || !pixels) return 0;
  const int32_t stride = bytesPerPixel_ / 2;  // 3 or 4 words
  auto* p = static_cast<uint16_t*>(pixels);
  // One pass looks for a word above 4095 and stops at the first. Without one, each word can index
  // the 4096-entry tables directly; otherwise larger words must go through Tone, as they would
  // index past the table's end.
  bool wide = false;
  for (int32_t i = 0; i < count && !wide; ++i) {
    const uint16_t* q = p + size_t(i) * stride;
    wide = q[0] > 4095 || q[1] > 4095 || q[2] > 4095;
  }
  for (int32_t i = 0; i < count; ++i) {
    // Only three words per pixel are mapped, so the fourth word of a 64-bit pixel is stepped over
    // by the stride.
    uint16_t* q = p + size_t(i) * stride;
    for (int32_t c = 0; c < 3; ++c)
      q[c] = (!wide || q[c] <= 4095) ? tone_[c][q[c]] : uint16_t(Tone(param_, c, q[c], true));
  }
  return 0;
}

void QonFCMY3::Append(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so the count is limited to the 255
  // characters that fit in the buffer.
  if (n > 0) report_.append(line, size_t(std::min<int>(n, int(sizeof line) - 1)));
}

// Works in a fixed order: sample the blocks, estimate the colour cast, weight the blocks, then
// derive brightness, contrast, colour and shadow lift. Contrast depends on the brightness found,
// and the colour step on both, so these steps cannot be swapped.
int16_t QonFCMY3::PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext,
                          void* result, uint32_t /*reserved*/) {
  report_.clear();
  if (!run || !result || !reader) return kFilterFailed;
  int16_t status = CheckBitsPerPixel(run->bitsPerPixel);
  if (status != 0) return status;
  auto* out = static_cast<CMY3Param*>(result);
  // The result is set to the defaults before sampling starts, so the early returns below leave a
  // complete record that changes nothing.
  ResetParam(out);
  const int32_t width = run->width, height = run->height;
  if (width < 30 || height < 30) return 0;
  run_ = *run;
  bytesPerPixel_ = run->bitsPerPixel / 8;
  const int32_t stride = bytesPerPixel_ / 2;
  // With target 300 a width of 2400 gives step 8, 6000 gives 20 and is limited to 16, and 200
  // gives 0 and is raised to 1. A target of 0 also ends at 1.
  auto automatic = [](int32_t step, int32_t dimension, int32_t target) {
    return step > 0 ? step : std::clamp<int32_t>(int32_t(Div(dimension, target)), 1, 16);
  };
  const int32_t xstep = automatic(stepX_, width, targetX_), ystep = automatic(stepY_, height, targetY_);
  // Rounded up to a multiple of 4 bytes: 31 pixels of 48 bits take 186 bytes and get 188.
  const size_t lineBytes = (size_t(width) * size_t(bytesPerPixel_) + 3) & ~size_t(3);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[lineBytes]);
  if (!buffer) return kFilterNoMemory;
  const auto* line = reinterpret_cast<const uint16_t*>(buffer.get());

  // Sampling: sums per block, in 64 bits (a block of a large image sampled
  // with step 1 holds far more than 2^31 / 65535 pixels).
  struct Sums {
    int64_t b = 0, g = 0, r = 0, diff = 0, count = 0;
  };
  std::vector<Sums> sums(kBlockCount);
  for (int32_t y = 0; y < height; y += ystep) {
    if ((status = reader(lineContext, buffer.get())) != 0) break;
    const int32_t row = int32_t(int64_t(y) * kBlocks / height);
    for (int32_t x = 0; x < width; x += xstep) {
      const uint16_t* px = line + size_t(x) * stride;
      Sums& s = sums[size_t(row) * kBlocks + size_t(int64_t(x) * kBlocks / width)];
      s.b += px[0], s.g += px[1], s.r += px[2], ++s.count;
      // Compares with the pixel directly to the left, not the previous sample, so texture measures
      // fine detail whatever the step is. The first column has no left neighbour and adds nothing.
      if (x > 0) {
        const uint16_t* left = px - stride;
        s.diff += std::abs(px[0] - left[0]) + std::abs(px[1] - left[1]) + std::abs(px[2] - left[2]);
      }
    }
    for (int32_t skip = y + 1; skip < std::min<int64_t>(int64_t(y) + ystep, height) && status == 0; ++skip)
      status = reader(lineContext, nullptr);
    if (status != 0) break;
  }
  if (status != 0) return status;  // out holds the defaults, the report is empty

  // Block measures.
  for (int32_t i = 0; i < kBlockCount; ++i) {
    const Sums& s = sums[size_t(i)];
    CMY3BlockStat& k = blocks_[i];
    k.blue = int32_t(Div(s.b, s.count));
    k.green = int32_t(Div(s.g, s.count));
    k.red = int32_t(Div(s.r, s.count));
    k.count = int32_t(s.count);
    k.brightness = Brightness(k.blue, k.green, k.red);
    k.saturation = Spread(Chroma(k.blue, k.green, k.red), k.brightness);
    // The mean difference per channel is scaled up for dark blocks. A difference of 100 becomes
    // 200 at brightness 0 and 134 at brightness 2000.
    k.texture = int32_t(Div(int64_t(Div(Div(s.diff, 3), s.count)) * 4087, k.brightness / 2 + 2043));
  }
  const CMY3CorrectionSettings& w = settings_;

  // Neutral estimate: the cast of the blocks that look grey.
  int64_t nb = 0, ng = 0, nr = 0, neutral = 0;
  for (const CMY3BlockStat& k : blocks_)
    if (k.saturation < w.neutralSaturation && k.brightness > w.neutralBrightness)
      nb += k.blue, ng += k.green, nr += k.red, ++neutral;
  int64_t db = 0, dg = 0, dr = 0;
  if (neutral > 0) {
    const int64_t ab = nb / neutral, ag = ng / neutral, ar = nr / neutral;
    Append("Color Correct PreScan: B:%d G:%d R:%d\n", int(ab), int(ag), int(ar));
    const int64_t m = (ab + ag + ar) / 3;
    // These shifts bring the grey average to a neutral level: averages 3000, 3100 and 3200 give
    // +100, 0 and -100. They only affect the block weights below; the stored colour correction is
    // worked out separately at the end.
    db = m - ab, dg = m - ag, dr = m - ar;
  } else {
    Append("Color Correct PreScan: 無効\n");
  }

  // Block weights.
  for (int32_t i = 0; i < kBlockCount; ++i) {
    CMY3BlockStat& k = blocks_[i];
    const int32_t s2 = Spread(Chroma(k.blue + db, k.green + dg, k.red + dr), k.brightness);
    const int64_t inner = int64_t(w.textureWeight) * k.texture + int64_t(w.saturationWeight) * s2;
    // With the default settings, texture 100 and saturation 200 give 126 in the centre and 37 in a
    // corner. The added 1 keeps a flat grey block from dropping out of the weighted means.
    k.weight = int32_t(inner * PositionWeight(i / kBlocks, i % kBlocks) / 256 / 256 + 1);
  }

  // Summary: brightest, darkest, weighted means.
  const CMY3BlockStat* brightest = &blocks_[0];
  const CMY3BlockStat* darkest = &blocks_[0];
  int64_t wb = 0, wg = 0, wr = 0, sw = 0;
  for (const CMY3BlockStat& k : blocks_) {
    // Strict comparisons keep the first block on a tie.
    if (k.brightness > brightest->brightness) brightest = &k;
    if (k.brightness < darkest->brightness) darkest = &k;
    wb += int64_t(k.blue) * k.weight, wg += int64_t(k.green) * k.weight, wr += int64_t(k.red) * k.weight;
    sw += k.weight;
  }
  const int64_t mb = Div(wb, sw), mg = Div(wg, sw), mr = Div(wr, sw);
  const int32_t meanL = Brightness(mb, mg, mr);
  const int64_t meanWeight = sw / kBlockCount;

  // An almost uniform image is left alone: the result still holds the defaults and the status is
  // 0, though the report already has text.
  if (int64_t(brightest->brightness) - darkest->brightness <= w.minBrightnessRange) {
    Append("Correct: 無効\n");
    return 0;
  }

  // Brightness.
  int64_t b = 0;
  if (w.lowerBrightness > meanL) {
    // A mean brightness of 1234 against the default limit of 1634 asks for a shift of 400.
    b = int64_t(w.lowerBrightness) - meanL;
    Append("Brightness Correct(1st:Up): Brightness=%d\n", int(b));
    int64_t h = 0;
    const int64_t busy = Div(int64_t(w.busyFactor) * meanWeight, 256);
    // Finds the brightest level, texture included, among blocks whose weight exceeds a share of
    // the mean weight, a quarter by default. If that level is 3900, only 187 remains below 4087,
    // so a shift of 400 is cut to 187.
    for (const CMY3BlockStat& k : blocks_)
      if (k.weight > busy)
        h = std::max<int64_t>(
            h, std::min<int64_t>(k.brightness + Div(int64_t(k.texture) * 256, w.highlightTextureDivisor), 4087));
    b = std::min(4087 - h, b);
    Append("Brightness Correct(2nd:白飛び抑制): Brightness=%d\n", int(b));
  } else if (w.upperBrightness < meanL) {
    // Darkening gives a negative shift, such as -200 for a mean of 3265, and needs no highlight
    // check.
    b = int64_t(w.upperBrightness) - meanL;
    Append("Brightness Correct(1st:Down): Brightness=%d\n", int(b));
  }
  b = int64_t(w.brightnessStrength) * b / 256;
  if (b < w.minBrightnessShift) b = w.minBrightnessShift;
  if (b > w.maxBrightnessShift) b = w.maxBrightnessShift;
  out->brightness = int32_t(b);
  Append("Brightness Correct(Final): Brightness=%d\n", out->brightness);
  // ToneOf reads param_, so the record is copied here to make the contrast step measure levels
  // with the new brightness applied. Without the copy it would use whatever record was there
  // before.
  param_ = *out;

  // Contrast.
  const int32_t top = Clamp16(int64_t(brightest->brightness) + brightest->texture);
  const int32_t bottom = Clamp16(int64_t(darkest->brightness) - darkest->texture);
  const int64_t diff = int64_t(ToneOf(top)) - ToneOf(bottom);
  // Scaled so that a range of 4087 gives 256; a range of 2500 gives 156.
  const int64_t c = diff * 256 / 4087;
  Append("Contrast Correct(1st): diff=%d, contrast=%d\n", int(diff), int(c));
  int64_t gain = 256;
  if (w.lowerContrast > c) {
    // A measured contrast of 156 against the lower limit of 170 gives 170 * 256 / 157 = 277. The 1
    // added to the divisor lets a measured contrast of 0 still produce a gain.
    gain = Clamp32(Div(int64_t(w.lowerContrast) * 256, c + 1));
    Append("Contrast Correct(2nd:Up): contrast=%d\n", int(gain));
  } else if (w.upperContrast < c) {
    gain = Clamp32(Div(int64_t(w.upperContrast) * 256, c + 1));
    Append("Contrast Correct(2nd:Down): contrast=%d\n", int(gain));
  }
  // Strength scales only the distance from 256: a gain of 277 stays 277 at strength 256 and
  // becomes 266 at strength 128.
  gain = ((gain - 256) * w.contrastStrength + 65536) / 256;
  if (gain < w.minContrastGain) gain = w.minContrastGain;
  if (gain > w.maxContrastGain) gain = w.maxContrastGain;
  out->contrastGain = int32_t(gain);
  Append("Contrast Correct(Final): contrast=%d\n", out->contrastGain);
  // Placing the centre at the shifted mean brightness lets contrast change around the image's
  // average. It is computed before the next copy into param_, so ToneOf does not yet apply the new
  // gain.
  out->contrastCentre = int32_t(int64_t(ToneOf(meanL)) + w.centreOffset);
  Append("Contrast Center: contrast_center=%d\n", out->contrastCentre);
  // The second copy makes the colour step judge block brightness after both the brightness and the
  // contrast change.
  param_ = *out;

  // Colour.
  int64_t sb = 0, sg = 0, sr = 0, selected = 0;
  // Saturation and the summed colours are the measured ones; only the brightness test uses the
  // corrected level.
  for (const CMY3BlockStat& k : blocks_)
    if (k.saturation < w.neutralSaturation && ToneOf(k.brightness) > w.neutralBrightness)
      sb += k.blue, sg += k.green, sr += k.red, ++selected;
  Append("Color Correct: Selected block count=%d/%d\n", int(selected), kBlockCount);
  // The default 5 percent of 225 blocks truncates to 11, so at least 12 neutral blocks are needed.
  if (selected > int64_t(w.neutralSharePercent) * kBlockCount / 100) {
    const int64_t ab = Div(sb, selected), ag = Div(sg, selected), ar = Div(sr, selected);
    Append("Color Correct: Selected block avarage=(B:%d G:%d R:%d)\n", int(ab), int(ag), int(ar));
    const int64_t m = (ar + ag + ab) / 3;
    // A channel above the common mean gets a positive correction, which Tone subtracts. Averages
    // of blue 3000, green 3100 and red 3200 give cyan 100, magenta 0 and yellow -100.
    out->cyan = int32_t((ar - m) * w.colourStrength / 256 + w.cyanOffset);
    out->magenta = int32_t((ag - m) * w.colourStrength / 256 + w.magentaOffset);
    out->yellow = int32_t((ab - m) * w.colourStrength / 256 + w.yellowOffset);
    Append("Color Correct: (C:%d M:%d Y:%d)\n", out->cyan, out->magenta, out->yellow);
  } else {
    // Too few neutral blocks also means the configured colour offsets are not applied.
    out->cyan = out->magenta = out->yellow = 0;
    Append("Color Correct: 無効\n");
  }

  // Shadow lift.
  if (w.maxShadowLift > 0 && w.shadowStartPercent < w.shadowFullPercent) {
    int32_t dark = 0;
    for (const CMY3BlockStat& k : blocks_) dark += k.brightness < 512;
    const int32_t pct = dark * 100 / kBlockCount;
    if (pct > w.shadowStartPercent) {
      // The lift grows linearly between the two shares and then stays at its maximum. With start
      // 10, full 30 and maximum 200, 45 dark blocks are 20 percent and give 100, followed by 71
      // and 42 at the default percentages.
      const int64_t v = std::min<int64_t>((int64_t(pct) - w.shadowStartPercent) * w.maxShadowLift /
                                              (int64_t(w.shadowFullPercent) - w.shadowStartPercent),
                                          w.maxShadowLift);
      out->shadowLift512 = int32_t(v);
      out->shadowLift1536 = int32_t(int64_t(w.lift1536Percent) * v / 100);
      out->shadowLift2560 = int32_t(int64_t(w.lift2560Percent) * v / 100);
    } else {
      out->shadowLift512 = out->shadowLift1536 = out->shadowLift2560 = 0;
    }
    Append("Black Contrast: (Percent=%d, black_contrast=%d)\n", pct, out->shadowLift512);
  } else {
    Append("Black Contrast: 無効\n");
  }
  return 0;
}

QonFBase* QonFCMY3ParamClass::CreateFilter() { return new (std::nothrow) QonFCMY3; }

namespace {

// Reads the stored block, changes three words from the first and stores it.
int16_t ChangeWords(QonFBaseParamClass* c, int32_t first, int32_t a, int32_t b, int32_t d) {
  int32_t words[sizeof(CMY3Param) / 4] = {};
  // GetParam makes the block from the filter's defaults if there is none, so the words not being
  // changed keep valid values. A failure returns before anything is stored.
  const int16_t st = c->GetParam(words);
  if (st != 0) return st;
  words[first] = a, words[first + 1] = b, words[first + 2] = d;
  return c->SetParam(words);
}

}  // namespace

int16_t QonFCMY3ParamClass::SetColorCorrection(int32_t cyan, int32_t magenta, int32_t yellow) {
  return ChangeWords(this, 0, cyan, magenta, yellow);
}

int16_t QonFCMY3ParamClass::SetBrightnessContrast(int32_t brightness, int32_t gain, int32_t centre) {
  // Values are stored without a range check; Tone limits its intermediate levels, so extreme
  // numbers still give a 16-bit result.
  return ChangeWords(this, 3, brightness, gain, centre);
}
