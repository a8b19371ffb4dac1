// One window buffer in front of the inner storage, so that byte-by-byte
// parsing reads the inner storage a whole window at a time. Writes go into
// the window and are written back at the window's own start.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZStorage.h"

class QonZStorageCache : public QonZStorage {
public:
  // windowKiB > 0: a window of that many KiB; -1: as large as the inner
  // storage; 0: no window (everything goes to the inner storage). With an
  // inner storage the first window is loaded at once. owns: the cache
  // deletes the inner storage when destroyed (after writing back).
  QonZStorageCache(QonZStorage* inner, int32_t windowKiB, bool owns);
  ~QonZStorageCache() override;
  QonZStorageCache(const QonZStorageCache&) = delete;
  QonZStorageCache& operator=(const QonZStorageCache&) = delete;

  // Loads the window at the inner storage's position; true when it holds
  // data (or when there is no window).
  bool LoadWindow();
  // The next byte (0..255), or -1 at the end of data or on failure.
  int GetByte();

  int32_t GetKind() override { return QON_STORAGE_KIND_CACHE; }
  int16_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override;
  int16_t SetSize(int32_t n) override;
  int32_t GetSize() override;
  uint32_t GetCapabilities() override;
  // Copies what the windows hold; -10605 when no byte could be taken.
  int16_t Read(void* dst, int32_t* length) override;
  int16_t Write(const void* src, int32_t* length) override;
  int16_t Flush() override;

  int32_t WindowSize() const { return windowSize_; }

private:
  // Writes a modified window back at its start; false when that fails.
  bool WriteBack();
  // Moves the window on to the bytes after it.
  bool NextWindow();

  QonZStorage* inner_;
  bool ownsInner_;
  bool modified_ = false;
  std::unique_ptr<uint8_t[]> window_;
  int32_t windowSize_ = 0;
  int32_t windowStart_ = 0;
  int32_t windowPos_ = 0;
  int32_t windowLength_ = 0;
};
