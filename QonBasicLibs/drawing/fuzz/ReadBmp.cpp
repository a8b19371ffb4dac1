// Fuzz target: whole .bmp files through QonZDIB::ReadBmp, then every pixel
// of what was read (a bounded number) through the colour reads.
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/drawing/QonZDIB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t(1) << 24)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  QonZStorageMemory storage(bytes.data(), int32_t(bytes.size()));
  QonZDIB d;
  if (d.ReadBmp(&storage) != 0) return 0;
  int64_t budget = 1 << 16;
  uint32_t sum = 0;
  for (int32_t y = 0; y < d.GetHeight() && budget > 0; ++y)
    for (int32_t x = 0; x < d.GetWidth() && budget > 0; ++x, --budget) sum += d.GetPixelColor(x, y);
  const uint8_t colour[4] = {1, 2, 3, 4};
  d.FillMasked({-1, -1, 3, 3}, colour, 0x00FF00FF);
  return int(sum & 0);
}
