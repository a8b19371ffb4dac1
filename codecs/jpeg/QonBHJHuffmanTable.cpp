// Huffman decode tables.
#include "codecs/jpeg/QonBHJHuffmanTable.h"

#include <cstring>

void QonBHJHuffmanTable::Clear() {
  std::memset(look, 0, sizeof look);
  std::memset(fast, 0, sizeof fast);
  std::memset(limit, 0, sizeof limit);
  std::memset(offset, 0, sizeof offset);
  std::memset(values, 0, sizeof values);
  maxLength = 1;
  codeCount = 0;
  lastSymbol = 0;
  built = 0;
}

bool QonBHJHuffmanTable::Build(const QonBHJHuffmanSpec& spec, bool dcClass) {
  Clear();
  // Canonical codes must fit their lengths: at each length the codes used so
  // far may not exceed the 2^length numbers there are.
  uint64_t total = 0;
  uint64_t used = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    uint32_t n = spec.counts[length - 1];
    total += n;
    if (total > 256) return false;
    used = used * 2 + n;
    if (used > (uint64_t{1} << length)) return false;
    if (n) maxLength = length;
  }
  std::memcpy(values, spec.values, sizeof values);
  codeCount = static_cast<int32_t>(total);
  lastSymbol = total ? spec.values[total - 1] : 0;

  // Walk the code list in order: code numbers of each length are
  // consecutive, and a length's first code is the previous length's next
  // code doubled.
  uint32_t code = 0;
  int32_t position = 0;
  uint32_t next = 0;  // first look entry no short code covers
  for (int32_t length = 1; length <= 16; ++length) {
    int32_t n = static_cast<int32_t>(spec.counts[length - 1]);
    offset[length] = position - static_cast<int32_t>(code);
    for (int32_t i = 0; i < n; ++i, ++code, ++position) {
      uint8_t symbol = spec.values[position];
      if (length > kLookBits) continue;
      uint32_t span = 1u << (kLookBits - length);
      uint32_t first = code << (kLookBits - length);
      int32_t valueBits = dcClass ? symbol : (symbol & 15);
      for (uint32_t k = 0; k < span; ++k) {
        look[first + k] = static_cast<uint16_t>((length << 8) | symbol);
        if (valueBits > 0 && valueBits <= 16 && length + valueBits <= kLookBits) {
          // The value bits follow the code inside the look-ahead.
          uint32_t v = (k >> (kLookBits - length - valueBits)) & ((1u << valueBits) - 1);
          int32_t value = static_cast<int32_t>(v);
          if ((v & (1u << (valueBits - 1))) == 0) value -= (1 << valueBits) - 1;
          fast[first + k] =
              static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | (symbol << 8) | (length + valueBits);
        }
      }
      next = first + span;
    }
    // Codes of this length, left-aligned to 16 bits, lie below limit.
    limit[length] = n ? code << (16 - length) : 0;
    code <<= 1;
  }
  // Patterns no short code covers: longer codes, or none at all.
  const uint16_t none = static_cast<uint16_t>((total ? maxLength : 0) << 8 | lastSymbol);
  for (uint32_t k = next; k < (1u << kLookBits); ++k) look[k] = maxLength > kLookBits ? kLongCode : none;
  built = 1;
  return true;
}

uint32_t QonBHJHuffmanTable::DecodeLong(uint32_t bits, int32_t* length) const {
  uint32_t top = bits >> 16;
  for (int32_t l = kLookBits + 1; l <= maxLength; ++l) {
    if (limit[l] && top < limit[l]) {
      // The smallest length whose codes lie beyond the top bits.
      uint32_t c = top >> (16 - l);
      int32_t p = offset[l] + static_cast<int32_t>(c);
      if (p >= 0 && p < 256) {
        *length = l;
        return values[p];
      }
      break;
    }
  }
  *length = maxLength;
  return lastSymbol;
}
