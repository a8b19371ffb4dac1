// The general BMP reader over outside bytes on a memory stream: load, the
// bitmap information, every row in both line orders.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/bmp/QonBBmpFile.h"
#include "codecs/formats/bmp/QonBGIOR_BMP.h"
#include "codecs/formats/devices/QonBMDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > INT32_MAX) return 0;
  // Pictures of more than 16 MB (run-length files may claim them in a few
  // bytes) add nothing but time.
  QonBBmpLayout layout;
  if (QonBBmpParse(data, int64_t(size), &layout).Ok() && layout.rows * layout.paddedRowBytes > (1 << 24)) return 0;
  for (int32_t order : {1, 2}) {
    QonBMRead_Mem stream;
    if (stream.Open(nullptr, data, int32_t(size)) != 0) return 0;
    QonBGIOR_BMP reader;
    reader.SetStream(&stream);
    reader.SetLineOrder(order);
    if (reader.LoadImage(0) != 0) return 0;
    const int32_t infoSize = reader.GetBitmapInfoSize();
    if (infoSize >= 40) {
      std::vector<uint8_t> info(static_cast<size_t>(infoSize));
      reader.FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(info.data()));
    }
    const int32_t rowBytes = reader.GetBytesPerLine();
    if (rowBytes > 0 && rowBytes < (1 << 24)) {
      std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
      reader.StartRead();
      int32_t got = 0;
      for (int32_t y = 0; y < reader.GetHeight() && y < 4096; ++y) {
        if (y % 2 ? !reader.ReadLines(1, &got, row.data()) : !reader.ReadLines(1, &got, nullptr)) break;
      }
    }
    reader.UnloadImage();
  }
  return 0;
}
