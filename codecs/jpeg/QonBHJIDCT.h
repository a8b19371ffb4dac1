// Dequantisation and integer inverse DCT of one 8x8 block. Samples come out
// as signed 32-bit values four times the sample value, centred on zero.
#pragma once

#include <cstdint>

class QonBHJIDCT {
public:
  QonBHJIDCT() = default;
  virtual ~QonBHJIDCT() = default;

  // Multipliers from a natural-order quantisation table.
  void SetQuantTable(const uint16_t* table);
  // Block of 64 natural-order coefficients into 8 rows of 8 samples; row r
  // starts at output + r * stride.
  void Transform(const int16_t* block, int32_t* output, int32_t stride) const;
  // The same in 64-bit steps, for coefficients whose products could leave
  // the 32-bit range (damaged data, 16-bit tables).
  void TransformWide(const int16_t* block, int32_t* output, int32_t stride) const;
  // Transform with each sample limited to -32768..32767 and stored in 16
  // bits (the lane conversion's first step), then the block cleared to
  // zero for the next MCU row.
  void TransformTo16AndClear(int16_t* block, int16_t* output, int32_t stride) const;

  uint16_t multipliers[64] = {};
};
