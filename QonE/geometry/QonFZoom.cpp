// Registration point of the resampling zoom.
#include "QonE/geometry/QonFZoom.h"

#include <atomic>

namespace {
// Keeps the current QonFZoom maker in one atomic pointer that is replaced outright, set if empty
// or cleared if it matches, and from which CreateFZoom makes zooms.
std::atomic<QonFZoomMaker> g_maker{nullptr};
}

void QonFZoom::ResetParam(QonFZoomParam* param) {
  if (param) *param = QonFZoomParam();
}

int32_t QonFZoom::CheckDepth(int32_t bits) {
  switch (bits) {
    case 8:
    case 24:
    case 32:
    case 48:
    case 64: return 0;
    default: return kUnsupportedDepth;
  }
}

int32_t QonFZoom::CheckBitsPerPixel(int32_t bits) { return CheckDepth(bits); }

// The release store pairs with the acquire load in CreateFZoom, so what the registering thread
// wrote before is visible to the maker's caller.
void RegisterFZoomMaker(QonFZoomMaker maker) { g_maker.store(maker, std::memory_order_release); }

bool RegisterFZoomMakerIfNone(QonFZoomMaker maker) {
  QonFZoomMaker none = nullptr;
  return maker != nullptr && g_maker.compare_exchange_strong(none, maker, std::memory_order_acq_rel);
}

void UnregisterFZoomMaker(QonFZoomMaker maker) {
  if (maker != nullptr) g_maker.compare_exchange_strong(maker, nullptr, std::memory_order_acq_rel);
}

QonFZoom* CreateFZoom() {
  const QonFZoomMaker maker = g_maker.load(std::memory_order_acquire);
  // The result may be null with a maker registered too, since a maker may return null.
  return maker ? maker() : nullptr;
}
