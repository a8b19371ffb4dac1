// Process-wide integer lookup tables shared by the filters, the classic
// pipeline, text rendering and drawing code: square roots, 8 x 8-bit products,
// rounding divisions, gamma 1.8 and the YCbCr contributions of each channel.
// The tables are filled once by the two Init functions and read-only after.
#pragma once

#include <cstdint>

// Green and blue parts of Cb for a signed chroma value.
struct QonZCbContribution {
  int8_t green;
  int16_t blue;
};
// Red and green parts of Cr for a signed chroma value.
struct QonZCrContribution {
  int16_t red;
  int8_t green;
};
// Contributions of one channel level to Y, Cb and Cr.
struct QonZYccContribution {
  uint8_t y;
  uint8_t cb;
  uint8_t cr;
};

extern uint8_t SqrtTable8[65026];            // floor(sqrt(i))
extern uint16_t ProductTable8[256][256];     // [d][a] = a * d
extern uint8_t CeilDiv255Table[65026];       // i / 255 rounded up
extern uint8_t Gamma18Table[256];            // 255 * (i / 255)^1.8, truncated
extern uint8_t InverseGamma18Table[256];     // 255 * (i / 255)^(1/1.8), truncated
extern uint8_t CeilDiv10Table[2551];         // i / 10 rounded up
extern QonZCbContribution CbContributionTable[256];  // index = chroma as a signed byte
extern QonZCrContribution CrContributionTable[256];
extern QonZYccContribution RedYccTable[256];
extern QonZYccContribution GreenYccTable[256];
extern QonZYccContribution BlueYccTable[256];

// Fills the square-root, product and divide-by-255 tables; later calls return at once.
void InitBlendTables();
// Fills the gamma, divide-by-10 and YCbCr tables; later calls return at once.
void InitColorLookupTables();
