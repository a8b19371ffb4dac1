// Row sinks of the Targa decoder. TargaDIBWriter stores rows into a
// caller's bottom-up 24-bit DIB: row y (0 = top) goes to bitmap row
// height - 1 - y.
#pragma once

#include <cstdint>

#include "codecs/jpeg/JDIBHeader.h"

class TargaWriter {
public:
  // count pixels of 4 bytes (blue, green, red, fourth byte); mirror: the
  // pixels run right to left. The base does nothing.
  virtual void PutRow(int32_t y, const uint8_t* pixels, int32_t count, bool mirror);
  virtual ~TargaWriter();
};

class TargaDIBWriter : public TargaWriter {
public:
  // header describes the bitmap (positive height: bottom-up; width or height
  // below 1 makes every row ignored); bits hold height rows of
  // JDIBRowStride24(width) bytes. None of the pointers is owned.
  TargaDIBWriter(const JDIBHeader* header, uint8_t* bits, void* owner = nullptr);

  void PutRow(int32_t y, const uint8_t* pixels, int32_t count, bool mirror) override;

  void* GetOwner() const { return owner_; }
  int64_t GetStride() const { return stride_; }

private:
  void* owner_;
  uint8_t* bits_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int64_t stride_ = 0;
};
