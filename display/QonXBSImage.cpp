// The drawable that shows image elements of the image model on a display
// layer.
#include "display/QonXBSImage.h"

#include <atomic>

#include "QonBasicLibs/QonY/QonYSystemInfo.h"

namespace {
std::atomic<QonXMemoryProbe> g_probe{nullptr};
}  // namespace

void SetQonXMemoryProbe(QonXMemoryProbe probe) { g_probe.store(probe); }

uint64_t QonXAvailableMemory() {
  const QonXMemoryProbe probe = g_probe.load();
  return probe ? probe() : GetAvailablePhysicalMemory();
}
