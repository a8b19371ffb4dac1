// Truevision Targa decoder: colour-mapped, true-colour and grey images, raw
// or run-length encoded, turned into rows of 32-bit pixels (blue, green,
// red, fourth byte) for a TargaWriter. Reading and positioning the source
// are supplied by a subclass.
//
// Codes answered by GetInfo and Decode: 0 success, 1 header not supported,
// 2 colour map or pixel depth not supported, 3 out of memory, 4 cancelled
// through Progress, 5 the data ended early (the rows before stay written).
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/jpeg/TargaDIBWriter.h"

class TargaDecoder {
public:
  struct XERR {
    int32_t code;
  };

  TargaDecoder();
  virtual ~TargaDecoder();
  TargaDecoder(const TargaDecoder&) = delete;
  TargaDecoder& operator=(const TargaDecoder&) = delete;

  // Answers the number of bytes read (fewer at the end of the data).
  virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
  // origin 0 from the start, 1 from the current position, 2 from the end.
  virtual void Seek(int32_t offset, int32_t origin) = 0;
  // Called once per whole percent; false cancels (code 4).
  virtual bool Progress(int32_t percent);

  // Reads the header; out pointers may be null.
  int32_t GetInfo(uint32_t* xOrigin, uint32_t* yOrigin, uint32_t* width, uint32_t* height);
  int32_t Decode(TargaWriter* writer);

protected:
  void ReadHeader();
  void SkipImageID();
  void ReadColorMap();
  void DecodePixels();

  int32_t lastPercent_ = -1;
  uint32_t progress_ = 0;  // 1/65536 percent
  uint8_t header_[18] = {};
  uint32_t xOrigin_ = 0;
  uint32_t yOrigin_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t runLength_ = 0;
  uint32_t imageClass_ = 0;
  std::unique_ptr<uint32_t[]> colorMap_;
  TargaWriter* writer_ = nullptr;
  uint32_t colorMapCount_ = 0;

private:
  void ReadExactly(uint8_t* buffer, int64_t count);
  void ReadPixels(uint8_t* out, uint32_t count, uint32_t bytes);
  void AdvanceProgress(uint32_t step);

  uint32_t packetLeft_ = 0;  // pixels of the current run-length packet still to come
  bool packetRun_ = false;
  uint8_t packetPixel_[4] = {};
};
