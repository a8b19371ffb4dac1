// The GIF decoder over outside bytes on a memory stream: open, palette,
// properties, the decode and every row.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/gif/QonBGDgif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  QonBGFioMem stream(data, static_cast<int32_t>(size));
  QonBGDgif decoder(&stream);
  if (decoder.Open() != 0) return 0;
  int32_t width = 0, height = 0, rowBytes = 0, value = 0;
  decoder.GetImageInfo(&width, &height, &rowBytes, nullptr, nullptr, 0, -1);
  decoder.GetProperty(QON_BG_PROP_GIF_TRANSPARENT, &value, 0, 0, -1);
  decoder.GetProperty(QON_BG_PROP_GIF_TRANSPARENT_INDEX, &value, 0, 0, -1);
  std::vector<uint8_t> palette(static_cast<size_t>(decoder.GetPaletteCount(0, -1)) * 4 + 4);
  decoder.GetPalette(palette.data(), 0, -1);
  // The whole image is held in memory: sizes beyond 1 MB add only time.
  if (int64_t{rowBytes} * height > (1 << 20)) return 0;
  if (decoder.BeginDecode(0, -1) == 0) {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 1);
    while (decoder.ReadLine(row.data()) == 0) {
    }
    decoder.EndDecode();
  }
  decoder.Close();
  return 0;
}
