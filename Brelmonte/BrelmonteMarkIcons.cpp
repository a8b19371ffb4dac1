// The frame-mark icon set the window side hands to the controller.
#include "Brelmonte/BrelmonteMarkIcons.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "Brelmonte/BrelmonteMain.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

namespace {

// Pixels are 0xAARRGGBB.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kInk = 0xFF202020;

QonZBSBase* Icon(const char* name, int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& px) {
  QonZTccb* image = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
  if (image == nullptr) return nullptr;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = px(x, y);
  if (image->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), pixels.data(), w, h) != 0) {
    image->DeleteSelf();
    return nullptr;
  }
  auto* e = new (std::nothrow) QonZBSBitmap(image);
  if (e == nullptr) {
    image->DeleteSelf();
    return nullptr;
  }
  e->SetName(name);
  return e;
}

// A 14 x 14 badge: a dark rim, the colour inside, and a white sign drawn
// by the predicate over the inner pixels.
std::function<uint32_t(int32_t, int32_t)> Badge(uint32_t colour, std::function<bool(int32_t, int32_t)> sign) {
  return [colour, sign](int32_t x, int32_t y) {
    if (x == 0 || y == 0 || x == 13 || y == 13) return kInk;
    return sign(x, y) ? kWhite : colour;
  };
}

bool Nothing(int32_t, int32_t) { return false; }

}  // namespace

QonZLayer* MakeFrameMarkIcons() {
  auto* set = new (std::nothrow) QonZLayer("frame marks");
  if (set == nullptr) return nullptr;
  const auto add = [set](QonZBSBase* icon) {
    if (icon != nullptr && set->InsertElement(icon, -2, nullptr, nullptr, false, 0) != 0) delete icon;
  };
  const char* const* names = BrelmonteMain::kMarkImageNames;
  // Develop: a white triangle (play) on green.
  add(Icon(names[0], 14, 14, Badge(0xFF1E9E3A, [](int32_t x, int32_t y) {
            return x >= 4 && x <= 10 && std::abs(2 * y - 13) <= 2 * (10 - x) && y >= 3 && y <= 10;
          })));
  // Copy or move: two white squares offset on blue.
  add(Icon(names[1], 14, 14, Badge(0xFF2060D0, [](int32_t x, int32_t y) {
            const bool back = (x == 3 || x == 8) && y >= 3 && y <= 8 ? true : (y == 3 || y == 8) && x >= 3 && x <= 8;
            const bool front = x >= 5 && x <= 10 && y >= 5 && y <= 10;
            return back || front;
          })));
  // Delete: a white cross on red.
  add(Icon(names[2], 14, 14, Badge(0xFFD02020, [](int32_t x, int32_t y) {
            return x >= 3 && x <= 10 && y >= 3 && y <= 10 && (std::abs(x - y) <= 0 || std::abs(x + y - 13) <= 0 ||
                                                              std::abs(x - y) == 1 || std::abs(x + y - 13) == 1);
          })));
  // The three colour marks: plain badges.
  add(Icon(names[3], 14, 14, Badge(0xFF0000FF, Nothing)));
  add(Icon(names[4], 14, 14, Badge(0xFF00B000, Nothing)));
  add(Icon(names[5], 14, 14, Badge(0xFFFF0000, Nothing)));
  // Developing: a white hourglass on orange.
  add(Icon(names[6], 14, 14, Badge(0xFFF08000, [](int32_t x, int32_t y) {
            return y >= 3 && y <= 10 && std::abs(2 * x - 13) <= std::abs(2 * y - 13);
          })));
  // Error: 64 x 48, a red cross on white in a dark frame.
  add(Icon(names[7], 64, 48, [](int32_t x, int32_t y) {
    if (x < 2 || y < 2 || x > 61 || y > 45) return kInk;
    const int32_t u = x - 8, v = (y - 4) * 4 / 3;
    if (u >= 0 && u < 48 && v >= 0 && v < 48 && (std::abs(u - v) <= 3 || std::abs(u + v - 47) <= 3)) return 0xFFD02020u;
    return kWhite;
  }));
  // Trimming: white crop corners on grey.
  add(Icon(names[8], 14, 14, Badge(0xFF606060, [](int32_t x, int32_t y) {
            return (x == 4 && y >= 2 && y <= 9) || (y == 9 && x >= 4 && x <= 11) || (y == 4 && x >= 2 && x <= 9) ||
                   (x == 9 && y >= 4 && y <= 11);
          })));
  return set;
}
