// Entropy decoding of blocks.
#include "codecs/jpeg/QonBHJHuffmanDecoder.h"

#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJZigzagMask.h"

// The 16 extra entries all point at 63. The progressive AC decoders add a run of up to 15 to a
// position of at most 63 without a range check, so the index can reach 78 and still lands inside
// the block.
const uint8_t kJpegNaturalOrder[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

namespace {

// Called when a block is decoded rather than in Setup, so a scan may lack a table its decoder
// never asks for; DecodeDcRefine needs none.
const QonBHJHuffmanTable& Need(const QonBHJHuffmanTable* table) {
  if (!table || !table->IsBuilt()) ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_TABLE);
  return *table;
}

// Keeps at least 32 bits at hand (zeros past the data): enough for any
// code with its value bits.
inline void Ensure32(QonBHJReadBitBuffer* br) {
  if (br->bitCount < 32) br->Fill();
}

// One symbol; missing bits read as zeros.
inline uint32_t DecodeSymbol(QonBHJReadBitBuffer* br, const QonBHJHuffmanTable& t) {
  Ensure32(br);
  int32_t length;
  uint32_t symbol = t.Decode(br->Peek(), &length);
  br->Consume(length);
  return symbol;
}

inline int32_t ReadExtended(QonBHJReadBitBuffer* br, int32_t s) {
  return JpegExtend(br->GetBits(s), s);
}


// A DC difference: size code and value bits, from one look-up when both
// fit in it. A size above 16 cannot be data.
inline int32_t DcDifference(QonBHJReadBitBuffer* br, const QonBHJHuffmanTable& dc) {
  Ensure32(br);
  uint32_t peek = br->Peek();
  int32_t f = dc.fast[peek >> (32 - QonBHJHuffmanTable::kLookBits)];
  // A non-zero entry packs the total bit count, code plus value bits, in its low byte and the
  // signed difference in its upper 16 bits. Zero sends the code to the full decode below.
  if (f) {
    br->Consume(f & 0xFF);
    return f >> 16;
  }
  int32_t length;
  uint32_t s = dc.Decode(peek, &length);
  br->Consume(length);
  if (s == 0) return 0;
  if (s > 16) ThrowJpegProblem(QON_JPEG_PROBLEM_AC_RUN);
  return ReadExtended(br, static_cast<int32_t>(s));
}

int32_t SpectralEnd(const QonBHJScanInfo* scan) { return scan->spectralEnd > 63 ? 63 : scan->spectralEnd; }

}  // namespace

// Starts a scan: prediction and end-of-band run go back to zero, and the spectral range and
// approxHigh select the block decoder. The pointers are kept, not copied, so reader, scanInfo and
// tables must outlive the decoding. dcOnly matters only for full-range 0..63 scans.
void QonBHJHuffmanDecoder::Setup(QonBHJReadBitBuffer* reader, const QonBHJScanInfo* scanInfo,
                                 const QonBHJHuffmanTable* dc, const QonBHJHuffmanTable* ac, bool dcOnly) {
  bitReader = reader;
  scan = scanInfo;
  dcTable = dc;
  acTable = ac;
  dcPrediction = 0;
  eobRun = 0;
  if (scan->spectralStart == 0 && scan->spectralEnd == 63) {
    decodeBlock = dcOnly ? DecodeDcOnlyBlock : DecodeSequentialBlock;
  } else if (scan->spectralStart == 0) {
    decodeBlock = scan->approxHigh == 0 ? DecodeDcFirst : DecodeDcRefine;
  } else {
    decodeBlock = scan->approxHigh == 0 ? DecodeAcFirst : DecodeAcRefine;
  }
}

