// Tile buffers, the mouse, and the drawing of tiled images for the tile
// controls.
#include "Brelmonte/CBrelTccbAccess.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "QonBasicLibs/QonY/ui/QonYDiscardInputMessages.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "platform/Threads.h"
#include "ui/Cursor.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"

QonZTccb* CBrelTccbAccess::CreateImage(int32_t bytesPerPixel, const void* fill, int32_t fillSize, uint32_t id,
                                       const char* name) {
  // A null fill forces the size to 0, so the two arguments can't contradict each other.
  return CreateTccbInDefaultSection(bytesPerPixel, fill, fill ? fillSize : 0, id, name);
}

QonZBSBitmap* CBrelTccbAccess::CreateBitmapElement(const char* name, int32_t) {
  // The element starts without a tile image. A failed allocation gives null, and the name is set
  // only on a real element; the second parameter is ignored.
  auto* b = new (std::nothrow) QonZBSBitmap(static_cast<QonZTccb*>(nullptr));
  if (b && name) b->SetName(name);
  return b;
}

uint32_t CWinDeviceInterface::GetButtonState() {
  // The key state reports physical buttons, so the swap setting is applied here. With swapped
  // buttons, a pressed right button sets bit 0, the primary one. The 0x8000 bit means the button
  // is down now.
  const bool swap = plat::GetSystemMetrics(plat::kSmSwapButton) != 0;
  const bool left = (plat::GetAsyncKeyState(plat::kVkLButton) & 0x8000) != 0;
  const bool right = (plat::GetAsyncKeyState(plat::kVkRButton) & 0x8000) != 0;
  const bool primary = swap ? right : left, secondary = swap ? left : right;
  return (primary ? 1u : 0u) | (secondary ? 2u : 0u);
}

QonZPoint* CWinDeviceInterface::GetCursorPoint(QonZPoint* out) {
  if (out) {
    const plat::Point p = plat::GetCursorPos();
    *out = QonZPoint(p.x, p.y);
  }
  return out;
}

namespace {
// One hook and one context serve the whole program; setting a new pair replaces the old one, and a
// null hook turns the call off.
CWinDeviceInterface::IdleHook g_idleHook = nullptr;
void* g_idleContext = nullptr;
}  // namespace

void CWinDeviceInterface::SetIdleHook(IdleHook hook, void* context) {
  g_idleHook = hook;
  g_idleContext = context;
}

// One turn of a waiting loop: the hook runs, input queued for the window is dropped, the queue's
// waiter is polled, and the sleep of a millisecond keeps the loop from using a full processor
// core.
void CWinDeviceInterface::Idle(plat::Window* window) {
  if (g_idleHook) g_idleHook(g_idleContext);
  if (window && window->IsAlive()) DiscardInputMessages(window->Handle());
  if (plat::QueueWaiter* w = plat::MessageQueue::Current().Waiter()) w->Poll();
  plat::SleepMs(1);
}

uint32_t ToArgb(plat::ColorRef colour, uint8_t alpha) {
  // ColorRef keeps red in the lowest byte, while the result has it above green and blue: Rgb(255,
  // 0, 0) with alpha 255 gives 0xFFFF0000.
  return uint32_t(alpha) << 24 | uint32_t(plat::RedOf(colour)) << 16 | uint32_t(plat::GreenOf(colour)) << 8 |
         uint32_t(plat::BlueOf(colour));
}

// The array must hold w * h values, row after row. The caller owns the result and gives it back
// through CBrelDeleteTccb.
QonZTccb* CBrelMakeTccb(int32_t w, int32_t h, const uint32_t* pixels) {
  if (w <= 0 || h <= 0 || !pixels) return nullptr;
  static const uint8_t kClear[4] = {0, 0, 0, 0};
  QonZTccb* t = CreateTccbInDefaultSection(4, kClear, 4, 0, nullptr);
  if (!t) return nullptr;
  // On a failed copy the new image is deleted here, so the caller gets either a filled image or
  // null.
  if (t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), pixels, w, h) != 0) {
    CBrelDeleteTccb(t);
    return nullptr;
  }
  return t;
}

void CBrelDeleteTccb(QonZTccb* image) {
  if (!image) return;
  // The section that holds the image does the deleting; an image without a section is left alone.
  if (QonZTccbSection* s = image->GetSection()) s->DeleteTccb(image);
}

bool CBrelDrawTccb(plat::DeviceContext* dc, QonZTccb* image, int32_t x, int32_t y, double scale,
                   const plat::Rect& clip) {
  // Written as a negation so that a NaN scale is refused along with zero and negative ones.
  if (!dc || !image || !(scale > 0)) return false;
  QonZRect r;
  image->GetRect(&r);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // An empty image counts as drawn, since there is nothing to do; false is kept for bad arguments
  // and failed pixel reads.
  if (w <= 0 || h <= 0) return true;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  if (image->CopyRectPixels(r, QonZRect(0, 0, w, h), px.data(), w, h) != 0) return false;
  const int32_t dw = int32_t(std::lround(w * scale)), dh = int32_t(std::lround(h * scale));
  // Only pixels inside the clip are visited. Starting at the larger of x and clip.left also keeps
  // dx - x from going negative in the lookup below.
  const int32_t x0 = std::max(x, clip.left), x1 = std::min(x + dw, clip.right);
  const int32_t y0 = std::max(y, clip.top), y1 = std::min(y + dh, clip.bottom);
  for (int32_t dy = y0; dy < y1; ++dy) {
    const int32_t sy = std::min(h - 1, int32_t((dy - y) / scale));
    for (int32_t dx = x0; dx < x1; ++dx) {
      // Takes the nearest source pixel towards the left. Three columns at scale 1.5 become five,
      // which read the source columns 0, 0, 1, 2, 2.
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
      // Adding 127 rounds the division by 255. With alpha 128, 200 over 100 gives (25600 + 12700 +
      // 127) / 255 = 150. The largest result is 255, so the cast to a byte loses nothing.
      auto mix = [a](uint32_t top, uint32_t bottom) { return uint8_t((top * a + bottom * (255 - a) + 127) / 255); };
      dc->SetPixel(dx, dy, plat::Rgb(mix(rr, plat::RedOf(under)), mix(gg, plat::GreenOf(under)),
                                     mix(bb, plat::BlueOf(under))));
    }
  }
  return true;
}
