// Fuzz target of the Nikon NEF line reader: the input is the file.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>

#include "codecs/raw/fuzz/RawLineReaderFuzz.h"
#include "codecs/raw/readers/QonBRawReadNikonNEF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qon_fuzz::RunReader<QonBRawReadNikonNEF>(data, size);
  return 0;
}
