// Measurements on a picked area: the area alone is developed through the
// analysis manager with a private copy of the frame's parameters in which
// the groups that would disturb the measurement are neutral.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/QonEImageServer.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGFileData/QonGFileDataMeasureInternal.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonE/engine/QonEProfilerScope.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGGlobal.h"
#include "codecs/raw/param/QonBRawReadParam.h"

using qonfd::Held;
using qonfd::TraceScope;
using namespace qonfd;

// Answers picks on the image with a colour, an exposure bias or white balance gains. The pick
// methods copy the frame's parameters, pass the copy through Neutralise, and let ScanDevelopedArea
// develop and average the picked area; they then compute from the three averages. CalcTargetWB
// needs no pixels and works from chromaticities alone. The two methods that aim at a colour
// iterate, because the colour matrix itself depends on the gains being sought. The scans share the
// record's analysis manager and hold the contents lock while they use it.
int16_t qonfd::Neutralise(QonGDevelopParam& set, std::initializer_list<NeutralStep> steps, bool keepLinearisation,
                          double bias) {
  for (NeutralStep s : steps) {
    int16_t r = 0;
    switch (s) {
      // With keepLinearisation the step counts as done and the set keeps its own linearisation.
      case kNonLinearOff: r = keepLinearisation ? 0 : set.SetNonLinearOff(); break;
      case kBias: r = set.SetBiasEV(bias); break;
      case kWBManual: r = set.SetWBManual(1.0, 1.0); break;
      case kToneLinear: r = set.SetToneLinear(); break;
      case kUserToneOff: r = set.SetUserToneOff(); break;
      case kSharpOff: r = set.SetSharpOff(); break;
      case kSatOff: r = set.SetSatOff(); break;
      case kCMForCalc: r = set.SetCMForCalc(); break;
    }
    // Stops at the first failure with the earlier steps already applied, so pass a private copy
    // and discard it on failure.
    if (r != 0) return r;
  }
  return 0;
}

// Works in a local matrix, so out is unchanged on failure. gains may be null, as the skin point's
// first matrix shows.
int16_t qonfd::CalcMatrixReversed(const QonGDPSetCM& cm, QonZMatrix3* out, int32_t preset, const QonZVector2* gains) {
  if (!out) return QON_FD_FAIL;
  QonZMatrix3 m;
  const int16_t r = cm.CalcMatrix(&m, preset, gains);
  if (r != 0) return r;
  m.Reversed(*out);
  return 0;
}

namespace {

QonEDevelopISManager* Mgr(const QonZObjRef& h) { return Held<QonEDevelopISManager>(h); }
QonEImageServer* Srv(const QonZObjRef& h) { return Held<QonEImageServer>(h); }

// The caller's rectangle grown to hold the box of half-size `half` (box
// from c - half to c + half + 1) around its centre.
QonZRect PickedArea(QonZRect r, int32_t half) {
  // A bare click still averages a small box: for the point (100, 200) and half 1 the box is (99,
  // 199, 102, 202), which is 3 by 3 pixels.
  const QonZPoint c = r.GetCenter();
  return r.UnionRect(QonZRect(c.x - half, c.y - half, c.x + half + 1, c.y + half + 1));
}

// Positive and a number: NaN fails.
bool AllPositive(const double v[3]) { return v[0] > 0.0 && v[1] > 0.0 && v[2] > 0.0; }

}  // namespace

