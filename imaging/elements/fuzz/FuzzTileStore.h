// What the element fuzz targets share: a tile store started once over a
// folder of its own (in memory when the machine has /dev/shm, since every
// input is written to files and synced), removed at exit.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"

namespace fuzzstore {

// The folder "qon-fuzz-<tag>-<pid>"; the tag of the first call names it.
inline const std::string& Folder(const char* tag = "elements") {
  static const std::string folder = [tag] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path();
    return (base / ("qon-fuzz-" + std::string(tag) + "-" + std::to_string(getpid()))).string();
  }();
  return folder;
}

// Starts the store the first time; aborts when it cannot start.
inline void Start(const char* tag) {
  static bool started = false;
  if (started) return;
  started = true;
  std::filesystem::create_directories(Folder(tag));
  if (QonXTccbHost::Init(int64_t{64} << 20, uint64_t{256} << 20, Folder().c_str(), false, true, int64_t{64} << 20,
                         16384) != 0)
    abort();
  std::atexit([] {
    QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
}

// The bytes as a file; false when it cannot be written.
inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return true;
}

// Opens the container and lets the drawing object read the record of its
// first chunk: 0 when it was read whole.
template <class T>
int16_t ReadFirstChunk(const std::string& path, T* object) {
  QonZFileFormat f;
  int16_t s = f.OpenRead(path.c_str());
  int32_t type = 0, sub = 0;
  int64_t length = 0;
  if (s == 0) s = f.ReadNextChunk(&type, &sub, &length);
  if (s == 0) s = object->ReadFrom(&f, 0, 0, false);
  f.Close();
  return s;
}

// A container of one chunk of the type holding the object's record: 0 when
// written.
template <class T>
int16_t WriteOneChunk(const std::string& path, int32_t type, T* object) {
  QonZFileFormat w;
  int16_t s = w.CreateFile(path.c_str());
  if (s == 0) s = w.BeginChunk(type, 0);
  if (s == 0) s = object->WriteTo(&w, 0, 0, 0, 0, false);
  if (s == 0) s = w.EndChunk();
  w.Close();
  return s;
}

}  // namespace fuzzstore
