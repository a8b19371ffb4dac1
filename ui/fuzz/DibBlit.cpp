// Fuzz target: a DIB header, masks, colour table and pixel block of any
// bytes, made into a section and stretched onto a small bitmap at sizes and
// offsets taken from the input. Refusals are fine; any access outside the
// blocks is caught by the sanitizers.
//
// Input: 2 bytes info length (little-endian), 12 bytes of blit geometry
// (six signed 16-bit values), the info bytes, the pixel bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/DeviceContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 14 || size > 1 << 16) return 0;
  const size_t infoLength = data[0] | data[1] << 8;
  int16_t g[6];
  std::memcpy(g, data + 2, sizeof g);
  if (infoLength > size - 14) return 0;
  // Copies, so the library sees blocks of exactly these lengths.
  const std::vector<uint8_t> info(data + 14, data + 14 + infoLength);
  const std::vector<uint8_t> bits(data + 14 + infoLength, data + size);
  const auto* bi = reinterpret_cast<const plat::BitmapInfo*>(info.data());
  plat::PixelLayout layout;
  // Headers the layout accepts with a block too large for the fuzzer's
  // memory are still stretched (StretchDIBits allocates nothing).
  const bool small = layout.FromInfo(bi, info.size()) && layout.imageBytes <= 1 << 20;
  if (auto section = small ? plat::Bitmap::CreateSection(bi, info.size()) : nullptr) {
    section->GetPixel(g[0], g[1]);
    section->SetPixel(g[0], g[1], 0x123456);
  }
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectBitmap(plat::Bitmap::CreateSection(17, -9, 16));
  dc->StretchDIBits(g[0] % 32, g[1] % 32, g[2] % 64, g[3] % 64, g[4], g[5], g[2] % 48 + g[3] % 7, g[3] % 48,
                    bits.data(), bits.size(), bi, info.size(), 0, plat::kSrcCopy);
  return 0;
}
