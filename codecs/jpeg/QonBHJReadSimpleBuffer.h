// A byte reader over one fixed memory block, with no source: reading past
// the block throws end of data (0x2005).
#pragma once

#include <cstdint>

#include "codecs/jpeg/QonBHJReadBuffer.h"

class QonBHJReadSimpleBuffer : public QonBHJReadBuffer {
public:
  // owns: the block was allocated with new[] and is freed with the reader;
  // otherwise it is borrowed.
  QonBHJReadSimpleBuffer(uint8_t* data, int32_t size, bool owns);
  ~QonBHJReadSimpleBuffer() override = default;

  uint32_t ReadByte() override;
  uint32_t ReadWord() override;
};
