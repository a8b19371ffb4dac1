// Whole-file RAW inputs.
#include "QonE/rawinputs/QonEImageServerInputRawFiles.h"

#include <new>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonE/bayer/QonEISInputBayerRAF.h"
#include "QonE/inputs/OpenEmbeddedImage.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

// The TIFF input over IFD0's image, with the Exif orientation.
QonEImageServer* OpenIfd0(QonZStorage* storage, QonZTiffExif* exif, int32_t targetSize) {
  // Both callers test exif for null before they come here, so it is used without a check; a new
  // caller must do the same.
  uint32_t hp = 0;
  QonZTiffExifIFD* ifd0 = exif->GetIfdCount() > 0 ? exif->GetIfdPointer(0, &hp) : nullptr;
  // A file without IFDs takes the same way out as one without a storage: no preview, and no error.
  if (storage == nullptr || ifd0 == nullptr) return nullptr;
  // TIFF offsets count from the TIFF header, so the IFD has to travel with the header offset and
  // byte order of the same exif object.
  return OpenEmbeddedTiff(storage, CheckExifOrientation(exif->GetOrientation(0), true), ifd0,
                          exif->GetTiffHeaderOffset(), exif->IsBigEndian(), targetSize, -2);
}

// The first (small flags) or second (large flags) JPEG of a Canon file.
QonEImageServer* OpenCanonJpeg(QonZStorage* storage, QonZTiffExif* exif, uint32_t flags, int32_t targetSize) {
  // The maker code guards the cast below. Only metadata that answers 80 may be treated as Canon's;
  // with another class the cast would be undefined behaviour.
  if (storage == nullptr || exif->GetMakerCode() != 80) return nullptr;
  auto* canon = static_cast<QonZTiffExifCanon*>(exif);
  // Stays negative when flags has no bit of either mask, which then ends like a getter that
  // answers a negative offset: no preview.
  int32_t offset = -1;
  // The two masks share no bits, but a caller may set bits of both. Small then wins: 0x101 asks
  // for the thumbnail alone, and the large JPEG is not tried even if the thumbnail offset is
  // negative.
  if (flags & kRawPreviewSmallFlags)
    offset = canon->GetThumbnailJpegOffset();
  else if (flags & kRawPreviewLargeFlags)
    offset = canon->GetScreennailJpegOffset();
  if (offset < 0) return nullptr;
  return OpenEmbeddedJpeg(storage, offset, CheckExifOrientation(exif->GetOrientation(0), true), targetSize);
}

// The storage input's preview first; when it found none, the member's.
template <class Open>
int16_t PreviewOr(QonEImageServerInputStorage* self, QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                  uint32_t flags, int32_t targetSize, Open open) {
  // The qualified name calls the base's code directly. A virtual call would land in the override
  // that called this helper and recurse without end.
  const int16_t st = self->QonEImageServerInputStorage::OpenEmbeddedImage(out, storage, exif, flags, targetSize);
  // Whether a preview was found is read from out->object, not from the status. The exif test also
  // protects the open callbacks, which use exif unchecked.
  if (out == nullptr || out->object != nullptr || exif == nullptr) return st;
  if (QonEImageServer* node = open()) out->SetLocked(node);
  return st;
}

// The header of the base, then the area from the member's note when the
// information's metadata is of the maker and gives one.
template <class Area>
int16_t HeaderWithArea(QonEImageServerInputRawDevelop* self, QonZStorage* storage, int32_t pixelFormat,
                       int32_t* outFormat, QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                       QonEImageInfo* info, int32_t makerCode, Area area) {
  // The base writes into a local rectangle because outRect may be null while the inside test below
  // still needs the frame.
  QonZRect raw;
  const int16_t st = self->QonEImageServerInputRawDevelop::ReadHeader(storage, pixelFormat, outFormat, &raw,
                                                                      outMinima, outMaxima, info);
  // The caller gets the base's frame, also when the status is an error. The maker's area is never
  // reported here; it goes to SetBounds only.
  if (outRect) *outRect = raw;
  if (st != 0 || info == nullptr) return st;
  QonZTiffExif* exif = info->GetTiffExif();
  // The area callbacks cast exif to their maker's class without a test of their own, so metadata
  // of another maker must stop here.
  if (exif == nullptr || exif->GetMakerCode() != makerCode) return st;
  QonZRect candidate;
  if (!area(exif, &candidate)) return st;
  QonBRawReadParam param;
  // The note gives its area in unshrunk photosites while raw is the frame after shrinking, so the
  // shrink factor is needed to compare them.
  self->GetRawReadParam(&param);
  QonZRect visible;
  // An area that does not fit is dropped without an error: the status stays the base's and
  // SetBounds is not called.
  if (ScaleVisibleArea(candidate, param.shrinkFactor, raw, &visible)) self->SetBounds(&visible);
  return st;
}

}  // namespace

