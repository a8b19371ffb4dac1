// One scratch file per fuzz process, for targets whose code under test
// opens a path; removed at exit.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace qon_fuzz {

inline const std::string& ScratchPath(const char* tag) {
  static const struct Scratch {
    explicit Scratch(const char* t)
        : path((std::filesystem::temp_directory_path() / ("qon-fuzz-" + std::string(t) + "-" +
                                                          std::to_string(getpid()))).string()) {}
    ~Scratch() { std::remove(path.c_str()); }
    std::string path;
  } scratch(tag);
  return scratch.path;
}

// Writes the input to the scratch file; false when it cannot.
inline bool WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty input has no bytes to write (and may come as a null pointer).
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace qon_fuzz
