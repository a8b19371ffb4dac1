// The decoder of the collage program's ".img" pictures: an 8-byte header
// (width and height, 32-bit little-endian) and rows of width x 3 bytes
// (blue, green, red), top row first, no padding. A file is accepted only
// when its size is exactly 8 + width x height x 3 bytes.
#pragma once

#include <cstdint>

// The decoder's input. Seek origins: 0 start, 1 current, 2 end.
class QonBDecodeIMGFIO {
public:
  virtual ~QonBDecodeIMGFIO() = default;
  virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;  // bytes read, or -1
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;  // 0 or -1
  virtual int32_t GetSize() = 0;
};

class QonBDecodeIMG {
public:
  explicit QonBDecodeIMG(QonBDecodeIMGFIO* input) : input_(input) {}

  // Reads the header; -1 without an input. A short header leaves the
  // decoder not valid and still answers 0.
  int32_t Open();
  // True when the header holds a width and height of at least 1 and the
  // input's size is exactly 8 + width x height x 3.
  bool Check();
  // Reads the next row (width x 3 bytes); -1 at the end or on a short read.
  int32_t ReadRow(uint8_t* destination);
  int32_t Rewind();
  int32_t IsValid() const { return valid_ ? 0 : -1; }
  int32_t Close() {
    valid_ = false;
    return 0;
  }

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetRowBytes() const { return rowBytes_; }

private:
  bool ReadSize(int32_t* width, int32_t* height);

  QonBDecodeIMGFIO* input_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t currentRow_ = 0;
  int32_t rowBytes_ = 0;
  bool valid_ = false;
};
