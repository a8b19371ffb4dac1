// MRW Bayer input.
#include "QonE/bayer/QonEISInputBayerMRW.h"

#include <cmath>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifMinolta.h"
#include "QonE/bayer/QonEISInputBayerPacked.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {
using namespace QonEPackedLayout;
}  // namespace

// Starts the input with an empty Minolta metadata object, the type that ReadHeader casts to.
QonEISInputBayerMRW::QonEISInputBayerMRW() {
  QonZTiffExifMinolta fresh;
  SetTiffExif(&fresh);
}

QonEISInputBayerMRW::~QonEISInputBayerMRW() {
  // Detach runs here, not in the base destructor, because any virtual call made from it still
  // reaches this class's overrides at this point.
  Detach();
  line_.clear();
}

// With a code other than 100, scales of 0 and m = {128, 64, 64, 96}, c is {2, 1, 1, 1.5}, which
// gives red 2, blue 1.5 and gain 1.
void QonEISInputBayerMRW::BlockBalance(int32_t cameraCode, const uint8_t scales[4], const int16_t m[4], double* red,
                                       double* blue, double* gain) {
  double c[4];
  for (int k = 0; k < 4; ++k) c[k] = m[k] / std::ldexp(64.0, scales[k]);
  const bool a200 = cameraCode == 100;
  const double r0 = a200 ? c[2] : c[0], r1 = a200 ? c[3] : c[1];
  const double b0 = a200 ? c[1] : c[3], b1 = a200 ? c[0] : c[2];
  // One zero divisor resets all three results, so a caller never gets a mix of measured and
  // neutral values.
  if (r1 == 0.0 || b1 == 0.0) {
    *red = *blue = *gain = 1.0;
    return;
  }
  *red = r0 / r1;
  *blue = b0 / b1;
  *gain = a200 ? (c[3] + c[0]) / 2 : (c[2] + c[1]) / 2;
}

// The factor 1 / bright is 256 / G, so red comes out as R / G: words 512, 256, 384 give brightness
// 1, red 2 and blue 1.5. The outputs stay unwritten when it returns false.
bool QonEISInputBayerMRW::SettingsBalance(double r, double g, double b, double* bright, double* red, double* blue) {
  if (g == 0.0) return false;
  *bright = g / 256;
  *red = r * (1 / *bright) / 256;
  *blue = b * (1 / *bright) / 256;
  return true;
}

