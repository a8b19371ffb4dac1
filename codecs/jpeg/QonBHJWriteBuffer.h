// Byte sinks of the JPEG encoder: the sink interface and a 1024-byte buffer
// in front of another sink, so that the final output sees few, large writes.
#pragma once

#include <cstddef>
#include <cstdint>

class QonBHJWriteBuffer {
public:
  virtual ~QonBHJWriteBuffer() = default;
  virtual void Flush() {}
  virtual void PutByte(uint8_t byte) = 0;
  // One PutByte per byte unless a subclass does better.
  virtual void PutBytes(const uint8_t* data, int32_t count) {
    for (int32_t i = 0; i < count; ++i) PutByte(data[i]);
  }
};

class QonBHJWriteSimpleBuffer final : public QonBHJWriteBuffer {
public:
  static constexpr int32_t kSize = 1024;

  explicit QonBHJWriteSimpleBuffer(QonBHJWriteBuffer* target) : target_(target) {}

  void PutByte(uint8_t byte) override {
    buffer_[count_++] = byte;
    if (count_ == kSize) Flush();
  }
  // Hands the buffered bytes to the target in one call.
  void Flush() override {
    if (count_ > 0) {
      int32_t n = count_;
      count_ = 0;
      target_->PutBytes(buffer_, n);
    }
  }
  int32_t Pending() const { return count_; }
  // count bytes, as many PutByte calls would store them.
  void PutData(const uint8_t* data, int64_t count) {
    while (count > 0) {
      const int32_t n = int32_t(count < kSize - count_ ? count : kSize - count_);
      __builtin_memcpy(buffer_ + count_, data, size_t(n));
      count_ += n;
      data += n;
      count -= n;
      if (count_ == kSize) Flush();
    }
  }
  // Four bytes, the first from the top of word, unless they would pass the
  // end of the buffer: false then, and nothing is written.
  bool PutWord(uint32_t word) {
    if (kSize - count_ < 4) return false;
    word = __builtin_bswap32(word);
    __builtin_memcpy(buffer_ + count_, &word, 4);
    count_ += 4;
    if (count_ == kSize) Flush();
    return true;
  }

  // For a coder that stores through its own cursor: where the next byte
  // goes, the end of the buffer, and the cursor handed back (a full buffer
  // is flushed then, as PutWord does).
  uint8_t* Cursor() { return buffer_ + count_; }
  uint8_t* End() { return buffer_ + kSize; }
  void SetCursor(uint8_t* at) {
    count_ = int32_t(at - buffer_);
    if (count_ == kSize) Flush();
  }

private:
  QonBHJWriteBuffer* target_;
  uint8_t buffer_[kSize] = {};
  int32_t count_ = 0;
};