// Averages red, green and blue over the area as fractions of the channel maximum. The area is in
// pixels of the reduced image, so a caller using a shrink factor must scale it first. A null set
// means the frame's own parameters. When black is wanted and can't be had, the status is a failure
// although out and measured are already filled.
int16_t QonGFileData::ScanDevelopedArea(double out[3], const QonZRect& area, int32_t shrinkFactor,
                                        const QonGDevelopParam* set, QonZRect* measured, double black[3]) {
  if (!out) return QON_FD_FAIL;
  if (!set) set = GetDevelopParam();
  if (!set) return QON_FD_FAIL;
  QonBRawReadParam block;
  int16_t r = FillRawReadParam(set, &block);
  if (r != 0) return r;
  if (block.SetShrinkFactor(shrinkFactor) != 0) return QON_FD_FAIL;
  // Lives to the end of the method: the manager, its parameters and the open rectangle must not be
  // changed by another user between two lines.
  QonZContentsLock guard;
  if ((r = GetAnalysisISMan(&guard, false, false)) != 0) return r;
  QonEDevelopISManager* m = Mgr(AnalysisISMan);
  if (!m) return QON_FD_FAIL;
  // Asks for 64 bits a pixel, which the check for 8 bytes below confirms. The manager is shared,
  // so warning levels and a colour transform left from other work are cleared, or they would tint
  // the averages.
  m->SetDevelopParam(&block, 64, false, 1);
  m->ClearWarningLevels();
  m->ClearColorTransform();
  QonZObjRef holder;
  if ((r = m->GetDevelopedImageServer(&holder, false)) != 0) return r;
  QonEImageServer* node = Srv(holder);
  if (!node) return QON_FD_FAIL;
  QonZRect bounds;
  if ((r = node->GetBounds(&bounds)) != 0) return r;
  const QonZRect clip = area & bounds;
  if (clip.Width() < 1 || clip.Height() < 1) return QON_FD_FAIL;
  if (node->GetBytesPerPixel() != 8) return QON_FD_FAIL;
  // From here every way out must pass EndRect, which is why the read loop breaks instead of
  // returning.
  if ((r = node->BeginRect(&clip, nullptr)) != 0) return r;
  uint16_t maxima[4] = {0, 0, 0, 0};
  if ((r = node->GetMaxPixel(maxima)) != 0) {
    node->EndRect();
    return r;
  }
  std::vector<uint16_t> line(size_t(clip.Width()) * 4);
  // 64-bit sums: 16-bit values over a large area pass 32 bits.
  uint64_t sum[3] = {0, 0, 0};
  uint64_t count = 0;
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    if ((r = node->ReadLine(line.data())) != 0) break;
    for (int32_t x = 0; x < clip.Width(); ++x) {
      const uint16_t* p = &line[size_t(x) * 4];
      // Pixels below full alpha are left out of both the sums and the count.
      if (p[3] != maxima[3]) continue;
      // The line holds blue, green, red, alpha, while the sums and out run red, green, blue.
      sum[0] += p[2];
      sum[1] += p[1];
      sum[2] += p[0];
      ++count;
    }
  }
  node->EndRect();
  if (r != 0) return r;
  // No pixel at full alpha: no average, rather than NaN.
  if (count == 0 || maxima[0] == 0 || maxima[1] == 0 || maxima[2] == 0) return QON_FD_FAIL;
  // A mean of 32768 with a maximum of 65535 gives 0.5.
  out[0] = (double(sum[0]) / double(count)) / double(maxima[2]);
  out[1] = (double(sum[1]) / double(count)) / double(maxima[1]);
  out[2] = (double(sum[2]) / double(count)) / double(maxima[0]);
  if (measured) *measured = clip;
  if (!black) return 0;
  QonZObjRef source;
  uint16_t rawMax[4] = {0, 0, 0, 0};
  if (m->GetSourceImageServer(&source) != 0 || !Srv(source) || Srv(source)->GetMaxPixel(rawMax) != 0)
    return QON_FD_FAIL;
  const QonERawInfo* info = GetMainRawReadParam(false);
  if (!info || !info->blackLevelSet || rawMax[0] == 0 || rawMax[1] == 0 || rawMax[2] == 0) return QON_FD_FAIL;
  // Black levels run red, two greens, blue, but the maxima run blue first, hence index 2 for red.
  // The greens are averaged: 256 and 260 with a maximum of 16383 give 516 / 16383 * 0.5 = 0.0157.
  black[0] = double(info->blackLevels[0]) / double(rawMax[2]);
  black[1] = (double(info->blackLevels[1]) + double(info->blackLevels[2])) / double(rawMax[1]) * 0.5;
  black[2] = double(info->blackLevels[3]) / double(rawMax[0]);
  return 0;
}

