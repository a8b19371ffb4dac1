// The thumbnail chain over outside files: the first byte picks the source
// node (0 the storage node on a JPEG, 1 on a BMP, 2 on a TIFF, each also
// through its block cache; 3 the JPEG node, 4 the YCbCr JPEG node, 5 the
// resampling JPEG node with a target from the second byte); the storage
// nodes also feed a chain of a zoom and a depth node. Every line is read,
// the image size capped.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "browser/QonNFilter.h"
#include "browser/QonNFltSources.h"
#include "browser/QonNImageFunctions.h"
#include "codecs/formats/access/QonBGIORAccess.h"

namespace {

// Big pictures add nothing but time.
constexpr int64_t kMaxPixels = int64_t(1) << 20;

bool Small(QonNGIOR* source) {
  const int64_t w = source->GetWidth(), h = source->GetHeight(), stride = source->GetStride();
  return w > 0 && h > 0 && w * h <= kMaxPixels && stride > 0 && stride < (1 << 22);
}

void ReadAll(QonNGIOR* source) {
  if (!Small(source)) return;
  std::vector<uint8_t> lines(size_t(source->GetStride()) * 3);
  for (int32_t y = 0; y < source->GetHeight();) {
    int32_t got = 0;
    source->ReadLines(3, &got, lines.data());
    if (got < 1) break;
    y += got;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  static QonBGIORAccessAllNoExifDLL readers;
  QonNSetReaderChooser(&readers);
  const uint8_t kind = data[0] % 6, target = data[1];
  data += 2;
  size -= 2;
  QonZStorageMemBrowse storage(data, int32_t(size));
  if (kind <= 2) {
    static const int32_t kCodes[] = {1, 0, 18};
    for (bool cached : {false, true}) {
      storage.Seek(0, QON_SEEK_BEGIN);
      QonNFltStorage node;
      if (node.Open(&storage, kCodes[kind], cached) != 0) continue;
      if (!Small(&node)) continue;
      if (!cached) {
        ReadAll(&node);
        continue;
      }
      // Through a chain: zoom to a small size in linear light, back to 8 bits.
      QonNFilter holder;
      if (holder.BuildChain(&node, 1 + target % 40, 1 + target / 7, nullptr, nullptr, 0, nullptr, target & 1))
        ReadAll(&holder);
      holder.ReleaseChain();
    }
  } else if (kind == 3) {
    QonNFltJpegRead node;
    if (node.Open(&storage) == 0) ReadAll(&node);
  } else if (kind == 4) {
    QonNFltJpegReadYCbCr node;
    if (node.Open(&storage) == 0) ReadAll(&node);
  } else {
    QonNFltJpegRead probe;
    if (probe.Open(&storage) != 0 || !Small(&probe)) return 0;
    probe.Release();
    storage.Seek(0, QON_SEEK_BEGIN);
    QonNFltJpegRead2 node;
    const int32_t w = target == 0 ? -1 : 1 + target % 64, h = target == 0 ? -1 : 1 + target / 4;
    if (node.Open(&storage, w, h) == 0) ReadAll(&node);
  }
  QonNSetReaderChooser(nullptr);
  return 0;
}
