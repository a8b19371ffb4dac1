// Huffman tables of the decoder: the table as a DHT segment states it, and
// the decode tables built from its code list. A look-up on the next
// kLookBits bits gives the symbol and the code length of every short code
// at once; longer codes are found by length from the largest code of each
// length. fast adds, for the codes whose value bits fit in the same
// look-ahead, the extended value, so that one access decodes both.
#pragma once

#include <cstdint>

struct QonBHJHuffmanSpec {
  uint32_t counts[16] = {};  // number of codes of length 1 to 16
  uint8_t values[256] = {};  // symbols in code order
};

class QonBHJHuffmanTable {
public:
  static constexpr int32_t kLookBits = 10;

  QonBHJHuffmanTable() { Clear(); }

  // Builds the decode tables. False, leaving the table unbuilt, when the
  // table lists more than 256 symbols or more codes than its lengths can
  // hold. A symbol may be listed more than once: each of its codes decodes
  // to it. dcClass: the symbols are DC difference sizes (value bits = the
  // symbol), else AC run and size (value bits = the low nibble).
  bool Build(const QonBHJHuffmanSpec& spec, bool dcClass = false);
  bool IsBuilt() const { return built != 0; }
  // Built and holding at least one code (a table of none decodes nothing
  // from no bits, for ever).
  bool HasCodes() const { return built != 0 && codeCount > 0; }
  // Back to unbuilt (a table that was refused).
  void Clear();

  // Decodes the code at the top of bits (left-aligned; bits the stream does
  // not hold read as zeros): the symbol, with *length the bits its code
  // takes. Bits no code covers (damaged data) give the last symbol of the
  // table with the longest length.
  uint32_t Decode(uint32_t bits, int32_t* length) const {
    uint32_t e = look[bits >> (32 - kLookBits)];
    if (e & kLongCode) return DecodeLong(bits, length);
    *length = static_cast<int32_t>(e >> 8);
    return e & 0xFF;
  }
  uint32_t DecodeLong(uint32_t bits, int32_t* length) const;

  // look entry: symbol in bits 0 to 7, code length in bits 8 to 12;
  // kLongCode when the code is longer than kLookBits.
  static constexpr uint16_t kLongCode = 0x8000;
  uint16_t look[1 << kLookBits];
  // fast entry: 0 when the code and its value bits do not fit in kLookBits
  // (or the symbol has no value bits); otherwise the extended value in bits
  // 16 to 31 (signed), the symbol in bits 8 to 15 and the bits taken by code
  // and value together in bits 0 to 7.
  int32_t fast[1 << kLookBits];
  int32_t maxLength = 1;
  // For lengths 1 to 16: the largest code of that length, left-aligned to
  // 16 bits plus one (codes of the length lie below it), and the position
  // in values of the length's first code minus that code.
  uint32_t limit[18];
  int32_t offset[18];
  uint8_t values[256];
  int32_t codeCount = 0;
  uint8_t lastSymbol = 0;
  uint8_t built = 0;
};
