// The ".img" picture decoder.
#include "codecs/formats/legacy/QonBDecodeIMG.h"

// Reads an uncompressed picture row by row in file order. ReadSize seeks to the start and leaves
// the input at byte 8, so after Open the next ReadRow gets the first row. Check does the same
// without resetting currentRow_, so call it before the first row or follow it with Rewind.
bool QonBDecodeIMG::ReadSize(int32_t* width, int32_t* height) {
  uint8_t b[8];
  if (input_->Seek(0, 0) != 0 || input_->Read(b, 4) != 4 || input_->Read(b + 4, 4) != 4) return false;
  *width = static_cast<int32_t>(b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24));
  *height = static_cast<int32_t>(b[4] | (uint32_t{b[5]} << 8) | (uint32_t{b[6]} << 16) | (uint32_t{b[7]} << 24));
  return true;
}

int32_t QonBDecodeIMG::Open() {
  if (input_ == nullptr) return -1;
  valid_ = false;
  if (!ReadSize(&width_, &height_)) return 0;
  currentRow_ = 0;
  // Bytes of a 24-bit DIB row; only used once Check has bounded the width.
  rowBytes_ = width_ > 0 && width_ < INT32_MAX / 4 ? (width_ + 1) * 3 / 4 * 4 : 0;
  valid_ = true;
  return 0;
}

bool QonBDecodeIMG::Check() {
  if (!valid_) return false;
  int32_t width = 0, height = 0;
  if (!ReadSize(&width, &height)) return false;
  if (width < 1 || height < 1) return false;
  // At most 3 x (2^31 - 1)^2 + 8: within 64 unsigned bits.
  const uint64_t expected = uint64_t(width) * uint64_t(height) * 3 + 8;
  // A negative size is refused before the cast could turn it into a huge unsigned number. A 2 x 2
  // picture passes only at 20 bytes.
  const int32_t size = input_->GetSize();
  return size >= 0 && uint64_t(size) == expected;
}

int32_t QonBDecodeIMG::ReadRow(uint8_t* destination) {
  if (!valid_ || input_ == nullptr || destination == nullptr || currentRow_ >= height_) return -1;
  const int32_t n = width_ * 3;
  if (input_->Read(destination, n) != n) return -1;
  ++currentRow_;
  return 0;
}

int32_t QonBDecodeIMG::Rewind() {
  if (!valid_ || input_->Seek(8, 0) != 0) return -1;
  currentRow_ = 0;
  return 0;
}
