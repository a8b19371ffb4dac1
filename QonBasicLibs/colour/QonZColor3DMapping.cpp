// Loading and applying the 3D colour mapping.
#include "QonBasicLibs/colour/QonZColor3DMapping.h"

#include <algorithm>
#include <new>

#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace {
// Four 32-bit lanes (the compiler's vector extension).
typedef uint32_t V4 __attribute__((vector_size(16)));
}  // namespace

// Converts RGB triples through a lookup grid that must be loaded first. Load unpacks the coded
// stream into memory and lets the table read its grid from there; Apply only picks the full-scale
// value and leaves the work to ApplyWithScale. The table is allocated without exceptions, so both
// paths check for a null one.
QonZColor3DMapping::QonZColor3DMapping(uint16_t inputRange) : inputRange_(inputRange) {
  table_.SetLocked(new (std::nothrow) QonZColor3DLut());
}

int16_t QonZColor3DMapping::Load(QonZStorage* source) {
  QonZColor3DLut* lut = GetTable();
  if (!lut || !source) return -1;
  QonZStorageMemoryWrite plain;
  uint8_t bigEndian = 0;
  int32_t subtype = 0;
  int16_t st = QonZHuffman().Decode(source, &plain, kChunkType, -1, &bigEndian, &subtype);
  if (st != 0) return st;
  // Decoding has just written to this storage, and ReadGrid starts at the current position, so it
  // has to be rewound.
  if ((st = plain.Seek(0, QON_SEEK_BEGIN)) != 0) return st;
  if ((st = lut->ReadGrid(&plain, bigEndian)) != 0) return st;
  lut->dataKind = subtype;
  return 0;
}

int16_t QonZColor3DMapping::Apply(const uint16_t* in, uint16_t* out, int32_t count, int32_t extendedRange) const {
  return ApplyWithScale(in, out, count, extendedRange ? kFullScale : inputRange_);
}

int16_t QonZColor3DMapping::ApplyWithScale(const uint16_t* in, uint16_t* out, int32_t count, uint32_t scale) const {
  const QonZColor3DLut* lut = GetTable();
  if (!lut || !lut->IsLoaded() || scale == 0 || scale > 65535) return -1;
  // kDivisions * v * 256 / scale through a rounded-up reciprocal, corrected
  // to the exact quotient (the dividend stays below 2^30).
  const double reciprocal = 1.0 / scale;
  auto divide = [&](uint32_t n) {
    uint32_t q = static_cast<uint32_t>(n * reciprocal);
    if (q * scale > n) --q;
    else if ((q + 1) * scale <= n) ++q;
    return q;
  };
  // The eight corners of a cell, as offsets from its first node (r varies
  // fastest, then g, then b).
  constexpr int32_t kG = kNodesPerAxis, kB = kNodesPerAxis * kNodesPerAxis;
  const QonZColor3DNode* grid = &lut->NodeAt(0, 0, 0);
  for (int32_t px = 0; px < count; ++px, in += 3, out += 3) {
    uint32_t index[3], weight[3];
    for (int axis = 0; axis < 3; ++axis) {
      const uint32_t v = std::min<uint32_t>(in[axis], scale);
      // The result is a grid position in 1/256 steps. With scale 4095 and v 2048, 26214400 / 4095
      // gives 6401, which is node 25 with weight 1.
      const uint32_t p = divide(kDivisions * v * 256);
      index[axis] = p >> 8;  // 50 at full scale, with weight 0
      weight[axis] = p & 255;
    }
    const uint32_t fr = weight[0], fg = weight[1], fb = weight[2];
    // At index 50 the far corners fall on index 51, the guard node: it is read, but its weight is
    // 0.
    const QonZColor3DNode* n = grid + (index[2] * kB + index[1] * kG + index[0]);
    uint32_t result[3];
    for (int c = 0; c < 3; ++c) {
      uint32_t along_b[2];
      for (int32_t db = 0; db < 2; ++db) {
        const QonZColor3DNode* q = n + db * kB;
        const uint32_t a0 = q[0].value[c] * (256 - fr) + q[1].value[c] * fr;
        const uint32_t a1 = q[kG].value[c] * (256 - fr) + q[kG + 1].value[c] * fr;
        // Both weight pairs sum to 256, so the shift by 16 returns to node units. The largest sum,
        // 65535 * 65536, still fits 32 bits.
        along_b[db] = ((256 - fg) * a0 + fg * a1) >> 16;
      }
      const uint32_t t = ((256 - fb) * along_b[0] + fb * along_b[1]) >> 8;
      // Node units become caller units: with scale 4095, t = 10000 gives 2047. The limit matters
      // for nodes above 20000.
      result[c] = std::min<uint32_t>(scale * t / kFullScale, 65535);
    }
    // Written only after all three inputs of the pixel were read, which is what allows in and out
    // to be the same array.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint16_t>(result[c]);
  }
  return 0;
}
