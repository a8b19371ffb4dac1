// Fuzz target: a colour reduction and its GIF bytes from any pixels and
// settings. The first bytes pick the size, gammas, precisions, parameters
// and seeded palette entries; the rest are the pixels (blue, green, red,
// fourth byte). Indices must stay inside the palette and the GIF must end
// with its trailer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "QonBasicLibs/colour/QonBGDecolorAdapters.h"
#include "QonBasicLibs/colour/QonBGMemoryImage.h"
#include "QonBasicLibs/colour/QonBGifWriteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 16;
  if (size <= kHead || size > (1u << 16)) return 0;
  const int32_t w = 1 + data[0] % 64, h = 1 + data[1] % 64;
  QonZDecolor d(data[2] & 1 ? QonZDecolorCodeSet::GifWriter : QonZDecolorCodeSet::Exported);
  d.SetGamma(data[3] / 32.0, data[4] / 32.0 - 1.0, data[5] / 64.0, data[6] * 20, data[7] * 20, 256 + data[8] * 16);
  d.SetParam(data[9] - 20, data[10] % 70 - 5, data[11] % 6 - 1, data[12] % 5 - 1);
  // Seeded entries: count and states from the head, colours from the pixels.
  const int seeds = data[13] % 24;
  for (int i = 0; i < seeds; ++i) {
    const size_t at = kHead + static_cast<size_t>(i) * 4;
    if (at + 4 > size) break;
    const QonZPixel32 px{data[at], data[at + 1], data[at + 2], 0};
    d.SetPalette(data[at + 3], &px, (data[at + 3] + data[14]) % 7);
  }
  QonBGMemoryImage src;
  if (src.Create(w, h, 4) != 0) return 0;
  std::vector<uint8_t>& px = src.Bytes();
  for (size_t i = 0; i < px.size(); ++i) px[i] = data[kHead + i % (size - kHead)];
  d.PreScan();
  QonBGMemoryImage idx;
  if (idx.Create(w, h, 1) != 0) return 0;
  if (QonBGDecolorScanHist(&src, &d, nullptr, 0, 0, 0, -1, -1, 4) != 0) abort();
  if (QonBGDecolorScan(&src, &d, nullptr, 0, 0, 0, -1, -1, 4) != 0) abort();
  if (QonBGDecolorMap(&idx, &d, &src, nullptr, 4, 0, 0, 0, -1, -1, 0, 0, 0) != 0) abort();
  QonZPixel32 pal[256];
  if (d.GetPalette(pal) != 256) abort();
  const std::vector<uint8_t> gif = QonBGifEncode(idx.Bytes().data(), w, h, pal, data[15] & 1, data[15] & 2);
  if (gif.size() < 13 + 768 + 14 || gif.back() != 0x3B) abort();
  return 0;
}
