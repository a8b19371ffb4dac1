// The table of the zigzag mask of non-zero coefficients.
#include "codecs/jpeg/QonBHJZigzagMask.h"

#include "codecs/jpeg/QonBHJHuffmanEncoder.h"

// Inverts the encoder's zigzag order, then precomputes the 64-bit mask for each row and byte of
// flags, so JpegZigzagNonZeroMask needs just eight lookups ORed together.
QonBHJZigzagBitTable::QonBHJZigzagBitTable() {
  uint8_t position[64];
  for (int32_t k = 0; k < 64; ++k) position[kJpegEncodeZigzag[k]] = uint8_t(k);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t m = 0; m < 256; ++m) {
      uint64_t b = 0;
      for (int32_t c = 0; c < 8; ++c)
        if (m >> c & 1) b |= uint64_t{1} << position[8 * r + c];
      bits[r][m] = b;
    }
}

const QonBHJZigzagBitTable kJpegZigzagBits;
