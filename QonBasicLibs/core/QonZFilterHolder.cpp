// Shared filter objects.
#include "QonBasicLibs/core/QonZFilterHolder.h"

#include <new>

QonZFilterHolder* QonZFilterHolder::Make(const QonZFilterObject* filter) {
  if (!filter) return nullptr;
  QonZFilterObject* copy = filter->Copy();
  if (!copy) return nullptr;
  QonZFilterHolder* h = new (std::nothrow) QonZFilterHolder(copy);
  if (!h) delete copy;
  return h;
}

int16_t QonZFilterHolder::Release() {
  int32_t c = count_.load(std::memory_order_acquire);
  for (;;) {
    if (c < 1) return -1;
    if (count_.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) break;
  }
  if (c == 1) delete this;
  return 0;
}
