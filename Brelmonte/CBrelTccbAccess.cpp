// Tile buffers, the mouse, and the drawing of tiled images for the tile
// controls.
#include "Brelmonte/CBrelTccbAccess.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "QonBasicLibs/QonY/QonYDiscardInputMessages.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "platform/Cursor.h"
#include "platform/KeyState.h"
#include "platform/MessageQueue.h"
#include "platform/Threads.h"

QonZTccb* CBrelTccbAccess::CreateTccb(int32_t bytesPerPixel, const void* pattern, int32_t patternLength, uint32_t id,
                                      const char* name) {
  return CreateTccbInDefaultSection(bytesPerPixel, pattern, patternLength, id, name);
}

QonZBSBitmap* CBrelTccbAccess::CreateBitmapLayer(int32_t width, int32_t height, const uint8_t fill[4]) {
  if (width <= 0 || height <= 0) return nullptr;
  const uint32_t v = uint32_t(fill[0]) | uint32_t(fill[1]) << 8 | uint32_t(fill[2]) << 16 | uint32_t(fill[3]) << 24;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), v);
  QonZTccb* t = CBrelMakeTccb(width, height, pixels.data());
  if (!t) return nullptr;
  auto* b = new (std::nothrow) QonZBSBitmap(t);
  if (!b) CBrelDeleteTccb(t);
  return b;
}

uint32_t CWinDeviceInterface::GetMouseButtons() {
  const bool swap = plat::GetSystemMetrics(plat::kSmSwapButton) != 0;
  const bool left = (plat::GetAsyncKeyState(plat::kVkLButton) & 0x8000) != 0;
  const bool right = (plat::GetAsyncKeyState(plat::kVkRButton) & 0x8000) != 0;
  const bool primary = swap ? right : left, secondary = swap ? left : right;
  return (primary ? 1u : 0u) | (secondary ? 2u : 0u);
}

plat::Point* CWinDeviceInterface::GetCursorPos(plat::Point* out) {
  if (out) *out = plat::GetCursorPos();
  return out;
}

void CWinDeviceInterface::Yield(plat::Window* window) {
  if (window && window->IsAlive()) DiscardInputMessages(window->Handle());
  if (plat::QueueWaiter* w = plat::MessageQueue::Current().Waiter()) w->Poll();
  plat::SleepMs(1);
}

uint32_t ToArgb(plat::ColorRef colour, uint8_t alpha) {
  return uint32_t(alpha) << 24 | uint32_t(plat::RedOf(colour)) << 16 | uint32_t(plat::GreenOf(colour)) << 8 |
         uint32_t(plat::BlueOf(colour));
}

QonZTccb* CBrelMakeTccb(int32_t w, int32_t h, const uint32_t* pixels) {
  if (w <= 0 || h <= 0 || !pixels) return nullptr;
  static const uint8_t kClear[4] = {0, 0, 0, 0};
  QonZTccb* t = CreateTccbInDefaultSection(4, kClear, 4, 0, nullptr);
  if (!t) return nullptr;
  if (t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), pixels, w, h) != 0) {
    CBrelDeleteTccb(t);
    return nullptr;
  }
  return t;
}

void CBrelDeleteTccb(QonZTccb* image) {
  if (!image) return;
  if (QonZTccbSection* s = image->GetSection()) s->DeleteTccb(image);
}

bool CBrelDrawTccb(plat::DeviceContext* dc, QonZTccb* image, int32_t x, int32_t y, double scale,
                   const plat::Rect& clip) {
  if (!dc || !image || !(scale > 0)) return false;
  QonZRect r;
  image->GetRect(&r);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return true;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  if (image->CopyRectPixels(r, QonZRect(0, 0, w, h), px.data(), w, h) != 0) return false;
  const int32_t dw = int32_t(std::lround(w * scale)), dh = int32_t(std::lround(h * scale));
  const int32_t x0 = std::max(x, clip.left), x1 = std::min(x + dw, clip.right);
  const int32_t y0 = std::max(y, clip.top), y1 = std::min(y + dh, clip.bottom);
  for (int32_t dy = y0; dy < y1; ++dy) {
    const int32_t sy = std::min(h - 1, int32_t((dy - y) / scale));
    for (int32_t dx = x0; dx < x1; ++dx) {
      const int32_t sx = std::min(w - 1, int32_t((dx - x) / scale));
      const uint32_t p = px[size_t(sy) * size_t(w) + size_t(sx)];
      const uint32_t a = p >> 24;
      if (a == 0) continue;
      const uint32_t rr = (p >> 16) & 0xFF, gg = (p >> 8) & 0xFF, bb = p & 0xFF;
      if (a == 255) {
        dc->SetPixel(dx, dy, plat::Rgb(uint8_t(rr), uint8_t(gg), uint8_t(bb)));
        continue;
      }
      const plat::ColorRef under = dc->GetPixel(dx, dy);
      auto mix = [a](uint32_t top, uint32_t bottom) { return uint8_t((top * a + bottom * (255 - a) + 127) / 255); };
      dc->SetPixel(dx, dy, plat::Rgb(mix(rr, plat::RedOf(under)), mix(gg, plat::GreenOf(under)),
                                     mix(bb, plat::BlueOf(under))));
    }
  }
  return true;
}
