// Fuzz target of the Olympus ORF line reader: the input is the file; its
// last byte picks the packing mode (bit 0) and a crop area (bit 1: the
// columns and rows from 2 to 2 + the byte's value).
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>

#include "codecs/raw/fuzz/RawLineReaderFuzz.h"
#include "codecs/raw/readers/QonBRawReadOlympusORF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t last = data[size - 1];
  const int32_t area[4] = {2, 2, 2 + last, 2 + last};
  qon_fuzz::RunReader<QonBRawReadOlympusORF>(data, size, (last & 2) ? area : nullptr,
                                             [&](QonBRawReadOlympusORF& r) { r.SetPackingMode(last & 1 ? 2 : 1); });
  return 0;
}
