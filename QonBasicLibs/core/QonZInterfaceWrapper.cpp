// Registry of interface-wrapper creators.
#include "QonBasicLibs/core/QonZInterfaceWrapper.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {

struct Registry {
  uint8_t lock = 0;
  std::vector<QonZInterfaceWrapperEntry*> entries;
};

// Built on first use, so entries defined in other translation units may
// register during static initialisation in any order.
Registry& TheRegistry() {
  static Registry* r = new Registry;  // outlives every entry's destructor
  return *r;
}

}  // namespace

QonZInterfaceWrapperEntry::QonZInterfaceWrapperEntry(const QonZInterfaceId* i,
                                                     QonZInterfaceWrapperCreator c)
    : id(i), creator(c) {
  Registry& r = TheRegistry();
  QonZSpinLockGuard guard(&r.lock);
  r.entries.push_back(this);
}

QonZInterfaceWrapperEntry::~QonZInterfaceWrapperEntry() {
  Registry& r = TheRegistry();
  QonZSpinLockGuard guard(&r.lock);
  r.entries.erase(std::remove(r.entries.begin(), r.entries.end(), this), r.entries.end());
}

void* QonZInterfaceWrapperFind(const QonZInterfaceId* id, void* object) {
  if (!id) return nullptr;
  QonZInterfaceWrapperCreator creator = nullptr;
  {
    Registry& r = TheRegistry();
    QonZSpinLockGuard guard(&r.lock);
    for (QonZInterfaceWrapperEntry* e : r.entries) {
      if (e->id && std::memcmp(e->id->bytes, id->bytes, 16) == 0) {
        creator = e->creator;
        break;
      }
    }
  }
  return creator ? creator(object) : nullptr;
}
