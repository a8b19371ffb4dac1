// One marker segment read into memory, the skipping of a segment and the
// search for the next marker in a byte reader.
#pragma once

#include <cstdint>

#include "codecs/jpeg/QonBHJReadBuffer.h"

class QonBHJSegment {
public:
  // Reads the 2-byte length and the payload behind it. Throws 0x1002 when
  // the length leaves no payload, 0x2005 when the data end inside it.
  explicit QonBHJSegment(QonBHJReadBuffer* reader);
  ~QonBHJSegment();
  QonBHJSegment(const QonBHJSegment&) = delete;
  QonBHJSegment& operator=(const QonBHJSegment&) = delete;

  // Payload reads; 0x1002 when the payload does not hold the bytes asked for.
  uint32_t ReadByte();
  uint32_t ReadWord();
  void ReadBytes(void* destination, int32_t count);

  int32_t Remaining() const { return static_cast<int32_t>(end - cursor); }
  int32_t Length() const { return static_cast<int32_t>(end - payload); }
  const uint8_t* Payload() const { return payload; }

  QonBHJReadBuffer* reader;
  uint8_t* payload = nullptr;  // owned; excludes the two length bytes
  const uint8_t* end = nullptr;
  const uint8_t* cursor = nullptr;
};

// Reads a segment length and skips the payload; false for a length below 3.
bool SkipSegment(QonBHJReadBuffer* reader);

// The next marker code (0x01 to 0xFE): a pushed-back marker first, else the
// byte after the next 0xFF that is neither fill (0xFF) nor stuffing (0x00).
// Throws 0x2007 when more than 100 other bytes come first.
uint32_t NextMarker(QonBHJReadBuffer* reader);
