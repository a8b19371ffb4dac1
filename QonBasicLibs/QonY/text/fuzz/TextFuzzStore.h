// The tile store and text services a text-library fuzz target draws with,
// in a private swap folder that is removed when the process ends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "QonBasicLibs/QonY/text/TextObjectServices.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"

namespace qonfuzz {

struct TextFuzzStore {
  explicit TextFuzzStore(const char* prefix) {
    constexpr int64_t kMB = int64_t{1} << 20;
    dir = std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    if (QonXTccbHost::Init(64 * kMB, 256 * kMB, dir.c_str(), true, true, 64 * kMB, 65536) != 0) std::abort();
    QonYInstallTextObjectServices();
  }
  ~TextFuzzStore() {
    QonXTccbHost::Term();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

}  // namespace qonfuzz
