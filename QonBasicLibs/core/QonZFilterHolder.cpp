// Shared filter objects.
#include "QonBasicLibs/core/QonZFilterHolder.h"

#include <new>

#include "QonBasicLibs/core/QonZIncrementCount.h"

QonZFilterHolder* QonZFilterHolder::Make(const QonZFilterObject* filter) {
  if (!filter) return nullptr;
  QonZFilterObject* copy = filter->Copy();
  if (!copy) return nullptr;
  QonZFilterHolder* h = new (std::nothrow) QonZFilterHolder(copy);
  if (!h) delete copy;
  return h;
}

int16_t QonZFilterHolder::Release() {
  const int dropped = QonZDropCount(&count_);
  if (dropped < 0) return -1;
  if (dropped == 1) delete this;
  return 0;
}
