// The BMP file rules shared by the general reader, the codec decoder and the
// size probe: the file and information headers (Windows and OS/2), the
// colour table and masks, the size check against the file's length and the
// building of a packed bitmap from the file's bytes. Every size is computed
// in 64 bits; a file whose sizes do not fit a packed bitmap of at most
// 2^31 bytes is refused.
#pragma once

#include <cstdint>
#include <vector>

class QonBMRead;

// Answer of the reader and the probe for a file that is not a valid BMP.
constexpr int16_t QON_BMP_INVALID = -10202;

// Step codes of the reader, also used by the decoder and the probe to tell
// why a file was refused.
enum : uint32_t {
  QON_BMP_STEP_STREAM = 1000,
  QON_BMP_STEP_COLOUR_BLOCK = 1003,
  QON_BMP_STEP_BAD_ARGUMENT = 1004,
  QON_BMP_STEP_DIB_ALLOC = 2000,
  QON_BMP_STEP_OS2_COLOURS = 2001,
  QON_BMP_STEP_NO_IMAGE = 2003,
  QON_BMP_STEP_IMAGE_OPEN = 2004,
  QON_BMP_STEP_SHORT_UNPADDED = 2005,
  QON_BMP_STEP_SHORT_PADDED = 2006,
  QON_BMP_STEP_RLE = 2007,
  QON_BMP_STEP_NO_HEADER = 2008,
  QON_BMP_STEP_NO_STREAM = 2009,
  QON_BMP_STEP_NOTHING_TO_READ = 2010,
  QON_BMP_STEP_COPY_TOP_DOWN = 2011,
  QON_BMP_STEP_COPY_BOTTOM_UP = 2012,
  QON_BMP_STEP_NOT_BMP = 2013,
  QON_BMP_STEP_COLOUR_TABLE = 2014,
  QON_BMP_STEP_BITS = 2016,
};

// What the headers of a BMP file say, checked against the file's length.
struct QonBBmpLayout {
  uint32_t headerSize = 0;  // 12 for the OS/2 core header
  int32_t width = 0;
  int32_t height = 0;       // signed: negative for top-down rows
  int32_t bitCount = 0;
  uint32_t compression = 0;  // 0, 1 (RLE8), 2 (RLE4) or 3 (masks)
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrImportant = 0;
  int32_t colours = 0;       // colour-table entries
  int64_t colourOffset = 0;  // where the table starts in the file
  int32_t colourEntryBytes = 4;
  bool fileMasks = false;    // masks read from the file
  uint32_t masks[3] = {0, 0, 0};
  uint32_t pixelOffset = 0;
  int64_t rowBytes = 0;      // packed row length
  int64_t paddedRowBytes = 0;
  int64_t rows = 0;          // |height|
  int64_t fileSize = 0;

  bool IsRle() const { return compression == 1 || compression == 2; }
};

// The status of a refusal: the step code says why, the answer is -1 or
// QON_BMP_INVALID.
struct QonBBmpResult {
  uint32_t step = 0;
  int16_t status = 0;
  bool Ok() const { return status == 0; }
};

// Reads the headers of a file of size bytes held in data and checks its size
// (the pixel offset must lie in the file; a file shorter than its rows is
// accepted only when run-length encoded).
QonBBmpResult QonBBmpParse(const uint8_t* data, int64_t size, QonBBmpLayout* out);

// A new packed bitmap (header, masks when the pixels carry them, colour
// table, pixel rows; freed with DIBFree) made from the file's bytes: RLE
// data expanded, rows without padding padded. The header keeps the file's
// line order and resolution. Null with the step code on failure.
void* QonBBmpMakeDIB(const QonBBmpLayout& layout, const uint8_t* data, int64_t* total, QonBBmpResult* result);

// Expands RLE8 or RLE4 data into bottom-up rows of rowBytes each. A run,
// an absolute run or a jump that leaves its row or the image is refused
// (false) before anything of it is written.
bool QonBBmpExpandRle(const uint8_t* rle, int64_t length, bool fourBits, int32_t width, int64_t rows,
                      int64_t rowBytes, uint8_t* out);

// The 14-byte file header and the 40-byte information header as stored,
// little-endian, field by field.
void QonBBmpPutFileHeader(uint8_t* out, uint32_t fileSize, uint32_t pixelOffset);
void QonBBmpPutInfoHeader(uint8_t* out, int32_t width, int32_t height, int32_t bitCount, uint32_t compression,
                          uint32_t sizeImage, int32_t xPelsPerMeter, int32_t yPelsPerMeter, uint32_t clrUsed,
                          uint32_t clrImportant);
void QonBBmpPut32(uint8_t* out, uint32_t value);

// The whole content of a read stream: the stream's own bytes when it hands
// them out in one read, else a copy in copy. Null when the stream fails.
const uint8_t* QonBBmpReadWhole(QonBMRead* stream, int32_t* size, std::vector<uint8_t>* copy);
