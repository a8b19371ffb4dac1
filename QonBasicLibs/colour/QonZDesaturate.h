// In-place desaturation of pixel rows (blue, green, red first in each pixel):
// the grey is written to the three colour channels, any further channel is
// left alone. The stride is the distance between pixels in bytes.
#pragma once

#include <cstdint>

int16_t DesaturateLuma8(uint8_t* pixels, int32_t count, int32_t stride);
int16_t DesaturateAverage8(uint8_t* pixels, int32_t count, int32_t stride);
int16_t DesaturateMax8(uint8_t* pixels, int32_t count, int32_t stride);
int16_t DesaturateLuma16(uint16_t* pixels, int32_t count, int32_t stride);
int16_t DesaturateAverage16(uint16_t* pixels, int32_t count, int32_t stride);
int16_t DesaturateMax16(uint16_t* pixels, int32_t count, int32_t stride);
