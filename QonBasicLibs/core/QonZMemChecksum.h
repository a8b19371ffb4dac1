// Content checksum of a memory block: the exclusive-or of its 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

// Exclusive-or of the size / 4 leading 32-bit words (native byte order); 0
// when size is below 4. The block need not be aligned.
uint32_t QonZMemChecksum(const void* block, size_t size);
