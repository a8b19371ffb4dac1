// Fuzz target: the coded-stream reader and the bare decoder over arbitrary bytes.
#include <cstdint>

#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const int32_t n = static_cast<int32_t>(size);
  {
    QonZStorageMemBrowse src(data, n);
    QonZStorageMemoryWrite dst;
    uint8_t order = 0;
    int32_t subtype = 0;
    QonZHuffman().Decode(&src, &dst, 300, -1, &order, &subtype);
  }
  if (size > 1) {
    // The first byte picks a rebuild interval, the rest are coded bits.
    QonZStorageMemBrowse src(data + 1, n - 1);
    QonZStorageMemoryWrite dst;
    QonZHuffman().DecompressStorage(&src, &dst, static_cast<int8_t>(data[0]));
  }
  return 0;
}
