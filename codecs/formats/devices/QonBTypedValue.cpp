// Typed values: tagged owned byte copies.
#include "codecs/formats/devices/QonBTypedValue.h"

#include <cstdlib>
#include <cstring>

// Keeps a tagged value in one malloc'ed block that the object owns and frees here. The typed
// setters go through SetTypedValue; the typed getters test for emptiness before size, so an empty
// value answers -15000 and not -15001. Longs are stored in the machine's own byte order.
QonBTypedValue::~QonBTypedValue() { std::free(data_); }

// Does not free data_, because the constructor calls it while that pointer is still indeterminate.
void QonBTypedValue::ClearThreeMembers() {
  tag_ = 0;
  size_ = 0;
  data_ = nullptr;
}

int16_t QonBTypedValue::SetTypedValue(uint32_t tag, int32_t size, const void* data) {
  if (size < 0) return QON_TYPED_VALUE_SIZE;
  tag_ = tag;
  if (size < 1 || data == nullptr) {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    return 0;
  }
  // A block of the right size is reused. Otherwise the new block is obtained before the old one is
  // freed, so a failed malloc leaves the old bytes in place.
  if (size != size_ || data_ == nullptr) {
    void* block = std::malloc(static_cast<size_t>(size));
    if (block == nullptr) return -2;
    std::free(data_);
    data_ = static_cast<uint8_t*>(block);
    size_ = size;
  }
  std::memcpy(data_, data, static_cast<size_t>(size));
  return 0;
}

int16_t QonBTypedValue::SetTypedValueByte(uint8_t value, uint32_t tag) { return SetTypedValue(tag, 1, &value); }

int16_t QonBTypedValue::SetTypedValueLong(uint32_t value, uint32_t tag) {
  return SetTypedValue(tag, 4, &value);
}

int16_t QonBTypedValue::SetTypedValueText(const char* text, uint32_t tag) {
  if (text == nullptr) text = "";
  return SetTypedValue(tag, static_cast<int32_t>(std::strlen(text) + 1), text);
}

int16_t QonBTypedValue::CopyBufferTo(void* out, int32_t capacity) const {
  if (data_ == nullptr || size_ == 0) return QON_TYPED_VALUE_EMPTY;
  if (out == nullptr || capacity < size_) return QON_TYPED_VALUE_SIZE;
  std::memcpy(out, data_, static_cast<size_t>(size_));
  return 0;
}

int16_t QonBTypedValue::GetTypedValueByte(uint8_t* out) const {
  if (data_ == nullptr || size_ == 0) return QON_TYPED_VALUE_EMPTY;
  if (size_ != 1) return QON_TYPED_VALUE_SIZE;
  if (out) *out = data_[0];
  return 0;
}

int16_t QonBTypedValue::GetTypedValueLong(uint32_t* out) const {
  if (data_ == nullptr || size_ == 0) return QON_TYPED_VALUE_EMPTY;
  if (size_ != 4) return QON_TYPED_VALUE_SIZE;
  if (out) std::memcpy(out, data_, 4);
  return 0;
}
