// Moving colour bytes toward other colour bytes by a coverage, with the
// shared product and rounding tables (InitBlendTables must have run).
#pragma once

#include <cstdint>

// Moves v toward t by coverage c: the step is (t - v) * c / 255 rounded away from zero.
uint8_t MoveTowardByCoverage(uint8_t v, uint8_t t, uint8_t c);

// Moves the blue, green and red bytes of dest toward those of the source
// pixel by the product-table row of the coverage; 3 when a byte changed, else 0.
int32_t ColourTowardPixel(const uint8_t* source, uint8_t* dest, const uint16_t* row);
// The same with the source as three values and three destination bytes.
int32_t ColourTowardValues(uint8_t blue, uint8_t green, uint8_t red, uint8_t* destBlue, uint8_t* destGreen,
                           uint8_t* destRed, const uint16_t* row);
