// Constants every image-server node and its users share: pixel-format codes
// and the status words of the pull contract.
#pragma once

#include <cstdint>

class QonEImageTypeDefine {
public:
  // Pixel formats. Colour samples lie in memory as blue, green, red (then
  // alpha for 32 and 64).
  enum PixelFormat : int32_t {
    kFormatRawSensor = 16,  // a further raw sensor format
    kFormatRaw16 = 17,      // one 16-bit sample a photosite
    kFormatRGB24 = 24,
    kFormatRGBA32 = 32,
    kFormatRGB48 = 48,
    kFormatRGBA64 = 64,
    kFormatRGB48Alt = 304,  // a 6-byte variant handled like 48
  };

  // Status words: success, the general failure (0xFFFF), and the answer of
  // ReadLine when the user cancelled through the progress object.
  static constexpr int16_t kOk = 0;
  static constexpr int16_t kFail = -1;
  static constexpr int16_t kCancelled = 1;
};
