// Reference-counted text with spare capacity, the shared body of
// QonZStringRef.
#include "QonBasicLibs/core/QonZStringEx2Element.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZTextBuffer.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

QonZStringEx2Element::QonZStringEx2Element(const char* text) {
  if (Set(text ? text : "", -1) != 0) throw std::bad_alloc();
}

QonZStringEx2Element::QonZStringEx2Element(const QonZStringEx2Element& other, int32_t minCapacity)
    : QonZObjContents() {
  int32_t cap = minCapacity > other.capacity_ ? minCapacity : other.capacity_;
  if (cap < other.length_ + 1) cap = qon::TextCapacity(other.length_, kGrowthStep);
  data_ = new char[static_cast<size_t>(cap)];
  capacity_ = cap;
  length_ = other.length_;
  std::memcpy(data_, other.data_, static_cast<size_t>(length_) + 1);
}

QonZStringEx2Element::~QonZStringEx2Element() { Release(); }

void QonZStringEx2Element::Release() {
  if (owns_) delete[] data_;
  data_ = nullptr;
  capacity_ = 0;
  owns_ = 1;
}

int16_t QonZStringEx2Element::Set(const char* text, int32_t length) {
  if (!text) text = "";
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  if (n > INT32_MAX - kGrowthStep) return -1;
  int32_t len = static_cast<int32_t>(n);
  if (len + 1 > capacity_ || !data_) {
    int32_t cap = qon::TextCapacity(len, kGrowthStep);
    char* fresh = new (std::nothrow) char[static_cast<size_t>(cap)];
    if (!fresh) return -1;
    std::memcpy(fresh, text, n);  // before the old text goes: text may lie in it
    Release();
    data_ = fresh;
    capacity_ = cap;
  } else {
    std::memmove(data_, text, n);
  }
  data_[len] = 0;
  length_ = len;
  return 0;
}

int16_t QonZStringEx2Element::Append(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(INT32_MAX - kGrowthStep - length_)) return -1;
  int32_t total = length_ + static_cast<int32_t>(n);
  if (total + 1 > capacity_) {
    if (!owns_) return -1;
    int32_t cap = qon::TextCapacity(total, kGrowthStep);
    char* fresh = new (std::nothrow) char[static_cast<size_t>(cap)];
    if (!fresh) return -1;
    // Both copies come before the old text goes: text may lie in it.
    std::memcpy(fresh, data_, static_cast<size_t>(length_));
    std::memcpy(fresh + length_, text, n);
    Release();
    data_ = fresh;
    capacity_ = cap;
  } else {
    std::memmove(data_ + length_, text, n);
  }
  length_ = total;
  data_[length_] = 0;
  return 0;
}

void QonZStringEx2Element::TrimLeft() {
  int32_t i = 0;
  while (i < length_ && IsBlank(data_[i])) ++i;
  if (i == 0) return;
  std::memmove(data_, data_ + i, static_cast<size_t>(length_ - i) + 1);
  length_ -= i;
}

void QonZStringEx2Element::TrimRight() {
  while (length_ > 0 && IsBlank(data_[length_ - 1])) --length_;
  data_[length_] = 0;
}

void QonZStringEx2Element::Borrow(char* data, int32_t capacity) {
  if (!data || capacity < 1) return;
  Release();
  data_ = data;
  capacity_ = capacity;
  owns_ = 0;
  length_ = static_cast<int32_t>(strnlen(data, static_cast<size_t>(capacity - 1)));
  data_[length_] = 0;
}
