// Fuzz target: the application-segment rewrites and the transfer reader's
// header reading over arbitrary sources, into a growable memory storage and
// into one that refuses bytes after a limit taken from the input.
#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "codecs/jpeg/QonBHJpegAppReplace.h"

namespace {

// Takes a write whole or refuses it whole: on refusal the length is set to 0 and nothing reaches
// the base class, so a rewrite meets a failing output partway through.
class LimitedStorage : public QonZStorageMemoryWrite {
public:
  explicit LimitedStorage(int32_t limit) : limit_(limit) {}
  int16_t Write(const void* src, int32_t* length) override {
    // The sum is made in 64 bits so that a large length cannot overflow past the test.
    if (int64_t{GetSize()} + *length > limit_) {
      *length = 0;
      return QON_STORAGE_ERR_WRITE;
    }
    return QonZStorageMemoryWrite::Write(src, length);
  }

private:
  int32_t limit_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  // The first byte gives a limit from 0 to 16320 in steps of 64; the remaining bytes, possibly
  // none, are the JPEG source.
  const int32_t limit = int32_t(data[0]) * 64;
  const uint8_t* stream = data + 1;
  const int32_t n = int32_t(size - 1);

  JpegAppSegments table;
  static const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
  static const uint8_t icc[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 0, 0};
  table.SetEntry(1, exif, sizeof exif);
  table.SetEntry(2, icc, sizeof icc);

  // The first pass writes to the growing storage, the second to the limited one. Only the input is
  // rewound between rewrites; all three share one output. Their results are ignored, since a
  // refusal is an expected outcome.
  for (int pass = 0; pass < 2; ++pass) {
    QonZStorageMemBrowse in(stream, n);
    QonZStorageMemoryWrite grow;
    LimitedStorage limited(limit);
    QonZStorage* out = pass == 0 ? static_cast<QonZStorage*>(&grow) : &limited;
    {
      QonBHJpegAppReplace r;
      r.ReplaceApp1(&in, out, &table);
    }
    in.Seek(0, QON_SEEK_BEGIN);
    {
      QonBHJpegAppReplace r;
      r.ReplaceAppSegments(&in, out, &table);
    }
    in.Seek(0, QON_SEEK_BEGIN);
    {
      QonBHJpegAppReplace r;
      r.StripAppSegments(&in, out);
    }
  }
  QonZStorageMemBrowse in(stream, n);
  QonBHJpegXferStorage x;
  if (x.Attach(&in)) {
    QonBHJImageInfo info;
    x.GetInfo(&info);
  }
  return 0;
}
