// Shared by the GIF writer's tests: outside tools, test pictures and the
// colours a reduction gives them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonBGDecolorAdapters.h"
#include "QonBasicLibs/colour/QonBGMemoryImage.h"
#include "QonBasicLibs/colour/QonZDecolor.h"

namespace giftest {

inline bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its standard output as bytes, and the exit status.
inline std::string RunTool(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A picture of 4 channels: random colours (seed != 0) or one colour; every
// pixel whose number is a multiple of keyEvery (when not 0) carries the key
// colour and a fourth byte of 1.
inline QonBGMemoryImage Picture(int32_t w, int32_t h, uint32_t seed, const uint8_t* key = nullptr,
                                int keyEvery = 0) {
  QonBGMemoryImage img;
  EXPECT_EQ(img.Create(w, h, 4), 0);
  std::vector<uint8_t>& b = img.Bytes();
  const bool uniform = seed == 0;
  for (size_t i = 0; i < b.size(); i += 4) {
    seed = uniform ? 0x0A78E600u : seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(seed >> 16);
    b[i + 1] = static_cast<uint8_t>(seed >> 8);
    b[i + 2] = static_cast<uint8_t>(seed >> 24);
    if (key && keyEvery && (i / 4) % keyEvery == 0) {
      b[i] = key[0];
      b[i + 1] = key[1];
      b[i + 2] = key[2];
      b[i + 3] = 1;
    }
  }
  return img;
}

// The red, green, blue bytes of every pixel as a reduction like the
// writer's maps them, through the adapters from outside.
inline std::string ReducedRgb(const QonBGMemoryImage& src, const uint8_t* key) {
  QonZDecolor d(QonZDecolorCodeSet::GifWriter);
  if (key) {
    const QonZPixel32 c{key[0], key[1], key[2], 0};
    EXPECT_EQ(d.SetPalette(0, &c, 5), 0);
  }
  d.PreScan();
  QonBGMemoryImage idx;
  EXPECT_EQ(idx.Create(src.GetWidth(), src.GetHeight(), 1), 0);
  EXPECT_EQ(QonBGDecolorScanHist(&src, &d, nullptr, 0, 0, 0, -1, -1, 4), 0);
  EXPECT_EQ(QonBGDecolorScan(&src, &d, nullptr, 0, 0, 0, -1, -1, 4), 0);
  EXPECT_EQ(QonBGDecolorMap(&idx, &d, &src, nullptr, 4, 0, 0, 0, -1, -1, 0, 0, 0), 0);
  QonZPixel32 pal[256];
  d.GetPalette(pal);
  std::string rgb;
  for (uint8_t i : idx.Bytes()) {
    rgb.push_back(static_cast<char>(pal[i].red));
    rgb.push_back(static_cast<char>(pal[i].green));
    rgb.push_back(static_cast<char>(pal[i].blue));
  }
  return rgb;
}

// The red, green, blue bytes of a binary PPM or PGM (P6 or P5, maximum
// 255), empty when it is neither.
inline std::string PpmPixels(const std::string& ppm) {
  size_t pos = 0;
  std::string fields[4];
  for (int f = 0; f < 4; ++f) {
    while (pos < ppm.size() && (isspace(static_cast<unsigned char>(ppm[pos])) || ppm[pos] == '#')) {
      if (ppm[pos] == '#')
        while (pos < ppm.size() && ppm[pos] != '\n') ++pos;
      else
        ++pos;
    }
    while (pos < ppm.size() && !isspace(static_cast<unsigned char>(ppm[pos]))) fields[f] += ppm[pos++];
  }
  if ((fields[0] != "P6" && fields[0] != "P5") || fields[3] != "255" || pos >= ppm.size()) return {};
  const std::string data = ppm.substr(pos + 1);
  if (fields[0] == "P6") return data;
  std::string rgb;
  for (char c : data) rgb.append(3, c);
  return rgb;
}

// Compares decoded pixels without printing pictures: the first difference.
inline ::testing::AssertionResult SamePixels(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at byte "
                                       << i;
}

}  // namespace giftest
