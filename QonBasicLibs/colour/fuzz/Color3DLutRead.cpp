// Fuzz target: 3D lookup table data read as a bare grid in both byte
// orders and as a mapping stream, which then converts a few pixels.
// fuzz-max-len: 131072
#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZColor3DLut.h"
#include "QonBasicLibs/colour/QonZColor3DMapping.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 21)) return 0;
  for (uint8_t big : {0, 1}) {
    QonZStorageMemBrowse in(data, static_cast<int32_t>(size));
    QonZColor3DLut lut;
    if (lut.ReadGrid(&in, big) == 0 && (!lut.IsLoaded() || !lut.HasGrid())) __builtin_trap();
  }
  QonZStorageMemBrowse in(data, static_cast<int32_t>(size));
  QonZColor3DMapping mapping(4095);
  if (mapping.Load(&in) != 0) return 0;
  const uint16_t pixels[12] = {0, 0, 0, 4095, 4095, 4095, 65535, 0, 1000, 2048, 3000, 4000};
  uint16_t out[12];
  mapping.Apply(pixels, out, 4, 0);
  mapping.Apply(pixels, out, 4, 1);
  return 0;
}
