// Growable text buffer without locking or reference counting, for texts that
// are built by many appends (the trace log). The capacity grows in steps of
// 256 characters, so repeated appends rarely allocate.
#pragma once

#include <cstdint>

namespace qon {
// Capacity for a text of `chars` characters: chars + 1 raised to the next
// multiple of step (chars + 1 itself when it is one). Throws std::bad_alloc
// beyond the 32-bit range.
int32_t TextCapacity(int64_t chars, int32_t step);
}  // namespace qon

class QonZTextBuffer {
public:
  static constexpr int32_t kDefaultStep = 256;

  QonZTextBuffer() = default;
  ~QonZTextBuffer() { Free(); }
  QonZTextBuffer(const QonZTextBuffer&) = delete;
  QonZTextBuffer& operator=(const QonZTextBuffer&) = delete;

  // Replaces the text; always moves to a new buffer. Null counts as empty.
  void Assign(const char* text);
  // Appends in place while the text fits, else moves to a larger buffer.
  void Append(const char* text);
  // The text; a shared empty text while there is none (never null).
  const char* GetText() const;
  int32_t GetLength() const { return length_; }
  int32_t GetCapacity() const { return capacity_; }
  // Frees the text and leaves an empty buffer.
  void Free();
  // Empties the text but keeps the buffer, so that refilling it with texts
  // that fit allocates nothing.
  void Clear() {
    length_ = 0;
    if (data_) data_[0] = 0;
  }

private:
  char* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
  int32_t step_ = kDefaultStep;
};
