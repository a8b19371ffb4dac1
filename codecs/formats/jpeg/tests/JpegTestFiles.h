// Test files and peers for the JPEG classes: fixtures made on the spot with
// ImageMagick and libjpeg-turbo's tools, and their reading by djpeg.
#pragma once

#include <cstdint>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/formats/tiff/tests/TiffTestFiles.h"

namespace qon_test {

inline bool HaveJpegTools() { return Sh("command -v convert && command -v cjpeg && command -v djpeg && command -v jpegtran"); }

// The standard output of a command whatever its exit status (djpeg exits
// with 2 after a warning).
inline std::string OutputAnyStatus(const std::string& command) {
  std::string text;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  pclose(p);
  return text;
}

// The samples of a binary PNM (P5 or P6), maxval 255; "" when it is not one.
inline std::string PnmSamples(const std::string& pnm, int* width = nullptr, int* height = nullptr,
                              int* channels = nullptr) {
  if (pnm.size() < 2 || pnm[0] != 'P' || (pnm[1] != '5' && pnm[1] != '6')) return "";
  size_t pos = 2;
  int fields[3] = {0, 0, 0};
  for (int& f : fields) {
    while (pos < pnm.size() && (isspace(static_cast<unsigned char>(pnm[pos])) || pnm[pos] == '#')) {
      if (pnm[pos] == '#') {
        while (pos < pnm.size() && pnm[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    }
    while (pos < pnm.size() && isdigit(static_cast<unsigned char>(pnm[pos]))) f = f * 10 + (pnm[pos++] - '0');
  }
  ++pos;  // the one white-space byte before the samples
  if (width) *width = fields[0];
  if (height) *height = fields[1];
  if (channels) *channels = pnm[1] == '6' ? 3 : 1;
  return pos <= pnm.size() ? pnm.substr(pos) : "";
}

// Red-green-blue samples as blue-green-red.
inline std::string SwapToBgr(std::string rgb) {
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
  return rgb;
}

// A textured PPM of the size, made by ImageMagick.
inline bool MakePpm(const std::string& path, int width, int height) {
  return Sh("convert -seed 7 -size " + std::to_string(width) + "x" + std::to_string(height) +
            " plasma:fractal -depth 8 -type TrueColor ppm:" + path);
}

inline std::string ReadFile(const std::string& path) { return ReadFileText(path); }

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace qon_test