int16_t QonEISInputBayerMRW::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                        QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                        QonEImageInfo* info) {
  // Cleared before the first possible failure: with a sample width of 0, ReadFormatLine refuses
  // every line that has a buffer until a header has been read in full.
  line_.clear();
  sampleWidth_ = 0;
  cameraCode_ = -1;
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info);
  if (st != 0) return st;
  if (info == nullptr) return kFail;
  if (pixelFormat != -2 && pixelFormat != 16 && pixelFormat != 17) return kFail;
  QonZTiffExif* exif = info->GetTiffExif();
  // The maker code must be checked before the static_cast below, which does no check of its own at
  // run time.
  if (exif == nullptr || exif->GetMakerCode() != 60) return kFail;
  auto* minolta = static_cast<QonZTiffExifMinolta*>(exif);
  uint32_t settings[QonZTiffExifMinolta::kCameraSettingsBytes / 4] = {};
  const bool haveSettings = minolta->GetCameraSettings(settings) == 0;
  cameraCode_ = minolta->GetMinoltaModelCode();
  const int32_t w = minolta->GetRawImageWidth(), h = minolta->GetRawImageHeight();
  if (w < 1 || h < 1) return kFail;
  // A frame larger than any sensor is damage.
  if (const int16_t refusal = CheckFrameSize(w, h)) return refusal;
  const QonZRect rawRect(0, 0, w, h);
  if (outRect) *outRect = rawRect;
  const int32_t iw = minolta->GetRawValidWidth() & 0xFFFF;
  int32_t ih = minolta->GetRawValidHeight() & 0xFFFF;
  if (iw == 0 || ih == 0) return kFail;
  // The cap comes before the top edge is worked out, so the shorter area is centred: h = 1944 with
  // ih cut to 1920 gives top = 12.
  if (haveSettings && (cameraCode_ == 0 || cameraCode_ == 1) && ih > 1920) ih = 1920;

  // Widened to 64 bits before the addition, so an offset near the 32-bit limit can't overflow.
  dataOffset_ = int64_t{minolta->GetRawImageOffset()} + 8;
  const int64_t size = storage->GetSize();
  if (minolta->GetRawImageOffset() < 0) return kFail;
  // The wider layout must be tested first. A file long enough for 16-bit words is also long enough
  // for packed pairs, so the reverse order would never choose words.
  if (size >= dataOffset_ + int64_t{w} * h * 2)
    sampleWidth_ = 16;
  else if (size >= dataOffset_ + PairRowBytes(w) * h)
    sampleWidth_ = 12;
  else
    return kFail;
  // The lines start at the data proper, so the left edge sits 4 columns
  // (16-bit) or 5 columns (packed) left of a count from the MRM length.
  const int32_t shift = sampleWidth_ == 16 ? 4 : 5;
  // For w = 3016 and iw = 3000 the margin is 16, so left is 12 with words and 11 with packed
  // pairs. Code 100 uses 14 in place of the margin, giving 10 or 9.
  const int32_t left = (cameraCode_ == 100 ? 14 : w - iw) - shift;
  const int32_t top = cameraCode_ == 100 ? 1 : (h - ih) / 2;
  visibleRect_ = CutVisible(QonZRect(left, top, left + iw, top + ih), rawRect);

  QonERawInfo record;
  // Camera settings take precedence: the white balance block is looked at only when they can't be
  // read. Settings with G = 0 leave both set flags untouched and don't fall back to the block.
  if (haveSettings) {
    if (SettingsBalance(settings[28], settings[29], settings[30], &record.asShotBrightness.value,
                        &record.asShotWB.redGain, &record.asShotWB.blueGain)) {
      record.asShotBrightness.set = 1;
      record.asShotWB.set = 1;
    }
  } else if (minolta->HasWhiteBalanceBlock()) {
    // These neutral values are what the record gets when the block can't be read or holds fewer
    // than four scales or coefficients.
    double red = 1.0, blue = 1.0, gain = 1.0;
    QonZBuffer<uint8_t> scales;
    QonZBuffer<uint16_t> coefficients;
    if (minolta->GetWBGScales(&scales) == 0 && minolta->GetWBGCoefficients(&coefficients) == 0 &&
        scales.GetCount() >= 4 && coefficients.GetCount() >= 4) {
      // The words are stored unsigned but carry signed values, so 0xFFFF must become -1 before the
      // division.
      const int16_t m[4] = {int16_t(*coefficients.At(0)), int16_t(*coefficients.At(1)), int16_t(*coefficients.At(2)),
                            int16_t(*coefficients.At(3))};
      BlockBalance(cameraCode_, scales.GetData(), m, &red, &blue, &gain);
    }
    record.asShotBrightness.value = gain;
    record.asShotWB.redGain = red;
    record.asShotWB.blueGain = blue;
    record.asShotBrightness.set = 1;
    record.asShotWB.set = 1;
  }
  record.tmc.set = 1;
  record.tmc.first = record.tmc.second = 0;
  record.cameraMatrix[0].matrix = QonZMatrix3::Identity;
  record.cameraMatrix[0].set = 1;
  st = info->SetRawInfo(&record);
  if (st != 0) return st;
  bigEndian_ = exif->IsBigEndian() ? 1 : 0;
  // Only packed rows need the scratch buffer; 16-bit rows are read without it.
  if (sampleWidth_ == 12) {
    try {
      line_.assign(size_t(LineBufferBytes(w)), 0);
    } catch (const std::bad_alloc&) {
      return kFail;
    }
  }
  return 0;
}

int16_t QonEISInputBayerMRW::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t, const QonZRect* imageRect,
                                            const QonZRect* currentRect, const uint16_t*, const uint16_t*,
                                            int32_t y) {
  // A null buffer counts as success with nothing read.
  if (buffer == nullptr) return 0;
  if (imageRect == nullptr || currentRect == nullptr) return kFail;
  // x0 is the first wanted column counted from the left edge of the raw row, while w stays the
  // full row width because it sets the distance between rows in the file.
  const int64_t x0 = int64_t{currentRect->left} - imageRect->left, w = imageRect->Width();
  const int32_t n = currentRect->Width();
  uint16_t* out = static_cast<uint16_t*>(buffer);
  if (sampleWidth_ == 16) return ReadWordSpan(storage, dataOffset_ + y * 2 * w, w, x0, n, bigEndian_ != 0, 0, out);
  // Catches both a header that never succeeded and a packed layout without its line buffer.
  if (sampleWidth_ != 12 || line_.empty()) return kFail;
  return ReadPairSpan(storage, dataOffset_ + y * PairRowBytes(w), w, x0, n, &line_, out);
}
