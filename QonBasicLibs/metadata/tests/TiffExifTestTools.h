// Shared helpers of the metadata tests that call outside tools: running a
// command for its output, whole-file reads and writes, a JPEG made by
// ImageMagick carrying an Exif block, and values out of exiftool's JSON.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"

namespace qon_test {

inline std::string Shell(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

inline bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool HaveImageTools() {
  return HaveTool("exiftool") && std::system("convert -version 2>/dev/null | grep -q ImageMagick") == 0;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A JPEG made by ImageMagick without metadata, with the Exif block as its
// first segment; false when the block does not fit one segment.
inline bool WriteJpegWithExif(const std::string& path, const QonZBuffer<uint8_t>& block) {
  size_t len = size_t(block.GetCount()) + 8;
  if (len > 65535 || std::system(("convert -size 32x24 xc:gray -strip " + path).c_str()) != 0) return false;
  std::vector<uint8_t> jpeg = ReadAll(path),
                       app1 = {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len), 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), block.GetData(), block.GetData() + block.GetCount());
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  WriteAll(path, jpeg);
  return true;
}

// The value of "Key" in exiftool's JSON, unquoted; empty when absent.
inline std::string JsonValue(const std::string& json, const std::string& key) {
  std::smatch m;
  std::regex re("\"" + key + "\": (\"([^\"]*)\"|[^,\\n]+)");
  if (!std::regex_search(json, m, re)) return "";
  return m[2].matched ? m[2].str() : m[1].str();
}

}  // namespace qon_test
