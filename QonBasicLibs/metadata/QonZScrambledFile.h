// Image files kept in a keyed scrambled form (written by the thumbnail
// server, read by the thumbnail threads and the file list), and the table of
// the system's own container-file extensions.
//
// File layout: a 256-byte header (little-endian words), an extra block, an
// Exif block and the whole plain file, each scrambled. The header keeps the
// low 16 bits of the CRC-32 of the key text as its only key check.
//
// Scrambling is obfuscation, not protection: the shuffle is keyed by a
// 64-bit hash of a text, and a wrong key passes the 16-bit check about once
// in 65536 tries and then yields garbage. It must never be used or presented
// as access control.
//
// A failed conversion leaves the destination partly written. Callers write
// into a temporary file and rename it over the target only on success.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

class QonZStorage;
class QonZTiffExif;

struct QonZScrambleKey {
  uint32_t low = 0;
  uint32_t high = 0;
  QonZStringEx2 text;
};

constexpr int32_t kScrambledHeaderSize = 256;
constexpr int32_t kScrambleChunkSize = 4194304;

// Hashes the text (null: empty text, hash 0) into the key. Returns 0.
int16_t SetHashedName(QonZScrambleKey* key, const char* text);

// Shuffles n bytes in place; direction 1 scrambles, 0 undoes it.
void ScrambleBlock(uint8_t* bytes, int32_t n, uint32_t keyLow, uint32_t keyHigh, int32_t direction);
// Cuts the range into keyed blocks and shuffles each. Returns 0.
int16_t ScrambleBuffer(const QonZScrambleKey& key, uint8_t* bytes, int32_t size, int32_t direction);

// Direction 1: the source (from its start) as a scrambled file, with the
// extra block and the Exif (given, or read from the source when readExif is
// 1). Direction 0: the plain bytes of a scrambled source, read from its
// current position, with the extra block and Exif given back when asked.
// Returns 0, -1 or a storage status.
int16_t ConvertScrambledFile(const QonZScrambleKey& key, QonZStorage* source, QonZStorage* destination,
                             int32_t direction, QonZBuffer<uint8_t>* extra, QonZTiffExif* exif, int32_t readExif);

// Reads and checks the header at the storage's position and the two blocks
// behind it, leaving the storage at the first data byte. -1 for a short
// header, another mode, a failed key check, or block sizes that do not fit
// in the storage.
int16_t ReadScrambledHeader(const QonZScrambleKey& key, QonZStorage* storage, QonZBuffer<uint8_t>* extra,
                            uint8_t* headerCopy, QonZTiffExif* exif);
int16_t ReadScrambledFileInfo(const QonZScrambleKey& key, const char* path, QonZBuffer<uint8_t>* extra,
                              uint8_t* headerCopy, QonZTiffExif* exif);

// True for one of the own extensions, with or without one leading dot,
// compared without regard to case.
bool IsOwnImageFileExtension(const char* extension);
const char* const* GetOwnImageFileExtensions(int32_t* count);
