// What the PCX tests share: a write stream into memory, opening a reader
// over a block, and a loaded page as red-green-blue bytes, top row first
// (the form of ImageMagick's "rgb:" output).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace qon_test {

// Writes into the folder pictures of width x height: x.ppm of random
// colours, x16.ppm of 16 random colours, x2.ppm black and white, and x16.bmp
// the 16-colour one as an 8-bit palette BMP (ImageMagick writes palette
// files from it without quantizing, which is slow). False when a file
// cannot be written.
inline bool MakeSourcePictures(const std::string& folder, int width, int height) {
  std::mt19937 random(3);
  auto byte = [&] { return static_cast<char>(random() & 0xFF); };
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::string palette, indexes, full, bilevel;
  for (int i = 0; i < 48; ++i) palette += byte();
  for (size_t i = 0; i < n; ++i) indexes += static_cast<char>(random() % 16);
  for (size_t i = 0; i < 3 * n; ++i) full += byte();
  for (size_t i = 0; i < n; ++i) bilevel += std::string(3, (random() & 1) ? '\xFF' : '\0');
  std::string sixteen;
  for (char i : indexes) sixteen += palette.substr(3 * static_cast<size_t>(i), 3);
  const std::string ppmHead = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
  // The BMP: bottom-up rows of 4-byte multiples, colours blue, green, red, 0.
  const size_t row = (static_cast<size_t>(width) + 3) / 4 * 4;
  std::string pixels, table;
  for (int y = height - 1; y >= 0; --y) {
    pixels += indexes.substr(static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width));
    pixels += std::string(row - static_cast<size_t>(width), '\0');
  }
  for (int i = 0; i < 16; ++i)
    table += std::string{palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], '\0'};
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(table.size());
  const std::string bmp = "BM" + le(offset + static_cast<uint32_t>(pixels.size()), 4) + le(0, 4) + le(offset, 4) +
                          le(40, 4) + le(static_cast<uint32_t>(width), 4) + le(static_cast<uint32_t>(height), 4) +
                          le(1, 2) + le(8, 2) + le(0, 4) + le(static_cast<uint32_t>(pixels.size()), 4) +
                          le(2835, 4) + le(2835, 4) + le(16, 4) + le(16, 4) + table + pixels;
  const std::pair<const char*, std::string> files[] = {
      {"x.ppm", ppmHead + full}, {"x16.ppm", ppmHead + sixteen}, {"x2.ppm", ppmHead + bilevel}, {"x16.bmp", bmp}};
  for (const auto& f : files) {
    std::ofstream out(folder + "/" + f.first, std::ios::binary);
    out << f.second;
    if (!out) return false;
  }
  return true;
}

class MemoryWrite : public QonBMWrite {
public:
  std::vector<uint8_t> bytes;
  int32_t failAfter = -1;  // bytes accepted before writes fail (-1: never)

  int16_t Close() override { return 0; }
  bool IsOpen() override { return true; }
  int16_t Write(int32_t count, int32_t* written, const uint8_t* buffer) override {
    int32_t n = count;
    if (failAfter >= 0) n = std::min<int32_t>(count, std::max<int32_t>(0, failAfter - total_));
    if (position_ + n > static_cast<int64_t>(bytes.size())) bytes.resize(static_cast<size_t>(position_ + n));
    std::memcpy(bytes.data() + position_, buffer, static_cast<size_t>(n));
    position_ += n;
    total_ += n;
    if (written) *written = n;
    return n == count ? 0 : -1;
  }
  int16_t Seek(int32_t offset, int32_t origin) override {
    int64_t base = origin == QON_BM_SEEK_START ? 0 : origin == QON_BM_SEEK_END ? int64_t(bytes.size()) : position_;
    position_ = base + offset;
    return 0;
  }
  int16_t SeekTo(int32_t offset) override { return Seek(offset, QON_BM_SEEK_START); }
  int32_t Tell() override { return static_cast<int32_t>(position_); }
  int32_t GetSize() override { return static_cast<int32_t>(bytes.size()); }

private:
  int64_t position_ = 0;
  int32_t total_ = 0;
};

// Reads every row of the loaded page with line order 1 and answers it as
// red, green, blue bytes.
inline std::string PageAsRgb(QonBGIOR& reader) {
  std::string rgb;
  const plat::BitmapInfo* info = reader.GetBitmapInfo();
  if (info == nullptr) return rgb;
  const int32_t width = info->header.width;
  const int32_t bits = info->header.bitCount;
  std::vector<plat::RgbQuad> colours(info->colors, info->colors + (bits <= 8 ? (1 << bits) : 0));
  std::vector<uint8_t> row(static_cast<size_t>(reader.GetBytesPerLine()));
  if (reader.StartRead() != 0) return "";
  const int32_t height = reader.GetHeight();
  for (int32_t y = 0; y < height; ++y) {
    int32_t got = 0;
    if (reader.ReadLines(1, &got, row.data()) == nullptr || got != 1) return "";
    for (int32_t x = 0; x < width; ++x) {
      if (bits == 24) {
        rgb += static_cast<char>(row[3 * x + 2]);
        rgb += static_cast<char>(row[3 * x + 1]);
        rgb += static_cast<char>(row[3 * x]);
        continue;
      }
      int32_t index = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> (x & 1 ? 0 : 4)) & 15
                                                     : (row[x / 8] >> (7 - x % 8)) & 1;
      rgb += static_cast<char>(colours[index].red);
      rgb += static_cast<char>(colours[index].green);
      rgb += static_cast<char>(colours[index].blue);
    }
  }
  return rgb;
}

}  // namespace qon_test
