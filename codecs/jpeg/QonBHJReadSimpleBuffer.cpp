// Fixed-block byte reader.
#include "codecs/jpeg/QonBHJReadSimpleBuffer.h"

#include "codecs/jpeg/QonBHError.h"

// Serves bytes and big-endian words straight from one fixed block, checking the bounds first; a
// word with one byte left throws and leaves that byte unread.
QonBHJReadSimpleBuffer::QonBHJReadSimpleBuffer(uint8_t* data, int32_t size, bool owns) : QonBHJReadBuffer(nullptr) {
  SetBlock(data, size, !owns);
}

uint32_t QonBHJReadSimpleBuffer::ReadByte() {
  if (cursor >= end) ThrowJpegProblem(QON_JPEG_PROBLEM_END);
  return *cursor++;
}

uint32_t QonBHJReadSimpleBuffer::ReadWord() {
  if (end - cursor < 2) ThrowJpegProblem(QON_JPEG_PROBLEM_END);
  uint32_t v = (static_cast<uint32_t>(cursor[0]) << 8) | cursor[1];
  cursor += 2;
  return v;
}
