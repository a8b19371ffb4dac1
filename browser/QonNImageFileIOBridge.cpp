// Presents a byte stream to the general format layer as one of its own read or
// write streams.
#include "browser/QonNImageFileIOBridge.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "QonBasicLibs/tiles/QonZImageFileIORead.h"

namespace {

// The byte stream's origin for the format layer's, or -1.
int32_t StreamOrigin(int32_t origin) {
  // Translates by name, so the format layer's constants need not equal the stream's 0, 1 and 2.
  // The Seek methods turn -1 into their own answer of -3.
  switch (origin) {
    case QON_BM_SEEK_CURRENT: return 1;
    case QON_BM_SEEK_END: return 2;
    case QON_BM_SEEK_START: return 0;
    default: return -1;
  }
}

// The block is reused while it is large enough and otherwise replaced without copying its
// contents. A pointer handed out by an earlier Read is therefore valid only until a larger request
// or Close.
uint8_t* Scratch(uint8_t** scratch, int32_t* size, int32_t count) {
  if (*scratch && *size >= count) return *scratch;
  auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(std::max(count, 1))];
  if (!block) return nullptr;
  delete[] *scratch;
  *scratch = block;
  *size = std::max(count, 1);
  return block;
}

// The format layer counts in 32 bits: a position of 3,000,000,000 is reported as 2,147,483,647.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

}  // namespace

// The stream is not deleted here, just the scratch block.
QonNImageFileIOTaviFIORead::~QonNImageFileIOTaviFIORead() { delete[] scratch_; }

// Frees the scratch block, which ends the life of pointers Read returned into it. The stream stays
// attached and is not closed.
int16_t QonNImageFileIOTaviFIORead::Close() {
  delete[] scratch_;
  scratch_ = nullptr;
  scratchSize_ = 0;
  return 0;
}

// With no buffer given, the bytes land in the scratch block, which stays this object's property.
// Most failures still return the buffer, so success must be judged by the status. A short read
// counts as success, with the smaller count in got.
const uint8_t* QonNImageFileIOTaviFIORead::Read(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) {
  if (got) *got = 0;
  if (count < 0 || !stream_) {
    if (status) *status = -1;
    return buffer;
  }
  if (!buffer) buffer = Scratch(&scratch_, &scratchSize_, count);
  if (!buffer) {
    if (status) *status = -1;
    return nullptr;
  }
  int64_t read = 0;
  const int16_t st = stream_->Read(buffer, count, &read);
  if (got) *got = static_cast<int32_t>(read);
  if (status) *status = st == 0 ? 0 : -1;
  return buffer;
}

int16_t QonNImageFileIOTaviFIORead::Seek(int32_t offset, int32_t origin) {
  const int32_t o = StreamOrigin(origin);
  if (o < 0) return -3;
  if (!stream_) return -1;
  const int64_t size = stream_->GetSize();
  const int64_t base = o == 0 ? 0 : o == 1 ? stream_->Tell() : size;
  // Worked out in 64 bits, so a 32-bit offset cannot wrap it.
  const int64_t target = base + offset;
  // The range is checked here because a stream such as QonNImageFileFIOMem would grow its data on
  // a seek past the end. With size 100 and position 90, an offset of 20 gives -1 and the position
  // stays.
  if (target < 0 || target > size) return -1;
  return stream_->Seek(target, 0) == target ? 0 : -1;
}

int32_t QonNImageFileIOTaviFIORead::Tell() { return stream_ ? Clamp32(stream_->Tell()) : 0; }
int32_t QonNImageFileIOTaviFIORead::GetSize() { return stream_ ? Clamp32(stream_->GetSize()) : -1; }

QonNImageFileIOTaviFIOWrite::~QonNImageFileIOTaviFIOWrite() { delete[] scratch_; }

int16_t QonNImageFileIOTaviFIOWrite::Close() {
  delete[] scratch_;
  scratch_ = nullptr;
  scratchSize_ = 0;
  return 0;
}

uint8_t* QonNImageFileIOTaviFIOWrite::Read(int32_t count, int32_t* got, uint8_t* buffer) {
  if (got) *got = 0;
  if (count < 0 || !stream_) return buffer;
  if (!buffer) buffer = Scratch(&scratch_, &scratchSize_, count);
  if (!buffer) return nullptr;
  int64_t read = 0;
  // There is no status to return on this side, so a failed read shows itself only through the
  // count in got.
  stream_->Read(buffer, count, &read);
  if (got) *got = static_cast<int32_t>(read);
  return buffer;
}

int16_t QonNImageFileIOTaviFIOWrite::Write(int32_t count, int32_t* written, const uint8_t* buffer) {
  if (written) *written = 0;
  if (count < 0 || !stream_) return -1;
  if (!buffer) {
    buffer = Scratch(&scratch_, &scratchSize_, count);
    if (!buffer) return -1;
  }
  // All or nothing: written is either the full count or 0.
  if (stream_->Write(buffer, count) != 0) return -1;
  if (written) *written = count;
  return 0;
}

int16_t QonNImageFileIOTaviFIOWrite::Seek(int32_t offset, int32_t origin) {
  const int32_t o = StreamOrigin(origin);
  if (o < 0) return -3;
  if (!stream_) return -1;
  const int64_t base = o == 0 ? 0 : o == 1 ? stream_->Tell() : stream_->GetSize();
  // Unlike the reading side, a target past the end is passed on, so a memory stream can grow to
  // it. A target before the start becomes 0 and succeeds: position 10 with offset -50 ends at 0.
  const int64_t target = std::max<int64_t>(base + offset, 0);
  // The stream returns the position it reached, so a refused growth shows up as a mismatch.
  return stream_->Seek(target, 0) == target ? 0 : -1;
}

int32_t QonNImageFileIOTaviFIOWrite::Tell() { return stream_ ? Clamp32(stream_->Tell()) : 0; }
// Without a stream the size is -1, which sets it apart from an empty stream's 0; Tell makes no
// such difference.
int32_t QonNImageFileIOTaviFIOWrite::GetSize() { return stream_ ? Clamp32(stream_->GetSize()) : -1; }

void QonNImageFileIOTaviFIOWrite::SetGrowStep(int64_t bytes) {
  if (stream_) stream_->SetGrowStep(bytes);
}
