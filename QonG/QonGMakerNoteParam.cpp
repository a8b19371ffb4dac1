// Develop parameters from the own maker note.
#include "QonG/QonGMakerNoteParam.h"

#include <memory>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/metadata/QonZTiffExifQON.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGDevelopParam.h"

int16_t ImportParamFromMakerNoteStorage(QonGDevelopParam* set, QonZStorage* storage) {
  if (set == nullptr || storage == nullptr) return -1;
  QonZTiffExifQON exif;
  int16_t st = exif.ReadFrom(storage);
  if (st != 0) return st;
  QonZBuffer<uint8_t> block;
  st = exif.GetDevelopParamData(&block);
  if (st != 0) return st;
  if (block.GetCount() < 1 || block.GetCount() > kQonGMaxMakerNoteParamBlock) return -1;

  // The text is read into a set of its own, so that a block that does not
  // read leaves the caller's set as it was.
  QonZStorageMemory text(block.GetData(), block.GetCount());
  QonGDevelopParam read;
  st = read.ReadStorage(&text);
  if (st == 0) *set = read;
  return st;
}

int16_t ImportParamFromMakerNote(QonGDevelopParam* set, const QonYPathSpecA& file) {
  if (set == nullptr || !file.IsValid()) return -1;
  // The holder closes and releases the storage on every path.
  QonZObjRef holder;
  int16_t st = OpenImageStorage(&holder, file, true);
  if (st != 0) return st;
  auto* storage = dynamic_cast<QonZStorageFile*>(holder.object);
  if (storage == nullptr) return -1;
  st = storage->Open(QON_FILE_READ);
  if (st != 0) return st;
  return ImportParamFromMakerNoteStorage(set, storage);
}
