// Registration point of the resampling zoom.
#include "QonE/geometry/QonEZoomPort.h"

#include <atomic>

namespace {
// Holds the one process-wide zoom maker in an atomic pointer, so that registering, removing and
// creating work from different threads without a lock.
std::atomic<QonEZoomPortMaker> g_maker{nullptr};
}

void QonEZoomPort::ResetParam(QonEZoomPortParam* param) {
  if (param) *param = QonEZoomPortParam();
}

int32_t QonEZoomPort::CheckDepth(int32_t bits) {
  switch (bits) {
    case 8:
    case 24:
    case 32:
    case 48:
    case 64: return 0;
    default: return kUnsupportedDepth;
  }
}

int32_t QonEZoomPort::CheckBitsPerPixel(int32_t bits) { return CheckDepth(bits); }

void RegisterFZoomMaker(QonEZoomPortMaker maker) { g_maker.store(maker, std::memory_order_release); }

bool RegisterFZoomMakerIfNone(QonEZoomPortMaker maker) {
  QonEZoomPortMaker none = nullptr;
  // The exchange succeeds only from null, so of two threads registering at once just one gets
  // true.
  return maker != nullptr && g_maker.compare_exchange_strong(none, maker, std::memory_order_acq_rel);
}

void UnregisterFZoomMaker(QonEZoomPortMaker maker) {
  // A failed exchange overwrites maker, which is this function's own copy.
  if (maker != nullptr) g_maker.compare_exchange_strong(maker, nullptr, std::memory_order_acq_rel);
}

QonEZoomPort* CreateFZoom() {
  // Loaded once, so the pointer tested is the pointer called even if it is unregistered meanwhile.
  const QonEZoomPortMaker maker = g_maker.load(std::memory_order_acquire);
  return maker ? maker() : nullptr;
}
