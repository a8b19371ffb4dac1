// Fuzz target: double rectangles and scale-offset records read from the
// chunks of a container file of any bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qon-geometry-fuzz-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    QonZFileFormat f;
    if (f.OpenRead(path.c_str()) == 0) {
      for (int i = 0; i < 1000; ++i) {
        int32_t type = 0, subtype = 0;
        int64_t length = 0;
        if (f.ReadNextChunk(&type, &subtype, &length) != 0) break;
        // Chunk type 1 holds scale-offset records, any other rectangles.
        for (int k = 0; k < 8; ++k) {
          if (type == 1) {
            QonZScaleOffset s;
            if (s.ReadFrom(&f) != 0) break;
          } else {
            QonZRectD r;
            if (r.Read(&f) != 0) break;
            (void)r.GetInnerRect();
            (void)r.GetBoundingRect();
          }
        }
      }
      f.Close();
    }
  }
  unlink(path.c_str());
  return 0;
}
