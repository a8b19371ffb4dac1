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
#include "codecs/jpeg/JPEGDecoder.h"
#include "codecs/jpeg/PictRead.h"
#include "codecs/jpeg/TargaDecoder.h"
#include "codecs/jpeg/fuzz/MemoryBytes.h"
#include "codecs/jpeg/tests/JpegTestSupport.h"

// Appends little- or big-endian values of n bytes (zeros above 32 bits).
inline uint8_t ByteOf(uint32_t v, int i) { return i < 4 ? static_cast<uint8_t>(v >> (8 * i)) : 0; }
inline void PutLe(Bytes* b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(ByteOf(v, i));
}
inline void PutBe(Bytes* b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b->push_back(ByteOf(v, i));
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

// The file's bytes and the percents reported; cancelAt >= 0 cancels there.
struct MemorySource {
  explicit MemorySource(Bytes d) : data(std::move(d)) { bytes = MemoryBytes{data.data(), data.size()}; }
  bool Note(int32_t percent) {
    percents.push_back(percent);
    return cancelAt < 0 || percent < cancelAt;
  }
  Bytes data;
  MemoryBytes bytes;
  std::vector<int32_t> percents;
  int32_t cancelAt = -1;
};

class TargaMemory : public TargaDecoder, public MemorySource {
public:
  explicit TargaMemory(Bytes d) : MemorySource(std::move(d)) {}
  int32_t Read(uint8_t* buffer, int32_t count) override { return bytes.Read(buffer, count); }
  void Seek(int32_t offset, int32_t origin) override { bytes.Seek(offset, origin); }
  bool Progress(int32_t percent) override { return Note(percent); }
};

class JpegMemory : public JPEGDecoder, public MemorySource {
public:
  explicit JpegMemory(Bytes d) : MemorySource(std::move(d)) {}
  int32_t Read(uint8_t* buffer, int32_t count) override { return bytes.Read(buffer, count); }
  bool Progress(int32_t percent) override { return Note(percent); }
  void Rewind() { bytes.pos = 0; }
};

class PictMemory : public PictStream, public MemorySource {
public:
  explicit PictMemory(Bytes d) : MemorySource(std::move(d)) {}
  int32_t Read(uint8_t* buffer, int32_t count) override { return bytes.Read(buffer, count); }
  bool Rewind() override {
    bytes.pos = 0;
    return true;
  }
};
