// Bit reader over entropy-coded data: undoes byte stuffing (0xFF 0x00),
// notices markers (leaving them pending and pushed back into the byte
// reader) and hands out bits most significant first.
#pragma once

#include <cstdint>

#include "codecs/jpeg/QonBHJReadBuffer.h"

class QonBHJReadBitBuffer {
public:
  explicit QonBHJReadBitBuffer(QonBHJReadBuffer* byteReader) : reader(byteReader) {}
  virtual ~QonBHJReadBitBuffer() = default;

  // Adds 8 or 16 bits, or notes a marker; nothing while a marker is pending.
  void Fill();
  // Throws a marker error for a pending DHT, RSTn, SOS, DQT or DHP marker
  // (others are dropped), fills, and throws a marker error (the pending
  // marker, 0 when none) when fewer than count bits are then held.
  void FillAtLeast(int32_t count);
  // The next n bits (1 to 16).
  uint32_t GetBits(int32_t n);
  // Clears the bits at a restart.
  void Reset();

  // The top 32 bits without consuming (missing bits read as zeros).
  uint32_t Peek() const { return bits; }
  // Consumes n bits (0 to 32) that may not all be held: the count may go
  // below zero, floored so that it can never overflow.
  void Consume(int32_t n);

  QonBHJReadBuffer* reader;  // not owned
  uint32_t bits = 0;         // valid bits left-aligned
  int32_t bitCount = 0;      // may become negative
  uint8_t pendingMarker = 0;

private:
  // After a 0xFF data byte: true with the marker code when the next
  // non-fill byte is a marker, false for stuffing (0x00).
  bool MarkerAfterFF(uint32_t* marker);
  void NoteMarker(uint32_t marker);
  void AddBits(uint32_t value, int32_t width);
};
