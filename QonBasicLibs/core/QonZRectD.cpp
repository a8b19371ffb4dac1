// Storage of a double rectangle in a chunked file.
#include "QonBasicLibs/core/QonZRectD.h"

#include <cstring>

#include "QonBasicLibs/core/QonZFileFormat.h"

// Stores the corners as four little-endian doubles; shifts on the 64-bit pattern fix the byte
// order whatever the host's, and Read undoes exactly what Write packs.
int16_t QonZRectD::Write(QonZFileFormat* file) const {
  const double v[4] = {x1, y1, x2, y2};
  uint8_t b[32];
  for (int k = 0; k < 4; ++k) {
    uint64_t u;
    // Copying the bits avoids any conversion, so negative zero and NaN patterns survive.
    std::memcpy(&u, &v[k], 8);
    for (int i = 0; i < 8; ++i) b[8 * k + i] = uint8_t(u >> (8 * i));
  }
  return file->WriteData(b, 32);
}

int16_t QonZRectD::Read(QonZFileFormat* file) {
  uint8_t b[32];
  const int16_t st = file->ReadData(b, 32);
  if (st != 0) return st;
  double v[4];
  for (int k = 0; k < 4; ++k) {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(b[8 * k + i]) << (8 * i);
    std::memcpy(&v[k], &u, 8);
  }
  x1 = v[0];
  y1 = v[1];
  x2 = v[2];
  y2 = v[3];
  return 0;
}
