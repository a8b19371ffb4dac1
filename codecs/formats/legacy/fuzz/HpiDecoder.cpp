// The HPI decoder over outside bytes on a memory stream.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/legacy/QonBGDhpi.h"

// Opens the input as an image, reads rows until ReadLine fails, then moves to the middle line and
// reads once more before closing; input that does not open is dropped at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  QonBGFioMem stream(data, static_cast<int32_t>(size));
  QonBGDhpi decoder(&stream);
  if (decoder.Open() != 0) return 0;
  int32_t height = 0, rowBytes = 0;
  decoder.GetImageInfo(nullptr, &height, &rowBytes, nullptr, nullptr, 0, -1);
  if (decoder.BeginDecode(0, -1) == 0) {
    // The extra byte keeps the vector non-empty when rowBytes is 0.
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 1);
    while (decoder.ReadLine(row.data()) == 0) {
    }
    if (height > 0) decoder.SetLinePosition(height / 2);
    decoder.ReadLine(row.data());
    decoder.EndDecode();
  }
  decoder.Close();
  return 0;
}
