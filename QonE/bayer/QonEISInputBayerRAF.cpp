// RAF Bayer input.
#include "QonE/bayer/QonEISInputBayerRAF.h"

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/metadata/QonZTiffExifFuji.h"
#include "QonE/inputs/OpenEmbeddedImage.h"

QonEISInputBayerRAF::QonEISInputBayerRAF() {
  QonZTiffExifFuji fresh;
  SetTiffExif(&fresh);
}

QonEISInputBayerRAF::~QonEISInputBayerRAF() { Detach(); }

QonEImageServer* QonEISInputBayerRAF::OpenContainerJpeg(QonZStorage* storage, QonZTiffExif* exif,
                                                        int32_t targetSize) {
  // The maker code has to be tested before the cast below, because static_cast checks nothing at
  // run time; 70 is what vouches for the Fuji type.
  if (storage == nullptr || exif == nullptr || exif->GetMakerCode() != 70) return nullptr;
  const int32_t offset = static_cast<QonZTiffExifFuji*>(exif)->GetJpegImageOffset();
  // Only a negative offset means no JPEG; 0 goes on to the opener.
  if (offset < 0) return nullptr;
  const int32_t o = exif->GetOrientation(0);
  return OpenEmbeddedJpeg(storage, offset, o >= 1 && o <= 8 ? o : 1, targetSize);
}

int16_t QonEISInputBayerRAF::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                               uint32_t flags, int32_t targetSize) {
  const int16_t st = QonEImageServerInputStorage::OpenEmbeddedImage(out, storage, exif, flags, targetSize);
  // One shared flag bit is enough: 0x00000100 passes, 0x00000800 does not.
  if (out == nullptr || out->object != nullptr || (flags & kJpegPreviewFlags) == 0) return st;
  if (QonEImageServer* jpeg = OpenContainerJpeg(storage, exif, targetSize)) out->SetLocked(jpeg);
  // Still the base search's status, even when the JPEG filled out, so out->object tells whether a
  // preview was found.
  return st;
}
