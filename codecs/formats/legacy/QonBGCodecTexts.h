// The naming properties every single-format codec answers the same way:
// id 2 the extension count (1), id 3 the extension and id 4 the filter
// text, both copied with their terminating zero for item 0 only.
#pragma once

#include <cstdint>
#include <cstring>

#include "codecs/formats/codec/QonBGCodecBase.h"

// 0 when id is one of the three and out is usable, else 1002.
inline int32_t QonBGAnswerNameProperty(uint32_t id, void* out, int32_t item, const char* extension,
                                       const char* filter) {
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  switch (id) {
    case QON_BG_PROP_EXTENSION_COUNT: *static_cast<int32_t*>(out) = 1; return 0;
    case QON_BG_PROP_EXTENSION:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      std::memcpy(out, extension, std::strlen(extension) + 1);
      return 0;
    case QON_BG_PROP_FILTER_TEXT:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      std::memcpy(out, filter, std::strlen(filter) + 1);
      return 0;
    default: return QON_BG_BAD_ARGUMENT;
  }
}

// The padded row size of a DIB, in 64 bits.
inline int64_t QonBGDibRowBytes(int64_t width, int64_t bits) { return (width * bits + 31) / 32 * 4; }
