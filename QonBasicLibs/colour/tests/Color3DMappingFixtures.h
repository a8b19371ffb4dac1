// Coded 3D colour-mapping streams for tests: a grid of node values from a
// function, stored as differences and coded as the mapping files are.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "QonBasicLibs/colour/QonZColor3DMapping.h"
#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace c3dtest {

using Bytes = std::vector<uint8_t>;
constexpr int kAxis = 52;
constexpr int kNodes = kAxis * kAxis * kAxis;

inline void Put(Bytes* b, uint32_t v, int n, bool big) {
  for (int i = 0; i < n; ++i) b->push_back(static_cast<uint8_t>(v >> (big ? 8 * (n - 1 - i) : 8 * i)));
}

// Table data for node values f(channel, r, g, b), stored as differences.
inline Bytes TableData(const std::function<uint16_t(int, int, int, int)>& f, bool big = false, uint32_t rCount = 52) {
  Bytes b;
  Put(&b, rCount, 4, big);
  Put(&b, 52, 4, big);
  Put(&b, 52, 4, big);
  for (int c = 0; c < 3; ++c) {
    uint16_t prev = 0;
    for (int i = 0; i < kNodes; ++i) {
      const uint16_t v = f(c, i % kAxis, i / kAxis % kAxis, i / (kAxis * kAxis));
      Put(&b, static_cast<uint16_t>(v - prev), 2, big);
      prev = v;
    }
  }
  return b;
}

// Empty when the coder fails (loading it then fails too).
inline Bytes CodedStream(const Bytes& plain, int32_t subtype) {
  QonZStorageMemBrowse src(plain.data(), static_cast<int32_t>(plain.size()));
  QonZStorageMemoryWrite dst;
  if (QonZHuffman().Encode(&src, &dst, 1, 32767, 302, subtype) != 0) return {};
  return Bytes(dst.GetData(), dst.GetData() + dst.GetSize());
}

inline int16_t Load(QonZColor3DMapping* m, const Bytes& stream) {
  QonZStorageMemBrowse src(stream.data(), static_cast<int32_t>(stream.size()));
  return m->Load(&src);
}

// Each output channel rises linearly along one axis.
inline uint16_t Linear(int c, int r, int g, int b) {
  return static_cast<uint16_t>(c == 0 ? 1000 + 380 * r : c == 1 ? 2000 + 300 * g : 500 + 390 * b);
}

}  // namespace c3dtest