int16_t QonGFileData::CalcPixel2Color(double out[3], int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      bool neutral) {
  TraceScope trace("QonGFileData::CalcPixel2Color()", __FILE__, __LINE__);
  GetMainPathA(nullptr);
  if (!IsRaw || !out) return QON_FD_FAIL;
  QonGDevelopParam* own = GetDevelopParam();
  if (!own) return QON_FD_FAIL;
  // A private copy, so the neutral settings don't reach the frame's parameters.
  QonGDevelopParam set(*own);
  if (neutral) {
    const int16_t r = Neutralise(set, {kToneLinear, kUserToneOff, kSharpOff, kSatOff, kCMForCalc}, false, 0.0);
    if (r != 0) return r;
  }
  double rgb[3];
  const int16_t r = ScanDevelopedArea(rgb, PickedArea(QonZRect(left, top, right, bottom), 1), 1, &set, nullptr,
                                      nullptr);
  if (r != 0) return r;
  // The caller gets blue first, the reverse of the scan's order.
  out[0] = rgb[2];
  out[1] = rgb[1];
  out[2] = rgb[0];
  return 0;
}

// Finds the bias that brings the brightest channel of the area to target percent. A target of 0 or
// less takes the setting, or 95 without the global data.
int16_t QonGFileData::CalcWhitePoint2BiasEV(double* bias, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                            int32_t target) {
  TraceScope trace("QonGFileData::CalcWhitePoint2BiasEV()", __FILE__, __LINE__);
  GetMainPathA(nullptr);
  if (!IsRaw || !bias) return QON_FD_FAIL;
  QonGDevelopParam* own = GetDevelopParam();
  if (!own) return QON_FD_FAIL;
  if (target <= 0) {
    QonGGlobal* g = GetQonGGlobal();
    target = g ? g->environment.OneClickEV : 95;
  }
  QonGDevelopParam set(*own);
  int16_t r = Neutralise(set, {kBias, kToneLinear, kUserToneOff, kSharpOff, kSatOff, kCMForCalc}, false, -1.0);
  if (r != 0) return r;
  double rgb[3];
  // The scan below develops at shrink factor 2, so the coordinates are halved to match.
  const QonZRect half(left / 2, top / 2, right / 2, bottom / 2);
  if ((r = ScanDevelopedArea(rgb, PickedArea(half, 1), 2, &set, nullptr, nullptr)) != 0) return r;
  const double m = std::fmax(rgb[0], std::fmax(rgb[1], rgb[2]));
  // Too dark an area gives no usable ratio, and NaN fails this test too.
  if (!(m > 1.0 / 64.0)) return QON_FD_FAIL;
  // The area was developed at a bias of -1, hence the final - 1.0. With target 95 and a brightest
  // channel of 0.38 the ratio is 2.5, log2 gives 1.32, and the bias becomes 0.32.
  const double ev = QonZLimitValue(-2.0, 2.0, std::log2(double(target) / m * 0.01) - 1.0);
  *bias = QonZRoundToInt(ev * 100.0) / 100.0;
  return 0;
}

// Measures with both gains at 1.0 and returns the gains that lift red and blue to green. With
// neither gain asked for it serves as a plain measurement. rgbOut and black are filled before the
// gains are tried, so they hold good values even when a zero channel makes the gains fail.
int16_t QonGFileData::CalcGrayPoint2WB(double* red, double* blue, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom, double rgbOut[3], double black[3], bool keepLinearisation) {
  TraceScope trace("QonGFileData::CalcGrayPoint2WB()", __FILE__, __LINE__);
  GetMainPathA(nullptr);
  if (!IsRaw) return QON_FD_FAIL;
  QonGDevelopParam* own = GetDevelopParam();
  if (!own) return QON_FD_FAIL;
  QonGDevelopParam set(*own);
  int16_t r = Neutralise(set, {kNonLinearOff, kBias, kWBManual, kToneLinear, kUserToneOff, kSharpOff, kCMForCalc, kSatOff},
                         keepLinearisation, -1.0);
  if (r != 0) return r;
  double rgb[3];
  double blackLocal[3];
  r = ScanDevelopedArea(rgb, PickedArea(QonZRect(left, top, right, bottom), 1), 1, &set, nullptr,
                        black ? blackLocal : nullptr);
  if (r != 0) return r;
  if (rgbOut)
    for (int i = 0; i < 3; ++i) rgbOut[i] = rgb[i];
  if (black)
    for (int i = 0; i < 3; ++i) black[i] = blackLocal[i];
  if (!red && !blue) return 0;
  if (!AllPositive(rgb)) return QON_FD_FAIL;
  // Averages of 0.2, 0.4 and 0.25 give a red gain of 2.0 and a blue gain of 1.6.
  if (red) *red = QonZLimitValue(0.0, 9.9, rgb[1] / rgb[0]);
  if (blue) *blue = QonZLimitValue(0.0, 9.9, rgb[1] / rgb[2]);
  return 0;
}

