// RAW kind detection by extension and the kind switches.
#include "QonE/devchain/QonERawKind.h"

#include <atomic>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonE/front/QonEEngineFront.h"

namespace {
enum Switch { kORF, kPEF, kNEF, kMRW, kCRW, kCanonRawTiff, kMEF, kERF, kDCR, kPanaRAW, kCR2, kDNG, kRAF, kCount };

// RAF starts off; every other kind starts on.
std::atomic<uint8_t> gSwitches[kCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};

int SwitchOf(int32_t kind) {
  switch (kind) {
    case 222: return kORF;
    case 242: return kPEF;
    case 212: return kNEF;
    case 232: return kMRW;
    case 202: return kCRW;
    case 203: return kCanonRawTiff;
    case 282: case 283: return kMEF;
    case 302: return kERF;
    case 272: return kDCR;
    case 312: return kPanaRAW;
    case 204: return kCR2;
    case 120: case 121: return kDNG;
    case 252: return kRAF;
    default: return -1;
  }
}
}  // namespace

namespace {
std::atomic<RawKindDetector> gDetector{DetectRawKind};
}  // namespace

RawKindDetector SetRawKindDetector(RawKindDetector detector) {
  return gDetector.exchange(detector ? detector : DetectRawKind);
}

int32_t DetectAndSetRawKind(QonYPathSpecA& path, bool force) {
  // The engine front reads the file's metadata for the detailed code.
  const int32_t code = gDetector.load()(path, force);
  path.SetKindCode(code);
  return code;
}

bool IsRawKindEnabled(int32_t kind) {
  if (kind == 110) return true;
  const int s = SwitchOf(kind);
  return s >= 0 && gSwitches[s].load(std::memory_order_relaxed) != 0;
}

bool IsRawKindCode(int32_t kind) { return kind == 110 || SwitchOf(kind) >= 0; }

int16_t SetRawKindSwitches(bool dng, bool dcr, bool mef) {
  for (int s = 0; s < kCount; ++s) gSwitches[s].store(1, std::memory_order_relaxed);
  gSwitches[kRAF].store(0, std::memory_order_relaxed);
  gSwitches[kDNG].store(dng ? 1 : 0, std::memory_order_relaxed);
  gSwitches[kDCR].store(dcr ? 1 : 0, std::memory_order_relaxed);
  gSwitches[kMEF].store(mef ? 1 : 0, std::memory_order_relaxed);
  return 0;
}
