// The ".img" reader over outside bytes on a memory stream: load, the bitmap
// information and every row, into its own buffer and a caller's.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/legacy/QonBGIOR_IMG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  QonBGIOR_IMG reader;
  if (reader.Open(nullptr, data, static_cast<int32_t>(size)) != 0) return 0;
  if (reader.LoadImage(0) == 0) {
    plat::BitmapInfo info{};
    reader.FillBitmapInfo(&info);
    reader.BeginRead();
    int32_t got = 0;
    while (reader.ReadLines(3, &got, nullptr) != nullptr && got > 0) {
    }
    std::vector<uint8_t> row(static_cast<size_t>(reader.GetBytesPerLine()));
    reader.StartRead();
    while (reader.ReadLines(1, &got, row.data()) != nullptr && got > 0) {
    }
    reader.EndRead();
    reader.UnloadImage();
  }
  reader.Close();
  return 0;
}
