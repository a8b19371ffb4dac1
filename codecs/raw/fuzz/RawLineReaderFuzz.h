// The body the line-reader fuzz targets share: open the reader on the
// input (size capped), read every line it delivers, close, open again and
// read a few more, as the dispatcher's two passes do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/host/QonBRawReadBase.h"

namespace qon_fuzz {

constexpr size_t kMaxInput = 1 << 20;
constexpr int32_t kMaxLines = 1 << 14;

// Reads lines until one is null or the cap is reached; touches every
// sample so that a line past its buffer shows.
inline void Drain(QonBRawReadBase& reader, int32_t width, int32_t height, int32_t cap) {
  volatile uint32_t sum = 0;
  for (int32_t y = 0; y < height && y < cap; ++y) {
    const uint16_t* l = reader.ReadNextLine();
    if (!l) break;
    for (int32_t x = 0; x < width; ++x) sum = sum + l[x];
  }
}

// prepare (reader&) runs before each Open.
template <class Reader, class Prepare>
void RunReader(const uint8_t* data, size_t size, const int32_t* area, Prepare prepare) {
  if (size > kMaxInput) return;
  QonZStorageMemBrowse storage(data, int32_t(size));
  Reader reader;
  for (int pass = 0; pass < 2; ++pass) {
    prepare(reader);
    int32_t w = 0, h = 0, left = 0, top = 0;
    if (reader.Open(&storage, &w, &h, pass == 0 ? area : nullptr, &left, &top) != 0) return;
    int32_t fw = 0, fh = 0;
    reader.GetFullSize(&fw, &fh);
    Drain(reader, w, h, pass == 0 ? kMaxLines : 3);
    reader.Close();
  }
}

template <class Reader>
void RunReader(const uint8_t* data, size_t size) {
  RunReader<Reader>(data, size, nullptr, [](Reader&) {});
}

}  // namespace qon_fuzz
