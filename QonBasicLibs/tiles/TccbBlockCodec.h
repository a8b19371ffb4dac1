// The block codec of the tile stream: byte differences under one fixed
// prefix code of 257 symbols (the 256 differences and an escape that starts
// a run of 8 to 263 repeats), plane by plane.
//
// TccbBlockEncode codes n 32-bit units as four planes (bytes 2, 1, 0, 3 of
// each unit): form byte 1, then per plane the first byte raw, the codes of
// the differences of units 1..n-1 and padding to a byte. When that would
// not be shorter than 4n bytes the raw form is written instead: form byte 0
// and the 4n bytes. TccbBlockEncode2 codes only byte 3 of each unit (one
// plane; raw form n + 1 bytes). Output buffers hold at least 4n + 1 bytes.
//
// The decoders are given the coded length and never read past it nor write
// past n units; they answer the bytes consumed, or -1 for data that does not
// decode into exactly n units within the length.
#pragma once

#include <cstdint>

// Code length (3..11 bits) and value of a symbol 0..256 (256: the escape).
struct TccbBlockCode {
  uint8_t length;
  uint16_t value;
};
const TccbBlockCode& TccbBlockCodeOf(int32_t symbol);
constexpr int32_t kTccbBlockEscape = 256;

int32_t TccbBlockEncode(const uint32_t* units, uint8_t* out, int32_t n);
int32_t TccbBlockDecode(uint32_t* units, const uint8_t* coded, int64_t codedLength, int32_t n);
int32_t TccbBlockEncode2(const uint32_t* units, uint8_t* out, int32_t n);
// Writes only byte 3 of each unit.
int32_t TccbBlockDecode2(uint32_t* units, const uint8_t* coded, int64_t codedLength, int32_t n);
