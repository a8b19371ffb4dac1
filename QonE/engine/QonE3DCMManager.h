// The 3D colour maps loaded from colour-table files (".m3d") at start-up,
// up to 16, looked up by their table id (the coded stream's subtype).
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZColor3DTypeDefine.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"

class QonYPathSpecA;
class QonZColor3DMapping;
class QonZStorage;

class QonE3DCMManager : public QonZObjContents, public QonZColor3DTypeDefine {
public:
  static constexpr int32_t kMaxMaps = 16;

  bool CanDelete() override { return true; }

  // The last held map with the id: the reference set (when given) and the
  // index stored; 0, or -1 with the outputs untouched.
  int16_t Find(QonZObjRef* out, int32_t tableId, int32_t* index) const;
  // Loads one map from the file: it replaces a held map of the same id, or
  // is appended while fewer than 16 are held (-1 when full). The storage,
  // open or read failure otherwise.
  int16_t AddFromFile(const QonYPathSpecA& path);
  // The same from an open storage at the map's stream.
  int16_t AddFromStorage(QonZStorage* storage);

  int32_t GetCount() const { return count_; }
  static int32_t TableIdOf(const QonZColor3DMapping& map);

private:
  int32_t count_ = 0;
  QonZObjRef maps_[kMaxMaps];
};
