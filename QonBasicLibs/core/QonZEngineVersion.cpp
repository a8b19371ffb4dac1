// The develop engine version (10 or 15) as the develop-parameter library
// publishes it at its start-up.
#include "QonBasicLibs/core/QonZEngineVersion.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_version{-1};
}

int32_t GetEngineVersion() { return g_version.load(std::memory_order_acquire); }

void QonZSetEngineVersion(int32_t version) { g_version.store(version, std::memory_order_release); }
