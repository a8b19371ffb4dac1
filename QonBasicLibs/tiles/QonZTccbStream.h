// The tile stream: the one serialised form of a tiled image inside a
// container file (QonZFileFormat). A 48-byte header (version 1, pixel size,
// block shape, default-block coding and offset, valid rectangle, encoding,
// data offset), the default block coded with TccbBlockEncode, then the image
// data in one of four encodings:
//   0 raw lines, 1 one coded record per line (4-byte pixels),
//   2 the colour through the section's JPEG hooks and coded alpha lines,
//   3 one coded record per block, or a reference to a block written earlier
//     in the same file (shared blocks are stored once).
// Stream words are 32-bit little-endian as written; a reader of a
// byte-swapped container reverses every word it reads. Pixel data is never
// swapped. The writers and readers are members of QonZTccbSection; a ".qif"
// file holds a 200 x 200 preview stream (chunk 0x100) and the image stream
// (chunk 1).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"

class QonZFileFormat;

enum : int32_t {
  kTccbStreamRaw = 0,       // BGRADUMP
  kTccbStreamLines = 1,     // DMH
  kTccbStreamJpeg = 2,      // JPEGDMH
  kTccbStreamBlocks = 3,    // DMHBLOCK
};

constexpr int32_t kTccbStreamHeaderSize = 48;
constexpr int32_t kTccbFileChunkImage = 1;
constexpr int32_t kTccbFileChunkPreview = 0x100;
// The preview of a ".qif" file fits this square.
constexpr int32_t kTccbFilePreviewSize = 200;

constexpr int16_t QON_TCCB_STREAM_CANCELLED = 1;
constexpr int16_t QON_TCCB_STREAM_BAD_ENCODING = -1;  // 0xFFFF
constexpr int16_t QON_TCCB_STREAM_NO_MEMORY = -10403;  // 55133
constexpr int16_t QON_TCCB_FILE_NO_IMAGE = -10707;
constexpr int16_t QON_TCCB_FILE_VERSION = -10708;

// The header at the stream's position, which is restored: the encoding and
// (when asked) the rectangle. -1 for a damaged header.
int16_t PeekTccbStream(QonZFileFormat* stream, int32_t* encoding, QonZRect* rect);
// The image rectangle of a ".qif" file without reading pixels: 0, -10707
// without an image chunk, -10708 for another stream version, or the
// container's status.
int16_t ReadTccbFileInfo(QonZRect* rect, const char* path);
