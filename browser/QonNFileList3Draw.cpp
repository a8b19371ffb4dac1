// The small pictures the owner-drawn rows put over an item's icon: the
// shared overlay (a blue hand bar along the bottom), the shortcut overlay
// (a white box with a black arrow in the lower left corner) and the mark
// (a 16 x 8 orange flag).
#include "browser/QonNFileList3.h"
#include "ui/Bitmap.h"

namespace {

constexpr plat::ColorRef kClear = plat::Rgb(255, 0, 255);

std::shared_ptr<plat::Bitmap> Blank(int32_t w, int32_t h) {
  auto b = plat::Bitmap::CreateSection(w, h, 32);
  if (!b) return b;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->SetPixel(x, y, kClear);
  return b;
}

}  // namespace

void QonNFileList3::MakeOverlayImages() {
  overlayImages_ = plat::ImageList::Create(16, 16, plat::kIlcColor32 | plat::kIlcMask, 3, 0);
  markImages_ = plat::ImageList::Create(16, 8, plat::kIlcColor32 | plat::kIlcMask, 1, 0);
  if (overlayImages_) {
    auto none = Blank(16, 16);
    auto shared = Blank(16, 16);
    auto shortcut = Blank(16, 16);
    if (none && shared && shortcut) {
      for (int32_t y = 13; y < 16; ++y)
        for (int32_t x = 2; x < 14; ++x) shared->SetPixel(x, y, plat::Rgb(40, 80, 200));
      for (int32_t y = 9; y < 16; ++y)
        for (int32_t x = 0; x < 7; ++x) {
          const bool frame = x == 0 || y == 9 || x == 6 || y == 15;
          shortcut->SetPixel(x, y, frame ? plat::Rgb(0, 0, 0) : plat::Rgb(255, 255, 255));
        }
      for (int32_t i = 0; i < 4; ++i) shortcut->SetPixel(2 + i, 13 - i, plat::Rgb(0, 0, 0));
      shortcut->SetPixel(4, 11, plat::Rgb(0, 0, 0));
      shortcut->SetPixel(5, 11, plat::Rgb(0, 0, 0));
      shortcut->SetPixel(5, 12, plat::Rgb(0, 0, 0));
      overlayImages_->AddMasked(*none, kClear);
      overlayImages_->AddMasked(*shared, kClear);
      overlayImages_->AddMasked(*shortcut, kClear);
    }
  }
  if (markImages_) {
    if (auto mark = Blank(16, 8)) {
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8 - y; ++x) mark->SetPixel(x, y, plat::Rgb(255, 140, 0));
      markImages_->AddMasked(*mark, kClear);
    }
  }
}
