// A file's Exif block carries the time it was written: two writes that
// straddle a second differ there. Blanks every "YYYY:MM:DD HH:MM:SS", so
// that two encodes can be compared byte for byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

inline void BlankDateTimes(std::vector<uint8_t>* b) {
  const auto digit = [](uint8_t v) { return v >= '0' && v <= '9'; };
  static const char kShape[] = "dddd:dd:dd dd:dd:dd";
  for (size_t i = 0; i + 19 <= b->size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < 19 && match; ++k)
      match = kShape[k] == 'd' ? digit((*b)[i + k]) : (*b)[i + k] == uint8_t(kShape[k]);
    if (match) std::fill(b->begin() + i, b->begin() + i + 19, uint8_t(0));
  }
}
