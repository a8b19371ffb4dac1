// The MAG decoder over outside bytes on a memory stream: palette, lines,
// and a seek back.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/legacy/QonBGDmag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  QonBGFioMem stream(data, static_cast<int32_t>(size));
  QonBGDmag decoder(&stream);
  if (decoder.Open() != 0) return 0;
  int32_t height = 0, rowBytes = 0;
  decoder.GetImageInfo(nullptr, &height, &rowBytes, nullptr, nullptr, 0, -1);
  uint8_t palette[1024];
  decoder.GetPalette(palette, 0, -1);
  // Lines made of copies need no data: bound the work, not the lines.
  const int64_t lines = (int64_t{1} << 22) / (rowBytes > 0 ? rowBytes : 1);
  if (decoder.BeginDecode(0, -1) == 0) {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 1);
    int32_t y = 0;
    while (y < lines && decoder.ReadLine(row.data()) == 0) ++y;
    if (y > 1) decoder.SetLinePosition(y / 2);
    decoder.ReadLine(row.data());
    decoder.EndDecode();
  }
  decoder.Close();
  return 0;
}