namespace {

// Tells a colour matrix without an inverse apart from the general failure.
constexpr int16_t kSingular = static_cast<int16_t>(-10101);

// The inverse of the sRGB preset's matrix for gains (red, blue).
int16_t InverseForGains(const QonGDPSetCM& cm, double red, double blue, QonZMatrix3* inverse) {
  QonZMatrix3 m;
  const QonZVector2 gains(red, blue);
  const int16_t r = CalcMatrixReversed(cm, &m, kPresetSRGB, &gains);
  if (r != 0) return r;
  // Tested before inverting, since a NaN determinant would pass a plain comparison with zero.
  const double d = m.GetDeterminant();
  if (d == 0.0 || std::isnan(d)) return kSingular;
  return m.Invert(*inverse) == 0 ? 0 : kSingular;
}

// White-relative sRGB of a u'v' chromaticity.
int16_t UVToRGB(double rgb[3], const double uv[2]) {
  QonZVector2 xy;
  const int16_t r = UVPrimeToChromaticity(xy, QonZVector2(uv[0], uv[1]));
  return r != 0 ? r : SRGBChromaticityToRGB(rgb, xy);
}

}  // namespace

// Finds the factors on the current gains that turn the source chromaticity into the target one.
// The source is taken back to camera values once, with the matrix of the current gains. The target
// is taken back anew in each round with the matrix for the gains tried so far, until the factors
// settle.
int16_t QonGFileData::CalcTargetWB(double* redFactor, double* blueFactor, const double source[2],
                                   const double target[2], const QonGDevelopParam* set) {
  static QonYPerformanceProfiler section("QonGFileData::CalcTargetWB(uv Version) : かかる時間");
  QonEProfilerScope timed(section);
  if (!redFactor || !blueFactor || !source || !target) return QON_FD_FAIL;
  if (!set) set = GetDevelopParam();
  if (!set) return QON_FD_FAIL;
  const double rc = set->wb.GetWBR() * set->wb.GetWBRAdjust();
  const double bc = set->wb.GetWBB() * set->wb.GetWBBAdjust();
  QonZMatrix3 inv;
  int16_t r = InverseForGains(set->cm, rc, bc, &inv);
  if (r != 0) return r;
  double s[3], t[3], cs[3], ct[3];
  if ((r = UVToRGB(s, source)) != 0 || (r = UVToRGB(t, target)) != 0) return r;
  inv.MultiplyVector(cs, s);
  // These values are divisors below.
  if (!AllPositive(cs)) return QON_FD_FAIL;
  double rp = 1.0, bp = 1.0;
  for (int k = 0; k < 20; ++k) {
    inv.MultiplyVector(ct, t);
    if (!AllPositive(ct)) return QON_FD_FAIL;
    // Dividing by the green ratio keeps green fixed. With ct (0.6, 0.5, 0.2) and cs (0.5, 0.5,
    // 0.25), q is 1 and the factors are 1.2 and 0.8.
    const double q = ct[1] / cs[1];
    const double rn = (ct[0] / cs[0]) / q;
    const double bn = (ct[2] / cs[2]) / q;
    const double dr = rn - rp, db = bn - bp;
    // The first round has just the starting pair 1, 1 to compare with, so it can't end the loop.
    // If 20 rounds don't settle, the last pair is used.
    const bool done = k > 0 && dr * dr + db * db < 1e-20;
    rp = rn;
    bp = bn;
    if (done) break;
    if ((r = InverseForGains(set->cm, rc * rp, bc * bp, &inv)) != 0) return r;
  }
  *redFactor = rp;
  *blueFactor = bp;
  return 0;
}

