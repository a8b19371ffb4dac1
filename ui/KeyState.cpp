// The process-wide key table: bit 0 of an entry is "down", bit 1 "pressed
// since the last asynchronous query".
#include "ui/KeyState.h"

#include <atomic>

#include "ui/WindowMessages.h"

namespace plat {
namespace {

constexpr uint8_t kDown = 1;
constexpr uint8_t kPressed = 2;

std::atomic<uint8_t> g_keys[256];

// The keys GetKeyState answers from the snapshot of the input last taken.
constexpr int32_t kTracked[] = {kVkShift,  kVkLShift,  kVkRShift,  kVkControl, kVkLControl, kVkRControl,
                                kVkMenu,   kVkLMenu,   kVkRMenu,   kVkLButton, kVkRButton,  kVkMButton};
constexpr int32_t kTrackedCount = int32_t(sizeof(kTracked) / sizeof(kTracked[0]));
// Per thread, as each thread takes its own queue's input.
thread_local bool g_taken = false;
thread_local uint32_t g_takenKeys = 0;

int32_t TrackedBit(int32_t vk) {
  for (int32_t i = 0; i < kTrackedCount; ++i)
    if (kTracked[i] == vk) return i;
  return -1;
}

bool Valid(int32_t vk) { return vk >= 0 && vk < 256; }

// The common key of a left or right form, 0 for other keys.
int32_t CommonOf(int32_t vk, int32_t* other) {
  switch (vk) {
    case kVkLShift: *other = kVkRShift; return kVkShift;
    case kVkRShift: *other = kVkLShift; return kVkShift;
    case kVkLControl: *other = kVkRControl; return kVkControl;
    case kVkRControl: *other = kVkLControl; return kVkControl;
    case kVkLMenu: *other = kVkRMenu; return kVkMenu;
    case kVkRMenu: *other = kVkLMenu; return kVkMenu;
    default: return 0;
  }
}

void Set(int32_t vk, bool down) {
  if (down) g_keys[vk].fetch_or(kDown | kPressed);
  else g_keys[vk].fetch_and(uint8_t(~kDown));
}

}  // namespace

int16_t GetAsyncKeyState(int32_t vk) {
  if (!Valid(vk)) return 0;
  uint8_t v = g_keys[vk].fetch_and(uint8_t(~kPressed));
  return int16_t(((v & kDown) ? 0x8000 : 0) | ((v & kPressed) ? 1 : 0));
}

int16_t GetKeyState(int32_t vk) {
  if (!Valid(vk)) return 0;
  const int32_t bit = TrackedBit(vk);
  if (bit >= 0 && g_taken) return int16_t((g_takenKeys >> bit) & 1 ? 0x8000 : 0);
  return int16_t((g_keys[vk].load() & kDown) ? 0x8000 : 0);
}

bool IsKeyDownNow(int32_t vk) { return Valid(vk) && (g_keys[vk].load() & kDown) != 0; }

void SetKeyDownAsInput(int32_t vk, bool down) {
  if (!Valid(vk)) return;
  Set(vk, down);
  int32_t other = 0;
  if (int32_t common = CommonOf(vk, &other)) Set(common, down || (g_keys[other].load() & kDown));
}

void SetKeyDown(int32_t vk, bool down) {
  SetKeyDownAsInput(vk, down);
  // Set directly (not as queued input): GetKeyState answers it at once.
  if (g_taken) g_takenKeys = SnapshotModifierKeys();
}

uint32_t SnapshotModifierKeys() {
  uint32_t s = 0;
  for (int32_t i = 0; i < kTrackedCount; ++i)
    if (g_keys[kTracked[i]].load() & kDown) s |= 1u << i;
  return s;
}

void TookInputWithKeys(uint32_t snapshot, bool more) {
  g_takenKeys = snapshot;
  g_taken = more;
}

void ResetKeyStates() {
  for (auto& k : g_keys) k.store(0);
  g_taken = false;
  g_takenKeys = 0;
}

uint32_t CurrentMouseKeyFlags() {
  uint32_t f = 0;
  if (GetKeyState(kVkLButton) & 0x8000) f |= kMkLButton;
  if (GetKeyState(kVkRButton) & 0x8000) f |= kMkRButton;
  if (GetKeyState(kVkMButton) & 0x8000) f |= kMkMButton;
  if (GetKeyState(kVkShift) & 0x8000) f |= kMkShift;
  if (GetKeyState(kVkControl) & 0x8000) f |= kMkControl;
  return f;
}

}  // namespace plat
