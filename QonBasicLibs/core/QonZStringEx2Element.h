// Reference-counted text with spare capacity, the shared body of
// QonZStringRef. Capacity grows in steps of 64 characters; the text always
// ends in a zero byte inside the buffer. No locking: an element and its
// holders are used by one thread at a time (the shared empty element aside,
// whose count changes atomically and never reaches zero).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"

class QonZStringEx2Element : public QonZObjContents {
public:
  static constexpr int32_t kGrowthStep = 64;

  // Copy of a zero-terminated text; null gives the empty text.
  explicit QonZStringEx2Element(const char* text);
  // Copy of other's text with capacity max(minCapacity, other's capacity).
  QonZStringEx2Element(const QonZStringEx2Element& other, int32_t minCapacity);
  ~QonZStringEx2Element() override;
  QonZStringEx2Element(const QonZStringEx2Element&) = delete;
  QonZStringEx2Element& operator=(const QonZStringEx2Element&) = delete;

  // The first `length` bytes of text (the whole text for a negative length).
  // 0, or -1 when no buffer can be had.
  int16_t Set(const char* text, int32_t length);
  // Appends in place when it fits, else moves an owned text to a larger
  // buffer. 0, or -1 (0xFFFF) for a borrowed buffer that is too small or
  // when no memory is left; the text is then unchanged.
  int16_t Append(const char* text);
  // Spaces and tabs only.
  void TrimLeft();
  void TrimRight();

  // Makes the element use caller-owned memory holding a zero-terminated text
  // of fewer than capacity bytes; it is never freed by the element.
  void Borrow(char* data, int32_t capacity);

  const char* GetText() const { return data_; }
  int32_t GetLength() const { return length_; }
  int32_t GetCapacity() const { return capacity_; }
  bool OwnsText() const { return owns_ != 0; }

private:
  void Release();

  char* data_ = nullptr;
  int32_t capacity_ = 0;
  uint8_t owns_ = 1;
  int32_t length_ = 0;
};
