// The manager of the loaded 3D colour maps.
#include "QonE/engine/QonE3DCMManager.h"

#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/colour/QonZColor3DLut.h"
#include "QonBasicLibs/colour/QonZColor3DMapping.h"
#include "QonBasicLibs/core/QonZStorageFile.h"

// Keeps a packed list of colour maps in which each table id appears at most once. AddFromFile
// opens the file and passes it to AddFromStorage, which loads a map fully before it touches the
// list, so a failed load leaves the held maps as they were. Find serves both outside lookups and
// the duplicate check there.
int32_t QonE3DCMManager::TableIdOf(const QonZColor3DMapping& map) {
  const QonZColor3DLut* lut = map.GetTable();
  return lut ? lut->dataKind : -1;
}

int16_t QonE3DCMManager::Find(QonZObjRef* out, int32_t tableId, int32_t* index) const {
  int32_t found = -1;
  for (int32_t i = 0; i < count_; ++i) {
    const auto* map = static_cast<const QonZColor3DMapping*>(maps_[i].object);
    if (map && TableIdOf(*map) == tableId) found = i;
  }
  if (found < 0) return -1;
  if (out) *out = maps_[found];
  if (index) *index = found;
  return 0;
}

int16_t QonE3DCMManager::AddFromStorage(QonZStorage* storage) {
  if (!storage) return -1;
  auto* map = new (std::nothrow) QonZColor3DMapping(4095);
  if (!map) return -1;
  QonZObjRef held(map);
  if (!map->GetTable()) return -1;
  const int16_t st = map->Load(storage);
  if (st != 0) return st;
  int32_t index = -1;
  // The id is known only after Load, so the search follows it. Replacing comes before the capacity
  // check because it needs no free slot and still works with 16 maps held.
  if (Find(nullptr, TableIdOf(*map), &index) == 0) {
    maps_[index] = held;
    return 0;
  }
  if (count_ >= kMaxMaps) return -1;
  maps_[count_++] = held;
  return 0;
}

int16_t QonE3DCMManager::AddFromFile(const QonYPathSpecA& path) {
  QonZObjRef holder;
  int16_t st = path.OpenStorage(holder);
  if (st != 0) return st;
  auto* storage = static_cast<QonZStorageFile*>(holder.object);
  if (!storage) return -1;
  if ((st = storage->Open(QON_FILE_READ)) != 0) return st;
  st = AddFromStorage(storage);
  storage->Close();
  return st;
}
