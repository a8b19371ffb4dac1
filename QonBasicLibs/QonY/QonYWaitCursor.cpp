// Wait-cursor scopes: a process-wide count handed to the user interface.
#include "QonBasicLibs/QonY/QonYWaitCursor.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_count{0};
std::atomic<QonYWaitCursor::Hook> g_hook{nullptr};
}  // namespace

QonYWaitCursor::QonYWaitCursor() {
  int32_t n = g_count.fetch_add(1) + 1;
  if (Hook h = g_hook.load()) h(n);
}

QonYWaitCursor::~QonYWaitCursor() {
  int32_t n = g_count.fetch_sub(1) - 1;
  if (Hook h = g_hook.load()) h(n);
}

int32_t QonYWaitCursor::GetCount() { return g_count.load(); }

void QonYWaitCursor::SetHook(Hook hook) { g_hook.store(hook); }
