// Hue-saturation-value conversions: doubles (hue 0..1, red 0, green 1/3,
// blue 2/3), 16-bit integers (hue 0..65535) and rows of 8-bit pixels (hue
// 0..255, primaries at 0, 85, 170). Colours are passed blue, green, red.
#pragma once

#include <cstdint>

void RGBToHSV(double b, double g, double r, double* h, double* s, double* v);
void HSVToRGB(double h, double s, double v, double* b, double* g, double* r);
void RGBToHSV16(uint16_t b, uint16_t g, uint16_t r, uint16_t* h, uint16_t* s, uint16_t* v);
void HSVToRGB16(uint16_t h, uint16_t s, uint16_t v, uint16_t* b, uint16_t* g, uint16_t* r);

// Row conversions; an HSV pixel holds H, S, V in its bytes 0, 1, 2. With four
// channels the fourth byte is copied. Source and destination may be the same
// row. Any channel count other than 3 or 4 gives -10002 and writes nothing.
int16_t HSVRowToBGR8(const uint8_t* hsv, uint8_t* bgr, int32_t count, int32_t channels);
int16_t BGRRowToHSV8(const uint8_t* bgr, uint8_t* hsv, int32_t count, int32_t channels);

// One 8-bit pixel in the effect filters' model: value the largest channel,
// saturation 255 * range / value, hue in six sectors with the primaries at
// 0, 85, 170 (grey: hue and saturation 0). HSVToRGB8 is its inverse, grey
// for saturation 0.
void RGBToHSV8(uint8_t b, uint8_t g, uint8_t r, uint8_t* h, uint8_t* s, uint8_t* v);
void HSVToRGB8(uint8_t h, uint8_t s, uint8_t v, uint8_t* b, uint8_t* g, uint8_t* r);
