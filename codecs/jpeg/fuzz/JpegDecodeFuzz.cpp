// Fuzz target: full decoding of arbitrary bytes, row by row through the
// band sink and at one eighth of the size, for images of bounded size; and
// the reduced-size line decoder bound at 1/2, 1/4 and 1/8, every row pulled.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

namespace {

void DecodeReduced(QonZStorageMemBrowse& storage, int32_t scale) {
  storage.Seek(0, QON_SEEK_BEGIN);
  QonBHJpegReadStorage decoder;
  if (!decoder.Attach(&storage, scale)) return;
  QonBHJImageInfo info;
  if (!decoder.ReadHeader(&info, true)) return;
  // Bounded work: frames of at most a quarter of a megapixel.
  if (int64_t{info.width} * info.height > (1 << 18) || info.outputWidth <= 0 || info.outputHeight <= 0) return;
  std::vector<uint8_t> row(static_cast<size_t>(info.outputWidth) * 3);
  for (int32_t i = 0; i < info.outputHeight + 2; ++i) decoder.DecodeNext(row.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  QonZStorageMemBrowse storage(data, static_cast<int32_t>(size));
  for (int32_t scale : {2, 4, 8}) DecodeReduced(storage, scale);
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
