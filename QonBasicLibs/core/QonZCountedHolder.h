// A reference-counted holder of a private copy of an object. The bitmap
// drawing objects keep the pixel converter they were given in one: the
// holder takes a copy through the object's Clone and deletes it through its
// virtual destructor when the last reference goes. T needs `T* Clone()` and
// a virtual destructor.
#pragma once

#include <cstdint>
#include <new>

template <class T>
class QonZCountedHolder {
public:
  // A new holder (count 1) of a copy of object, or null when memory runs out
  // for the holder. The held copy is null when object is null or its Clone
  // fails.
  static QonZCountedHolder* Create(T* object) { return new (std::nothrow) QonZCountedHolder(object); }

  QonZCountedHolder(const QonZCountedHolder&) = delete;
  QonZCountedHolder& operator=(const QonZCountedHolder&) = delete;

  void AddRef() { ++count_; }
  // Above 1 the count falls by 1 (0); at 1 the copy is deleted and the
  // holder freed (0); below 1 nothing happens (-1).
  int16_t Release() {
    if (count_ > 1) {
      --count_;
      return 0;
    }
    if (count_ == 1) {
      delete this;
      return 0;
    }
    return -1;
  }
  int32_t GetCount() const { return count_; }
  T* Get() const { return object_; }

private:
  explicit QonZCountedHolder(T* object) : object_(object ? object->Clone() : nullptr) {}
  ~QonZCountedHolder() { delete object_; }

  int32_t count_ = 1;
  T* object_ = nullptr;
};