namespace {

// The skin colour the skin point turns a picked area into.
constexpr double kSkinX = 0.38265, kSkinY = 0.357061, kSkinLuminance = 36.095062;

// White-relative linear RGB (white 1/3 each) of the skin colour in the
// primaries of colour-space kind 0 (sRGB) or 1 (Adobe RGB), both on D65.
int16_t SkinReference(double rgb[3], int32_t kind) {
  const QonZVector2 xy(kSkinX, kSkinY);
  if (kind == 0) return SRGBChromaticityToRGB(rgb, xy);
  if (kind == 1) return AdobeRGBChromaticityToRGB(rgb, xy);
  return QON_FD_FAIL;
}

}  // namespace

// Starts from the gains that would make the area grey, shifts them until it takes on the reference
// skin colour, limits them to a plausible light source, and then derives the bias.
int16_t QonGFileData::CalcSkinPoint2WBBrightness(double* red, double* blue, double* bias, int32_t left, int32_t top,
                                                 int32_t right, int32_t bottom) {
  TraceScope trace("QonGFileData::CalcSkinPoint2WBBrightness()", __FILE__, __LINE__);
  GetMainPathA(nullptr);
  if (!IsRaw || !red || !blue || !bias) return QON_FD_FAIL;
  QonGDevelopParam* own = GetDevelopParam();
  if (!own) return QON_FD_FAIL;
  QonGDevelopParam set(*own);
  int16_t r = Neutralise(set, {kBias, kWBManual, kToneLinear, kUserToneOff, kSharpOff, kCMForCalc, kSatOff}, false,
                         -1.0);
  if (r != 0) return r;
  double rgb[3];
  r = ScanDevelopedArea(rgb, PickedArea(QonZRect(left, top, right, bottom), 2), 1, &set, nullptr, nullptr);
  if (r != 0) return r;
  if (!AllPositive(rgb)) return QON_FD_FAIL;
  // These first gains are written out at once, so a failure further down leaves red and blue
  // changed but bias untouched.
  const double r0 = QonZLimitValue(0.0, 9.9, rgb[1] / rgb[0]);
  const double b0 = QonZLimitValue(0.0, 9.9, rgb[1] / rgb[2]);
  *red = r0;
  *blue = b0;
  // The matrices come from the frame's own set, not from the neutral copy that was measured.
  const QonGDPSetCM& cm = own->cm;
  int32_t preset = -1;
  if (const QonGDPCM* p = cm.GetAt(QonGDPSetCM::kPresetSRGB); p && p->valid)
    preset = QonGDPSetCM::kPresetSRGB;
  else if (const QonGDPCM* q = cm.GetAt(QonGDPSetCM::kDngSRGB); q && q->valid)
    preset = QonGDPSetCM::kDngSRGB;
  if (preset < 0) return QON_FD_FAIL;
  double t[3];
  // The reference must be in the primaries of the chosen preset; a colour space other than 0 or 1
  // fails.
  if ((r = SkinReference(t, cm.GetAt(preset)->colorSpace)) != 0) return r;
  QonZMatrix3 m;
  if ((r = CalcMatrixReversed(cm, &m, preset, nullptr)) != 0) return r;
  double rk = r0, bk = b0, f = 0.0;
  for (int k = 0; k < 20; ++k) {
    const double d = m.GetDeterminant();
    if (d == 0.0 || std::isnan(d)) return kSingular;
    QonZMatrix3 inv;
    if (m.Invert(inv) != 0) return kSingular;
    double c[3];
    inv.MultiplyVector(c, t);
    // c is the skin colour in camera values. With r0 = 2.0 and c = (0.3, 0.25, 0.2), the red gain
    // becomes 2.0 * 0.3 / 0.25 = 2.4.
    const QonZVector2 next(QonZLimitValue(0.0, 9.9, r0 * c[0] / c[1]), QonZLimitValue(0.0, 9.9, b0 * c[2] / c[1]));
    // The wanted green over the measured green. The factor 3 undoes the scale in which white is
    // 1/3 in each channel. Set before the break, so it belongs to the matrix that gave the
    // accepted pair.
    f = 3.0 * c[1] * (kSkinLuminance * 0.01) / rgb[1];
    // Near within 1e-10 of the new pair's length.
    if (k > 0 && next.IsNearVector2(QonZVector2(rk, bk))) break;
    rk = next.x;
    bk = next.y;
    const QonZVector2 gains(rk, bk);
    if ((r = CalcMatrixReversed(cm, &m, preset, &gains)) != 0) return r;
  }
  double kelvin = 0.0, deviation = 0.0;
  if ((r = cm.WBToKelvin(&kelvin, rk, bk, &deviation)) != 0) return r;
  // NaN fails the range test and is limited like any other stray value.
  if (!(kelvin >= 2500.0 && kelvin <= 18000.0 && deviation >= -0.045 && deviation <= 0.045)) {
    kelvin = std::isnan(kelvin) ? 2500.0 : QonZLimitValue(2500.0, 18000.0, kelvin);
    deviation = std::isnan(deviation) ? 0.0 : QonZLimitValue(-0.045, 0.045, deviation);
    if ((r = cm.KelvinToWB(&rk, &bk, kelvin, deviation)) != 0) return r;
  }
  // The scan ran at a bias of -1, so a ratio of 2 means a bias of 0. The present bias is then
  // merely pulled into e - 1.0 to e + 0.3: for e = 0.5 a bias of 1.5 becomes 0.8, while 0 stays.
  const double e = std::log2(f) - 1.0;
  const QonGDPBrightness* level = own->brightness.GetAt(own->brightness.GetMethod());
  const double current = level ? level->GetBias() : 0.0;
  *red = rk;
  *blue = bk;
  *bias = QonZLimitValue(e - 1.0, e + 0.3, current);
  return 0;
}

