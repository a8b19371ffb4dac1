// Running dcraw and LibRaw's unprocessed_raw on files the tests wrote, and
// reading their 16-bit PGM/PPM output.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qon_rawtest {

struct Pnm {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint16_t> values;  // row order, channels interleaved
};

// A binary P5/P6 image with 16-bit (big-endian) or 8-bit samples; width 0
// when the bytes are no such image.
inline Pnm ParsePnm(const std::string& bytes) {
  Pnm p;
  if (bytes.size() < 3 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return p;
  size_t at = 2;
  int fields[3] = {0, 0, 0};
  for (int& f : fields) {
    while (at < bytes.size() && (isspace(uint8_t(bytes[at])) || bytes[at] == '#')) {
      if (bytes[at] == '#')
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      else
        ++at;
    }
    while (at < bytes.size() && isdigit(uint8_t(bytes[at]))) f = f * 10 + (bytes[at++] - '0');
  }
  ++at;  // one white-space byte ends the header
  int channels = bytes[1] == '6' ? 3 : 1;
  size_t bps = fields[2] > 255 ? 2 : 1;
  size_t n = size_t(fields[0]) * size_t(fields[1]) * size_t(channels);
  if (fields[0] <= 0 || bytes.size() < at + n * bps) return p;
  p.width = fields[0];
  p.height = fields[1];
  p.channels = channels;
  p.values.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(bytes.data()) + at + i * bps;
    p.values[i] = bps == 2 ? uint16_t(s[0] << 8 | s[1]) : s[0];
  }
  return p;
}

inline bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string ReadAllText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAllBytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// `dcraw -D -4 -c`: the raw values as they are, 16 bits.
inline Pnm RunDcraw(const std::string& path) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("dcraw -D -4 -c '" + path + "' 2>/dev/null").c_str(), "r"), pclose);
  if (!p) return Pnm();
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return ParsePnm(out);
}

// LibRaw's `unprocessed_raw`, which writes <file>.pgm.
inline Pnm RunUnprocessedRaw(const std::string& path) {
  if (std::system(("unprocessed_raw -q '" + path + "' >/dev/null 2>&1").c_str()) != 0) return Pnm();
  return ParsePnm(ReadAllText(path + ".pgm"));
}

}  // namespace qon_rawtest
