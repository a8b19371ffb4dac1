// The BMP size probe over outside bytes on a memory stream.
#include <cstddef>
#include <cstdint>

#include "codecs/formats/devices/QonBImageSizeProbe.h"
#include "codecs/formats/devices/QonBMDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > INT32_MAX) return 0;
  QonBMRead_Mem stream;
  if (stream.Open(nullptr, data, int32_t(size)) != 0) return 0;
  uint32_t w = 0, h = 0;
  ReadBmpImageSize(&stream, &w, &h);
  return 0;
}
