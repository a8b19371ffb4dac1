// Entropy-data bit reader.
#include "codecs/jpeg/QonBHJReadBitBuffer.h"

#include "codecs/jpeg/QonBHError.h"

bool QonBHJReadBitBuffer::NextByte(uint32_t* b) {
  if (reader->cursor < reader->end) {
    *b = *reader->cursor++;
    return true;
  }
  try {
    *b = reader->ReadByte();
    return true;
  } catch (const QonBHError& e) {
    if (e.kind != QON_JPEG_KIND_PROBLEM || e.code != QON_JPEG_PROBLEM_END) throw;
    exhausted = 1;
    return false;
  }
}

void QonBHJReadBitBuffer::FillBytes() {
  if (pendingMarker || exhausted || bitCount < 0) return;
  // Whole bytes straight from the reader's buffer while no 0xFF can come.
  const uint8_t* p = reader->cursor;
  const uint8_t* e = reader->end;
  while (bitCount <= 56 && p < e && *p != 0xFF) {
    bits |= uint64_t{*p++} << (56 - bitCount);
    bitCount += 8;
  }
  reader->cursor = p;
  while (bitCount <= 56) {
    uint32_t b;
    if (!NextByte(&b)) return;
    if (b == 0xFF) {
      uint32_t m;
      do {
        if (!NextByte(&m)) return;
      } while (m == 0xFF);  // fill bytes before a marker
      if (m != 0) {
        pendingMarker = static_cast<uint8_t>(m);
        reader->pushedMarker = static_cast<uint8_t>(m);
        return;
      }
    }
    // Bits may sit below zero after an overrun; only held bits are placed.
    int32_t shift = 56 - bitCount;
    if (shift < 64) bits |= uint64_t{b} << shift;
    bitCount += 8;
  }
}

void QonBHJReadBitBuffer::ThrowOverrun() const {
  if (!pendingMarker && exhausted) ThrowJpegProblem(QON_JPEG_PROBLEM_END);
  ThrowJpegMarker(pendingMarker);
}
