// Fuzz target: an image-list stream of any bytes is read; what is read is
// drawn, written and read again, and the second reading must take exactly
// the bytes the writing gave.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/ImageList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::vector<uint8_t> block(data, data + size);  // exactly this long
  size_t used = 0;
  auto list = plat::ImageList::Read(block.data(), block.size(), &used);
  if (!list) return 0;
  if (used > size) abort();
  auto canvas = plat::Bitmap::CreateCompatible(40, 40);
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectBitmap(canvas);
  for (int32_t k = 0; k < list->Count() && k < 8; ++k)
    list->Draw(*dc, k, -3, 5, plat::kIldSelected | plat::IndexToOverlayMask(uint32_t(k % 5)));
  std::vector<uint8_t> again;
  list->Write(&again);
  size_t usedAgain = 0;
  if (!plat::ImageList::Read(again.data(), again.size(), &usedAgain) || usedAgain != again.size()) abort();
  return 0;
}
