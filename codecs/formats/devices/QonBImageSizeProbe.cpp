// The TIFF and BMP size probes.
#include "codecs/formats/devices/QonBImageSizeProbe.h"

#include <vector>

#include "codecs/formats/bmp/QonBBmpFile.h"
#include "codecs/formats/devices/QonBMDevice.h"
#include "codecs/formats/devices/QonBSplitPath.h"
#include "platform/File.h"

namespace {

// Finds pixel sizes by two separate routes. The TIFF probe walks the chain of directories itself,
// decoding numbers through ByteOrder, and stops once both dimensions are known; the directory
// limit ends a chain whose offsets loop. The BMP probe opens a mapped read stream, leaves the
// layout rules to QonBBmpParse and folds the resulting status into 1 or 0. Both write the optional
// outputs only on success, so a failed probe leaves the caller's values alone.
constexpr int kMaxDirectories = 16;

struct ByteOrder {
  bool big = false;
  uint16_t U16(const uint8_t* p) const { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
  uint32_t U32(const uint8_t* p) const {
    return big ? uint32_t(U16(p)) << 16 | U16(p + 2) : uint32_t(U16(p + 2)) << 16 | U16(p);
  }
};

}  // namespace

int32_t GetTiffImageSize(const char* path, uint32_t* width, uint32_t* height) {
  if (path == nullptr) return 0;
  plat::File file;
  if (!file.Open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting, plat::FileShare::DenyNone)) {
    return 0;
  }
  uint8_t head[8];
  if (file.ReadAt(0, head, 8) != 8) return 0;
  ByteOrder order;
  // Anything but "MM" is taken as little-endian, and the 42 that follows must then read correctly
  // in that order.
  order.big = head[0] == 'M' && head[1] == 'M';
  if (order.U16(head + 2) != 42) return 0;
  int64_t offset = order.U32(head + 4);
  bool haveWidth = false, haveHeight = false;
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> entries;
  for (int dir = 0; dir < kMaxDirectories && offset != 0; ++dir) {
    uint8_t countBytes[2];
    if (file.ReadAt(offset, countBytes, 2) != 2) return 0;
    const uint16_t count = order.U16(countBytes);
    // Ten entries need 10 * 12 + 4 = 124 bytes, the last 4 being the next directory's offset.
    entries.resize(size_t(count) * 12 + 4);
    const int64_t want = int64_t(entries.size());
    const int64_t got = file.ReadAt(offset + 2, entries.data(), want);
    // The entries must all be there; the next offset may be missing.
    if (got < want - 4) return 0;
    for (uint16_t i = 0; i < count; ++i) {
      const uint8_t* e = entries.data() + size_t(i) * 12;
      const uint16_t tag = order.U16(e), type = order.U16(e + 2);
      if (tag != 256 && tag != 257) continue;
      // A type 3 value fills only the first two bytes of its field: big-endian 02 80 00 00 is 640
      // through U16 but 41943040 through U32.
      const uint32_t value = type == 3 ? order.U16(e + 8) : order.U32(e + 8);
      if (tag == 256) {
        w = value;
        haveWidth = true;
      } else {
        h = value;
        haveHeight = true;
      }
      if (haveWidth && haveHeight) {
        if (width) *width = w;
        if (height) *height = h;
        return 1;
      }
    }
    // Without the next offset the chain cannot be followed, though this directory's entries were
    // still searched.
    if (got < want) return 0;
    offset = order.U32(entries.data() + size_t(count) * 12);
  }
  return 0;
}

int16_t ReadBmpImageSize(QonBMRead* stream, uint32_t* width, uint32_t* height) {
  int32_t size = 0;
  std::vector<uint8_t> copy;
  const uint8_t* data = QonBBmpReadWhole(stream, &size, &copy);
  if (data == nullptr || size < 2) return -1;
  if (data[0] != 'B' || data[1] != 'M') return QON_BMP_INVALID;
  QonBBmpLayout layout;
  const QonBBmpResult r = QonBBmpParse(data, size, &layout);
  if (!r.Ok()) return r.status;
  if (width) *width = uint32_t(layout.width);
  if (height) *height = uint32_t(layout.rows);
  return 0;
}

int32_t GetBmpImageSize(const char* path, uint32_t* width, uint32_t* height) {
  if (path == nullptr) return 0;
  QonBMRead_MSDOS stream;
  QonBSplitPath split(path);
  if (stream.Open(&split, nullptr, 0) != 0) return 0;
  const int16_t status = ReadBmpImageSize(&stream, width, height);
  stream.Close();
  return status == 0 ? 1 : 0;
}
