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

// ReadLine's answer once a stop request came: the row was not decoded.
constexpr int16_t QON_RAW_STATUS_STOPPED = 1;

// Columns decoded between two looks at the stop request and at the end of
// the data: a fraction of a millisecond of work.
constexpr int32_t QON_RAW_CHECK_COLUMNS = 4096;
