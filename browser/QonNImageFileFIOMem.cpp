// A byte stream over memory, for reading a JPEG from a block and writing one
// into a block that grows as it is written.
#include "browser/QonNImageFileFIOMem.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Keeps the size within the capacity: (100, -1) and (100, 500) both give 100, and (-5, 10) gives
// 0.
int64_t ClampSize(int64_t capacity, int64_t size) {
  if (capacity < 0) capacity = 0;
  if (size < 0 || size > capacity) size = capacity;
  return size;
}

}  // namespace

QonNImageFileFIOMem::QonNImageFileFIOMem(void* data, int64_t capacity, int64_t size)
    : data_(static_cast<uint8_t*>(data)),
      capacity_(data ? std::max<int64_t>(capacity, 0) : 0),
      size_(data ? ClampSize(capacity, size) : 0) {}

QonNImageFileFIOMem::QonNImageFileFIOMem(const void* data, int64_t capacity, int64_t size)
    : QonNImageFileFIOMem(const_cast<void*>(data), capacity, size) {
  // The const cast above relies on this flag: Reserve never accepts a read-only block as it is, so
  // a write goes to a copy.
  readOnly_ = true;
}

QonNImageFileFIOMem::~QonNImageFileFIOMem() {
  if (owned_) delete[] data_;
}

// Write and growing seeks must pass through here before touching data_, since this is where a
// caller's read-only or too small block is exchanged for an owned one. On failure the old block
// and its bytes are unchanged.
bool QonNImageFileFIOMem::Reserve(int64_t need) {
  if (need < 0 || need > kMaxBytes) return false;
  if (need <= capacity_ && data_ && !readOnly_) return true;
  if (need == 0 && !data_) return true;
  int64_t bytes;
  int64_t blocks = 0;
  // The grow step counts for the first block alone, and only if it is large enough. A step of
  // 1,000,000 serves a need of 200; with a step of 1,000, a need of 4,000 is rounded up to
  // 153,600.
  if (!data_ && growStep_ > 0 && need <= growStep_) {
    bytes = growStep_;
  } else {
    // Rounds up to whole blocks and never below the present capacity: a need of 153,601 gives 2
    // blocks, 307,200 bytes.
    blocks = std::max<int64_t>((std::max(need, capacity_) + kBlockBytes - 1) / kBlockBytes, 1);
    bytes = blocks * kBlockBytes;
  }
  auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]();
  if (!block) return false;
  if (data_ && size_ > 0) std::memcpy(block, data_, static_cast<size_t>(size_));
  if (owned_) delete[] data_;
  data_ = block;
  capacity_ = bytes;
  growthCount_ = blocks;
  owned_ = true;
  readOnly_ = false;
  return true;
}

int16_t QonNImageFileFIOMem::Read(void* buffer, int64_t count, int64_t* read) {
  if (read) *read = 0;
  if (count < 0 || (count > 0 && !buffer)) return -1;
  int64_t n = 0;
  // Reading at or near the end is no error. With size 100 and position 90, a request for 20
  // returns 0 with 10 read; the next one reads 0.
  if (data_ && position_ < size_) n = std::min(count, size_ - position_);
  if (n > 0) std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  if (read) *read = n;
  return 0;
}

int16_t QonNImageFileFIOMem::Write(const void* buffer, int64_t count) {
  if (count < 0 || (count > 0 && !buffer)) return -1;
  if (count == 0) return 0;
  // Compared by subtraction because position_ + count could overflow for a huge count.
  if (count > kMaxBytes - position_) return -1;
  const int64_t end = position_ + count;
  if (!Reserve(std::max(end, size_))) return -1;
  std::memmove(data_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  size_ = std::max(size_, end);
  return 0;
}

int64_t QonNImageFileFIOMem::Seek(int64_t offset, int32_t origin) {
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = position_; break;
    case 2: base = size_; break;
    default: return position_;
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) return position_;
  if (target < 0) target = 0;
  // With size 100, a seek to 150 makes the size 150 with bytes 100 to 149 zero. If the room cannot
  // be had, size and position both stay.
  if (target > size_) {
    if (!Reserve(target)) return position_;
    // Reserve hands out zeroed blocks; bytes of a caller's block between
    // the old and the new size are cleared here.
    std::memset(data_ + size_, 0, static_cast<size_t>(target - size_));
    size_ = target;
  }
  position_ = target;
  return position_;
}

bool QonNImageFileFIOMem::TrimToSize() {
  if (!owned_) return true;
  if (size_ == capacity_) return true;
  // Empty data still gets a one-byte block, so data_ is not null, while the capacity is recorded
  // as 0. The old block is freed only once the copy exists.
  auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(std::max<int64_t>(size_, 1))]();
  if (!block) return false;
  if (size_ > 0) std::memcpy(block, data_, static_cast<size_t>(size_));
  delete[] data_;
  data_ = block;
  capacity_ = size_;
  return true;
}
