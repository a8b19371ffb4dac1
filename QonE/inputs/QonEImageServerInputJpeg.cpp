// JPEG file input.
#include "QonE/inputs/QonEImageServerInputJpeg.h"

#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/server/QonEImageInfo.h"

QonEImageServerInput* QonEImageServerInputJpeg::CreateNew() { return new (std::nothrow) QonEImageServerInputJpeg(); }

int16_t QonEImageServerInputJpeg::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                             QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                             QonEImageInfo* info) {
  if (pixelFormat != -2 && pixelFormat != kFormatRGBA32) return kFail;
  if (storage == nullptr) return kFail;
  const int32_t position = QonZStorageTell(storage);
  // A fresh object for every file: a reading that stops early, or a file
  // without Exif data, must not leave the metadata of the file read before.
  SetTiffExif(nullptr);
  if (QonZTiffExif* exif = GetTiffExif()) {
    exif->SetReadOption(true);
    if (exif->ReadFrom(storage) == 0) {
      if (info) info->SetTiffExif(exif);
    } else {
      SetTiffExif(nullptr);
    }
  }
  QonZStorageSeek(storage, position, QON_SEEK_BEGIN);
  return QonEImageServerInputJpegBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima,
                                                  info);
}
