// DCR Bayer input.
#include "QonE/bayer/QonEISInputBayerDCR.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifKodak.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/bayer/QonEISInputBayerPacked.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/raw/decompress/QonZDecompressorKodak.h"

namespace {

constexpr int32_t kCoded = 65000;

// The image each read mode serves, among the image IFDs besides IFD0.
int32_t ImageOfMode(int32_t mode) { return mode == 0 ? 1 : (mode == 1 ? 0 : 2); }

uint16_t Clamp16(double v) {
  // The negated test also sends NaN to 0, which v <= 0 would let through to the cast. Fractions
  // are cut, not rounded: 929.9 gives 929.
  if (!(v > 0)) return 0;
  if (v > 65535) return 65535;
  return static_cast<uint16_t>(v);
}

// A Kodak maker-note tag as one integer; false when absent.
bool NoteInteger(QonZTiffExifKodak* kodak, uint16_t id, int32_t* out) {
  QonZTiffExifTag t;
  // An absent tag stops the && before out is touched, so callers can preset a default and ignore
  // the result.
  return kodak->GetMakerNoteTag(&t, id) == 0 && t.GetIntegerAt(out, 0) == 0;
}

// Rows are blue, green, red; columns weigh the curve values at y + cb, y and y + cr. The rows sum
// to 16384, 16384 and 16383, about 1.0 after the shift by 14, so grey stays grey to within one
// step: 1000 in all three columns gives 1000, 1000, 999.
const int32_t kCurveMatrix[3][3] = {{11447, 8429, -3492}, {-3917, 23878, -3577}, {-5271, 11361, 10293}};

}  // namespace

QonEISInputBayerDCR::QonEISInputBayerDCR() {
  QonZTiffExifKodak fresh;
  SetTiffExif(&fresh);
}

QonEISInputBayerDCR::~QonEISInputBayerDCR() {
  // Both calls belong in this body: here virtual calls still reach this class's overrides and its
  // members still exist.
  Detach();
  ReleaseDecompressor();
}

// Only stores the mode; the image, format and visible area follow at the next ReadHeader.
int16_t QonEISInputBayerDCR::SetReadMode(int32_t mode) {
  if (mode < 0 || mode > 2) return kFail;
  readMode_ = mode;
  return 0;
}

int32_t QonEISInputBayerDCR::GetReadModeForOptions(uint32_t options) {
  if (options & 0x10000) return 1;
  if (options & 0x100000) return 2;
  return -1;
}

void QonEISInputBayerDCR::YCbCrToBgr(int32_t y, int32_t cb, int32_t cr, uint16_t out[3]) {
  // For y 1000, cb 100, cr -50 the results are 1177, 1001 and 929.
  out[0] = Clamp16(y + 1.772 * cb);
  out[1] = Clamp16(y - 0.34414 * cb - 0.71414 * cr);
  out[2] = Clamp16(y + 1.402 * cr);
}

void QonEISInputBayerDCR::YCbCrToBgrWithCurve(int32_t y, int32_t cb, int32_t cr, const uint16_t* curve,
                                              uint16_t out[3]) {
  // The index clamp relies on a curve of 4096 entries, which ReadHeader ensures by padding. A
  // shorter curve would be read past its end.
  auto at = [&](int32_t v) { return int32_t{curve[std::clamp(v, 0, 4095)]}; };
  const int32_t c[3] = {at(y + cb), at(y), at(y + cr)};
  for (int k = 0; k < 3; ++k) {
    // Fits in 32 bits: the largest positive weights in a row add up to 23878, and times 65535 that
    // is about 1.56 billion. After the shift it can still reach about 95,500, hence the upper
    // limit below.
    const int32_t sum = kCurveMatrix[k][0] * c[0] + kCurveMatrix[k][1] * c[1] + kCurveMatrix[k][2] * c[2];
    const int32_t v = sum > 0 ? sum >> 14 : 0;
    out[k] = static_cast<uint16_t>(std::min(v, 65535));
  }
}

void QonEISInputBayerDCR::ReleaseDecompressor() {
  // End runs before the reference is dropped. With nothing held it is skipped, so repeated calls
  // do no harm.
  if (auto* d = static_cast<QonZDecompressorKodak*>(decompressor_.object)) d->End();
  decompressor_.SetLocked(nullptr);
}