// Writes only the coded coefficients, so the block must come in zeroed. Bits are taken through the
// local copy b, which has to be stored back to the reader on the way out, including before a throw
// here.
void QonBHJHuffmanDecoder::DecodeSequentialBlock(QonBHJHuffmanDecoder* d, int16_t* block) {
  const QonBHJHuffmanTable& dc = Need(d->dcTable);
  const QonBHJHuffmanTable& ac = Need(d->acTable);
  constexpr int32_t kShift = 64 - QonBHJHuffmanTable::kLookBits;
  QonBHJLocalBits b(d->bitReader);

  d->dcPrediction = JpegWrap16(d->dcPrediction + JpegDcDifference(b, dc));
  block[0] = static_cast<int16_t>(d->dcPrediction);

  for (int32_t k = 1; k < 64; ++k) {
    b.Ensure32();
    int32_t f = ac.fast[b.bits >> kShift];
    // Entry layout: total bits in bits 0-7, value size in 8-11, zero run in 12-15, signed value
    // above. With k = 1 and a run of 2 the value goes to position 3 and the loop goes on at 4.
    if (f) {
      // Run, size and value in one look-up.
      k += (f >> 12) & 15;
      if (k >= 64) {
        // Takes the code without its value bits, leaving the reader where the slower path below
        // leaves it for the same error.
        b.Consume((f & 0xFF) - ((f >> 8) & 15));
        b.Store();
        ThrowJpegProblem(QON_JPEG_PROBLEM_AC_RUN);
      }
      b.Consume(f & 0xFF);
      block[kJpegNaturalOrder[k]] = static_cast<int16_t>(f >> 16);
      continue;
    }
    int32_t length;
    uint32_t symbol = ac.Decode(static_cast<uint32_t>(b.bits >> 32), &length);
    b.Consume(length);
    if (symbol == 0) break;
    // Symbol 0xF0 (run 15, size 0) stands for 16 zeros: 15 are added here and the loop's ++k adds
    // the last, so k = 5 continues at 21.
    k += static_cast<int32_t>(symbol >> 4);
    if (k >= 64) {
      b.Store();
      ThrowJpegProblem(QON_JPEG_PROBLEM_AC_RUN);
    }
    int32_t size = static_cast<int32_t>(symbol & 15);
    if (size) block[kJpegNaturalOrder[k]] = JpegWrap16(b.Extended(size));
  }
  b.Store();
}

void QonBHJHuffmanDecoder::DecodeDcOnlyBlock(QonBHJHuffmanDecoder* d, int16_t* block) {
  QonBHJReadBitBuffer* br = d->bitReader;
  d->dcPrediction = JpegWrap16(d->dcPrediction + DcDifference(br, Need(d->dcTable)));
  block[0] = static_cast<int16_t>(d->dcPrediction);
  const QonBHJHuffmanTable& ac = Need(d->acTable);
  for (int32_t k = 1; k < 64; ++k) {
    uint32_t symbol = DecodeSymbol(br, ac);
    if (symbol == 0) break;
    k += static_cast<int32_t>(symbol >> 4);
    int32_t size = static_cast<int32_t>(symbol & 15);
    // The value bits are dropped but must be consumed to stay in step with the next block. No
    // refill is needed: a code of at most 16 bits plus 15 value bits fits in the 32 ensured.
    if (size) br->Consume(size);
  }
}

void QonBHJHuffmanDecoder::DecodeDcFirst(QonBHJHuffmanDecoder* d, int16_t* block) {
  d->dcPrediction = JpegWrap16(d->dcPrediction + DcDifference(d->bitReader, Need(d->dcTable)));
  // The prediction stays unscaled for the next block. Multiplying avoids left-shifting a negative
  // number: -3 with approxLow 1 gives -6.
  block[0] = JpegWrap16(d->dcPrediction * (1 << d->scan->approxLow));
}

void QonBHJHuffmanDecoder::DecodeDcRefine(QonBHJHuffmanDecoder* d, int16_t* block) {
  // OR also suits negative values in two's complement: -8 with approxLow 0 and a set bit becomes
  // -7.
  if (d->bitReader->GetBits(1)) block[0] = JpegWrap16(block[0] | (1 << d->scan->approxLow));
}

