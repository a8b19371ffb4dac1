// Fuzz target: coded blocks of any bytes. The first two bytes choose the
// unit count (1..4096) and the decoder; the rest is the coded data. A
// successful decode must encode again and decode to the same units.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QonBasicLibs/tiles/TccbBlockCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t n = 1 + ((data[0] | data[1] << 8) & 4095);
  const bool alpha = data[1] & 0x80;
  const uint8_t* coded = data + 2;
  const int64_t length = static_cast<int64_t>(size - 2);
  std::vector<uint32_t> units(static_cast<size_t>(n), 0);
  const int32_t used = alpha ? TccbBlockDecode2(units.data(), coded, length, n)
                             : TccbBlockDecode(units.data(), coded, length, n);
  if (used < 0) return 0;
  if (used > length) abort();
  std::vector<uint8_t> again(static_cast<size_t>(n) * 4 + 1);
  const int32_t written = alpha ? TccbBlockEncode2(units.data(), again.data(), n)
                                : TccbBlockEncode(units.data(), again.data(), n);
  std::vector<uint32_t> back(static_cast<size_t>(n), 0);
  const int32_t reused = alpha ? TccbBlockDecode2(back.data(), again.data(), written, n)
                               : TccbBlockDecode(back.data(), again.data(), written, n);
  if (reused != written) abort();
  for (int32_t i = 0; i < n; ++i)
    if ((alpha ? (units[i] ^ back[i]) >> 24 : units[i] ^ back[i]) != 0) abort();
  return 0;
}
