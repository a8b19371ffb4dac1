// MV20 demosaic: drives the shared MV2 engine line by line.
#include "QonE/demosaic/QonEISDevelopDemosaicMV20.h"

#include "QonBasicLibs/core/QonZSpinLock.h"

QonEISDevelopDemosaicMV20::~QonEISDevelopDemosaicMV20() {
  QonZSpinLockGuard g(&engineLock_);
  engine_.SetLocked(nullptr);
}

int16_t QonEISDevelopDemosaicMV20::SetEngine(QonZObjRef engine) {
  QonZSpinLockGuard g(&engineLock_);
  engine_.Assign(engine);
  return 0;
}

// Null when the holder is empty or its object is not a QonZMV2. The lock covers only the read, and
// the pointer returned carries no reference of its own.
QonZMV2* QonEISDevelopDemosaicMV20::GetEngine() {
  QonZSpinLockGuard g(&engineLock_);
  return dynamic_cast<QonZMV2*>(engine_.object);
}

// Caches the engine in core_ for the rectangle's lines and empties the old line first, so
// DevelopLine fails after any early return here.
int16_t QonEISDevelopDemosaicMV20::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) {
  core_ = GetEngine();
  line_.Alloc(0, true);
  if (core_ == nullptr) return -1;
  *horizontal = 3;
  *vertical = 3;
  // The 64-bit product is tested before width * 4 is formed in 32 bits; the widest line accepted
  // is 536870911 pixels.
  if (core_->CheckTables() != 0) return -1;
  // One line of four words per pixel for the whole rectangle.
  if (width < 1 || int64_t(width) * 4 > INT32_MAX || line_.Alloc(width * 4, true) == nullptr) return -1;
  return 0;
}

int16_t QonEISDevelopDemosaicMV20::DevelopLine(_QONZPIXEL48* output, const uint16_t* const* table, int32_t width,
                                               int32_t phase, uint32_t*, int32_t, int32_t) {
  uint16_t* line = line_.GetData();
  if (core_ == nullptr || line == nullptr || line_.GetCount() < int64_t(width) * 4) return kFail;
  // The engine addresses pixel x of each line at x + 3.
  const uint16_t* window[7];
  // Shifting each pointer back by 3 makes window[3][x + 3] the sample table[0][x].
  for (int32_t k = -3; k <= 3; ++k) window[k + 3] = table[k] - 3;
  if (core_->DevelopLine(line, window, phase, width, 1) != 0) return kFail;
  // The fourth word of each pixel is dropped.
  for (int32_t x = 0; x < width; ++x) output[x] = {line[4 * x], line[4 * x + 1], line[4 * x + 2]};
  return 0;
}

int16_t QonEISDevelopDemosaicMV20::EndDevelop() {
  line_.Alloc(0, true);
  // Without a cached engine, the held one still gets its line work released.
  QonZMV2* core = core_ != nullptr ? core_ : GetEngine();
  core_ = nullptr;
  if (core == nullptr) return -1;
  return core->ReleaseLineWork();
}
