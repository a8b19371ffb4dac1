// Fuzz target: arbitrary bytes as a raw frame's developed-thumbnail cache
// file, read through the frame's record (decode, trailer check, deletion of
// a rejected file). The time zone is UTC and the raw file's time the one the
// seeds carry, so valid trailers reach the end of the check; the last input
// byte picks the engine version.
// fuzz-max-len: 262144
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonG/QonGFileData/QonGFileData.h"

namespace {

constexpr int64_t kFileTime = 1719828000;  // 2024-07-01 10:00:00 UTC

struct Frame {
  Frame() {
    setenv("TZ", "UTC", 1);
    tzset();
    dir = (std::filesystem::temp_directory_path() / "qonmvifuzzXXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
    if (QonXTccbHost::Init(32 * QonXTccbHost::kMB, 16 * QonXTccbHost::kMB, dir.c_str(), false, true,
                           256 * QonXTccbHost::kMB, 65536) != 0)
      abort();
    raw = dir + "/IMG_0001.nef";
    cache = dir + "/IMG_0001.mvi";
    FILE* f = fopen(raw.c_str(), "wb");
    if (!f) abort();
    fputs("raw", f);
    fclose(f);
    const utimbuf times{static_cast<time_t>(kFileTime), static_cast<time_t>(kFileTime)};
    if (utime(raw.c_str(), &times) != 0) abort();
    QonYPathSpecA path;
    if (path.SetPath(raw.c_str()) != 0 || record.SelectFile(path) != 0 || record.GetKindFlag() != 1) abort();
  }
  ~Frame() {
    record.ReleaseAllImages();
    QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir, raw, cache;
  QonGFileData record;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Frame frame;
  if (size > (1u << 18)) return 0;
  FILE* f = fopen(frame.cache.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  QonZSetEngineVersion(size && (data[size - 1] & 1) ? 10 : 15);
  QonZObjRef out;
  const int16_t st = frame.record.ReadDevelopedThumbnail(&out);
  // A rejected file is gone and nothing handed out; an accepted one stays.
  if ((st != 0) == std::filesystem::exists(frame.cache) || (st == 0) != (out.object != nullptr)) abort();
  unlink(frame.cache.c_str());
  return 0;
}
