// The PICT reader over outside bytes on a memory stream: load (the frame),
// the whole decode and every row in both line orders.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/legacy/QonBGIOR_PCT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  // Frames of more than a quarter of a million pixels only cost time and memory.
  if (size >= 522) {
    auto at = [&](size_t i) { return int32_t{static_cast<int16_t>(data[i] << 8 | data[i + 1])}; };
    const int32_t h = at(518) - at(514);
    const int32_t w = at(520) - at(516);
    if (int64_t{w} * h > (int64_t{1} << 18)) return 0;
  }
  for (int32_t order : {1, 2}) {
    QonBGIOR_PCT reader;
    reader.SetLineOrder(order);
    if (reader.Open(nullptr, data, static_cast<int32_t>(size)) != 0) return 0;
    if (reader.LoadImage(0) == 0) {
      reader.GetBitmapInfo();
      reader.BeginRead();  // rows are read even after a failed decode
      std::vector<uint8_t> rows(static_cast<size_t>(reader.GetBytesPerLine()) * 2);
      int32_t got = 0;
      while (reader.ReadLines(2, &got, rows.data()) != nullptr && got > 0) {
      }
      reader.StartRead();
      while (reader.ReadLines(3, nullptr, nullptr) != nullptr) {
      }
      reader.EndRead();
      reader.UnloadImage();
    }
    reader.Close();
  }
  return 0;
}