// Develops a single pixel with the frame's parameters as they stand, with nothing neutralised. The
// four bytes keep the image server's order.
int16_t QonGFileData::GetDevelopedPixel(uint8_t out[4], const QonZPoint& point) {
  GetMainPathA(nullptr);
  if (!IsRaw || !out) return QON_FD_FAIL;
  QonGDevelopParam* set = GetDevelopParam();
  if (!set) return QON_FD_FAIL;
  QonZRect image;
  if (set->fullSizeMode)
    GetMainImageRect(&image, false);
  else
    GetMainImageValidRect(&image, false);
  // The right and bottom edges are outside, so for a width of 6000 the last x is 5999.
  if (point.x < image.left || point.x >= image.right || point.y < image.top || point.y >= image.bottom)
    return QON_FD_FAIL;
  QonBRawReadParam block;
  int16_t r = FillRawReadParam(set, &block);
  if (r != 0) return r;
  QonZContentsLock guard;
  if ((r = GetAnalysisISMan(&guard, false, true)) != 0) return r;
  QonEDevelopISManager* m = Mgr(AnalysisISMan);
  if (!m) return QON_FD_FAIL;
  m->SetDevelopParam(&block, 32, false, 1);
  m->ClearWarningLevels();
  m->ClearColorTransform();
  QonZObjRef holder;
  if ((r = m->GetDevelopedImageServer(&holder, false)) != 0) return r;
  QonEImageServer* node = Srv(holder);
  // ReadLine writes straight into out, which has room for four bytes; a wider pixel would run past
  // it.
  if (!node || node->GetBytesPerPixel() != 4) return QON_FD_FAIL;
  const QonZRect one(point.x, point.y, point.x + 1, point.y + 1);
  if ((r = node->BeginRect(&one, nullptr)) != 0) return r;
  r = node->ReadLine(out);
  // Closes the rectangle whether or not the read succeeded, and the read's status is what the
  // caller gets.
  node->EndRect();
  return r;
}