void QonBHJHuffmanDecoder::DecodeAcFirst(QonBHJHuffmanDecoder* d, int16_t* block) {
  // Inside an end-of-band run the block has no bits of its own. Otherwise the counter drops to -1
  // here, and both normal exits below set it again.
  if (d->eobRun-- > 0) return;
  const QonBHJHuffmanTable& ac = Need(d->acTable);
  constexpr int32_t kShift = 64 - QonBHJHuffmanTable::kLookBits;
  const int32_t al = d->scan->approxLow;
  const int32_t se = SpectralEnd(d->scan);
  QonBHJLocalBits b(d->bitReader);
  for (int32_t k = d->scan->spectralStart; k <= se; ++k) {
    b.Ensure32();
    const int32_t f = ac.fast[b.bits >> kShift];
    if (f) {
      // Run, size and value in one look-up.
      k += (f >> 12) & 15;
      b.Consume(f & 0xFF);
      block[kJpegNaturalOrder[k]] = JpegWrap16((f >> 16) * (1 << al));
      continue;
    }
    int32_t length;
    const uint32_t symbol = ac.Decode(static_cast<uint32_t>(b.bits >> 32), &length);
    b.Consume(length);
    const int32_t run = static_cast<int32_t>(symbol >> 4);
    const int32_t size = static_cast<int32_t>(symbol & 15);
    if (size) {
      k += run;
      block[kJpegNaturalOrder[k]] = JpegWrap16(b.Extended(size) * (1 << al));
    } else if (run < 15) {
      // Counts the blocks still to skip after this one: run 3 with extra bits 101 gives 5 + 8 - 1
      // = 12.
      d->eobRun = run == 0 ? 0 : static_cast<int32_t>(b.Bits(run)) + (1 << run) - 1;
      b.Store();
      return;
    } else {
      k += 15;
    }
  }
  b.Store();
  d->eobRun = 0;
}

// Refines a block holding the coefficients of earlier scans. New coefficients come first,
// interleaved with correction bits for those passed; once an end-of-band run is active, the rest
// of the band takes corrections only.
void QonBHJHuffmanDecoder::DecodeAcRefine(QonBHJHuffmanDecoder* d, int16_t* block) {
  const int32_t p1 = 1 << d->scan->approxLow;
  const int32_t m1 = -p1;
  const int32_t se = SpectralEnd(d->scan);
  int32_t k = d->scan->spectralStart;
  const QonBHJHuffmanTable* acTable = d->eobRun == 0 ? &Need(d->acTable) : nullptr;
  QonBHJLocalBits b(d->bitReader);

  auto correct = [&](int16_t* coef) {
    // The bit must be read before the coefficient is tested, since it is in the data either way.
    // The step goes away from zero: with p1 = 2, 8 becomes 10 and -4 becomes -6.
    if (b.Bits(1) && (*coef & p1) == 0) *coef = JpegWrap16(*coef + (*coef >= 0 ? p1 : m1));
  };

  if (acTable) {
    const QonBHJHuffmanTable& ac = *acTable;
    for (; k <= se; ++k) {
      const uint32_t symbol = b.Symbol(ac);
      int32_t r = static_cast<int32_t>(symbol >> 4);
      const int32_t s = static_cast<int32_t>(symbol & 15);
      int32_t value = 0;
      if (s) {
        // The sign bit precedes the correction bits of the walk, so it is read now and kept until
        // the position is known.
        value = b.Bits(1) ? p1 : m1;
      } else if (r != 15) {
        // Unlike in DecodeAcFirst, this count includes the current block, which the decrement at
        // the end takes off.
        d->eobRun = 1 << r;
        if (r) d->eobRun += static_cast<int32_t>(b.Bits(r));
        break;
      }
      // Walk on over coefficients already non-zero (each takes a correction
      // bit) and r zero ones; the new value lands on the next zero.
      do {
        int16_t* coef = &block[kJpegNaturalOrder[k]];
        if (*coef != 0) {
          // With r = 0 the walk stops at the first zero. For run 15 without a value it passes 15
          // zeros and stops on the 16th, which the loop's ++k then skips.
          correct(coef);
        } else if (--r < 0) {
          break;
        }
        ++k;
      } while (k <= se);
      if (value) block[kJpegNaturalOrder[k]] = static_cast<int16_t>(value);
    }
  }
  if (d->eobRun > 0) {
    // Only the non-zero coefficients from k to se take a correction bit; a
    // correction changes only the coefficient it is for, which the walk
    // has passed, so the mask taken first is what the walk would see.
    if (k <= se) {
      // Shifting a 64-bit value by 64 is undefined, hence the separate case for se = 63. For k = 5
      // and se = 10 the mask keeps bits 5 to 10.
      const uint64_t upTo = se >= 63 ? ~uint64_t{0} : (uint64_t{1} << (se + 1)) - 1;
      uint64_t nonzero = JpegZigzagNonZeroMask(block) & upTo & ~((uint64_t{1} << k) - 1);
      while (nonzero) {
        correct(&block[kJpegNaturalOrder[__builtin_ctzll(nonzero)]]);
        // Clears the lowest set bit, so corrections are read in ascending zigzag order, as the
        // walk above reads them.
        nonzero &= nonzero - 1;
      }
    }
    --d->eobRun;
  }
  b.Store();
}
