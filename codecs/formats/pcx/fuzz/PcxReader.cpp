// The PCX and DCX reader over outside bytes on a memory stream: the page
// count, every page loaded, its bitmap information and every row in both
// line orders. A file starting with the DCX magic is read in DCX mode.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/pcx/QonBGIOR_PCX.h"

namespace {

// Pages of more than a quarter of a million pixels only cost time and memory here.
bool SmallPage(const uint8_t* data, size_t size, size_t at) {
  if (at + QON_PCX_HEADER_BYTES > size) return true;
  QonBPcxHeader h;
  h.Parse(data + at);
  int64_t w = int64_t{h.xMax} - h.xMin + 1, hgt = int64_t{h.yMax} - h.yMin + 1;
  return w * hgt <= (int64_t{1} << 18);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  const bool dcx = size >= 4 && QonBGetLE32(data) == QON_DCX_MAGIC;
  if (dcx) {
    for (size_t i = 0; i < QON_DCX_MAX_PAGES && 8 + 4 * i <= size; ++i)
      if (!SmallPage(data, size, QonBGetLE32(data + 4 + 4 * i))) return 0;
  } else if (!SmallPage(data, size, 0)) {
    return 0;
  }
  QonBGIOR_PCX reader;
  reader.SetDcxMode(dcx);
  if (reader.Open(nullptr, data, static_cast<int32_t>(size)) != 0) return 0;
  const int32_t pages = reader.GetImageCount();
  for (int32_t page = 0; page < pages && page < 8; ++page) {
    if (reader.LoadImage(page) != 0) continue;
    int32_t infoSize = reader.GetBitmapInfoSize();
    if (infoSize >= 40) {
      std::vector<uint8_t> info(static_cast<size_t>(infoSize));
      reader.FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(info.data()));
    }
    std::vector<uint8_t> row(static_cast<size_t>(reader.GetBytesPerLine()) * 2);
    for (int32_t order : {1, 2}) {
      reader.SetLineOrder(order);
      reader.StartRead();
      int32_t got = 0;
      while (reader.ReadLines(2, &got, row.data()) != nullptr && got > 0) {
      }
      reader.StartRead();
      reader.ReadLines(3, &got, nullptr);
    }
    reader.UnloadImage();
  }
  reader.Close();
  return 0;
}
