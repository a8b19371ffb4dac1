// Status codes of the tiled image store (16-bit; the unsigned forms the
// store's callers compare against are given beside each).
#pragma once

#include <cstdint>

constexpr int16_t QON_TCCB_FAILED = -1;                   // 0xFFFF
constexpr int16_t QON_TCCB_NULL_OUT = -10001;             // 0xD8EF
constexpr int16_t QON_TCCB_OUT_OF_RANGE = -10002;         // 0xD8EE: bad pixel size, image too large
constexpr int16_t QON_TCCB_NO_MEMORY = -10003;            // 55533: band buffer, candidate array
constexpr int16_t QON_TCCB_NOT_IN_SECTION = -10401;       // 55135: image or section not listed
constexpr int16_t QON_TCCB_PIXEL_SIZE = -10402;           // 55134: pixel size not supported here
constexpr int16_t QON_TCCB_BLOCK_LOCK = -10403;           // 55133: block memory cannot be locked
constexpr int16_t QON_TCCB_SIZE_MISMATCH = -10406;        // 55130: rectangles of different size
constexpr int16_t QON_TCCB_READ_ONLY = -10407;            // 55129: writing through a reader
constexpr int16_t QON_TCCB_NOT_LOCKED = -10408;           // 55128: unlock of an empty reference
constexpr int16_t QON_TCCB_LINE_ACCESS = -10409;          // 0xD757: line accessor failure
