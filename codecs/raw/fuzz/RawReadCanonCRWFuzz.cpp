// Fuzz target of the Canon CRW line reader: the input is the file.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>

#include "codecs/raw/fuzz/RawLineReaderFuzz.h"
#include "codecs/raw/readers/QonBRawReadCanonCRW.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qon_fuzz::RunReader<QonBRawReadCanonCRW>(data, size);
  return 0;
}
