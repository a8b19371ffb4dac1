// Marker segments and the marker search.
#include "codecs/jpeg/QonBHJSegment.h"

#include <cstring>
#include <new>

#include "codecs/jpeg/QonBHError.h"

// Copies one marker segment into its own memory, so payload reads cannot run into the data behind
// it and the reader already stands past the segment. SkipSegment passes over a segment without
// keeping it, and NextMarker finds the marker code that comes before either.
QonBHJSegment::QonBHJSegment(QonBHJReadBuffer* sourceReader) : reader(sourceReader) {
  int32_t high = static_cast<int32_t>(reader->ReadByte());
  int32_t low = static_cast<int32_t>(reader->ReadByte());
  // The length counts its own two bytes: 0x00 0x43 is 67, so 65 payload bytes follow.
  int32_t length = ((high << 8) | low) - 2;
  if (length < 1) ThrowJpegErr(QON_JPEG_ERR_SEGMENT);
  payload = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
  if (!payload) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
  try {
    reader->Read(payload, length);
  } catch (...) {
    // The destructor does not run when the constructor throws.
    delete[] payload;
    throw;
  }
  cursor = payload;
  end = payload + length;
}

QonBHJSegment::~QonBHJSegment() { delete[] payload; }

uint32_t QonBHJSegment::ReadByte() {
  if (cursor >= end) ThrowJpegErr(QON_JPEG_ERR_SEGMENT);
  return *cursor++;
}

uint32_t QonBHJSegment::ReadWord() {
  if (end - cursor < 2) ThrowJpegErr(QON_JPEG_ERR_SEGMENT);
  uint32_t v = (static_cast<uint32_t>(cursor[0]) << 8) | cursor[1];
  cursor += 2;
  return v;
}

void QonBHJSegment::ReadBytes(void* destination, int32_t count) {
  if (count < 0 || end - cursor < count) ThrowJpegErr(QON_JPEG_ERR_SEGMENT);
  if (count > 0) std::memcpy(destination, cursor, static_cast<size_t>(count));
  cursor += count;
}

bool SkipSegment(QonBHJReadBuffer* reader) {
  int32_t length = static_cast<int32_t>(reader->ReadWord());
  // The two length bytes are already consumed when this returns false.
  if (length < 3) return false;
  reader->Read(nullptr, length - 2);
  return true;
}

uint32_t NextMarker(QonBHJReadBuffer* reader) {
  if (reader->pushedMarker) {
    uint32_t m = reader->pushedMarker;
    reader->pushedMarker = 0;
    return m;
  }
  constexpr int32_t kMaxSkipped = 100;
  int32_t skipped = 0;
  for (;;) {
    uint32_t b = reader->ReadByte();
    if (b != 0xFF) {
      if (++skipped > kMaxSkipped) ThrowJpegProblem(QON_JPEG_PROBLEM_NO_MARKER);
      continue;
    }
    // Fill bytes are not counted as skipped: FF FF D8 gives 0xD8 with skipped unchanged.
    do {
      b = reader->ReadByte();
    } while (b == 0xFF);
    if (b != 0x00) return b;
    // A stuffed pair FF 00 counts as one skipped byte.
    if (++skipped > kMaxSkipped) ThrowJpegProblem(QON_JPEG_PROBLEM_NO_MARKER);
  }
}
