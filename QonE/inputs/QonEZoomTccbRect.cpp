// The engine's hook for the zoom filter.
#include "QonE/inputs/QonEZoomTccbRect.h"

#include <atomic>

namespace {

// Keeps one process-wide zoom function and forwards calls to it; the release store and acquire
// load let a caller see whatever was written before installation.
std::atomic<QonEZoomTccbRectFunction> g_zoom{nullptr};

}  // namespace

void SetEngineZoomTccbRect(QonEZoomTccbRectFunction function) { g_zoom.store(function, std::memory_order_release); }

QonEZoomTccbRectFunction GetEngineZoomTccbRect() { return g_zoom.load(std::memory_order_acquire); }

bool EngineZoomTccbRect(QonZTccb* source, const QonZRect* sourceRect, QonZTccb* dest, const QonZRect* destRect,
                  int32_t mode, void* userArg, QonEZoomBandCallback callback, int16_t* status) {
  // One load serves both the null test and the call, even if the hook is replaced meanwhile.
  const QonEZoomTccbRectFunction f = GetEngineZoomTccbRect();
  if (f == nullptr) {
    if (status) *status = -1;
    return false;
  }
  return f(source, sourceRect, dest, destRect, mode, userArg, callback, status);
}
