// Loading and applying the 3D colour mapping.
#include "QonBasicLibs/colour/QonZColor3DMapping.h"

#include <algorithm>
#include <new>

#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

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
  if ((st = plain.Seek(0, QON_SEEK_BEGIN)) != 0) return st;
  if ((st = lut->ReadGrid(&plain, bigEndian)) != 0) return st;
  lut->dataKind = subtype;
  return 0;
}

int16_t QonZColor3DMapping::Apply(const uint16_t* in, uint16_t* out, int32_t count, int32_t extendedRange) const {
  const QonZColor3DLut* lut = GetTable();
  const uint32_t scale = extendedRange ? kFullScale : inputRange_;
  if (!lut || !lut->IsLoaded() || scale == 0) return -1;
  for (int32_t px = 0; px < count; ++px, in += 3, out += 3) {
    uint32_t index[3], weight[3];
    for (int axis = 0; axis < 3; ++axis) {
      const uint32_t v = std::min<uint32_t>(in[axis], scale);
      const uint32_t p = kDivisions * v * 256 / scale;
      index[axis] = p >> 8;  // 50 at full scale, with weight 0
      weight[axis] = p & 255;
    }
    const uint32_t ir = index[0], ig = index[1], ib = index[2];
    const uint32_t fr = weight[0], fg = weight[1], fb = weight[2];
    for (int c = 0; c < 3; ++c) {
      auto node = [&](uint32_t dr, uint32_t dg, uint32_t db) -> uint32_t {
        return lut->NodeAt(ir + dr, ig + dg, ib + db).value[c];
      };
      uint32_t along_b[2];
      for (uint32_t db = 0; db < 2; ++db) {
        const uint32_t a0 = node(0, 0, db) * (256 - fr) + node(1, 0, db) * fr;
        const uint32_t a1 = node(0, 1, db) * (256 - fr) + node(1, 1, db) * fr;
        along_b[db] = ((256 - fg) * a0 + fg * a1) >> 16;
      }
      const uint32_t t = ((256 - fb) * along_b[0] + fb * along_b[1]) >> 8;
      out[c] = static_cast<uint16_t>(std::min<uint32_t>(scale * t / kFullScale, 65535));
    }
  }
  return 0;
}
