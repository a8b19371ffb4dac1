// Fuzz target: the image model's records read from one container chunk.
// The first byte picks the record: 0 link descriptor, 1 body, 2 link body.
// fuzz-max-len: 65536
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "imaging/elements/QonFImageBody.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"

// Wraps everything after the selector byte as the data of one in-memory chunk of type 1, then
// steps onto that chunk before a record reads from it. An empty input has no selector and is
// dropped first, so data[0] and size - 1 stay in range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  QonZFileFormatMemory f(QonZFileFormatMemory::OneChunk(1, data + 1, size - 1, false));
  if (f.OpenRead("/fuzz/folder/c.qaf") != 0) return 0;
  int32_t type = 0, sub = 0;
  int64_t len = 0;
  if (f.ReadNextChunk(&type, &sub, &len) != 0) return 0;
  QonZRect r;
  // The remainder maps every byte value to a record: 7 reads a body, 8 a link body.
  switch (data[0] % 3) {
    case 0: {
      QonFImageLinkDescriptor d;
      d.SetBaseFolder("/fuzz/base/");
      if (d.ReadFrom(&f, nullptr) == 0 && d.GetPath(0)) QonFImageLinkDescriptor copy(d);
      break;
    }
    case 1: {
      QonFImageBody b;
      if (b.ReadFrom(&f, nullptr, 0) == 0) b.GetImageRect(&r, false, 0);
      break;
    }
    default: {
      QonFImageBodyLink b;
      if (b.ReadFrom(&f, nullptr, 0) == 0) {
        b.GetImageRect(&r, false, 0);
        b.IsLinkOnDisc();
        // The clone belongs to the caller, hence the delete.
        QonFImageBody* c = b.Clone();
        delete c;
      }
      break;
    }
  }
  f.Close();
  return 0;
}
