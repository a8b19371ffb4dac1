// Fuzz target: HSV table files of any bytes, read at a strength taken from
// the first byte, then applied to a row of every hue, saturation and value
// step.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/HsvAdjustTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  // One file per process, removed at exit.
  static const struct Scratch {
    std::string path =
        (std::filesystem::temp_directory_path() / ("qon-fuzz-hsv-" + std::to_string(getpid()) + ".txt")).string();
    ~Scratch() { std::remove(path.c_str()); }
  } scratch;
  const std::string& path = scratch.path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  HsvAdjustTable table;
  const int16_t st = table.LoadFile(path.c_str(), data[0]);
  if (st != 0 && st != HsvAdjustTable::kUnreadableLine) abort();
  std::vector<uint32_t> row(4096);
  for (uint32_t i = 0; i < row.size(); ++i) row[i] = i * 0x00010F07u;
  std::vector<uint32_t> mask(row.size(), 1);
  table.Apply(row.data(), static_cast<int32_t>(row.size()), nullptr);
  table.Apply(row.data(), static_cast<int32_t>(row.size()), mask.data());
  return 0;
}
