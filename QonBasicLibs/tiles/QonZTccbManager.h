// Owner of the real-memory pool shared by its sections and of the list of
// sections: creates a section with its virtual memory and swap files, and
// deletes it again.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZMemVirtualManager.h"

class QonZTccbSection;
class QonZMemAlloc;
class QonZMemVirtual;
class QonZMemVirtualFileIO;

class QonZTccbManager {
public:
  QonZTccbManager() = default;
  virtual ~QonZTccbManager();
  QonZTccbManager(const QonZTccbManager&) = delete;
  QonZTccbManager& operator=(const QonZTccbManager&) = delete;

  // Factory of sections (the program-level manager overrides it).
  virtual QonZTccbSection* NewSection(QonZMemVirtual* memory);

  // A pool of ceiling(realBytes / blockSize) blocks (a negative count:
  // truncated) through the allocator. -10002 when the count does not fit.
  int16_t InitRealMemory(int64_t realBytes, QonZMemAlloc* allocator, int32_t unused, int32_t blockSize);
  // A section named name whose files live at folder/name (".vm0", ".vm1",
  // ".tcs"): ceiling(realBytes / block size) handles at first, growing by
  // GrowthStep up to ceiling(virtualBytes / block size). Null when the pool
  // is not set up, a count does not fit in 32 bits, the name or path is too
  // long, or the virtual memory or section cannot be made.
  QonZTccbSection* CreateSection(int64_t realBytes, const char* name, const char* folder,
                                 QonZMemVirtualFileIO* fileIO, int64_t virtualBytes);
  // 55135 when not listed; else the close status.
  int16_t DeleteSection(QonZTccbSection* section);
  // Deletes every section, then ends the pool; the pool's status.
  int16_t Term();

  // virtualBlocks / 64, within 1 .. 1024.
  static int32_t GrowthStep(int64_t virtualBlocks);

  QonZMemVirtualManager& GetPool() { return pool_; }
  int32_t GetSectionCount();

private:
  void EndSection(QonZTccbSection* section, int16_t* closeStatus);

  QonZMemVirtualManager pool_;
  QonZList sections_;
  uint8_t listLock_ = 0;
};
