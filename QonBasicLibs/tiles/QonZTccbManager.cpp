// Section manager of the tiled image store.
#include "QonBasicLibs/tiles/QonZTccbManager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZMemVirtualStatus.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"

namespace {

// Positive sizes round up without forming bytes + size - 1, which could overflow: 1025 bytes in
// blocks of 512 give 1024 / 512 + 1 = 3. Zero and negative sizes truncate instead. The size must
// not be zero, so callers check it first.
int64_t CeilBlocks(int64_t bytes, int64_t size) { return bytes <= 0 ? bytes / size : (bytes - 1) / size + 1; }

}  // namespace

QonZTccbManager::~QonZTccbManager() { Term(); }

QonZTccbSection* QonZTccbManager::NewSection(QonZMemVirtual* memory) {
  return new (std::nothrow) QonZTccbSection(memory);
}

int32_t QonZTccbManager::GrowthStep(int64_t virtualBlocks) {
  // 6400 blocks give steps of 100; fewer than 64 would divide to 0 and are raised to 1, and from
  // 65536 on the step stays at 1024.
  return static_cast<int32_t>(std::clamp<int64_t>(virtualBlocks / 64, 1, 1024));
}

int32_t QonZTccbManager::GetSectionCount() {
  QonZSpinLockGuard g(&listLock_);
  return sections_.GetCount();
}

int16_t QonZTccbManager::InitRealMemory(int64_t realBytes, QonZMemAlloc* allocator, int32_t, int32_t blockSize) {
  if (blockSize <= 0) return QON_TCCB_OUT_OF_RANGE;
  const int64_t count = CeilBlocks(realBytes, blockSize);
  // Checked while still 64 bits wide, because the cast below would silently drop the high bits.
  if (count > INT32_MAX || count < INT32_MIN) return QON_TCCB_OUT_OF_RANGE;
  return pool_.Init(blockSize, static_cast<int32_t>(count), allocator);
}

QonZTccbSection* QonZTccbManager::CreateSection(int64_t realBytes, const char* name, const char* folder,
                                                QonZMemVirtualFileIO* fileIO, int64_t virtualBytes) {
  if (!pool_.IsInitialised() || !name || !folder) return nullptr;
  const std::string path = std::string(folder) + "/" + name;
  // The 4 extra characters are the room for an extension such as ".tcs", added below.
  if (std::strlen(name) > QonZTccbSection::kNameLimit || path.size() + 4 > QonZTccbSection::kFileNameLimit)
    return nullptr;
  const int64_t size = pool_.GetBlockSize();
  if (size <= 0) return nullptr;
  const int64_t realBlocks = CeilBlocks(realBytes, size), virtualBlocks = CeilBlocks(virtualBytes, size);
  if (realBlocks < 0 || realBlocks > INT32_MAX || virtualBlocks < 0 || virtualBlocks > INT32_MAX) return nullptr;
  QonZMemVirtual* vm = pool_.CreateSection(static_cast<int32_t>(realBlocks), path.c_str(), fileIO,
                                           GrowthStep(virtualBlocks), static_cast<int32_t>(virtualBlocks));
  if (!vm) return nullptr;
  QonZTccbSection* s = NewSection(vm);
  if (!s) {
    // No section owns the memory yet, so it has to go back to the pool here.
    pool_.DeleteSection(vm);
    return nullptr;
  }
  // Names and open state are set before the section is listed, so whoever finds it in the list
  // sees it complete.
  s->name_ = name;
  s->fileName_ = path + ".tcs";
  s->open_ = 1;
  QonZSpinLockGuard g(&listLock_);
  sections_.AddTail(s);
  return s;
}

// The section must already be off the list. Closing comes first because deleting the images
// releases their blocks, which needs the virtual memory to exist still.
void QonZTccbManager::EndSection(QonZTccbSection* section, int16_t* closeStatus) {
  int16_t st = section->Close();
  if (closeStatus) *closeStatus = st;
  if (section->memory_) pool_.DeleteSection(section->memory_);
  section->memory_ = nullptr;
  delete section;
}

int16_t QonZTccbManager::DeleteSection(QonZTccbSection* section) {
  if (!section) return QON_TCCB_NOT_IN_SECTION;
  {
    QonZSpinLockGuard g(&listLock_);
    bool found = false;
    // Compares addresses only, so a pointer that is not listed is never dereferenced.
    for (QonZListElement* e = sections_.GetHead(); e && e != sections_.End() && !found; e = e->next)
      found = e == section;
    if (!found) return QON_TCCB_NOT_IN_SECTION;
    sections_.Remove(section);
  }
  int16_t st = 0;
  // Runs after the spin lock is released, since closing may sleep while it waits for an image's
  // lock.
  EndSection(section, &st);
  return st;
}

int16_t QonZTccbManager::Term() {
  for (;;) {
    QonZListElement* e;
    {
      QonZSpinLockGuard g(&listLock_);
      // Takes one section per round, so the spin lock is not held while that section closes.
      e = sections_.RemoveHead();
    }
    if (!e) break;
    EndSection(static_cast<QonZTccbSection*>(e), nullptr);
  }
  return pool_.IsInitialised() ? pool_.Term() : QON_VM_NOT_INIT;
}
