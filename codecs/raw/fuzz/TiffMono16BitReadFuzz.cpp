// Fuzz target of the mono TIFF reader, which reads by path: the input is
// written to a file of its own and opened through a file storage.
// fuzz-max-len: 65536
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "codecs/raw/fuzz/RawLineReaderFuzz.h"
#include "codecs/raw/readers/QonBTiffMono16BitRead.h"

namespace {

// One file per process, removed at exit.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* dir = getenv("QON_TEST_TMP");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/qon-mono-fuzz-" + std::to_string(getpid()) + ".tif";
    atexit([] { std::remove(InputPath().c_str()); });
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > qon_fuzz::kMaxInput) return 0;
  const std::string& path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  QonZStorageFile storage(path.c_str());
  QonBTiffMono16BitRead reader;
  int32_t w = 0, h = 0;
  if (reader.Open(&storage, &w, &h, nullptr, nullptr, nullptr) == 0) {
    qon_fuzz::Drain(reader, w, h, qon_fuzz::kMaxLines);
    reader.Close();
  }
  return 0;
}
