// Growable text buffer without locking or reference counting, for texts that
// are built by many appends (the trace log).
#include "QonBasicLibs/core/QonZTextBuffer.h"

#include <cstring>
#include <new>

int32_t qon::TextCapacity(int64_t chars, int32_t step) {
  int64_t need = chars + 1;
  int64_t cap = (need + step - 1) / step * step;
  if (chars < 0 || cap > INT32_MAX) throw std::bad_alloc();
  return static_cast<int32_t>(cap);
}

void QonZTextBuffer::Assign(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  int32_t cap = qon::TextCapacity(static_cast<int64_t>(n), step_);
  char* fresh = new char[static_cast<size_t>(cap)];
  std::memcpy(fresh, text, n + 1);  // copied before the old text goes: text may lie in it
  Free();
  data_ = fresh;
  capacity_ = cap;
  length_ = static_cast<int32_t>(n);
}

void QonZTextBuffer::Append(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  int64_t total = static_cast<int64_t>(length_) + static_cast<int64_t>(n);
  if (total + 1 > capacity_) {
    int32_t cap = qon::TextCapacity(total, step_);
    char* fresh = new char[static_cast<size_t>(cap)];
    // Both copies come before the old text goes: text may lie in it.
    if (length_ > 0) std::memcpy(fresh, data_, static_cast<size_t>(length_));
    std::memcpy(fresh + length_, text, n);
    delete[] data_;
    data_ = fresh;
    capacity_ = cap;
  } else {
    std::memmove(data_ + length_, text, n);
  }
  length_ = static_cast<int32_t>(total);
  data_[length_] = 0;
}

const char* QonZTextBuffer::GetText() const {
  static const char kEmpty[1] = {0};
  return (length_ < 1 || !data_) ? kEmpty : data_;
}

void QonZTextBuffer::Free() {
  delete[] data_;
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}
