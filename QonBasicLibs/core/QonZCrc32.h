// CRC-32 checksums (reflected, polynomial 0xEDB88320, the checksum of zlib
// and PNG). Used to key cached image names and to check texts.
#pragma once

#include <cstdint>

// CRC-32 of `length` bytes; 0 when the length is below 1.
uint32_t Crc32(const void* bytes, int32_t length);
// CRC-32 of the bytes before the zero byte; 0 for the empty text.
uint32_t Crc32OfString(const char* text);
