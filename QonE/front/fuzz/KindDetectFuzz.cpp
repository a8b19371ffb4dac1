// Fuzz target: kind detection over arbitrary file contents. The first byte
// picks the extension (TIFF, JPEG, Panasonic raw, DNG); the rest is written
// to a file of this process that DetectRawKind reads.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonE/front/QonEEngineFront.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static const char* kExtensions[] = {".tif", ".jpg", ".raw", ".dng"};
  static const std::string base =
      std::filesystem::temp_directory_path().string() + "/qon-kind-fuzz-" + std::to_string(getpid());
  const std::string path = base + kExtensions[data[0] % 4];
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  } else {
    return 0;
  }
  QonYPathSpecA file;
  if (file.SetPath(path.c_str()) == 0) DetectRawKind(file, true);
  std::remove(path.c_str());
  return 0;
}