int16_t QonEISInputBayerDCR::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  ReleaseDecompressor();
  int16_t st = QonEImageServerInputStorage::BeginRect(rect, progress);
  if (st != 0 || compression_ != kCoded) return st;
  if (stripOffsets_.empty()) return kFail;
  // The seek takes a signed 32-bit position; an offset of 3,000,000,000 would turn negative in the
  // cast.
  if (stripOffsets_[0] > INT32_MAX) return kFail;
  st = QonZStorageSeek(storage_, int32_t(stripOffsets_[0]), QON_SEEK_BEGIN);
  if (st != 0) return st;
  auto* d = new (std::nothrow) QonZDecompressorKodak();
  if (d == nullptr) return kFail;
  decompressor_.SetLocked(d);
  const int32_t count = stripByteCounts_.GetCount() > 0 ? int32_t(*stripByteCounts_.At(0)) : 0;
  // The decoder gets the full image size, not the requested rectangle, because it delivers whole
  // lines. A missing byte count is passed as 0.
  st = d->Begin(storage_, count, photometric_, imageRect_.Width(), imageRect_.Height(), bigEndian_);
  if (st != 0) {
    decompressor_.SetLocked(nullptr);
    return st;
  }
  nextLine_ = 0;
  if (!curve_.empty()) {
    if (d->curve.Alloc(int32_t(curve_.size()), true) == nullptr) {
      // Begin has succeeded by now, so this failure goes through ReleaseDecompressor, which also
      // calls End.
      ReleaseDecompressor();
      return kFail;
    }
    std::copy(curve_.begin(), curve_.end(), d->curve.GetData());
  }
  return 0;
}

int16_t QonEISInputBayerDCR::EndRect() {
  // The base status is kept and returned, but the decoder goes even when the base reports a
  // failure.
  const int16_t st = QonEImageServerInputStorage::EndRect();
  ReleaseDecompressor();
  return st;
}

