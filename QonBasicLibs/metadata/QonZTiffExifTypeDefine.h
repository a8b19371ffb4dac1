// TIFF field types, their value sizes and the rational pairs that the
// metadata classes hold in memory.
#pragma once

#include <cstdint>

constexpr uint32_t QON_TIFF_BYTE = 1;
constexpr uint32_t QON_TIFF_ASCII = 2;
constexpr uint32_t QON_TIFF_SHORT = 3;
constexpr uint32_t QON_TIFF_LONG = 4;
constexpr uint32_t QON_TIFF_RATIONAL = 5;
constexpr uint32_t QON_TIFF_SBYTE = 6;
constexpr uint32_t QON_TIFF_UNDEFINED = 7;
constexpr uint32_t QON_TIFF_SSHORT = 8;
constexpr uint32_t QON_TIFF_SLONG = 9;
constexpr uint32_t QON_TIFF_SRATIONAL = 10;
constexpr uint32_t QON_TIFF_FLOAT = 11;
constexpr uint32_t QON_TIFF_DOUBLE = 12;
constexpr uint32_t QON_TIFF_IFD = 13;

// The IPTC tag keeps its values as raw file bytes, whatever its type.
constexpr uint16_t QON_TIFF_TAG_IPTC = 33723;

// One RATIONAL value: numerator word, then denominator word.
struct QonZTiffRational {
  uint32_t numerator;
  uint32_t denominator;
};
// One SRATIONAL value.
struct QonZTiffSRational {
  int32_t numerator;
  int32_t denominator;
};

// Bytes of one value of a TIFF field type; -1 for a type outside 1 to 13.
inline int32_t GetTiffTypeSize(uint32_t type) {
  switch (type) {
    case QON_TIFF_BYTE:
    case QON_TIFF_ASCII:
    case QON_TIFF_SBYTE:
    case QON_TIFF_UNDEFINED: return 1;
    case QON_TIFF_SHORT:
    case QON_TIFF_SSHORT: return 2;
    case QON_TIFF_LONG:
    case QON_TIFF_SLONG:
    case QON_TIFF_FLOAT:
    case QON_TIFF_IFD: return 4;
    case QON_TIFF_RATIONAL:
    case QON_TIFF_SRATIONAL:
    case QON_TIFF_DOUBLE: return 8;
    default: return -1;
  }
}

// Empty mix-in that marks the classes using the TIFF type definitions.
class QonZTiffExifTypeDefine {};
