// Fuzz target: the chunked container reader over arbitrary file bytes.
// fuzz-max-len: 1048576
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZTime.h"

// Writes the input to a temporary file, since the reader opens by path, then walks its chunks
// until ReadNextChunk reports a nonzero status or 10000 passes are done. Chunks of type 1 go
// through QonZTime, others into a buffer that takes at most 4096 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qon-fuzz-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    QonZFileFormat f;
    if (f.OpenRead(path.c_str()) == 0) {
      std::vector<uint8_t> buf(4096);
      for (int i = 0; i < 10000; ++i) {
        int32_t type = 0, subtype = 0;
        int64_t length = 0;
        if (f.ReadNextChunk(&type, &subtype, &length) != 0) break;
        if (type == 1) {
          QonZTime t;
          t.ReadFrom(&f);
        } else if (length > 0) {
          f.ReadData(buf.data(), length < 4096 ? length : 4096);
        }
        // Steps back once, after the fourth chunk's content was consumed; i still advances, so
        // this cannot repeat forever.
        if (i == 3) f.UnreadChunk();
      }
      f.Close();
    }
  }
  unlink(path.c_str());
  return 0;
}
