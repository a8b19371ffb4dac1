// Huffman code tables of the CRW and NEF compressed sensor data: 16 counts
// (codes of length 1 to 16) followed by the leaf bytes in code order.
#pragma once

#include <cstdint>

// Three table sets; a CRW file names its set in the decoder-table record.
extern const uint8_t CrwFirstTrees[3][29];   // first coefficient of a block
extern const uint8_t CrwSecondTrees[3][180]; // later coefficients
// Nikon lossy 12-bit data: a leaf is the bit length of the difference.
extern const uint8_t NefLossyTree[30];
