// One page of a swap section. Its list links place it in the manager's list
// of resident pages; every other field belongs to the section's lock.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZListElement.h"

class QonZMemVirtual;

class QonZMemVirtualHandle : public QonZListElement {
public:
  enum State : uint8_t {
    kNoSwapCopy = 0,  // the swap file holds nothing valid for the page
    kInSwap = 1,      // the swap file holds the current contents
    kModified = 2,    // the block holds newer contents than the swap file
  };
  enum LockMode : uint8_t { kUnlocked = 0, kReadLocked = 1, kWriteLocked = 2 };

  int32_t refCount = 0;        // 0 for a free handle
  void* memory = nullptr;      // the real-memory block, null when not resident
  QonZMemVirtual* section = nullptr;
  uint32_t checksum = 0;       // cached content checksum, 0 = not computed
  uint16_t lockCount = 0;      // read and write locks held
  uint8_t state = kNoSwapCopy;
  uint8_t lockMode = kUnlocked;
  uint8_t spare = 0;           // the block class (GetBlockClass); cleared whenever the page is modified
};
