// Helpers of the tests of the older JPEG, Targa and PICT decoders: decoders
// over bytes in memory, little- and big-endian byte builders, and the
// reference pixels of ImageMagick.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/jpeg/CMacPictDecoder.h"
#include "codecs/jpeg/PictRead.h"
#include "codecs/jpeg/TargaDecoder.h"
#include "codecs/jpeg/tests/JpegTestSupport.h"

// Appends little- or big-endian values.
inline void PutLe(Bytes* b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutBe(Bytes* b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void WriteFileBytes(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The picture's pixels as red, green, blue bytes, top row first, through
// ImageMagick (oriented as its header says).
inline Bytes MagickRgb(const std::string& path) {
  int status = 0;
  std::string out = RunTool("convert '" + path + "' -auto-orient -depth 8 rgb:-", &status);
  if (status != 0) return {};
  return Bytes(out.begin(), out.end());
}

class TargaMemory : public TargaDecoder {
public:
  explicit TargaMemory(Bytes d) : data(std::move(d)) {}
  int32_t Read(uint8_t* buffer, int32_t count) override {
    size_t n = std::min<size_t>(static_cast<size_t>(count), data.size() - pos);
    std::memcpy(buffer, data.data() + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
  }
  void Seek(int32_t offset, int32_t origin) override {
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(pos) : static_cast<int64_t>(data.size());
    pos = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(data.size())));
  }
  bool Progress(int32_t percent) override {
    percents.push_back(percent);
    return cancelAt < 0 || percent < cancelAt;
  }
  Bytes data;
  size_t pos = 0;
  std::vector<int32_t> percents;
  int32_t cancelAt = -1;
};

class PictMemory : public PictStream {
public:
  explicit PictMemory(Bytes d) : data(std::move(d)) {}
  int32_t Read(uint8_t* buffer, int32_t count) override {
    size_t n = std::min<size_t>(static_cast<size_t>(count), data.size() - pos);
    if (buffer) std::memcpy(buffer, data.data() + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
  }
  bool Rewind() override {
    pos = 0;
    return true;
  }
  Bytes data;
  size_t pos = 0;
};
