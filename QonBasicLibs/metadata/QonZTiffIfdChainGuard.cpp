// Loop and range guard of IFD walks.
#include "QonBasicLibs/metadata/QonZTiffIfdChainGuard.h"

#include <algorithm>

#include "QonBasicLibs/core/QonZStorage.h"

// Holds the header position and data size against which each IFD offset is checked before it is
// remembered.
QonZTiffIfdChainGuard::QonZTiffIfdChainGuard(QonZStorage* storage, int32_t headerPos)
    : dataSize_(-1), headerPos_(headerPos) {
  if (storage && (storage->GetCapabilities() & QON_STORAGE_KNOWS_SIZE)) dataSize_ = storage->GetSize();
}

int16_t QonZTiffIfdChainGuard::Admit(uint32_t ifdOffset) {
  int64_t at = int64_t{headerPos_} + ifdOffset;
  if (at < 0 || at + 2 > INT32_MAX) return -1;
  // The 2 covers the entry count: with 100 bytes and the header at 12, offset 86 passes and 87
  // fails.
  if (dataSize_ >= 0 && at + 2 > dataSize_) return -1;
  if (static_cast<int32_t>(seen_.size()) >= kMaxIfds) return -1;
  if (std::find(seen_.begin(), seen_.end(), ifdOffset) != seen_.end()) return -1;
  seen_.push_back(ifdOffset);
  return 0;
}
