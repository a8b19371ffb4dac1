// Fuzz target: area records read from one container chunk, then their
// bounds and crossings.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/QonZArea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qon-fuzz-area-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return 0;
  close(fd);
  bool written;
  {
    // A writer left open completes its file when it goes, so the scratch
    // file is removed only after it has gone.
    QonZFileFormat w;
    written = w.CreateFile(path.c_str()) == 0 && w.BeginChunk(1, 0) == 0 &&
              w.WriteData(data + 1, int64_t(size - 1)) == 0 && w.EndChunk() == 0 && w.Close() == 0;
  }
  if (!written) {
    unlink(path.c_str());
    return 0;
  }
  QonZFileFormat f;
  if (f.OpenRead(path.c_str()) == 0) {
    int32_t type, sub;
    int64_t len;
    if (f.ReadNextChunk(&type, &sub, &len) == 0) {
      // The first byte picks the class and whether the record has a header.
      std::unique_ptr<QonZArea> a(data[0] & 1 ? new QonZAreaRectRotate() : new QonZArea());
      if (a->ReadFrom(&f, (data[0] & 2) == 0) == 0) {
        const QonZRectD b = a->GetBounds();
        double xs[16];
        for (int i = 0; i <= 8; ++i) a->GetCrossings(b.y1 + (b.y2 - b.y1) * i / 8, xs, 16);
        std::unique_ptr<QonZArea> c(a->Clone());
      }
    }
    f.Close();
  }
  unlink(path.c_str());
  return 0;
}
