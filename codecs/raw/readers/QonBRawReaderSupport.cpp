// Colour-filter phase lookup and constants of the raw line readers.
#include "codecs/raw/readers/QonBRawReaderSupport.h"

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"

namespace {

// The phase of a 2 x 2 pattern of colour codes (0 red, 1 green, 2 blue).
int32_t PhaseOfPattern(const uint8_t* p) {
  // The row number is the phase itself, so the order of these rows matters: codes 1, 0, 2, 1 match
  // row 1 and give phase 1.
  static const uint8_t kPatterns[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  for (int32_t k = 0; k < 4; ++k)
    if (p[0] == kPatterns[k][0] && p[1] == kPatterns[k][1] && p[2] == kPatterns[k][2] && p[3] == kPatterns[k][3])
      return k;
  return -1;
}

int32_t MainChainPhase(QonZTiffExif* exif, int32_t ifd) {
  QonZTiffExifTag dim, pattern;
  QonZBuffer<uint16_t> d;
  QonZBuffer<uint8_t> p;
  if (exif->GetIfdTag(&dim, ifd, 33421, nullptr) != 0 || dim.GetType() != QON_TIFF_SHORT ||
      dim.GetShortArray(&d) != 0 || d.GetCount() != 2 || *d.At(0) != 2 || *d.At(1) != 2)
    return -1;
  // A longer pattern passes this test, but PhaseOfPattern compares its first four bytes only.
  if (exif->GetIfdTag(&pattern, ifd, 33422, nullptr) != 0 || pattern.GetType() != QON_TIFF_BYTE ||
      pattern.GetByteArray(&p) != 0 || p.GetCount() < 4)
    return -1;
  return PhaseOfPattern(p.GetData());
}

}  // namespace

int32_t ReadCfaPhase(QonZTiffExif* exif, int32_t ifd) {
  if (!exif) return 0;
  int32_t phase = ifd >= 0 ? MainChainPhase(exif, ifd) : -1;
  // A missing, malformed or unmatched main-chain pattern arrives here as -1, just like a negative
  // ifd.
  if (phase < 0) phase = exif->GetCFAArrangement();
  return phase >= 0 && phase <= 3 ? phase : 0;
}

void SetIdentityMatrix(double m[9]) {
  for (int32_t i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? 1.0 : 0.0;
}

bool QonBRawFrameSizeFits(int64_t width, int64_t height, int64_t dataBytes, int64_t bitsPer64) {
  constexpr int64_t kMaxSide = 65535, kMaxSamples = int64_t{1} << 28;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || width * height > kMaxSamples) return false;
  // The side limits tested above keep the product far inside 64 bits. Dividing by 64 first rounds
  // down, so a part group of samples is not counted: 100 x 1 samples at 768 bits per 64 ask for
  // 768 bits, or 96 bytes.
  return dataBytes < 0 || bitsPer64 <= 0 || (width * height / 64) * bitsPer64 <= dataBytes * 8;
}
