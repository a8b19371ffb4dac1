// A container read from bytes held in memory (readers of embedded data, and
// the fuzz programs): the low-level operations over a buffer, reading only.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"

class QonZFileFormatMemory : public QonZFileFormat {
public:
  explicit QonZFileFormatMemory(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ~QonZFileFormatMemory() override { Close(); }

  // A container of one chunk holding the data, in the given byte order.
  static std::vector<uint8_t> OneChunk(int32_t type, const uint8_t* data, size_t size, bool swapped) {
    std::vector<uint8_t> v(kHeaderSize + kChunkHeaderSize + size, 0);
    auto put = [&](size_t at, uint32_t x) {
      for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(swapped ? x >> (24 - 8 * i) : x >> (8 * i));
    };
    put(64, swapped ? 1 : 0);
    put(68, 1);
    put(72, kHeaderSize);
    put(kHeaderSize, static_cast<uint32_t>(kChunkHeaderSize + size));
    put(kHeaderSize + 4, 1);
    put(kHeaderSize + 8, static_cast<uint32_t>(type));
    put(kHeaderSize + 16, kChunkHeaderSize);
    if (size > 0) std::memcpy(v.data() + kHeaderSize + kChunkHeaderSize, data, size);
    return v;
  }

  int16_t OpenFileRead(const char*) override {
    pos_ = 0;
    return 0;
  }
  int16_t CloseFile() override { return 0; }
  int16_t Write(const void*, int64_t) override { return -10706; }
  int16_t Read(void* out, int64_t length) override {
    const int64_t size = static_cast<int64_t>(bytes_.size());
    if (length < 1 || pos_ < 0 || pos_ > size || length > size - pos_) return -10707;
    std::memcpy(out, bytes_.data() + pos_, static_cast<size_t>(length));
    pos_ += length;
    return 0;
  }
  int16_t Tell(int64_t* position) override {
    *position = pos_;
    return 0;
  }
  int16_t Seek(int64_t position) override {
    if (position < 0) return -10705;
    pos_ = position;
    return 0;
  }

private:
  std::vector<uint8_t> bytes_;
  int64_t pos_ = 0;
};
