// Bit reader over entropy-coded data: undoes byte stuffing (0xFF 0x00),
// notices markers (leaving them pending and pushed back into the byte
// reader) and hands out bits most significant first. Bits missing behind a
// marker or at the end of the data read as zeros and drive the count below
// zero; the decoder checks the count after each MCU (CheckOverrun), so that
// what it decodes depends only on the bits in the stream, never on how far
// ahead the reader happened to fill.
#pragma once

#include <cstdint>
#include <cstring>

#include "codecs/jpeg/QonBHJReadBuffer.h"

class QonBHJReadBitBuffer {
public:
  explicit QonBHJReadBitBuffer(QonBHJReadBuffer* byteReader) : reader(byteReader) {}
  virtual ~QonBHJReadBitBuffer() = default;

  // Adds whole bytes until more than 56 bits are held, a marker is met or
  // the data end; nothing while a marker is pending or after the end.
  void Fill() {
    // Eight bytes at once when none of them is 0xFF. The bits of a byte only
    // partly placed are placed again, identical, by the next fill.
    if (bitCount >= 0 && bitCount <= 56 && reader->end - reader->cursor >= 8 && !pendingMarker) {
      uint64_t w;
      std::memcpy(&w, reader->cursor, sizeof w);
      if (((~w - 0x0101010101010101ull) & w & 0x8080808080808080ull) == 0) {
        w = __builtin_bswap64(w);
        int32_t bytes = (64 - bitCount) >> 3;
        bits |= w >> bitCount;
        reader->cursor += bytes;
        bitCount += 8 * bytes;
        return;
      }
    }
    FillBytes();
  }
  // Fill byte by byte (stuffing, markers, the end of the buffer).
  void FillBytes();
  // The next n bits (0 to 24); bits not in the stream read as zeros.
  uint32_t GetBits(int32_t n) {
    if (bitCount < n) Fill();
    uint32_t v = n == 0 ? 0 : static_cast<uint32_t>(bits >> (64 - n));
    Consume(n);
    return v;
  }
  // True when more bits were taken than the stream held.
  bool Overrun() const { return bitCount < 0; }
  // Throws when the data ran out: the marker error with the pending marker
  // (0 when none), or end of data when the stream ended without one.
  void CheckOverrun() const {
    if (bitCount < 0) ThrowOverrun();
  }
  [[noreturn]] void ThrowOverrun() const;
  // Drops the bits held and a pending marker (at a restart); a marker stays
  // pushed back in the byte reader.
  void Reset() {
    bits = 0;
    bitCount = 0;
    pendingMarker = 0;
    exhausted = 0;
  }

  // The top 32 bits without consuming (missing bits read as zeros).
  uint32_t Peek() const { return static_cast<uint32_t>(bits >> 32); }
  // Consumes n bits (0 to 32) that may not all be held: the count may go
  // below zero, floored so that it can never overflow.
  void Consume(int32_t n) {
    bits = n >= 64 ? 0 : bits << n;
    bitCount -= n;
    if (bitCount < kBitCountFloor) bitCount = kBitCountFloor;
  }

  // How far below zero the bit count may run; far more than a block uses.
  static constexpr int32_t kBitCountFloor = -(1 << 20);

  QonBHJReadBuffer* reader;  // not owned
  uint64_t bits = 0;         // valid bits left-aligned
  int32_t bitCount = 0;      // may become negative
  uint8_t pendingMarker = 0;
  uint8_t exhausted = 0;     // the byte reader has no more data

private:
  // One byte from the reader; false (and exhausted set) at the end of data.
  bool NextByte(uint32_t* b);
};

// Sign extension of an s-bit magnitude value.
inline int32_t JpegExtend(uint32_t v, int32_t s) {
  int32_t value = static_cast<int32_t>(v);
  if (s > 0 && (v & (1u << (s - 1))) == 0) value -= (1 << s) - 1;
  return value;
}

inline int16_t JpegWrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// The bit reader's state held in registers for the length of a block.
struct QonBHJLocalBits {
  explicit QonBHJLocalBits(QonBHJReadBitBuffer* reader) : br(reader), bits(reader->bits), count(reader->bitCount) {}
  void Store() {
    br->bits = bits;
    br->bitCount = count;
  }
  void Ensure32() {
    if (count < 32) {
      Store();
      br->Fill();
      bits = br->bits;
      count = br->bitCount;
    }
  }
  void Consume(int32_t n) {
    bits <<= n;
    count -= n;
    if (count < QonBHJReadBitBuffer::kBitCountFloor) count = QonBHJReadBitBuffer::kBitCountFloor;
  }
  // The next n (1 to 24) bits; zeros past the data.
  uint32_t Bits(int32_t n) {
    if (count < n) Ensure32();
    uint32_t v = static_cast<uint32_t>(bits >> (64 - n));
    Consume(n);
    return v;
  }
  // n (1 to 16) value bits, extended; zeros past the data.
  int32_t Extended(int32_t n) { return JpegExtend(Bits(n), n); }
  // One symbol of table t (a QonBHJHuffmanTable); missing bits read as zeros.
  template <class Table>
  uint32_t Symbol(const Table& t) {
    Ensure32();
    int32_t length;
    const uint32_t symbol = t.Decode(static_cast<uint32_t>(bits >> 32), &length);
    Consume(length);
    return symbol;
  }
  QonBHJReadBitBuffer* br;
  uint64_t bits;
  int32_t count;
};
