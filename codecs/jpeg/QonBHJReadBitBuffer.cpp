// Entropy-data bit reader; see QonBHJReadBitBuffer.h.
#include "codecs/jpeg/QonBHJReadBitBuffer.h"

#include "codecs/jpeg/QonBHError.h"

namespace {
// How far below zero the bit count may run before it stops counting; far
// more than one block can ever use.
constexpr int32_t kBitCountFloor = -(1 << 20);
}  // namespace

bool QonBHJReadBitBuffer::MarkerAfterFF(uint32_t* marker) {
  uint32_t b;
  do {
    b = reader->ReadByte();
  } while (b == 0xFF);  // fill bytes before a marker
  *marker = b;
  return b != 0;
}

void QonBHJReadBitBuffer::NoteMarker(uint32_t marker) {
  pendingMarker = static_cast<uint8_t>(marker);
  reader->pushedMarker = static_cast<uint8_t>(marker);
}

// Places width new bits directly below the valid ones.
void QonBHJReadBitBuffer::AddBits(uint32_t value, int32_t width) {
  int32_t shift = 32 - width - bitCount;
  if (shift >= 0 && shift < 32) {
    bits |= value << shift;
  } else if (shift < 0 && shift > -32) {
    bits |= value >> -shift;
  }
  bitCount += width;
}

void QonBHJReadBitBuffer::Fill() {
  if (pendingMarker) return;
  if (bitCount > 24) return;
  uint32_t marker = 0;
  if (bitCount > 16) {
    uint32_t b = reader->ReadByte();
    if (b == 0xFF && MarkerAfterFF(&marker)) {
      NoteMarker(marker);
      return;
    }
    AddBits(b, 8);
    return;
  }
  uint32_t word = reader->ReadWord();
  uint32_t h = word >> 8;
  uint32_t l = word & 0xFF;
  if (h == 0xFF) {
    if (l != 0) {
      if (l == 0xFF) {
        // 0xFF 0xFF: fill bytes; the marker (or stuffing) comes after them.
        if (MarkerAfterFF(&marker)) {
          NoteMarker(marker);
          return;
        }
        AddBits(0xFF, 8);
        return;
      }
      NoteMarker(l);
      return;
    }
    // 0xFF 0x00 is the data byte 0xFF; one more byte completes the word.
    uint32_t b = reader->ReadByte();
    if (b == 0xFF && MarkerAfterFF(&marker)) {
      NoteMarker(marker);
      AddBits(0xFF, 8);
      return;
    }
    AddBits(0xFF00 | b, 16);
    return;
  }
  if (l == 0xFF) {
    if (MarkerAfterFF(&marker)) {
      NoteMarker(marker);
      AddBits(h, 8);
      return;
    }
    AddBits((h << 8) | 0xFF, 16);
    return;
  }
  AddBits(word, 16);
}

void QonBHJReadBitBuffer::FillAtLeast(int32_t count) {
  if (pendingMarker) {
    uint32_t m = pendingMarker;
    if (m == 0xC4 || (m >= 0xD0 && m <= 0xD7) || m == 0xDA || m == 0xDB || m == 0xDE) ThrowJpegMarker(static_cast<int32_t>(m));
    pendingMarker = 0;
  }
  Fill();
  if (bitCount < count) ThrowJpegMarker(pendingMarker);
}

uint32_t QonBHJReadBitBuffer::GetBits(int32_t n) {
  if (bitCount < n) FillAtLeast(n);
  uint32_t v = bits >> (32 - n);
  bits = n >= 32 ? 0 : bits << n;
  bitCount -= n;
  return v;
}

void QonBHJReadBitBuffer::Consume(int32_t n) {
  bits = n >= 32 ? 0 : bits << n;
  bitCount -= n;
  if (bitCount < kBitCountFloor) bitCount = kBitCountFloor;
}

void QonBHJReadBitBuffer::Reset() {
  if (bitCount < 0) {
    pendingMarker = 0;
    FillAtLeast(0);
  }
  bits = 0;
  bitCount = 0;
  pendingMarker = 0;
}
