// The codec-layer BMP decoder over outside bytes on a memory stream: open,
// the bitmap header, palette and every row.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/bmp/QonBBmpFile.h"
#include "codecs/formats/bmp/QonBGDbmp.h"
#include "codecs/formats/codec/QonBGFio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  // Pictures of more than 16 MB (run-length files may claim them in a few
  // bytes) add nothing but time.
  QonBBmpLayout layout;
  if (QonBBmpParse(data, int64_t(size), &layout).Ok() && layout.rows * layout.paddedRowBytes > (1 << 24)) return 0;
  QonBGFioMem stream(data, static_cast<int32_t>(size));
  QonBGDbmp decoder(&stream);
  decoder.CheckSignature();
  if (decoder.Open() != 0) return 0;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0;
  decoder.GetImageInfo(&width, &height, &rowBytes, &bits, nullptr, 0, -1);
  const uint32_t infoSize = decoder.GetBitmapInfoSize(0, -1);
  if (infoSize >= 40) {
    std::vector<uint8_t> info(infoSize + 12);
    decoder.GetBitmapInfo(reinterpret_cast<plat::BitmapInfoHeader*>(info.data()), 0, -1);
  }
  if (decoder.BeginDecode(0, -1) == 0 && rowBytes > 0 && rowBytes < (1 << 24)) {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y <= height && y < 4096; ++y) {
      if (decoder.ReadLine(row.data()) != 0) break;
    }
    decoder.EndDecode();
  }
  decoder.Close();
  return 0;
}
