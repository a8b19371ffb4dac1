// PackBits run-length unpacking, as used by Photoshop image data and by
// TIFF compression 32773.
#pragma once

#include <cstdint>

// Unpacks length source bytes into dest, which holds capacity bytes. While at
// least two source bytes remain, a signed control byte n is taken: n below 0
// repeats the next byte 1 - n times (-128 gives 129), n of 0 or more copies
// the next n + 1 bytes. Runs and literal copies are cut to the room left in
// dest; literal copies also to the source bytes that remain. A last single
// source byte is ignored; a full destination does not end the walk. Never
// writes past dest + capacity, never reads past src + length. Returns the
// number of bytes written.
int32_t DecodePackBits(uint8_t* dest, int32_t capacity, const uint8_t* src, int32_t length);
