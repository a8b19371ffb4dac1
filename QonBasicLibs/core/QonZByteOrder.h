// Big- and little-endian fields of stored formats, assembled byte by byte.
#pragma once

#include <cstdint>

inline uint32_t QonZGetBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint16_t QonZGetBigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void QonZPutBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void QonZPutBigEndian16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// The byte order of one stream: 0 little-endian, anything else big-endian.
class QonZByteOrder {
public:
  void SetBigEndian(uint8_t value) { bigEndian_ = value; }
  uint8_t IsBigEndian() const { return bigEndian_; }

  uint32_t Get32(const uint8_t* p) const {
    if (bigEndian_) return QonZGetBigEndian32(p);
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  uint16_t Get16(const uint8_t* p) const {
    if (bigEndian_) return QonZGetBigEndian16(p);
    return static_cast<uint16_t>((p[1] << 8) | p[0]);
  }
  void Put32(uint8_t* p, uint32_t v) const {
    if (bigEndian_) return QonZPutBigEndian32(p, v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Put16(uint8_t* p, uint16_t v) const {
    if (bigEndian_) return QonZPutBigEndian16(p, v);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }

private:
  uint8_t bigEndian_ = 0;
};
