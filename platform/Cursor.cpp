// Pointer position, cursor shape and the wait count.
#include "platform/Cursor.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<int64_t> g_pos{0};  // x in the low 32 bits, y in the high 32 bits
std::atomic<int32_t> g_shape{int32_t(CursorShape::Arrow)};
std::atomic<int32_t> g_waitCount{0};
std::atomic<CursorChangedHook> g_hook{nullptr};

void Announce(CursorShape before) {
  CursorShape now = CurrentCursor();
  if (now != before)
    if (CursorChangedHook h = g_hook.load()) h(now);
}

}  // namespace

Point GetCursorPos() {
  int64_t v = g_pos.load();
  return Point{int32_t(uint32_t(uint64_t(v) & 0xFFFFFFFFu)), int32_t(uint32_t(uint64_t(v) >> 32))};
}

void SetCursorPos(Point screen) { g_pos.store(int64_t(uint64_t(uint32_t(screen.x)) | uint64_t(uint32_t(screen.y)) << 32)); }

CursorShape SetCursor(CursorShape shape) {
  CursorShape before = CurrentCursor();
  CursorShape old = CursorShape(g_shape.exchange(int32_t(shape)));
  Announce(before);
  return old;
}

CursorShape CurrentCursor() {
  return g_waitCount.load() > 0 ? CursorShape::Wait : CursorShape(g_shape.load());
}

Point CursorHotSpot(CursorShape shape) {
  switch (shape) {
    case CursorShape::Arrow: return Point{1, 1};
    case CursorShape::Hand: return Point{6, 1};
    default: return Point{16, 16};
  }
}

Point CurrentCursorHotSpot() { return CursorHotSpot(CurrentCursor()); }

void SetWaitCursorCount(int32_t count) {
  CursorShape before = CurrentCursor();
  g_waitCount.store(count);
  Announce(before);
}

int32_t WaitCursorCount() { return g_waitCount.load(); }

void SetCursorChangedHook(CursorChangedHook hook) { g_hook.store(hook); }

}  // namespace plat
