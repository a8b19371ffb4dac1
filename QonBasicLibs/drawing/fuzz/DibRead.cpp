// Fuzz target: packed bitmaps from outside bytes (a .bmp file or a bare
// packed bitmap): attachment, pixel reads, depth conversion and RLE
// expansion.
#include <cstdint>
#include <cstring>
#include <vector>

#include "QonBasicLibs/drawing/QonZDIB.h"

namespace {
void ReadPixels(const QonZDIB& d) {
  const int64_t w = d.GetWidth(), h = d.GetHeight();
  // Width and height come from the input's header, so the pixels read are capped at 262,144 over
  // all rows. A bitmap 1000 wide stops within row 262.
  int64_t budget = 1 << 18;
  for (int64_t y = 0; y < h && budget > 0; ++y)
    for (int64_t x = 0; x < w && budget > 0; ++x, --budget) {
      uint32_t c;
      uint64_t raw;
      d.GetPixelColor(int32_t(x), int32_t(y), &c);
      d.GetPixelRaw(int32_t(x), int32_t(y), &raw);
    }
  // At 24 bits a row of 17 pixels takes 51 bytes, padded to 52, so the odd width brings row
  // padding into play.
  for (int32_t bits : {1, 8, 16, 24, 32, 48}) {
    QonZDIB dst;
    if (dst.Create(17, 9, bits)) dst.CopyFrom(d, -3, 2, 40, 40, 1, 0);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t skip = (size >= 14 && data[0] == 'B' && data[1] == 'M') ? 14 : 0;
  const size_t n = size - skip;
  // 32-bit words give the header cast below its alignment; the extra word holds a remainder, as 5
  // bytes need 2 words.
  std::vector<uint32_t> block(n / 4 + 1);
  if (n) std::memcpy(block.data(), data + skip, n);
  QonZDIB d;
  if (d.Attach(block.data(), n)) ReadPixels(d);
  if (n >= 40) {
    const int64_t need = DIBDecodedSize(reinterpret_cast<const plat::BitmapInfoHeader*>(block.data()));
    // The size is computed from input fields, so it is bounded to below 64 MiB before allocating.
    if (need > 0 && need < (int64_t{64} << 20)) {
      std::vector<uint32_t> out(size_t(need) / 4 + 1);
      if (DIBDecodeRLE(block.data(), n, out.data(), size_t(need)) && d.Attach(out.data(), size_t(need))) ReadPixels(d);
    }
  }
  return 0;
}
