// The chroma modes of an encode: the sampling of the two chroma components
// and the layout of the segments after SOI (Exif: APP1 first, no JFIF
// header; JFIF: APP0 "JFIF" and a comment).
#pragma once

#include <cstdint>

enum QonBHJChromaMode : int32_t {
  // The components keep the sampling of the frame as it stands.
  kJpegChromaKept = -1,
  kJpegChroma420Jfif = 0,
  kJpegChroma422Jfif = 1,
  kJpegChroma444Jfif = 2,
  kJpegChroma422Exif = 4,
  // 4:2:2 with no application segment, no restart interval and the tables
  // before the frame (a bare JPEG for embedded thumbnails).
  kJpegChroma422Bare = 8,
  kJpegChroma420Exif = 16,
  kJpegChroma444Exif = 32,
};
constexpr bool IsExifChromaMode(int32_t mode) {
  return mode == kJpegChroma422Exif || mode == kJpegChroma420Exif || mode == kJpegChroma444Exif;
}
constexpr bool IsJfifChromaMode(int32_t mode) {
  return mode == kJpegChroma420Jfif || mode == kJpegChroma422Jfif || mode == kJpegChroma444Jfif;
}
