// Fuzz target: the lossless tile decoder over arbitrary bytes. The first
// four bytes choose the component mode, the format and the tile size (at
// most 64 x 64); the rest is the stream. Every row of a decoded tile is read
// back whole, from a column inside the row and with a negative count.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/front/QonEJLossLessDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > (1u << 20)) return 0;
  const int32_t mode = (data[0] & 1) ? 3 : 1;
  const int32_t formats[] = {17, 48, -2, 16};
  const int32_t format = formats[(data[0] >> 1) & 3];
  const int32_t width = data[1] % 65;
  const int32_t height = data[2] % 65;
  const int32_t column = data[3] % 66;
  QonZStorageMemBrowse storage(data + 4, static_cast<int32_t>(size - 4));
  QonEJLossLessDecoder d;
  if (d.DecodeTile(&storage, mode, format, width, height) != 0) return 0;
  std::vector<uint16_t> row(static_cast<size_t>(d.GetWidth()) * 3 + 3);
  for (int32_t y = 0; y < d.GetHeight(); ++y) {
    d.GetTileRow(row.data(), y, 0, -1);
    d.GetTileRow(row.data(), y, column, -1);
    d.GetTileRow(row.data(), y, column, 2);
  }
  return 0;
}
