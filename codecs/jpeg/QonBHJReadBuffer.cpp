// Buffered byte reader.
#include "codecs/jpeg/QonBHJReadBuffer.h"

#include <cstring>
#include <new>

#include "codecs/jpeg/QonBHError.h"

// Hands out bytes from the window between cursor and end, and once that is empty has Refill fetch
// the next block through the source's Read, so readers can be chained. An own buffer starts empty,
// and nothing is fetched before the first read. A sharing reader copies the source's pointers, so
// its reads leave the source's cursor where it was.
QonBHJReadBuffer::QonBHJReadBuffer(QonBHJReadBuffer* sourceReader, bool share) : source(sourceReader) {
  if (source && share && source->borrowed) {
    buffer = source->buffer;
    capacity = source->capacity;
    end = source->end;
    cursor = source->cursor;
    borrowed = 1;
    return;
  }
  int32_t size = source ? kSourceBufferSize : 1;
  buffer = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  if (!buffer) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
  capacity = size;
  cursor = end = buffer;
}

QonBHJReadBuffer::~QonBHJReadBuffer() { FreeBuffer(); }

void QonBHJReadBuffer::FreeBuffer() {
  if (!borrowed) delete[] buffer;
  buffer = nullptr;
  cursor = end = nullptr;
  capacity = 0;
  borrowed = 0;
}

void QonBHJReadBuffer::SetBlock(uint8_t* data, int32_t size, bool isBorrowed) {
  // Frees an old own buffer first, so data must not point into it.
  FreeBuffer();
  buffer = data;
  capacity = size > 0 ? size : 0;
  cursor = buffer;
  end = buffer ? buffer + capacity : buffer;
  borrowed = isBorrowed ? 1 : 0;
}

void QonBHJReadBuffer::BorrowBuffer(const uint8_t* data, int32_t size) {
  SetBlock(const_cast<uint8_t*>(data), size, true);
}

void QonBHJReadBuffer::Refill() {
  if (borrowed || !source || !buffer) ThrowJpegProblem(QON_JPEG_PROBLEM_END);
  int32_t got = source->Read(buffer, capacity);
  if (got <= 0) ThrowJpegProblem(QON_JPEG_PROBLEM_END);
  // Keeps end inside the buffer even if an overriding Read reports more than it was asked for.
  if (got > capacity) got = capacity;
  cursor = buffer;
  end = buffer + got;
}

uint32_t QonBHJReadBuffer::ReadByte() {
  if (cursor >= end) Refill();
  return *cursor++;
}

uint32_t QonBHJReadBuffer::ReadWord() {
  if (end - cursor >= 2) {
    uint32_t v = (static_cast<uint32_t>(cursor[0]) << 8) | cursor[1];
    cursor += 2;
    return v;
  }
  if (cursor >= end) Refill();
  // Taken before Refill overwrites the buffer: 0x12 left here and 0x34 fetched next give 0x1234.
  uint32_t high = *cursor++;
  if (cursor >= end) Refill();
  return (high << 8) | *cursor++;
}

int32_t QonBHJReadBuffer::Read(void* destination, int32_t count) {
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  int32_t owed = count;
  while (owed > 0) {
    if (cursor >= end) Refill();
    int32_t take = static_cast<int32_t>(end - cursor);
    if (take > owed) take = owed;
    if (out) {
      std::memcpy(out, cursor, static_cast<size_t>(take));
      out += take;
    }
    cursor += take;
    owed -= take;
  }
  return count;
}

QonBHJReadBuffer* QonBHJReadBuffer::CreateReader() {
  try {
    // nothrow covers only the object; a failed buffer allocation throws from the constructor and
    // is caught below.
    return new (std::nothrow) QonBHJReadBuffer(this, false);
  } catch (const QonBHError&) {
    return nullptr;
  }
}
