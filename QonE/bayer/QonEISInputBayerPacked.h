// The packed sample layouts that several Bayer inputs share, and the read
// of one span of a row in them:
// - pairs: 12-bit values two in three bytes, big-endian (b0 b1 b2 give
//   b0 x 16 + (b1 >> 4) and (b1 & 15) x 256 + b2); rows of (W x 12 + 7) / 8
//   bytes, an odd width ending in two bytes.
// - groups: ten 12-bit values in 16 bytes, the first 15 holding five pairs
//   (big-endian as above, or little-endian: b0 + (b1 & 15) x 256 and
//   (b1 >> 4) + b2 x 16), the last unused; rows of ((W + 9) / 10) x 16 bytes.
// Offsets are 64-bit; a span outside the row fails.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"

class QonZStorage;

namespace QonEPackedLayout {

// Bytes of one row of width values.
inline int64_t PairRowBytes(int64_t width) { return (width * 12 + 7) / 8; }
inline int64_t GroupRowBytes(int64_t width) { return (width + 9) / 10 * 16; }

// Line-buffer bytes that hold a whole row of 16-bit words, of pairs or of
// groups, whichever is largest.
inline int64_t LineBufferBytes(int64_t width) {
  const int64_t words = 2 * width, groups = GroupRowBytes(width), pairs = PairRowBytes(width) + 3;
  return words > groups ? (words > pairs ? words : pairs) : (groups > pairs ? groups : pairs);
}

// Unpacks n values from column x0 of a row of pairs whose first byte is at
// rowStart in the storage (the row has width values), reading only the
// triples that cover the span. buffer must hold LineBufferBytes(width).
// -1 for a span outside the row, else the storage's status.
int16_t ReadPairSpan(QonZStorage* storage, int64_t rowStart, int64_t width, int64_t x0, int32_t n,
                     std::vector<uint8_t>* buffer, uint16_t* out);

// Unpacks n values from column x0 of a row of groups at rowStart.
int16_t ReadGroupSpan(QonZStorage* storage, int64_t rowStart, int64_t width, int64_t x0, int32_t n, bool littleEndian,
                      std::vector<uint8_t>* buffer, uint16_t* out);

// Reads n big- or little-endian 16-bit words from column x0 of a row at
// rowStart straight into out, each shifted right by shift.
int16_t ReadWordSpan(QonZStorage* storage, int64_t rowStart, int64_t width, int64_t x0, int32_t n, bool bigEndian,
                     int32_t shift, uint16_t* out);

// The in-memory unpacking of the readers above: values first..first + n
// of the pairs at bytes, and of the groups at bytes.
void UnpackPairs(const uint8_t* bytes, int64_t first, int32_t n, uint16_t* out);
void UnpackGroups(const uint8_t* bytes, int64_t first, int32_t n, bool littleEndian, uint16_t* out);

// The visible rectangle, cut to the raw rectangle when its top-left corner
// or its bottom-right pixel lies outside it (all zeros when they do not
// meet).
QonZRect CutVisible(const QonZRect& visible, const QonZRect& raw);

// Refuses (-1) strips too short for their rows: strip s must hold
// rowsUsed[s] rows of rowBytes, within its byte count when counts has one
// per strip, and within the storage.
int16_t CheckStrips(QonZStorage* storage, const std::vector<int64_t>& offsets, const QonZBuffer<uint32_t>* counts,
                    const std::vector<int64_t>& rowsUsed, int64_t rowBytes);

}  // namespace QonEPackedLayout
