// The process-wide object hook.
#include "QonBasicLibs/core/QonZObject.h"

#include <atomic>

namespace {
// Holds one process-wide resolver pointer; the release store pairs with the acquire load, so a
// caller sees what was written before installation.
std::atomic<QonZObject*> g_resolver{nullptr};
}

QonZObject* QonZCallHook(uint32_t id) {
  QonZObject* r = g_resolver.load(std::memory_order_acquire);
  return r ? r->CreateObject(id) : nullptr;
}

void QonZInstallCallHook(QonZObject* resolver) { g_resolver.store(resolver, std::memory_order_release); }
