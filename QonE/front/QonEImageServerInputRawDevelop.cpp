// The RAW develop input: the dispatcher opened lazily, reopened on a crop.
#include "QonE/front/QonEImageServerInputRawDevelop.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"

namespace {
// Serves a RAW file's developed pixels line by line from a dispatcher that only moves forward.
// ReadHeader picks the raw kind from the class id, remembers the storage position, reads the
// metadata and opens the whole image. ReadFormatLine then pulls lines and calls OpenRaw again when
// the open area or the next row does not suit the request. openArea_, nextRow_ and rawOpen_
// describe the dispatcher's state and must change together with it. ReadHeader has to run first,
// because reopening depends on the kind and position it stores.
constexpr int16_t kFail = -1;

// Right and bottom are exclusive: a rectangle 0, 0, 10, 10 holds (9, 9) but not (10, 9). Callers
// therefore test a request's last pixel as right - 1, bottom - 1.
bool Inside(const QonZRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

QonEImageServerInputRawDevelop::~QonEImageServerInputRawDevelop() {
  // The format state lives here; the base cannot reach CloseFormat any more.
  if (IsOpen()) Detach();
  // Harmless after a Detach that already closed the format, as CloseFormat returns 0 once rawOpen_
  // is clear.
  CloseFormat();
}

QonEImageServerInput* QonEImageServerInputRawDevelop::CreateNew() {
  return new (std::nothrow) QonEImageServerInputRawDevelop();
}

template <int32_t ClassId, bool Costly>
QonEImageServerInput* QonEImageServerInputRawDevelopOf<ClassId, Costly>::CreateNew() {
  // Makes the same instantiation, so the new input keeps the class id, and with it the raw kind
  // and the reading cost.
  return new (std::nothrow) QonEImageServerInputRawDevelopOf<ClassId, Costly>();
}

// CreateNew of the template is defined in this source file, so other sources can link only the
// instantiations listed here. A new id and cost pair needs its own line.
template class QonEImageServerInputRawDevelopOf<261, false>;
template class QonEImageServerInputRawDevelopOf<262, false>;
template class QonEImageServerInputRawDevelopOf<263, true>;
template class QonEImageServerInputRawDevelopOf<264, true>;
template class QonEImageServerInputRawDevelopOf<265, true>;
template class QonEImageServerInputRawDevelopOf<266, true>;
template class QonEImageServerInputRawDevelopOf<267, false>;
template class QonEImageServerInputRawDevelopOf<271, true>;
template class QonEImageServerInputRawDevelopOf<272, true>;
template class QonEImageServerInputRawDevelopOf<273, true>;

// An id without a case, such as the base class's 251, gives -1, and ReadHeader then refuses the
// file.
int32_t QonEImageServerInputRawDevelop::RawKindOfClass(int32_t classId) {
  switch (classId) {
    case 261: return 61;   // Olympus ORF reader
    case 262: return 42;   // Pentax PEF reader
    case 263: return 22;   // Nikon NEF reader
    case 264: return 210;  // Minolta MRW reader
    case 266: return 220;  // Canon CRW reader
    case 267: return 52;   // Mamiya cropping reader
    default: return -1;
  }
}

int16_t QonEImageServerInputRawDevelop::GetBounds(QonZRect* out) {
  if (!bounds_.IsEmpty()) {
    if (!out) return kFail;
    *out = bounds_;
    return 0;
  }
  return QonEImageServerInputStorage::GetBounds(out);
}

int16_t QonEImageServerInputRawDevelop::SetBounds(const QonZRect* bounds) {
  // Both sides must be strictly ordered. A rectangle 10, 10, 10, 50 has no width, so it clears the
  // bounds and still answers 0.
  if (bounds && bounds->left < bounds->right && bounds->top < bounds->bottom) {
    bounds_ = *bounds;
  } else {
    bounds_ = QonZRect(0, 0, 0, 0);
  }
  return 0;
}

int16_t QonEImageServerInputRawDevelop::GetRawReadParam(QonBRawReadParam* out) {
  if (out) *out = rawReadParam_;
  return 0;
}

int16_t QonEImageServerInputRawDevelop::SetRawReadParam(const QonBRawReadParam* param) {
  if (param) {
    // Stored only: a dispatcher already open is not reopened here, and the new block reaches it
    // with the next OpenRaw.
    rawReadParam_ = *param;
  } else {
    rawReadParam_ = QonBRawReadParam();
  }
  return 0;
}

int16_t QonEImageServerInputRawDevelop::OpenRaw(QonZStorage* storage, QonZRect* area, const QonZRect* crop) {
  if (rawOpen_) {
    if (host_.Release() == 0) rawOpen_ = 0;
  }
  // Earlier reads have moved the storage, so each open starts again from the position ReadHeader
  // noted.
  int16_t st = QonZStorageSeek(storage, storagePosition_, QON_SEEK_BEGIN);
  if (st != 0) return st;
  int32_t width = 0, height = 0;
  if (crop) {
    const int32_t a[4] = {crop->left, crop->top, crop->right, crop->bottom};
    int32_t left = 0, top = 0;
    st = host_.ReadRaw(storage, false, &rawReadParam_, rawKind_, &width, &height, nullptr, 0, 0, nullptr, nullptr, a,
                       &left, &top);
    if (st == 0) {
      *area = QonZRect(left, top, left + width, top + height);
      // Rows are counted in image coordinates, so the first line of a cropped area is its top.
      // With left 100, top 40 and a size of 200 x 50 reported, the area is 100, 40, 300, 90 and
      // the next row is 40.
      nextRow_ = top;
      rawOpen_ = 1;
      return 0;
    }
    // The refused crop may have consumed input; rewind before trying the whole image.
    st = QonZStorageSeek(storage, storagePosition_, QON_SEEK_BEGIN);
    if (st != 0) return st;
  }
  st = host_.ReadRaw(storage, false, &rawReadParam_, rawKind_, &width, &height, nullptr, 0, 0, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
  if (st != 0) return st;
  *area = QonZRect(0, 0, width, height);
  nextRow_ = 0;
  rawOpen_ = 1;
  return 0;
}

int16_t QonEImageServerInputRawDevelop::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                                   QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                                   QonEImageInfo* info) {
  int32_t format = pixelFormat;
  if (format == -2) format = 32;
  if (format != 32 && format != 64) return kFail;
  // The format and the sample range are filled in before the storage and kind checks, so they can
  // be set even when the call fails.
  if (outFormat) *outFormat = format;
  const uint16_t top = format == 64 ? 65535 : 255;
  for (int i = 0; i < 4; ++i) {
    outMinima[i] = 0;
    outMaxima[i] = top;
  }
  rawKind_ = RawKindOfClass(GetClassId());
  if (!storage) return kFail;
  storagePosition_ = QonZStorageTell(storage);
  if (rawKind_ < 0) return kFail;
  if (GetTiffExif() == nullptr) SetTiffExif(nullptr);
  // The pointer is fetched again after this block and not taken from the local object, whose life
  // ends here.
  if (GetTiffExif() == nullptr) {
    QonZTiffExif fresh;
    SetTiffExif(&fresh);
  }
  QonZTiffExif* exif = GetTiffExif();
  if (!exif) return kFail;
  exif->SetReadOption(true);
  int16_t st = exif->ReadFrom(storage);
  if (st != 0) return st;
  if (info) {
    st = info->SetTiffExif(exif);
    if (st != 0) return st;
  }
  // Must come before the gains, colour space and conversion block below, which are asked of the
  // host once it has read the file.
  st = OpenRaw(storage, &openArea_, nullptr);
  if (st != 0) return st;
  if (outRect) *outRect = openArea_;
  if (info) {
    const double x = host_.GetGain1(), y = host_.GetGain2(), f = host_.GetExposureGain();
    info->SetScaleXY(&x, &y);
    info->SetScaleFactor(&f);
    const int32_t space = host_.GetReaderStatusWord();
    info->SetColorSpace(space);
    if (QonZTiffExif* copy = info->GetTiffExif()) {
      copy->SetIccProfile(space >= 0 ? GetIccProfileBuffer(space) : nullptr);
      QonZColorConversionBlock record(host_.GetColorConversionBlock());
      // The tone range follows the output format, 255 or 65535, matching the maxima reported
      // above.
      record.SetToneRange(top);
      *copy->GetDevelopState() = record;
    }
  }
  // A factor of 0 or less counts as no shrinking: 4 gives a scale of 4.0, 0 gives 1.0.
  const int32_t shrink = rawReadParam_.shrinkFactor;
  SetInfo(QonZScaleOffset(shrink > 0 ? static_cast<double>(shrink) : 1.0, QonZPoint(0, 0)));
  return 0;
}

int16_t QonEImageServerInputRawDevelop::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat,
                                                       const QonZRect* imageRect, const QonZRect* request,
                                                       const uint16_t*, const uint16_t*, int32_t row) {
  if (!request || !imageRect) return kFail;
  const int32_t width = request->right - request->left;
  if (width < 1 || request->left < imageRect->left) return kFail;
  if (pixelFormat != 32 && pixelFormat != 64) return kFail;
  // The open area is kept if the row is still ahead and the request lies inside. A cheap source
  // must also fit closely: with 4000 columns open, a request for 3900 stays (100 over), one for
  // 1000 reopens (3000 over).
  const bool keep = rawOpen_ && row >= nextRow_ && row < openArea_.bottom &&
                    Inside(openArea_, request->left, request->top) &&
                    Inside(openArea_, request->right - 1, request->bottom - 1) &&
                    (IsCostlySource() || (openArea_.Width() - width <= kReopenMargin &&
                                          openArea_.Height() - request->Height() <= kReopenMargin));
  if (!keep) {
    const int16_t st = OpenRaw(storage, &openArea_, request);
    if (st != 0) return st;
  }
  // The dispatcher's line is as wide as its open area: a request that the
  // reopened area does not hold would be copied from past the line.
  if (!Inside(openArea_, request->left, row) || request->right > openArea_.right || row < nextRow_) return kFail;
  const bool wide = pixelFormat == 64;
  const int32_t bytes = wide ? 8 : 4;
  while (nextRow_ < row) {
    if ((wide ? host_.ReadLine64() : host_.ReadLine32()) == nullptr) return kFail;
    ++nextRow_;
  }
  const uint8_t* line = wide ? host_.ReadLine64() : host_.ReadLine32();
  if (!line) return kFail;
  if (buffer) {
    // The line starts at the open area's left edge, not at column 0: left 120 in an area from 100
    // at 8 bytes a pixel starts 160 bytes in.
    std::memcpy(buffer, line + static_cast<size_t>(request->left - openArea_.left) * bytes,
                static_cast<size_t>(width) * bytes);
  }
  // Counted even without a buffer, because the dispatcher has moved on; asking for the same row
  // again reopens it.
  ++nextRow_;
  return 0;
}

int16_t QonEImageServerInputRawDevelop::CloseFormat() {
  if (!rawOpen_) return 0;
  const int16_t st = host_.Release();
  // The flag stays set when the release fails, so a later close tries again.
  if (st == 0) rawOpen_ = 0;
  return st;
}
