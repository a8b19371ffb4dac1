// Bayer input base.
#include "QonE/bayer/QonEISInputBayerBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonE/inputs/OpenEmbeddedImage.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

// Holds what the Bayer inputs share: checks of format, frame size, sample tags and names, the
// reading of the metadata, and the levels set on attaching. ReadHeader fills the node's metadata
// object and passes it to the image info. Attach runs the storage input's Attach first and then
// looks for the raw record in the image info; without a record it leaves the levels alone. The
// static checks use no node state, so a member can call them at any point of its parsing.
int32_t QonEISInputBayerBase::ResolveFormat(int32_t requested) {
  if (requested == -2) return 17;
  if (requested == 16 || requested == 17 || requested == 48) return requested;
  return -1;
}

int16_t QonEISInputBayerBase::ReadAt(QonZStorage* storage, int64_t offset, void* dst, int64_t length) {
  if (storage == nullptr || offset < 0 || length < 0 || offset + length > INT32_MAX) return kFail;
  int16_t st = QonZStorageSeek(storage, static_cast<int32_t>(offset), QON_SEEK_BEGIN);
  if (st == 0) st = QonZStorageReadExact(storage, dst, static_cast<int32_t>(length));
  return st;
}

int16_t QonEISInputBayerBase::CheckFrameSize(int64_t width, int64_t height, int64_t dataBytes, int64_t bitsPer64,
                                             int64_t samples) {
  if (width < 1 || height < 1 || samples < 1 || width > kMaxRawSide || height > kMaxRawSide) return kBayerRefusedDamaged;
  const int64_t count = width * height * samples;  // below 2^34 x samples
  if (samples > 4 || count > kMaxRawSamples) return kBayerRefusedDamaged;
  // The division drops a partial block, so the test errs towards accepting. At 2 bits for every 64
  // samples, a 6000 x 4000 frame has 375000 blocks and needs 750000 bits, or 93750 bytes.
  if (dataBytes >= 0 && bitsPer64 > 0 && (count / 64) * bitsPer64 > dataBytes * 8) return kBayerRefusedDamaged;
  return 0;
}

int16_t QonEISInputBayerBase::CheckSampleTags(QonZTiffExifIFD* image) {
  QonZTiffExifTag bits;
  // A null image or an absent BitsPerSample passes too, so 0 does not prove that the tag exists.
  // With three samples a pixel, counts of 1 and 3 pass and 2 is refused.
  if (image == nullptr || image->FindTag(&bits, 258, nullptr) != 0 || bits.GetCount() == 1) return 0;
  const int32_t samples = image->GetSamplesPerPixel();
  return samples >= 1 && bits.GetCount() == uint32_t(samples) ? 0 : kBayerRefusedDamaged;
}

bool QonEISInputBayerBase::IsNameText(const uint8_t* bytes, int64_t size) {
  for (int64_t i = 0; i < size && bytes[i] != 0;) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) return false;
      ++i;
      continue;
    }
    // A lead byte of two to four bytes, then its continuation bytes.
    const int64_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    // Length 0 marks a byte that cannot lead, such as a stray continuation byte or 0xC0. The
    // second test keeps the loop below inside the buffer when a sequence is cut off: C3 A9 passes,
    // but a lone E9 at the end wants three bytes and fails.
    if (length == 0 || i + length > size) return false;
    for (int64_t k = 1; k < length; ++k)
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

QonZTiffExif* QonEISInputBayerBase::NodeTiffExif() {
  if (GetTiffExif() == nullptr) SetTiffExif(nullptr);
  // The getter is asked again after each attempt, and the final result can still be null, which
  // ReadHeader checks.
  if (GetTiffExif() == nullptr) {
    QonZTiffExif fresh;
    SetTiffExif(&fresh);
  }
  return GetTiffExif();
}

int16_t QonEISInputBayerBase::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect*,
                                         uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) {
  const int32_t format = ResolveFormat(pixelFormat);
  if (format < 0) return kFail;
  if (outFormat) *outFormat = format;
  // Unlike outFormat and info, both arrays are required. They are filled before the storage is
  // touched, so the defaults stand even when the read below fails.
  for (int i = 0; i < 4; ++i) {
    outMinima[i] = 0;
    outMaxima[i] = 4095;
  }
  QonZTiffExif* exif = NodeTiffExif();
  if (exif == nullptr || storage == nullptr) return kFail;
  exif->SetReadOption(false);
  int16_t st = QonZStorageSeek(storage, 0, QON_SEEK_BEGIN);
  if (st == 0) st = exif->ReadFrom(storage);
  if (st != 0) return st;
  // The camera's names, which choose its develop defaults: binary bytes in
  // their place are damage, not a camera of another name.
  uint32_t hp = 0;
  if (QonZTiffExifIFD* ifd0 = exif->GetIfdPointer(0, &hp)) {
    for (uint16_t id : {271, 272, 50708}) {
      QonZTiffExifTag name;
      if (ifd0->FindTag(&name, id, nullptr) != 0 || name.GetType() != QON_TIFF_ASCII || !name.HasData()) continue;
      // The count is what the tag claims and the data size what it holds; the smaller one keeps
      // the check inside the bytes present.
      const int64_t size = std::min<int64_t>(name.GetCount(), name.GetDataSize());
      if (!IsNameText(name.GetData(), size)) return kBayerDamagedCameraName;
    }
  }
  // Reached only once the names have passed, so a refused file leaves info untouched. The output
  // format is 17 here even when outFormat received 16 or 48.
  if (info) {
    info->SetTiffExif(exif);
    info->SetOutputFormat(17);
  }
  return 0;
}

