// Quick size probes of TIFF and BMP files: the pixel size from the headers
// only, without decoding. Any failure answers 0 and keeps no error.
#pragma once

#include <cstdint>

class QonBMRead;

// 1 when ImageWidth and ImageLength were both found in the first 16
// directories, else 0.
int32_t GetTiffImageSize(const char* path, uint32_t* width, uint32_t* height);

// 1 when the file's headers make a valid BMP (the rules of the BMP reader,
// size check included), else 0.
int32_t GetBmpImageSize(const char* path, uint32_t* width, uint32_t* height);

// The status behind GetBmpImageSize over an open read stream: 0, -1 when
// the stream fails, -10202 when the file is not a valid BMP.
int16_t ReadBmpImageSize(QonBMRead* stream, uint32_t* width, uint32_t* height);
