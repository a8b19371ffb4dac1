// Fuzz target: arbitrary bytes as a frame's developed-thumbnail cache file,
// read as the file record reads it (decode, trailer check, deletion of a
// rejected file). The time zone is UTC and the frame's file time the one
// the seeds carry, so valid trailers reach the end of the check; the last
// input byte picks the engine version.
// fuzz-max-len: 262144
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonG/QonGFileData/QonGFileDataThumbnailCache.h"

namespace {

constexpr int64_t kFileTime = 1719828000;  // 2024-07-01 10:00:00 UTC

struct Store {
  Store() {
    setenv("TZ", "UTC", 1);
    tzset();
    dir = (std::filesystem::temp_directory_path() / "qonmvifuzzXXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
    constexpr int32_t kBlock = 65536;
    mgr.InitRealMemory(int64_t{kBlock} * 256, nullptr, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 64, "fuzz", dir.c_str(), nullptr, int64_t{kBlock} * 65536);
    if (!sec) abort();
    path = dir + "/frame.mvi";
  }
  ~Store() {
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir, path;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Store store;
  if (size > (1u << 18)) return 0;
  FILE* f = fopen(store.path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  QonZTccb* image = store.sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  if (!image) return 0;
  const int32_t engineVersion = size && (data[size - 1] & 1) ? 10 : 15;
  const int16_t st = QonGThumbnailCacheFile::Read(store.path.c_str(), image, engineVersion, kFileTime);
  // A rejected file is gone; an accepted one stays.
  if ((st != 0) == std::filesystem::exists(store.path)) abort();
  store.sec->DeleteTccb(image);
  unlink(store.path.c_str());
  return 0;
}
