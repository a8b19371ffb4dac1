// Huffman decode tables; see QonBHJHuffmanTable.h.
#include "codecs/jpeg/QonBHJHuffmanTable.h"

#include <cstring>
#include <new>

bool QonBHJHuffmanTable::Build(const QonBHJHuffmanSpec& spec) {
  delete[] lookup;
  lookup = nullptr;
  maxLength = 1;
  std::memset(extraMask, 0, sizeof extraMask);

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
  std::memset(codeLength, 0, sizeof codeLength);
  int32_t symbol = 0;
  for (int32_t length = 1; length <= 16; ++length) {
    for (uint32_t i = 0; i < spec.counts[length - 1]; ++i) codeLength[spec.values[symbol++]] = static_cast<uint32_t>(length);
  }
  for (int32_t s = 1; s <= 16; ++s) {
    if (s < maxLength && static_cast<uint32_t>(maxLength - s) >= codeLength[s]) extraMask[s] = (1u << s) - 1;
  }
  size_t entries = size_t{1} << maxLength;
  lookup = new (std::nothrow) uint8_t[entries];
  if (!lookup) return false;
  size_t next = 0;
  symbol = 0;
  uint8_t last = 0;
  for (int32_t length = 1; length <= maxLength; ++length) {
    size_t span = size_t{1} << (maxLength - length);
    for (uint32_t i = 0; i < spec.counts[length - 1]; ++i) {
      last = spec.values[symbol++];
      std::memset(lookup + next, last, span);
      next += span;
    }
  }
  // Numbers no code covers decode as the last symbol (a code of the longest
  // length), so that corrupt data always consume bits.
  if (next < entries) std::memset(lookup + next, last, entries - next);
  return true;
}
