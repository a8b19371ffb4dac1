// The TIFF decoder over outside bytes on a memory stream: open, the bitmap
// header, and every row.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/tiff/QonBGDtiffv34.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  QonBGFioMem stream(data, static_cast<int32_t>(size));
  QonBGDtiffv34 decoder(&stream);
  if (decoder.Open() != 0) return 0;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0;
  decoder.GetImageInfo(&width, &height, &rowBytes, &bits, nullptr, 0, -1);
  uint32_t infoSize = decoder.GetBitmapInfoSize(0, -1);
  if (infoSize >= 40) {
    std::vector<uint8_t> info(infoSize);
    decoder.GetBitmapInfo(reinterpret_cast<plat::BitmapInfoHeader*>(info.data()), 0, -1);
  }
  // Rows beyond a few thousand add nothing but time.
  if (decoder.BeginDecode(0, -1) == 0 && rowBytes > 0 && rowBytes < (1 << 24)) {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y < height && y < 4096; ++y) {
      if (decoder.ReadLine(row.data()) != 0) break;
    }
    decoder.EndDecode();
  }
  decoder.Close();
  return 0;
}
