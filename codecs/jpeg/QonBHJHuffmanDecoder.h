// Entropy decoder of one component slot: turns the bits of a scan into the
// quantised coefficients of 8x8 blocks (sequential, DC-only, and the four
// progressive scan kinds). Blocks are 64 signed 16-bit coefficients in
// natural (row by row) order; the decoder never clears a block itself.
#pragma once

#include <cstdint>

#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJHuffmanTable.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJReadBitBuffer.h"

// Zig-zag position to natural index; 16 further entries of 63 let a position
// up to 79 still name a coefficient.
extern const uint8_t kJpegNaturalOrder[80];

// A DC difference from the bits held in b: size code and value bits, from
// one look-up when both fit in it. A size above 16 cannot be data.
inline int32_t JpegDcDifference(QonBHJLocalBits& b, const QonBHJHuffmanTable& dc) {
  constexpr int32_t kShift = 64 - QonBHJHuffmanTable::kLookBits;
  b.Ensure32();
  const int32_t f = dc.fast[b.bits >> kShift];
  if (f) {
    b.Consume(f & 0xFF);
    return f >> 16;
  }
  int32_t length;
  const uint32_t s = dc.Decode(static_cast<uint32_t>(b.bits >> 32), &length);
  b.Consume(length);
  if (s > 16) {
    b.Store();
    ThrowJpegProblem(QON_JPEG_PROBLEM_AC_RUN);
  }
  return s ? b.Extended(static_cast<int32_t>(s)) : 0;
}

class QonBHJHuffmanDecoder;
using QonBHJDecodeBlockFn = void (*)(QonBHJHuffmanDecoder* decoder, int16_t* block);

class QonBHJHuffmanDecoder {
public:
  QonBHJHuffmanDecoder() = default;
  virtual ~QonBHJHuffmanDecoder() = default;

  // Chooses the block function for the scan and clears the DC prediction and
  // the end-of-band run. Tables may be null where the scan does not use them
  // (decoding with a missing table throws 0x2003).
  void Setup(QonBHJReadBitBuffer* reader, const QonBHJScanInfo* scanInfo, const QonBHJHuffmanTable* dc,
             const QonBHJHuffmanTable* ac, bool dcOnly);
  // Clears the prediction and the run (at a restart).
  void Restart() {
    dcPrediction = 0;
    eobRun = 0;
  }
  void DecodeBlock(int16_t* block) { decodeBlock(this, block); }

  static void DecodeSequentialBlock(QonBHJHuffmanDecoder* d, int16_t* block);
  static void DecodeDcOnlyBlock(QonBHJHuffmanDecoder* d, int16_t* block);
  static void DecodeDcFirst(QonBHJHuffmanDecoder* d, int16_t* block);
  static void DecodeDcRefine(QonBHJHuffmanDecoder* d, int16_t* block);
  static void DecodeAcFirst(QonBHJHuffmanDecoder* d, int16_t* block);
  static void DecodeAcRefine(QonBHJHuffmanDecoder* d, int16_t* block);

  QonBHJReadBitBuffer* bitReader = nullptr;
  const QonBHJScanInfo* scan = nullptr;
  const QonBHJHuffmanTable* acTable = nullptr;
  const QonBHJHuffmanTable* dcTable = nullptr;
  int32_t dcPrediction = 0;  // a signed 16-bit value
  int32_t eobRun = 0;
  QonBHJDecodeBlockFn decodeBlock = nullptr;
};
