// Fuzz target of the sensor-dump line readers (the Mamiya TIFF reader and
// the cropping Mamiya readers among them): every reader opens the input and
// reads its lines; the Kyocera reader also fills its header record.
// fuzz-max-len: 100000
#include <cstddef>
#include <cstdint>

#include "codecs/raw/fuzz/RawLineReaderFuzz.h"
#include "codecs/raw/readers/QonBRawReadFixedLayout.h"
#include "codecs/raw/readers/QonBRawReadMamiya1.h"
#include "codecs/raw/readers/QonBRawReadMamiyaCrop.h"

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
  RunReader<QonBRawReadMamiya1>(data, size);
  // A crop from the input's first bytes.
  int32_t area[4] = {0, 0, 64, 64};
  if (size >= 4) area[0] = data[0] * 16, area[1] = data[1] * 16, area[2] = area[0] + data[2], area[3] = area[1] + data[3];
  RunReader<QonBRawReadMamiya2>(data, size, area, [](QonBRawReadMamiya2&) {});
  RunReader<QonBRawReadMamiya3>(data, size, area, [](QonBRawReadMamiya3&) {});
  return 0;
}