bool ScaleVisibleArea(QonZRect area, int32_t shrink, const QonZRect& raw, QonZRect* out) {
  // A shrink of 0 or 1 means no scaling, which also keeps 0 out of the division. With 2, an area
  // of 4000 x 3000 becomes 2000 x 1500.
  if (shrink > 1) {
    QonZScaleOffset scale;
    if (scale.Set(1.0 / shrink, QonZVector2(0.0, 0.0)) == 0) area = scale.TransformRect(area);
  }
  // Right and bottom are exclusive, so a point on them is already outside.
  auto inside = [&](int32_t x, int32_t y) { return x >= raw.left && y >= raw.top && x < raw.right && y < raw.bottom; };
  // The last photosite is right - 1, bottom - 1. In a frame 64 wide, an area ending at 64 passes
  // with 63, and one ending at 70 fails with 69. Nothing is cut to fit, and out is left untouched
  // on false.
  if (area.IsEmpty() || !inside(area.left, area.top) || !inside(area.right - 1, area.bottom - 1)) return false;
  *out = area;
  return true;
}

// This and the CreateNew methods below answer nullptr when memory runs out. The new input starts
// with the fresh maker metadata of its constructor and takes over nothing from this object.
QonEImageServerInput* QonEImageServerInputORF::CreateNew() { return new (std::nothrow) QonEImageServerInputORF(); }
QonEImageServerInput* QonEImageServerInputPEF::CreateNew() { return new (std::nothrow) QonEImageServerInputPEF(); }
QonEImageServerInput* QonEImageServerInputNEF::CreateNew() { return new (std::nothrow) QonEImageServerInputNEF(); }
QonEImageServerInput* QonEImageServerInputMRW::CreateNew() { return new (std::nothrow) QonEImageServerInputMRW(); }
QonEImageServerInput* QonEImageServerInputRAF::CreateNew() { return new (std::nothrow) QonEImageServerInputRAF(); }
QonEImageServerInput* QonEImageServerInputCRW::CreateNew() { return new (std::nothrow) QonEImageServerInputCRW(); }
QonEImageServerInput* QonEImageServerInputMEF::CreateNew() { return new (std::nothrow) QonEImageServerInputMEF(); }
QonEImageServerInput* QonEImageServerInputCanonRawTiff::CreateNew() {
  return new (std::nothrow) QonEImageServerInputCanonRawTiff();
}
QonEImageServerInput* QonEImageServerInputPanaRAW::CreateNew() {
  return new (std::nothrow) QonEImageServerInputPanaRAW();
}
QonEImageServerInput* QonEImageServerInputCR2::CreateNew() { return new (std::nothrow) QonEImageServerInputCR2(); }

int16_t QonEImageServerInputORF::Attach(QonZStorage* storage, int32_t pixelFormat) {
  const int16_t st = QonEImageServerInputRawDevelop::Attach(storage, pixelFormat);
  if (st != 0) return st;
  QonBRawReadParam param;
  GetRawReadParam(&param);
  QonEImageInfo* info = GetImageInfo();
  // The parameters must be set before Attach, since they are read here. With shadMode 0 the curves
  // and the flag stay as the base left them.
  if (param.shadMode != 0 && info != nullptr) {
    info->SetCurves(nullptr, nullptr, nullptr);
    info->SetFlag1(1);
  }
  return 0;
}

