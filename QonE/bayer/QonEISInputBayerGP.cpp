// GP Bayer input.
#include "QonE/bayer/QonEISInputBayerGP.h"

#include <algorithm>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

// Serves rows of raw sensor samples as 16-bit values on a 0 to 4095 scale, from a layout the
// caller supplies. SetRawLayout must run first, since ReadHeader checks the stored size, stride
// and maximum instead of finding them in the storage. ReadHeader then fills the metadata and the
// RAW record and sizes line_ to one row. ReadFormatLine reads the wanted span into line_ and
// scales it into the caller's buffer. CloseFormat empties line_, which makes ReadFormatLine refuse
// until the next ReadHeader.
QonEISInputBayerGP::~QonEISInputBayerGP() {
  Detach();
  line_.clear();
}

int64_t QonEISInputBayerGP::RowBytesOf(int32_t kind, int64_t width) {
  switch (kind) {
    case 0x800: return width;
    // Three bytes hold two samples, and the added 1 rounds an odd width up: width 5 gives 16 / 2 =
    // 8 bytes.
    case 0xC00: case 0xC01: case 0xC02: return (3 * width + 1) / 2;
    case 0xC04: return (16 * width + 9) / 10;
    case 0x1000: case 0x1001: return 2 * width;
    default: return 0;
  }
}

int16_t QonEISInputBayerGP::SetRawLayout(int32_t headerOffset, int32_t width, int32_t height, int32_t kind,
                                         int32_t layout, const uint16_t* blackLevels, int32_t maximum,
                                         const QonZRect* visible, int32_t stride, const double lens[3]) {
  headerOffset_ = headerOffset;
  width_ = width;
  height_ = height;
  kind_ = kind;
  layout_ = layout;
  for (int i = 0; i < 4; ++i) black_[i] = blackLevels ? blackLevels[i] : 0;
  maximum_ = maximum;
  visibleRect_ = visible ? *visible : QonZRect(0, 0, width, height);
  if (stride <= 0) {
    const int64_t computed = RowBytesOf(kind, width < 0 ? 0 : width);
    // A row too long for 32 bits becomes stride 0, which ReadHeader then refuses as shorter than
    // the row.
    stride = computed > INT32_MAX ? 0 : static_cast<int32_t>(computed);
  }
  stride_ = stride;
  return SetLensValues(lens);
}

int16_t QonEISInputBayerGP::SetLensValues(const double lens[3]) {
  // A null pointer keeps the values stored before. Without an info object they are just stored,
  // and ReadHeader hands them over later.
  if (lens)
    for (int i = 0; i < 3; ++i) lens_[i] = lens[i];
  if (QonEImageInfo* info = GetImageInfo()) info->SetLensGeometry(lens_[0], lens_[1], lens_[2]);
  return 0;
}

int16_t QonEISInputBayerGP::ReadHeader(QonZStorage*, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                                       uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) {
  const int32_t format = ResolveFormat(pixelFormat);
  if (format < 0) return kFail;
  if (outFormat) *outFormat = format;
  for (int i = 0; i < 4; ++i) {
    outMinima[i] = 0;
    outMaxima[i] = 4095;
  }
  QonZTiffExif* exif = NodeTiffExif();
  if (exif == nullptr) return kFail;
  if (exif->GetIfdCount() < 1 && exif->InsertIfd(QonZTiffExifIFD(), -1) != 0) return kFail;
  exif->SetModel("GP Camera", 0);
  if (info) {
    info->SetTiffExif(exif);
    info->SetOutputFormat(17);
  }
  if (format == 48 || width_ < 1 || height_ < 1) return kFail;
  // A maximum below 1 cannot scale, and rows must not overlap.
  const int64_t rowBytes = RowBytesOf(kind_, width_);
  if (maximum_ < 1 || stride_ < rowBytes) return kFail;
  const QonZRect raw(0, 0, width_, height_);
  if (outRect) *outRect = raw;
  // Right and bottom are exclusive, so the last pixel inside is right - 1, bottom - 1. A rectangle
  // with both corners in the frame stays as it was given.
  const bool cornerIn = visibleRect_.left >= 0 && visibleRect_.top >= 0 && visibleRect_.left < width_ &&
                        visibleRect_.top < height_;
  const bool lastIn = visibleRect_.right - 1 >= 0 && visibleRect_.bottom - 1 >= 0 &&
                      visibleRect_.right - 1 < width_ && visibleRect_.bottom - 1 < height_;
  if (!cornerIn || !lastIn) visibleRect_ = visibleRect_ & raw;

  QonERawInfo record;
  for (int i = 0; i < 4; ++i) record.blackLevels[i] = black_[i];
  record.blackLevelSet = 1;
  record.asShotBrightness.value = 1.0;
  record.asShotBrightness.set = 1;
  record.asShotWB.redGain = record.asShotWB.blueGain = 1.0;
  record.asShotWB.set = 1;
  if (info) {
    int16_t st = info->SetRawInfo(&record);
    if (st == 0) st = info->SetLensGeometry(lens_[0], lens_[1], lens_[2]);
    if (st != 0) return st;
  }
  try {
    line_.assign(size_t(rowBytes), 0);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  return 0;
}

int16_t QonEISInputBayerGP::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t, const QonZRect* imageRect,
                                           const QonZRect* currentRect, const uint16_t*, const uint16_t*,
                                           int32_t row) {
  if (kind_ != 0x800 && kind_ != 0x1000 && kind_ != 0x1001) return kFail;
  if (line_.empty() || imageRect == nullptr || currentRect == nullptr) return kFail;
  if (buffer == nullptr) return 0;
  const int64_t x0 = currentRect->left - imageRect->left;
  const int32_t n = currentRect->Width();
  if (n <= 0) return 0;
  const int64_t bytesPer = kind_ == 0x800 ? 1 : 2;
  // The span must end inside the one row line_ was sized for. With kind 0x1000 and width 100 it
  // holds 200 bytes: x0 = 90 with n = 10 just fits, x0 = 91 fails.
  if (x0 < 0 || (x0 + n) * bytesPer > int64_t(line_.size())) return kFail;
  // Computed in 64 bits, as stride times row can pass the 32-bit range. Header 512, stride 8000,
  // row 10, x0 = 4 and two bytes per sample give 512 + 80000 + 8 = 80520.
  const int64_t at = int64_t{headerOffset_} + int64_t{stride_} * row + bytesPer * x0;
  const int16_t st = ReadAt(storage, at, line_.data(), bytesPer * n);
  if (st != 0) return st;
  uint16_t* out = static_cast<uint16_t*>(buffer);
  const uint8_t* p = line_.data();
  for (int32_t i = 0; i < n; ++i) {
    uint32_t v;
    if (kind_ == 0x800)
      v = p[i];
    else if (kind_ == 0x1000)
      v = uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8;
    else
      v = uint32_t(p[2 * i]) << 8 | uint32_t(p[2 * i + 1]);
    // With a maximum of 16383, sample 8192 becomes 2047. Samples above the maximum go past 4095
    // and are capped only at 65535, the limit of the output type.
    const int64_t scaled = int64_t{v} * 4095 / maximum_;
    out[i] = static_cast<uint16_t>(std::min<int64_t>(scaled, 65535));
  }
  return 0;
}

int16_t QonEISInputBayerGP::CloseFormat() {
  line_.clear();
  line_.shrink_to_fit();
  return 0;
}
