// The Photoshop document reader over outside bytes from memory: open, the
// thumbnail, every page's bitmap information and lines, with and without a
// matte.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/psd/QonBGIOR_PSD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > INT32_MAX) return 0;
  QonBGIOR_PSD reader;
  if (reader.Open(nullptr, data, static_cast<int32_t>(size)) != 0) return 0;
  const int32_t thumbnail = reader.GetThumbnailSize();
  if (thumbnail > 0) {
    std::vector<uint8_t> dib(static_cast<size_t>(thumbnail));
    reader.GetThumbnail(dib.data());
  }
  const uint32_t white = 0x00FFFFFF;
  for (int32_t page = 0; page < reader.GetImageCount() && page < 64; ++page) {
    reader.SetMatteColour(page % 2 ? &white : nullptr);
    if (reader.LoadImage(page) != 0) continue;
    std::vector<uint8_t> info(static_cast<size_t>(reader.GetBitmapInfoSize()) + 4);
    reader.FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(info.data()));
    int32_t got = 0;
    for (int32_t y = 0; y < reader.GetHeight() && y < 2048; y += got > 0 ? got : 1) {
      if (!reader.ReadLines(3, &got, nullptr)) break;
    }
    reader.UnloadImage();
  }
  return 0;
}
