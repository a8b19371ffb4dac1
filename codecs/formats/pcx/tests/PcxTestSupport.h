// What the PCX tests share: a write stream into memory, opening a reader
// over a block, and a loaded page as red-green-blue bytes, top row first
// (the form of ImageMagick's "rgb:" output).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace qon_test {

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
