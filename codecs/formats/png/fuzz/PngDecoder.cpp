// The PNG decoder over outside bytes written to a scratch file: open, the
// bitmap header and palette, the whole decode and every row.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/devices/fuzz/FuzzScratchFile.h"
#include "codecs/formats/png/QonBGDpng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = qon_fuzz::ScratchPath("png");
  if (!qon_fuzz::WriteScratch(path, data, size)) return 0;
  QonBGDpng decoder(path.c_str());
  if (decoder.Open() != 0) return 0;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0;
  decoder.GetImageInfo(&width, &height, &rowBytes, &bits, nullptr, 0, -1);
  const uint32_t infoSize = decoder.GetBitmapInfoSize(0, -1);
  if (infoSize >= 40) {
    std::vector<uint8_t> info(infoSize + 12);
    decoder.GetBitmapInfo(reinterpret_cast<plat::BitmapInfoHeader*>(info.data()), 0, -1);
  }
  // Pictures of more than 16 M row bytes add nothing but time.
  if (int64_t{rowBytes} * height < (1 << 24) && decoder.BeginDecode(0, -1) == 0) {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y <= height; ++y) {
      if (decoder.ReadLine(row.data()) != 0) break;
    }
    decoder.EndDecode();
  }
  decoder.Close();
  return 0;
}
