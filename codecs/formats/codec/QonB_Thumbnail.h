// Shrinks a 24-bit picture that arrives line by line into a small 24-bit
// picture in memory, through the installed zoom filter. Only
// ceil(source height / output height) + 1 source lines are held at a time;
// output lines are made as soon as the ring of lines fills.
//
// Lines are 3 bytes a pixel (blue, green, red); the output picture has
// rows padded to 4 bytes, top row first. Failures record a code (below)
// and answer 0, -1 or null.
#pragma once

#include <cstdint>

#include "codecs/formats/codec/QonBGZoom.h"

class QonB_Thumbnail {
public:
  enum Error : int32_t {
    kNoMemory = 1,
    kBadSize = 2,
    kZoomSetup = 3,
    kTooManyLines = 4,
    kNotBegun = 5,
    kTooFewOutputLines = 6,
    kBegunTwice = 7,
    kZoomFailed = 8,
    kLineNotArrived = 100,
    kRingFull = 101,
    kDrainFailed = 102,
  };

  QonB_Thumbnail() = default;
  virtual ~QonB_Thumbnail();
  QonB_Thumbnail(const QonB_Thumbnail&) = delete;
  QonB_Thumbnail& operator=(const QonB_Thumbnail&) = delete;

  // The output size in bytes, or 0.
  uint32_t Begin(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight);
  int32_t PutLine(const uint8_t* line);
  // The output picture, which the caller frees with std::free; null on
  // failure.
  uint8_t* End();

  int32_t GetError() const { return error_; }
  int32_t GetRingLines() const { return ringLines_; }
  int32_t GetOutputRowBytes() const { return outputRowBytes_; }

private:
  static int32_t DeliverLine(void* context, uint8_t* line);
  // One output line at the output position; false on failure (error 8).
  bool ProduceOne();
  int32_t Fail(int32_t code) {
    error_ = code;
    return -1;
  }
  void FreeWork();

  QonBGZoomFilter* zoom_ = nullptr;
  bool begun_ = false;
  int32_t error_ = 0;
  uint32_t outputBytes_ = 0;
  uint8_t* ring_ = nullptr;
  int32_t ringLines_ = 0;
  int64_t* ringOffsets_ = nullptr;
  int32_t writePosition_ = 0;
  int32_t readPosition_ = 0;
  int32_t waiting_ = 0;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t received_ = 0;
  uint8_t* output_ = nullptr;
  int32_t outputWidth_ = 0;
  int32_t outputHeight_ = 0;
  int32_t produced_ = 0;
  int32_t outputRowBytes_ = 0;
  uint8_t* outputPosition_ = nullptr;
};
