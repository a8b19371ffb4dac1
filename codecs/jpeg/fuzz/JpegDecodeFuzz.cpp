// Fuzz target: full decoding of arbitrary bytes, row by row through the
// band sink and at one eighth of the size, for images of bounded size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  QonZStorageMemBrowse storage(data, static_cast<int32_t>(size));
  for (int pass = 0; pass < 2; ++pass) {
    storage.Seek(0, QON_SEEK_BEGIN);
    QonBHJpegReadStorage decoder;
    if (!decoder.Attach(&storage, 1)) return 0;
    QonBHJImageInfo info;
    if (!decoder.ReadHeader(&info, false)) return 0;
    // Bounded work: at most a quarter of a megapixel.
    if (info.width <= 0 || info.height <= 0 || int64_t{info.width} * info.height > (1 << 18)) return 0;
    decoder.RewindStorage();
    try {
      QonBHJDIBWriter sink(&decoder.info);
      if (pass == 0) {
        decoder.sink = &sink;
        std::vector<uint8_t> row(static_cast<size_t>(info.width) * 3 + 16);
        for (int32_t i = 0; i < info.height + 2; ++i) {
          if (!decoder.DecodeNext(row.data())) break;
        }
      } else {
        decoder.StartDecode(&sink, true, false);
      }
    } catch (...) {
      // Sink construction refused the frame.
    }
  }
  return 0;
}