int16_t QonEImageServerInputORF::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                            QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                            QonEImageInfo* info) {
  return HeaderWithArea(this, storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info, 20,
                        [](QonZTiffExif* exif, QonZRect* area) {
                          auto* olympus = static_cast<QonZTiffExifOlympus*>(exif);
                          // 64 bits keep the differences and sums below from overflowing before
                          // they are checked.
                          const int64_t w = olympus->GetOutputImageWidth(), h = olympus->GetOutputImageHeight();
                          if (w < 1 || h < 1) return false;
                          uint32_t hp = 0;
                          QonZTiffExifIFD* ifd0 = exif->GetIfdCount() > 0 ? exif->GetIfdPointer(0, &hp) : nullptr;
                          if (ifd0 == nullptr) return false;
                          const int64_t W = ifd0->GetImageWidth(), H = ifd0->GetImageLength();
                          // For an image of 64 x 48 and a note of 40 x 20 this gives left 12 and
                          // top 14, so the area is (12, 14, 52, 34). A note 80 wide gives left -8,
                          // which the inside test later refuses.
                          const int64_t left = (W - w) / 2, top = (H - h) / 2;
                          // The corners are narrowed to 32 bits only after this test, so a damaged
                          // size cannot wrap into a plausible rectangle.
                          if (left < INT32_MIN || top < INT32_MIN || left + w > INT32_MAX || top + h > INT32_MAX)
                            return false;
                          *area = QonZRect(int32_t(left), int32_t(top), int32_t(left + w), int32_t(top + h));
                          return true;
                        });
}

int16_t QonEImageServerInputPEF::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                            QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                            QonEImageInfo* info) {
  return HeaderWithArea(this, storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info, 30,
                        [](QonZTiffExif* exif, QonZRect* area) {
                          auto* pentax = static_cast<QonZTiffExifPentax*>(exif);
                          uint16_t left = 0, top = 0, w = 0, h = 0;
                          // Both tags are needed: a corner without a size, or a size without a
                          // corner, gives no area. The sums below are done in int, so two 16-bit
                          // values cannot overflow.
                          if (pentax->GetRawValidTopLeft(&left, &top) != 0 || pentax->GetRawImageSize(&w, &h) != 0)
                            return false;
                          *area = QonZRect(left, top, left + w, top + h);
                          return true;
                        });
}

int16_t QonEImageServerInputMEF::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                            QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                            QonEImageInfo* info) {
  return HeaderWithArea(this, storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info, 40,
                        [](QonZTiffExif* exif, QonZRect* area) {
                          uint16_t w = 0, h = 0;
                          // This note gives a size but no corner, so the area starts at 0, 0. A
                          // size of 64 x 24 at shrink 2 ends as 32 x 12.
                          if (static_cast<QonZTiffExifMamiya*>(exif)->GetRawImageSize(&w, &h) != 0) return false;
                          *area = QonZRect(0, 0, w, h);
                          return true;
                        });
}

int16_t QonEImageServerInputNEF::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                                   uint32_t flags, int32_t targetSize) {
  return PreviewOr(this, out, storage, exif, flags, targetSize, [&]() -> QonEImageServer* {
    // With only large flags there is nothing to add to what the base found.
    return flags & kRawPreviewSmallFlags ? OpenIfd0(storage, exif, targetSize) : nullptr;
  });
}

int16_t QonEImageServerInputCanonRawTiff::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                                            uint32_t flags, int32_t targetSize) {
  if (out == nullptr) return 0;
  // Cleared first, so a reference the caller used before does not pass for this file's preview.
  // The base is not asked at all, and the status is 0 with or without a preview, so callers have
  // to look at the object.
  out->SetLocked(nullptr);
  if (exif != nullptr && (flags & kRawPreviewSmallFlags)) out->SetLocked(OpenIfd0(storage, exif, targetSize));
  return 0;
}

int16_t QonEImageServerInputCRW::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                                   uint32_t flags, int32_t targetSize) {
  return PreviewOr(this, out, storage, exif, flags, targetSize,
                   [&]() { return OpenCanonJpeg(storage, exif, flags, targetSize); });
}

int16_t QonEImageServerInputCR2::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                                   uint32_t flags, int32_t targetSize) {
  return PreviewOr(this, out, storage, exif, flags, targetSize,
                   [&]() { return OpenCanonJpeg(storage, exif, flags, targetSize); });
}

int16_t QonEImageServerInputRAF::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                                   uint32_t flags, int32_t targetSize) {
  return PreviewOr(this, out, storage, exif, flags, targetSize, [&]() -> QonEImageServer* {
    // The container's JPEG answers the large flags only; a small request that the base could not
    // meet stays empty.
    return flags & kRawPreviewLargeFlags ? QonEISInputBayerRAF::OpenContainerJpeg(storage, exif, targetSize) : nullptr;
  });
}
