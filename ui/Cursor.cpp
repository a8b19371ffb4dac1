// Pointer position, cursor shape and the wait count.
#include "ui/Cursor.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace plat {
namespace {

// Holds the position, the set shape and the wait count in separate atomics, so reading them takes
// no mutex. Setters that can alter the shown shape read CurrentCursor, change the state, then let
// Announce compare and call the hook. Made cursors sit in a mutex-guarded list, and their shape
// number is an offset into it.
std::atomic<int64_t> g_pos{0};  // x in the low 32 bits, y in the high 32 bits
std::atomic<int32_t> g_shape{int32_t(CursorShape::Arrow)};
std::atomic<int32_t> g_waitCount{0};
std::atomic<CursorChangedHook> g_hook{nullptr};

// The caller must read before ahead of its change. With a wait count of 1, SetCursor(Hand) finds
// Wait both times, so the hook is not called.
void Announce(CursorShape before) {
  CursorShape now = CurrentCursor();
  if (now != before)
    if (CursorChangedHook h = g_hook.load()) h(now);
}

std::mutex g_customMu;
std::vector<std::shared_ptr<Icon>>& Customs() {
  static auto* v = new std::vector<std::shared_ptr<Icon>>;
  return *v;
}

}  // namespace

CursorShape CreateCursor(std::shared_ptr<Icon> cursor) {
  if (!cursor) return CursorShape::Arrow;
  std::lock_guard<std::mutex> lock(g_customMu);
  Customs().push_back(std::move(cursor));
  // Entries are never removed, so a number stays valid: the first icon gets 0x1000 + 1 - 1 =
  // 0x1000.
  return CursorShape(kCustomCursorFirst + int32_t(Customs().size()) - 1);
}

std::shared_ptr<Icon> CustomCursorIcon(CursorShape shape) {
  int32_t i = int32_t(shape) - kCustomCursorFirst;
  std::lock_guard<std::mutex> lock(g_customMu);
  if (i < 0 || i >= int32_t(Customs().size())) return nullptr;
  return Customs()[size_t(i)];
}

Point GetCursorPos() {
  int64_t v = g_pos.load();
  return Point{int32_t(uint32_t(uint64_t(v) & 0xFFFFFFFFu)), int32_t(uint32_t(uint64_t(v) >> 32))};
}

// One store keeps x and y a matching pair for readers. The uint32_t casts stop a negative x from
// sign-extending over y: (-1, 2) packs as 0x00000002FFFFFFFF.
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
    default:
      if (std::shared_ptr<Icon> icon = CustomCursorIcon(shape)) {
        IconInfo info = icon->GetInfo();
        return Point{info.hotX, info.hotY};
      }
      return Point{16, 16};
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
