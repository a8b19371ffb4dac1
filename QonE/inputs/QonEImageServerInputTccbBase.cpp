// Tile-image input base.
#include "QonE/inputs/QonEImageServerInputTccbBase.h"

#include <memory>
#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEImageInfo.h"

// Opens a file by building the information record first and then loading all pixels into a tile
// image that the tile node base serves. Open depends on the derived LoadFile for the pixels, and
// Close has nothing to release because the file is not kept open.
int16_t QonEImageServerInputTccbBase::SetImageInfo(const QonEImageInfo*) { return kFail; }

int16_t QonEImageServerInputTccbBase::OpenEmbedded(QonZObjRef*, uint32_t, int32_t) { return kFail; }

int16_t QonEImageServerInputTccbBase::OpenPathSpec(const QonYPathSpecA&, int32_t) { return kFail; }

int16_t QonEImageServerInputTccbBase::Close() { return 0; }

int16_t QonEImageServerInputTccbBase::Open(const char* path, int32_t pixelFormat, int32_t option) {
  if (pixelFormat != kFormatRGBA32 && pixelFormat != -2) return kFail;
  if (path == nullptr) return kFail;
  const QonEImageInfo* held = GetImageInfo();
  std::unique_ptr<QonEImageInfo> copy(held ? held->Clone() : new (std::nothrow) QonEImageInfo());
  if (!copy) return kFail;
  copy->SetOutputFormat(-2);
  QonYPathSpecA pathObject;
  pathObject.SetPath(path);
  copy->SetSourcePath(&pathObject);
  {
    // The block ends the Exif read and closes the file before LoadFile is given the same path. A
    // file that cannot be opened or parsed here merely goes without new Exif data.
    QonZStorageFile file(path);
    if (file.Open(QON_FILE_READ) == 0) {
      QonZTiffExif* exif = GetTiffExif();
      if (exif && exif->ReadFrom(&file) == 0) copy->SetTiffExif(exif);
      file.Close();
    }
  }
  copy->ReadFromTiffExif();
  // Called on the base by name, since this class's own override refuses each record. It stays set
  // even if the load below fails.
  QonEImageServer::SetImageInfo(copy.get());
  QonZTccb* loaded = LoadFile(path, option);
  if (loaded == nullptr) return kFail;
  const int16_t st = SetTccb(loaded, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The node keeps its own copy, so the loaded image is released whether or not SetTccb succeeded.
  loaded->DeleteSelf();
  return st;
}
