// ICC fixed-point numbers (s15Fixed16Number, u16Fixed16Number) and XYZ
// numbers, read from big-endian bytes. Both fixed forms are value / 65536.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZByteOrder.h"

// Signed: magnitude and sign apart, which equals the signed 32-bit value / 65536.
inline double QonZcmsS15Fixed16ToDouble(uint32_t raw) {
  const bool negative = (raw & 0x80000000u) != 0;
  const uint32_t magnitude = negative ? 0u - raw : raw;
  const double v = double(magnitude >> 16) + double(magnitude & 0xFFFF) * 1.52587890625e-5;
  return negative ? -v : v;
}
inline double QonZcmsU16Fixed16ToDouble(uint32_t raw) {
  return double(raw >> 16) + double(raw & 0xFFFF) * 1.52587890625e-5;
}

// X, Y and Z of a 12-byte XYZ number; 0.0 without data.
inline double QonZICCGetXYZ_X(const uint8_t* xyz) {
  return xyz ? QonZcmsS15Fixed16ToDouble(QonZGetBigEndian32(xyz)) : 0.0;
}
inline double QonZICCGetXYZ_Y(const uint8_t* xyz) {
  return xyz ? QonZcmsS15Fixed16ToDouble(QonZGetBigEndian32(xyz + 4)) : 0.0;
}
inline double QonZICCGetXYZ_Z(const uint8_t* xyz) {
  return xyz ? QonZcmsS15Fixed16ToDouble(QonZGetBigEndian32(xyz + 8)) : 0.0;
}
