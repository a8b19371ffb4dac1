// The extension-count, extension and filter-text properties (ids 2, 3, 4)
// that the single-format codecs of the BMP and PNG folders answer alike.
#pragma once

#include <cstdint>
#include <cstring>

#include "codecs/formats/codec/QonBGCodecBase.h"

// 0 with the value in out; badItem for another item; 1002 for a null out or
// another id (the caller answers its other ids first).
inline int32_t QonBGCodecTextProperty(uint32_t id, void* out, int32_t item, const char* extension,
                                      const char* filter, int32_t badItem) {
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  switch (id) {
    case QON_BG_PROP_EXTENSION_COUNT: *static_cast<int32_t*>(out) = 1; return 0;
    case QON_BG_PROP_EXTENSION:
      if (item != 0) return badItem;
      std::memcpy(out, extension, std::strlen(extension) + 1);
      return 0;
    case QON_BG_PROP_FILTER_TEXT:
      if (item != 0) return badItem;
      std::memcpy(out, filter, std::strlen(filter) + 1);
      return 0;
    default: return QON_BG_BAD_ARGUMENT;
  }
}
