// Fuzz target of the sensor-dump line readers: every reader opens the input
// and reads its lines; the Kyocera reader also fills its header record.
// fuzz-max-len: 100000
#include <cstddef>
#include <cstdint>

#include "codecs/raw/fuzz/RawLineReaderFuzz.h"
#include "codecs/raw/readers/QonBRawReadFixedLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qon_fuzz::RunReader;
  RunReader<QonBRawReadKyocera>(data, size, nullptr, [](QonBRawReadKyocera& r) {
    KyoceraHeaderInfo info;
    r.GetHeaderInfo(&info);
    r.SkipLines(1);
  });
  RunReader<QonBRawReadCheez>(data, size);
  RunReader<QonBRawReadKyocera16>(data, size);
  RunReader<QonBRawReadChinon>(data, size);
  RunReader<QonBRawReadSanyo>(data, size);
  RunReader<QonBRawReadOlympus>(data, size);
  RunReader<QonBRawReadMamiya>(data, size);
  RunReader<QonBRawReadFuji>(data, size);
  RunReader<QonBRawReadNikonD1>(data, size);
  RunReader<QonBRawReadPanasonic0>(data, size);
  return 0;
}
