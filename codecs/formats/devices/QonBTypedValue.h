// The typed value of the general image layer: a tag (the property code), a
// size and an owned copy of the bytes, carrying every reader and writer
// property value.
#pragma once

#include <cstdint>

constexpr int16_t QON_TYPED_VALUE_EMPTY = -15000;  // holds no data
constexpr int16_t QON_TYPED_VALUE_SIZE = -15001;   // size does not fit the form asked

class QonBTypedValue {
public:
  QonBTypedValue() { ClearThreeMembers(); }
  ~QonBTypedValue();
  QonBTypedValue(const QonBTypedValue&) = delete;
  QonBTypedValue& operator=(const QonBTypedValue&) = delete;

  void ClearThreeMembers();
  // Stores the tag and a copy of size bytes (size below 1: no data).
  // -15001 for a negative size, -2 when the copy cannot be allocated.
  int16_t SetTypedValue(uint32_t tag, int32_t size, const void* data);
  int16_t SetTypedValueByte(uint8_t value, uint32_t tag);
  int16_t SetTypedValueLong(uint32_t value, uint32_t tag);
  // The text with its terminating zero.
  int16_t SetTypedValueText(const char* text, uint32_t tag);
  // Copies the stored bytes into out, which holds capacity bytes: -15000
  // when empty, -15001 when they do not fit.
  int16_t CopyBufferTo(void* out, int32_t capacity) const;
  int16_t GetTypedValueByte(uint8_t* out) const;
  int16_t GetTypedValueLong(uint32_t* out) const;

  uint32_t GetTag() const { return tag_; }
  int32_t GetSize() const { return size_; }
  const uint8_t* GetData() const { return data_; }

private:
  uint32_t tag_;
  int32_t size_;
  uint8_t* data_;
};
