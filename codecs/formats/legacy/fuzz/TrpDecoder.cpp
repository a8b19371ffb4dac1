// The TRP decoder over outside bytes on a memory stream: every layer's
// header, position, palette and rows.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/legacy/QonBGDtrp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  // A kind 'A' picture is decoded whole on Open: sizes beyond 1 MB add
  // only time.
  if (size >= 9 && data[0] == 'A' && int64_t{data[5] << 8 | data[6]} * (data[7] << 8 | data[8]) * 3 > (1 << 20))
    return 0;
  QonBGFioMem stream(data, static_cast<int32_t>(size));
  QonBGDtrp decoder(&stream);
  if (decoder.Open() != 0) return 0;
  const int32_t count = decoder.GetImageCount();
  for (int32_t image = 0; image <= count && image < 16; ++image) {
    int32_t width = 0, height = 0, rowBytes = 0;
    if (decoder.GetImageInfo(&width, &height, &rowBytes, nullptr, nullptr, image, -1) != 0) continue;
    uint8_t header[60];
    int32_t xy[2];
    decoder.GetProperty(QON_BG_PROP_TRP_LAYER_HEADER, header, 0, image, -1);
    decoder.GetProperty(QON_BG_PROP_TRP_LAYER_POSITION, xy, 0, image, -1);
    uint8_t palette[1024];
    if (decoder.GetPaletteCount(image, -1) <= 256) decoder.GetPalette(palette, image, -1);
    if (int64_t{width} * height * 3 > (1 << 20)) continue;
    if (decoder.BeginDecode(image, -1) != 0) continue;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 1);
    while (decoder.ReadLine(row.data()) == 0) {
    }
    decoder.EndDecode();
  }
  decoder.Close();
  return 0;
}
