// Byte-order words of TIFF data (flag true: big-endian "MM", false:
// little-endian "II") and the mix-in base of the TIFF/Exif classes.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifTypeDefine.h"

inline uint16_t ReadUInt16(const uint8_t* bytes, bool bigEndian) {
  QonZByteOrder order;
  order.SetBigEndian(bigEndian);
  return order.Get16(bytes);
}
inline uint32_t ReadUInt32(const uint8_t* bytes, bool bigEndian) {
  QonZByteOrder order;
  order.SetBigEndian(bigEndian);
  return order.Get32(bytes);
}
// Stores the low 16 bits of the value.
inline void WriteUInt16(uint8_t* bytes, uint32_t value, bool bigEndian) {
  QonZByteOrder order;
  order.SetBigEndian(bigEndian);
  order.Put16(bytes, static_cast<uint16_t>(value));
}
inline void WriteUInt32(uint8_t* bytes, uint32_t value, bool bigEndian) {
  QonZByteOrder order;
  order.SetBigEndian(bigEndian);
  order.Put32(bytes, value);
}

class QonZTiffExifBasicFunctions : public QonZTiffExifTypeDefine, public QonZStorageTools {};
