// Tile-store swap files over the platform's positioned file IO.
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"

#include "QonBasicLibs/core/QonZMemVirtualStatus.h"

int16_t QonYTccbFileIO::Open(const char* path, uint64_t expectedSize) {
  return OpenFile(path, expectedSize, plat::FileHint::Random);
}

int16_t QonYTccbFileIO::SetSize(uint64_t size) {
  QonZRecursiveLockGuard guard(&lock_);
  if (!file_.IsOpen()) return QON_VM_FILE_NOT_OPEN;
  if (size == size_) return 0;
  if (size > static_cast<uint64_t>(INT64_MAX) || !file_.Resize(static_cast<int64_t>(size)))
    return QON_VM_FILE_SIZE_FAILED;
  size_ = size;
  return 0;
}

int16_t QonYTccbFileIO::Reopen() {
  QonZRecursiveLockGuard guard(&lock_);
  return QonZMemVirtualFileIO::Reopen();
}
