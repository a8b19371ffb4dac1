// Damage answers of the raw decompressors. Rows always come out, so a reader
// asks afterwards whether they were decoded from real data.
#pragma once

#include <cstdint>

// The compressed data ended (or the storage failed) before the rows did:
// later values were decoded from zero bits.
constexpr uint32_t QON_RAW_DAMAGE_DATA_ENDED = 0x01;
// A read of the packed CRW low bits failed or came short: those rows kept
// their 10-bit values.
constexpr uint32_t QON_RAW_DAMAGE_LOW_BITS_SHORT = 0x02;
// A bit pattern no code of the Huffman table owns was met.
constexpr uint32_t QON_RAW_DAMAGE_UNKNOWN_CODE = 0x04;
// A buffer could not be allocated (or its size does not fit): the rows it
// would have served are zeros.
constexpr uint32_t QON_RAW_DAMAGE_NO_MEMORY = 0x08;
// Work stopped by a process-wide stop request (QonZStopRequested): the
// rows from then on were not decoded.
constexpr uint32_t QON_RAW_DAMAGE_STOPPED = 0x10;

// A value undamaged data cannot hold: outside the range of the sensor's
// samples or past the end of the curve that maps them.
constexpr uint32_t QON_RAW_DAMAGE_IMPOSSIBLE = 0x20;
// The last row's codes ended far short of the data's length, with more
// than padding bytes (0x00, 0xFF) after them (the stream was decoded out of step with
// its codes).
constexpr uint32_t QON_RAW_DAMAGE_ENDED_SHORT = 0x40;

// A byte-stuffed stream holds a marker (0xFF and a byte other than 0x00
// and 0xFF) before its end.
constexpr uint32_t QON_RAW_DAMAGE_MARKER = 0x80;

// Bytes a stream of known length may leave after its last code: a camera
// pads the data to a word or a block (undamaged files end 1 to 3 bytes
// short of it).
constexpr int64_t QON_RAW_END_SLACK = 16;

// ReadLine's answer once a stop request came: the row was not decoded.
constexpr int16_t QON_RAW_STATUS_STOPPED = 1;

// Columns decoded between two looks at the stop request and at the end of
// the data: a fraction of a millisecond of work.
constexpr int32_t QON_RAW_CHECK_COLUMNS = 4096;
