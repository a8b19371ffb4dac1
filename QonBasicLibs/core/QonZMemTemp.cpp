// The scratch block and its one-byte lock.
#include "QonBasicLibs/core/QonZMemTemp.h"

#include <cstdint>
#include <cstdlib>

#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {
// Alloc claims the static block by setting g_inUse under g_lock. Free recognises that block by its
// address, so callers need not remember where their memory came from.
uint8_t g_lock = 0;
bool g_inUse = false;
alignas(16) unsigned char g_block[QonZMemTemp::kBlockSize];
}  // namespace

void* QonZMemTemp::Alloc(size_t size) {
  {
    QonZSpinLockGuard guard(&g_lock);
    if (!g_inUse && size <= kBlockSize) {
      g_inUse = true;
      return g_block;
    }
  }
  // Reached with the lock already released.
  return std::malloc(size ? size : 1);
}

void QonZMemTemp::Free(void* address) {
  if (!address) return;
  if (address == g_block) {
    QonZSpinLockGuard guard(&g_lock);
    g_inUse = false;
    return;
  }
  std::free(address);
}