int16_t QonEISInputBayerDCR::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                        QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                        QonEImageInfo* info) {
  // Everything from an earlier header is reset first, so a failure further down leaves no old
  // strips or curve, and compression_ at -1 keeps BeginRect from starting a decoder.
  ReleaseDecompressor();
  CloseFormat();
  stripOffsets_.clear();
  stripByteCounts_.Alloc(0, true);
  curve_.clear();
  compression_ = photometric_ = -1;
  visibleRect_ = QonZRect(0, 0, 0, 0);
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, outFormat, outRect,
                                                outMinima, outMaxima, info);
  if (st != 0 || info == nullptr) return st;
  const bool colourOnly = readMode_ != 0;
  // A pixelFormat of -2 leaves the choice to this method: 17 for the coded mosaic, otherwise 48.
  if (colourOnly ? (pixelFormat != -2 && pixelFormat != 48)
                 : (pixelFormat != -2 && pixelFormat != 17 && pixelFormat != 16 && pixelFormat != 48))
    return kFail;
  QonZTiffExif* exif = info->GetTiffExif();
  // The maker code guards the static_cast below.
  if (exif == nullptr || exif->GetMakerCode() != 100) return kFail;
  auto* kodak = static_cast<QonZTiffExifKodak*>(exif);
  std::vector<QonZTiffExifIFD*> images;
  QonEISInputBayerDNG::ListImageIfds(exif, &images);
  const int32_t index = ImageOfMode(readMode_);
  if (index >= int32_t(images.size())) return kFail;
  QonZTiffExifIFD* image = images[size_t(index)];
  const int32_t w = image->GetImageWidth(), h = image->GetImageLength();
  if (w < 1 || h < 1) return kFail;
  if ((st = CheckFrameSize(w, h, -1, 0, colourOnly ? 3 : 1)) != 0) return st;
  const QonZRect rawRect(0, 0, w, h);
  imageRect_ = rawRect;
  if (outRect) *outRect = rawRect;
  const int32_t camera = kodak->GetKodakModelCode();
  const bool known = camera >= 0 && camera <= 2;
  if (colourOnly) {
    visibleRect_ = rawRect;
  } else {
    // Without usable tags, 8 pixels are taken off each side: a width of 4516 leaves 4500 columns
    // from column 8.
    int32_t left = 8, top = 8, vw = w - 16, vh = h - 16;
    if (known) {
      if (w <= 4000) return kFail;
      NoteInteger(kodak, 1003, &left);
      NoteInteger(kodak, 1004, &top);
      NoteInteger(kodak, 1005, &vw);
      NoteInteger(kodak, 1006, &vh);
    }
    visibleRect_ = QonEPackedLayout::CutVisible(
        QonZRect(left, top, int32_t(std::clamp<int64_t>(int64_t{left} + vw, INT32_MIN, INT32_MAX)),
                 int32_t(std::clamp<int64_t>(int64_t{top} + vh, INT32_MIN, INT32_MAX))),
        rawRect);
  }

  QonERawInfo record;
  record.tmc.set = 1;
  record.tmc.first = record.tmc.second = 0;
  record.asShotBrightness.value = known ? 1.93 : 1.0;
  record.asShotBrightness.set = 1;
  record.asShotWB.redGain = record.asShotWB.blueGain = 1.0;
  record.asShotWB.set = 1;
  st = info->SetRawInfo(&record);
  if (st != 0) return st;

  QonZBuffer<uint32_t> offsets;
  st = image->GetStripOffsets(&offsets);
  if (st != 0) return st;
  if (offsets.GetCount() < 1) return kFail;
  stripOffsets_.assign(offsets.GetData(), offsets.GetData() + offsets.GetCount());
  // The data start inside the file, and what follows can hold the frame:
  // a pixel takes at least a bit, whatever its coding.
  const int64_t fileSize = storage->GetSize();
  if (stripOffsets_[0] >= fileSize) return kBayerRefusedDamaged;
  if ((st = CheckFrameSize(w, h, fileSize - stripOffsets_[0], 64)) != 0) return st;
  rowsPerStrip_ = image->GetRowsPerStrip();
  if ((st = CheckSampleTags(image)) != 0) return st;
  bits_ = image->GetBitsPerSample();
  const int32_t samples = image->GetSamplesPerPixel();
  // ReadFormatLine divides by rowsPerStrip_, so zero must not pass.
  if (rowsPerStrip_ < 1 || (bits_ != 12 && bits_ != 16) || samples != (colourOnly ? 3 : 1)) return kFail;
  const int32_t pattern = image->GetCFAPatternCode();
  layout_ = pattern >= 1 && pattern <= 3 ? pattern : 0;
  bigEndian_ = exif->IsBigEndian() ? 1 : 0;
  compression_ = image->GetCompression();
  photometric_ = image->GetPhotometricInterpretation();

  int32_t format = 48;
  if (!colourOnly && compression_ == kCoded && photometric_ == 32803) {
    if (pixelFormat == 48) return kFail;
    format = pixelFormat == -2 ? 17 : pixelFormat;
    // The coded mosaic needs its byte counts; the other branch goes on without them.
    if (image->GetStripByteCounts(&stripByteCounts_) != 0) return kFail;
  } else {
    if ((photometric_ != 6 && photometric_ != 2) || (compression_ != kCoded && compression_ != 1)) return kFail;
    if (pixelFormat != -2 && pixelFormat != 48) return kFail;
    if (image->GetStripByteCounts(&stripByteCounts_) != 0) stripByteCounts_.Alloc(0, true);
  }
  if (outFormat) *outFormat = format;
  try {
    // Room for a full image line, since the decoder writes whole lines whatever the rectangle:
    // 4000 pixels take 24000 bytes in format 48, else 8000.
    line_.assign(size_t(format == 48 ? 6 : 2) * size_t(w), 0);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  // The camera's linearisation: the first 4096 values, the last one
  // repeated up to 4096 entries.
  QonZTiffExifTag t;
  QonZBuffer<uint16_t> values;
  // A missing curve is no failure: curve_ stays empty and YCbCr lines take the conversion without
  // one.
  if (kodak->GetMakerNoteTag(&t, 2317) == 0 && t.GetShortArray(&values) == 0 && values.GetCount() >= 1) {
    const int32_t n = std::min<int32_t>(values.GetCount(), 4096);
    curve_.assign(values.GetData(), values.GetData() + n);
    curve_.resize(4096, curve_.back());
  }
  return 0;
}

