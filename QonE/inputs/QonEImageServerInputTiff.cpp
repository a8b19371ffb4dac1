// TIFF file input.
#include "QonE/inputs/QonEImageServerInputTiff.h"

#include <new>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/server/QonEImageInfo.h"

// Opens a TIFF file by parsing its tags into the node's Exif object, configuring the shared TIFF
// base from the first directory, and leaving the rest of the header work to that base.
QonEImageServerInput* QonEImageServerInputTiff::CreateNew() { return new (std::nothrow) QonEImageServerInputTiff(); }

int16_t QonEImageServerInputTiff::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                             QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                             QonEImageInfo* info) {
  if (storage == nullptr) return kFail;
  // A fresh object for every file, so nothing of a file read before stays.
  SetTiffExif(nullptr);
  QonZTiffExif* exif = GetTiffExif();
  if (exif == nullptr) return kFail;
  exif->SetReadOption(true);
  int16_t st = exif->ReadFrom(storage);
  if (st != 0) return st;
  uint32_t headerPosition = 0;
  QonZTiffExifIFD* ifd0 = exif->GetIfdPointer(0, &headerPosition);
  // Must precede the base ReadHeader, which works from this configuration. The file's byte order
  // goes along with the directory.
  st = ConfigureFromIfd(ifd0, headerPosition, exif->IsBigEndian());
  if (st != 0) return st;
  st = QonEImageServerInputTiffBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info);
  // The record gets the tags only once the whole header has succeeded; Attach then reads its
  // fields from them.
  if (st == 0 && info) info->SetTiffExif(exif);
  return st;
}
