// Icons and cursors of the drawing layer: a 1-bit mask (1 = transparent)
// and a colour bitmap with a hot spot. An icon keeps copies of the bitmaps
// it is made from and hands out copies, so holders may delete theirs.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/Bitmap.h"

namespace plat {

struct IconInfo {
  bool isIcon = true;  // false: a cursor
  int32_t hotX = 0;
  int32_t hotY = 0;
  std::shared_ptr<Bitmap> mask;    // 1 bit per pixel
  std::shared_ptr<Bitmap> colour;  // any depth, the mask's size
};

class Icon {
public:
  // Null without a 1-bit mask, or when the colour bitmap is missing or of
  // another size.
  static std::shared_ptr<Icon> Create(const IconInfo& info);
  // Fresh copies of the bitmaps with the flag and hot spot.
  IconInfo GetInfo() const;
  int32_t Width() const { return info_.mask->Width(); }
  int32_t Height() const { return info_.mask->Height(); }

private:
  IconInfo info_;
};

enum : int32_t {
  kCursorArrow = 32512,
  kCursorWait = 32514,
};
// The arrow (hot spot at its tip, the top-left pixel) and the wait cursor
// (an hourglass, hot spot at its centre), 32 x 32; null for other ids.
std::shared_ptr<Icon> LoadStandardCursor(int32_t id);

}  // namespace plat
