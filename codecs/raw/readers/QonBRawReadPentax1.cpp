// Headerless Pentax sensor dump line reader.
#include "codecs/raw/readers/QonBRawReadPentax1.h"

#include <cstdlib>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"

namespace {
// Reads fixed-size rows one after another from the start of the storage, with no header to parse.
// Open seeks once and ReadNextLine relies on the position left by the previous read, so rows come
// in order and another read of the storage in between would shift them. Close frees the line
// buffer that ReadNextLine hands out.
constexpr int16_t kFail = -1;
}  // namespace

QonBRawReadBase* CreateQonBRawReadPentax1() { return new (std::nothrow) QonBRawReadPentax1(); }

QonBRawReadPentax1::~QonBRawReadPentax1() {
  if (IsOpen()) Close();
  std::free(line_);
  std::free(packed_);
}

int16_t QonBRawReadPentax1::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                 int32_t* left, int32_t* top) {
  if (area) return kFail;
  if (BeginUncroppedOpen(storage, nullptr, left, top) != 0) return kFail;
  auto fail = [&](int16_t st) {
    Close();
    currentLine_ = 0;
    return st;
  };
  // Must come before the allocations, as it sets the width_ they are sized by.
  int16_t st = GetSize(width, height);
  if (st != 0) return fail(st);
  if ((st = SeekData(0, QON_SEEK_BEGIN)) != 0) return fail(st);
  std::free(line_);
  std::free(packed_);
  line_ = static_cast<uint16_t*>(std::malloc(size_t(width_) * 2));
  packed_ = static_cast<uint8_t*>(std::malloc(size_t(width_) * 2));
  if (!line_ || !packed_) return fail(kFail);
  packedLength_ = 2 * width_;
  currentLine_ = 0;
  return 0;
}

int16_t QonBRawReadPentax1::Close() {
  std::free(line_);
  std::free(packed_);
  line_ = nullptr;
  packed_ = nullptr;
  DetachStorage();
  return 0;
}

int16_t QonBRawReadPentax1::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  width_ = kWidth;
  height_ = kHeight;
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

uint16_t* QonBRawReadPentax1::ReadNextLine() {
  if (!IsOpen() || !line_ || !packed_) return nullptr;
  int32_t n = 0;
  if (ReadData(packed_, packedLength_, &n) != 0 || n != packedLength_) return nullptr;
  for (int32_t i = 0; i < width_; ++i) {
    // Bytes 00 01 (hex) make 256, less 130 is 126; a stored 100 becomes 0 instead of wrapping to a
    // large value.
    const int32_t v = (packed_[2 * i] | packed_[2 * i + 1] << 8) - kBlack;
    line_[i] = uint16_t(v < 0 ? 0 : v);
  }
  line_[0] = line_[2];
  line_[width_ - 1] = line_[width_ - 3];
  ++currentLine_;
  return line_;
}