int16_t QonEISInputBayerDCR::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat,
                                            const QonZRect* imageRect, const QonZRect* currentRect, const uint16_t*,
                                            const uint16_t*, int32_t y) {
  // A skipped line is not decoded here; the catch-up loop below does it when a later line is asked
  // for.
  if (buffer == nullptr) return 0;
  if (imageRect == nullptr || currentRect == nullptr || rowsPerStrip_ < 1) return kFail;
  const int64_t s = y / rowsPerStrip_, r = y % rowsPerStrip_;
  if (s < 0 || s >= int64_t(stripOffsets_.size())) return kFail;
  const int64_t x0 = int64_t{currentRect->left} - imageRect->left, w = imageRect->Width();
  const int32_t n = currentRect->Width();
  if (x0 < 0 || n < 0 || x0 + n > w) return kFail;
  uint16_t* out = static_cast<uint16_t*>(buffer);
  if (compression_ != kCoded) {
    if (pixelFormat != 48 || bits_ != 16 || line_.size() < size_t(6) * size_t(n)) return kFail;
    // In an image 1000 wide, row 2 from column 10 starts (2000 + 10) * 6 = 12060 bytes into the
    // strip.
    const int16_t st = ReadAt(storage, stripOffsets_[size_t(s)] + (w * r + x0) * 6, line_.data(), 6 * int64_t{n});
    if (st != 0) return st;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* p = line_.data() + 6 * size_t(i);
      for (int k = 0; k < 3; ++k) {
        // Reverses the sample order: output 0 comes from bytes 4 and 5, output 2 from bytes 0 and
        // 1.
        const uint8_t* q = p + 2 * (2 - k);
        out[3 * i + k] = bigEndian_ ? uint16_t(q[0] << 8 | q[1]) : uint16_t(q[0] | q[1] << 8);
      }
    }
    return 0;
  }
  auto* d = static_cast<QonZDecompressorKodak*>(decompressor_.object);
  if (d == nullptr || line_.empty()) return kFail;
  uint16_t* decoded = reinterpret_cast<uint16_t*>(line_.data());
  // Values decoded from data that ended or held unknown codes are not the
  // file's: the line fails instead of serving them.
  auto failure = [&](int16_t st) -> int16_t {
    // A stop is told apart from damage, and GetDamage is asked even when the status is 0.
    if (st == QON_RAW_STATUS_STOPPED || (d->GetDamage() & QON_RAW_DAMAGE_STOPPED)) return kCancelled;
    return st != 0 || d->GetDamage() != 0 ? int16_t(kBayerDamagedData) : int16_t(0);
  };
  while (nextLine_ < y) {
    if (const int16_t st = failure(d->ReadLine(decoded))) return st;
    ++nextLine_;
  }
  // The decoder is already past y and cannot go back.
  if (nextLine_ != y) return kFail;
  if (const int16_t st = failure(d->ReadLine(decoded))) return st;
  ++nextLine_;
  if (photometric_ == 6 && pixelFormat == 48) {
    for (int32_t i = 0; i < n; ++i) {
      const uint16_t* p = decoded + 3 * (x0 + i);
      if (curve_.empty())
        YCbCrToBgr(int16_t(p[0]), int16_t(p[1]), int16_t(p[2]), out + 3 * i);
      else
        YCbCrToBgrWithCurve(int16_t(p[0]), int16_t(p[1]), int16_t(p[2]), curve_.data(), out + 3 * i);
    }
  } else if (photometric_ == 2 && pixelFormat == 48) {
    std::memcpy(out, decoded + 3 * x0, size_t(n) * 6);
  } else if (pixelFormat == 17 || pixelFormat == 16) {
    std::memcpy(out, decoded + x0, size_t(n) * 2);
  }
  return 0;
}

int16_t QonEISInputBayerDCR::CloseFormat() {
  line_.clear();
  // clear alone keeps the capacity; this asks for the memory back. Coded lines fail from here on,
  // as ReadFormatLine refuses an empty buffer.
  line_.shrink_to_fit();
  return 0;
}
