// Per-site keyboard readers.
#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"

#include <algorithm>
#include <vector>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "ui/KeyState.h"

// Every live reader, under a one-byte spin lock.
struct QonZAsyncKeyStateList {
  uint8_t lock = 0;
  std::vector<QonZAsyncKeyState*> readers;

  // Made on first use and never destroyed, so readers made during static
  // start-up or destroyed during exit find it.
  static QonZAsyncKeyStateList& Get() {
    static QonZAsyncKeyStateList* list = new QonZAsyncKeyStateList;
    return *list;
  }
};

QonZAsyncKeyState::QonZAsyncKeyState() : table_(new std::atomic<uint8_t>[kKeys]) {
  for (int k = 0; k < kKeys; ++k) table_[k].store(0, std::memory_order_relaxed);
  QonZAsyncKeyStateList& list = QonZAsyncKeyStateList::Get();
  QonZSpinLockGuard g(&list.lock);
  list.readers.push_back(this);
}

QonZAsyncKeyState::~QonZAsyncKeyState() {
  QonZAsyncKeyStateList& list = QonZAsyncKeyStateList::Get();
  {
    QonZSpinLockGuard g(&list.lock);
    auto it = std::find(list.readers.begin(), list.readers.end(), this);
    if (it != list.readers.end()) list.readers.erase(it);
  }
  delete[] table_;
}

int16_t QonZAsyncKeyState::GetKeyState(int32_t key) {
  if (key < 0 || key >= kKeys) return 0;
  const int16_t state = plat::GetAsyncKeyState(key);
  const int16_t result = static_cast<int16_t>(state | table_[key].exchange(0, std::memory_order_acq_rel));
  if (state & 1) {
    // The press is ours now: keep it for every other reader.
    QonZAsyncKeyStateList& list = QonZAsyncKeyStateList::Get();
    QonZSpinLockGuard g(&list.lock);
    for (QonZAsyncKeyState* r : list.readers)
      if (r != this) r->table_[key].fetch_or(1, std::memory_order_acq_rel);
  }
  return result;
}
