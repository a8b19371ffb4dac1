// A 16 x 16 image list for the control tests: one filled square of each
// colour with a two-pixel transparent border.
#pragma once

#include <initializer_list>
#include <memory>

#include "ui/Bitmap.h"
#include "ui/ImageList.h"

namespace plat_test {

inline std::unique_ptr<plat::ImageList> SquareImages(std::initializer_list<plat::ColorRef> colours) {
  constexpr plat::ColorRef kClear = 0xFF00FF;
  auto list = plat::ImageList::Create(16, 16, plat::kIlcColor32 | plat::kIlcMask, 4, 4);
  for (plat::ColorRef c : colours) {
    auto b = plat::Bitmap::CreateSection(16, 16, 32);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) b->SetPixel(x, y, (x < 2 || y < 2 || x > 13 || y > 13) ? kClear : c);
    list->AddMasked(*b, kClear);
  }
  return list;
}

}  // namespace plat_test
