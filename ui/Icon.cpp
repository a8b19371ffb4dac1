// Icons and cursors of the drawing layer.
#include "ui/Icon.h"

#include <cstdlib>

namespace plat {

// The copies are checked as well as the input, because GetInfo, Width and Height use the bitmaps
// without a null test.
std::shared_ptr<Icon> Icon::Create(const IconInfo& info) {
  if (!info.mask || info.mask->BitCount() != 1 || !info.colour) return nullptr;
  if (info.colour->Width() != info.mask->Width() || info.colour->Height() != info.mask->Height()) return nullptr;
  auto icon = std::make_shared<Icon>();
  icon->info_ = info;
  icon->info_.mask = info.mask->Copy();
  icon->info_.colour = info.colour->Copy();
  if (!icon->info_.mask || !icon->info_.colour) return nullptr;
  return icon;
}

IconInfo Icon::GetInfo() const {
  IconInfo out = info_;
  out.mask = info_.mask->Copy();
  out.colour = info_.colour->Copy();
  return out;
}

namespace {

constexpr int32_t kCursorSize = 32;

// Shapes of the standard cursors: 0 outside, 1 outline (black), 2 inside
// (white).
int32_t ArrowShape(int32_t x, int32_t y) {
  // A triangle with its tip at (0, 0), 16 rows high, and a short tail.
  if (y < 16 && x <= y * 2 / 3) return (x == 0 || x == y * 2 / 3 || y == 15) ? 1 : 2;
  // The tail moves right one column every two rows, from columns 3 to 6 on row 12 to columns 7 to
  // 10 on row 20. The triangle is tested first and covers it down to row 15.
  if (y >= 12 && y < 21 && x >= 3 + (y - 12) / 2 && x <= 6 + (y - 12) / 2) return (x == 3 + (y - 12) / 2 || x == 6 + (y - 12) / 2 || y == 20) ? 1 : 2;
  return 0;
}

int32_t HourglassShape(int32_t x, int32_t y) {
  // Two triangles meeting at (15, 15) between bars on rows 4 and 26.
  if (y < 4 || y > 26 || x < 6 || x > 24) return 0;
  if (y == 4 || y == 26) return 1;
  // Half the width of the row: 8 on row 5, so columns 7 to 23, and 0 on row 15, which leaves one
  // outline pixel at the neck.
  const int32_t half = std::abs(y - 15) * 9 / 11;
  if (std::abs(x - 15) > half) return 0;
  return std::abs(x - 15) == half ? 1 : 2;
}

std::shared_ptr<Icon> MakeCursor(int32_t (*shape)(int32_t, int32_t), int32_t hotX, int32_t hotY) {
  IconInfo info;
  info.isIcon = false;
  info.hotX = hotX;
  info.hotY = hotY;
  info.mask = Bitmap::CreateSection(kCursorSize, kCursorSize, 1);
  info.colour = Bitmap::CreateSection(kCursorSize, kCursorSize, 32);
  if (!info.mask || !info.colour) return nullptr;
  for (int32_t y = 0; y < kCursorSize; ++y)
    for (int32_t x = 0; x < kCursorSize; ++x) {
      const int32_t s = shape(x, y);
      // Outside the shape the mask is white, which means transparent, and the colour stays black.
      info.mask->SetPixel(x, y, s == 0 ? 0xFFFFFF : 0);
      info.colour->SetPixel(x, y, s == 2 ? 0xFFFFFF : 0);
    }
  return Icon::Create(info);
}

}  // namespace

// Each call builds a new icon, so callers do not share one.
std::shared_ptr<Icon> LoadStandardCursor(int32_t id) {
  if (id == kCursorArrow) return MakeCursor(ArrowShape, 0, 0);
  if (id == kCursorWait) return MakeCursor(HourglassShape, 15, 15);
  return nullptr;
}

}  // namespace plat
