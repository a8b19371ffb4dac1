// The Targa reader over outside bytes on a memory stream: the header size,
// the whole decode and every row in both line orders.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/legacy/QonBGIOR_TGA.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  QonBGIOR_TGA reader;
  if (reader.Open(nullptr, data, static_cast<int32_t>(size)) != 0) return 0;
  int32_t width = 0, height = 0;
  // Pictures of more than a quarter of a million pixels only cost time and memory.
  if (reader.GetOutputSize(&width, &height, 0) == 0 && int64_t{width} * height <= (int64_t{1} << 18) &&
      reader.SetOutputSize(width, height) == 0) {
    plat::BitmapInfo info{};
    reader.FillBitmapInfo(&info);
    std::vector<uint8_t> rows(static_cast<size_t>(reader.GetBytesPerLine()) * 2);
    for (int32_t order : {1, 2}) {
      reader.SetLineOrder(order);
      reader.StartRead();
      int32_t got = 0;
      while (reader.ReadLines(2, &got, rows.data()) != nullptr) {
      }
      reader.StartRead();
      reader.ReadLines(3, &got, nullptr);
    }
  }
  reader.Close();
  return 0;
}