int16_t QonEISInputBayerBase::Attach(QonZStorage* storage, int32_t pixelFormat) {
  const int16_t st = QonEImageServerInputStorage::Attach(storage, pixelFormat);
  if (st != 0) return st;
  QonEImageInfo* info = GetImageInfo();
  QonERawInfo* record = info ? info->GetRawInfo() : nullptr;
  if (record == nullptr) return 0;
  // The darkest value is the black level the develop subtracts: the
  // record's (red, green on red rows, green on blue rows, blue), in the
  // order of the white levels (blue, green, red, then green again); the
  // two greens are averaged as the develop averages them.
  if (record->blackLevelSet) {
    const uint16_t* k = record->blackLevels;
    // Adding 1 rounds a half upwards: greens of 511 and 514 give 513.
    const uint16_t green = static_cast<uint16_t>((uint32_t{k[1]} + k[2] + 1) / 2);
    minima_[0] = k[3];
    minima_[1] = green;
    minima_[2] = k[0];
    minima_[3] = green;
  }
  const double e = record->asShotBrightness.value;
  // Written as a negated comparison so that a NaN brightness also leaves here.
  if (!(e > 1.001)) return 0;
  double k = (1.0 / e + 2.0) / 3.0;
  // The floor takes effect from a brightness of about 1.82. For 2.0, k would be 0.833 and becomes
  // 0.85, so a white level of 4095 drops to 3481 and the record keeps 1.7.
  if (!(k > 0.85)) k = 0.85;
  uint16_t levels[4];
  for (int i = 0; i < 4; ++i) {
    // The small subtraction stops rounding noise from lifting an exact result by one: brightness
    // 1.25 gives k = 2.8 / 3, and 4095 k is 3822, not 3823.
    double w = std::ceil(maxima_[i] * k - 1e-10);
    levels[i] = static_cast<uint16_t>(w < 0 ? 0 : (w > 65535 ? 65535 : w));
  }
  // The change is built on clones and installed last, so an early return leaves brightness and
  // white levels both as they were, still matching each other.
  std::unique_ptr<QonEImageInfo> copy(info->Clone());
  std::unique_ptr<QonERawInfo> adjusted(record->Clone());
  if (!copy || !adjusted) return 0;  // the adjustment never fails the open
  adjusted->asShotBrightness.set = 1;
  adjusted->asShotBrightness.value = k * e;
  if (copy->SetRawInfo(adjusted.get()) != 0) return 0;
  SetImageInfo(copy.get());
  SetMaxPixel(levels);
  return 0;
}

int16_t QonEISInputBayerBase::CheckRawReadParam(const QonBRawReadParam*) { return 0; }

int32_t QonEISInputBayerBase::NeedsVerticalDoubling() { return 0; }

int16_t QonEISInputBayerBase::SetReadMode(int32_t mode) { return mode == 0 ? 0 : kFail; }

int32_t QonEISInputBayerBase::GetReadModeForOptions(uint32_t) { return -1; }

int16_t QonEISInputBayerBase::LocatePreview(QonZBuffer<uint8_t>*, int32_t) { return kFail; }

int16_t QonEISInputBayerBase::OpenEmbeddedOrFirstJpeg(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                                      uint32_t flags, int32_t targetSize, uint32_t previewFlags) {
  const int16_t st = QonEImageServerInputStorage::OpenEmbeddedImage(out, storage, exif, flags, targetSize);
  // The search reports its find through out->object, not through the status. Each member chooses
  // with previewFlags which requests may fall back to the directory's JPEG.
  if (out == nullptr || out->object != nullptr || (flags & previewFlags) == 0 || exif == nullptr) return st;
  const int32_t orientation = CheckExifOrientation(exif->GetOrientation(0), true);
  // If this finds nothing either, out stays empty and the first search's status is still returned,
  // so callers must look at out->object.
  if (QonEImageServer* jpeg = OpenFirstInterchangeJpeg(storage, exif, orientation, targetSize)) out->SetLocked(jpeg);
  return st;
}
