// What the PCX/DCX reader and writer share: the 128-byte header, the DCX
// page table and the run-length coding of scan lines.
#pragma once

#include <cstdint>

class QonBTypedValue;

constexpr int32_t QON_PCX_HEADER_BYTES = 128;
constexpr uint32_t QON_DCX_MAGIC = 0x3ADE68B1;  // 987654321
constexpr int32_t QON_DCX_MAX_PAGES = 1024;
constexpr int32_t QON_DCX_TABLE_BYTES = 4 + 4 * QON_DCX_MAX_PAGES;  // 4,100
// The 256-colour trailer: the marker 12 and 256 x (red, green, blue).
constexpr int32_t QON_PCX_TRAILER_BYTES = 769;
constexpr uint8_t QON_PCX_TRAILER_MARK = 12;

// The fields of the PCX header (little-endian in the file).
struct QonBPcxHeader {
  uint8_t manufacturer = 10;
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bitsPerPixel = 0;
  uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t hDpi = 0, vDpi = 0;
  uint8_t palette16[48] = {};
  uint8_t planes = 0;
  uint16_t bytesPerLine = 0;
  uint16_t paletteInfo = 0;

  void Parse(const uint8_t* in);
  void Store(uint8_t* out) const;
};

// The scan-line decoder. A run that does not fit in the line it starts on
// carries over into the next line; decoding never reads past the data.
class QonBPcxLineDecoder {
public:
  QonBPcxLineDecoder(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
  // Fills length bytes of line; answers the bytes filled (less than length
  // only when the data ran out; the rest of the line is left alone).
  int32_t Decode(uint8_t* line, int32_t length);
  int64_t Position() const { return position_; }

private:
  const uint8_t* data_;
  int64_t size_;
  int64_t position_ = 0;
  uint8_t pendingCount_ = 0;
  uint8_t pendingValue_ = 0;
};

// Codes one plane line of n bytes into out (room for 2 x n bytes); answers
// the coded bytes. Runs stop at the end of the line.
int32_t QonBPcxEncodePlane(const uint8_t* in, int32_t n, uint8_t* out);

inline void QonBPutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t QonBGetLE32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The properties both the reader and the writer answer: the extension, the
// filter text and the accepted depths (23: 1, 4, 8 and 24 bits).
int16_t QonBPcxGetProperty(bool dcx, uint32_t code, QonBTypedValue* out);
// Index 0, 1, 2: those three; else -1.
int16_t QonBPcxGetPropertyByIndex(bool dcx, int32_t index, QonBTypedValue* out);
