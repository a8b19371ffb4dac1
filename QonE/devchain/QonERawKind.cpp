// RAW kind detection by extension and the kind switches.
#include "QonE/devchain/QonERawKind.h"

#include <atomic>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonE/front/QonEEngineFront.h"

namespace {
// Kind codes are sparse, so SwitchOf folds them into these dense slots of gSwitches, and both kind
// tests go through that mapping. Detection runs separately through a replaceable function and does
// not consult the switches. kCount stays last because it sizes the array and bounds the reset
// loop.
enum Switch { kORF, kPEF, kNEF, kMRW, kCRW, kCanonRawTiff, kMEF, kERF, kDCR, kPanaRAW, kCR2, kDNG, kRAF, kCount };

// RAF starts off; every other kind starts on.
std::atomic<uint8_t> gSwitches[kCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};

// Codes 282 and 283 share one slot, as do 120 and 121, so each pair turns on or off together. 110
// has no slot and gives -1, which is why callers test it separately.
int SwitchOf(int32_t kind) {
  switch (kind) {
    case kRawKindORF: return kORF;
    case kRawKindPEF: return kPEF;
    case kRawKindNEF: return kNEF;
    case kRawKindMRW: return kMRW;
    case kRawKindCRW: return kCRW;
    case kRawKindCanonRawTiff: return kCanonRawTiff;
    case kRawKindMEF: case kRawKindMamiyaPRV: return kMEF;
    case kRawKindERF: return kERF;
    case kRawKindDCR: return kDCR;
    case kRawKindPanaRAW: return kPanaRAW;
    case kRawKindCR2: return kCR2;
    case kRawKindDng: case kRawKindLinearDng: return kDNG;
    case kRawKindRAF: return kRAF;
    default: return -1;
  }
}
}  // namespace

namespace {
std::atomic<RawKindDetector> gDetector{DetectRawKind};
}  // namespace

RawKindDetector SetRawKindDetector(RawKindDetector detector) {
  // Null is replaced before the swap, so the pointer DetectAndSetRawKind loads is callable.
  return gDetector.exchange(detector ? detector : DetectRawKind);
}

int32_t DetectAndSetRawKind(QonYPathSpecA& path, bool force) {
  // The engine front reads the file's metadata for the detailed code.
  const int32_t code = gDetector.load()(path, force);
  path.SetKindCode(code);
  return code;
}

bool IsRawKindEnabled(int32_t kind) {
  if (kind == kRawKindPlain) return true;
  const int s = SwitchOf(kind);
  // The sign test comes first: -1 would index before the array.
  return s >= 0 && gSwitches[s].load(std::memory_order_relaxed) != 0;
}

bool IsRawKindCode(int32_t kind) { return kind == kRawKindPlain || SwitchOf(kind) >= 0; }

int16_t SetRawKindSwitches(bool dng, bool dcr, bool mef) {
  // This loop must precede the stores below, or it would overwrite them.
  for (int s = 0; s < kCount; ++s) gSwitches[s].store(1, std::memory_order_relaxed);
  gSwitches[kRAF].store(0, std::memory_order_relaxed);
  gSwitches[kDNG].store(dng ? 1 : 0, std::memory_order_relaxed);
  gSwitches[kDCR].store(dcr ? 1 : 0, std::memory_order_relaxed);
  gSwitches[kMEF].store(mef ? 1 : 0, std::memory_order_relaxed);
  return 0;
}
