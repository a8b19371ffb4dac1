// Array of T with explicit ownership: data, element count, an owns flag and
// an optional mirror, an outside pointer variable that holds a copy of the
// data pointer. An outside owner takes the data over by clearing its mirror
// variable: the buffer never frees data whose mirror holds null.
//
// Element types with a constructor or destructor are constructed on
// allocation and destroyed in reverse order on release (through the virtual
// destructor where there is one); plain element types are allocated as raw
// bytes without construction. Allocation is exact and never keeps old
// contents. No locking.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <class T>
class QonZBuffer {
public:
  // No data, count 0, owning, no mirror.
  QonZBuffer() = default;
  QonZBuffer(int32_t n, bool owns) { Alloc(n, owns); }
  // Allocates, then links the mirror variable and publishes the data there.
  QonZBuffer(T** mirror, int32_t n, bool owns) {
    Alloc(n, owns);
    mirror_ = mirror;
    Publish();
  }
  // An owning copy of the other's elements, without mirror.
  QonZBuffer(const QonZBuffer& o) {
    Alloc(o.count_, true);
    CopyElements(o);
  }
  // Reallocates with this buffer's owns flag, publishes the new data to the
  // mirror and copies the other's elements.
  QonZBuffer& operator=(const QonZBuffer& o) {
    if (&o == this) return *this;
    Alloc(o.count_, owns_);
    Publish();
    CopyElements(o);
    return *this;
  }
  ~QonZBuffer() { FreeIfOwned(); }

  // Releases owned data (mirror rule), then allocates n elements; n below 1
  // or a failed allocation leave no data and count 0. owns takes the
  // argument unless the allocation raised an exception. The mirror variable
  // is not updated. Returns the new data or null.
  T* Alloc(int32_t n, bool owns) {
    if (owns_ && data_) Release();
    data_ = nullptr;
    count_ = 0;
    published_ = false;
    if (n < 1) {
      owns_ = owns;
      return nullptr;
    }
    try {
      data_ = Allocate(n);
    } catch (...) {
      return nullptr;
    }
    if (data_) count_ = n;
    owns_ = owns;
    return data_;
  }
  // Alloc, then publishes the new data to the mirror variable.
  T* AllocAndLink(int32_t n, bool owns) {
    Alloc(n, owns);
    Publish();
    return data_;
  }

  // Address of element i (no range check).
  T* At(int32_t i) const { return data_ + i; }
  T* GetData() const { return data_; }
  int32_t GetCount() const { return count_; }
  bool IsOwner() const { return owns_; }

  // Releases the data whatever the owns flag says: 0, or -1 without data.
  int16_t Free() {
    if (data_ == nullptr) return -1;
    Release();
    return 0;
  }
  // Releases the data only when the buffer owns them.
  void FreeIfOwned() {
    if (owns_ && data_) Release();
  }

private:
  static constexpr bool kPlain = std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>;
  static constexpr bool kOverAligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  static T* Allocate(int32_t n) {
    if constexpr (!kPlain) {
      return new (std::nothrow) T[n];
    } else if constexpr (kOverAligned) {
      return static_cast<T*>(::operator new[](size_t(n) * sizeof(T), std::align_val_t(alignof(T)), std::nothrow));
    } else {
      return static_cast<T*>(::operator new[](size_t(n) * sizeof(T), std::nothrow));
    }
  }
  static void Deallocate(T* p) {
    if constexpr (!kPlain) {
      delete[] p;
    } else if constexpr (kOverAligned) {
      ::operator delete[](p, std::align_val_t(alignof(T)));
    } else {
      ::operator delete[](p);
    }
  }

  void Publish() {
    if (mirror_) *mirror_ = data_;
    published_ = mirror_ != nullptr;
  }

  // Mirror rule: a mirror that holds null means the data were taken over.
  // Data never published there (Alloc without link) cannot have been taken
  // and are freed, so a second Alloc does not leak the first block.
  void Release() {
    if (!(published_ && *mirror_ == nullptr)) Deallocate(data_);
    published_ = false;
    data_ = nullptr;
    count_ = 0;
    if (mirror_) *mirror_ = nullptr;
  }

  // Plain elements are copied bytewise; others by their own assignment, so
  // that owned members are never shared between two buffers.
  void CopyElements(const QonZBuffer& o) {
    if (data_ == nullptr) return;
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memcpy(static_cast<void*>(data_), o.data_, size_t(count_) * sizeof(T));
    } else {
      std::copy_n(o.data_, count_, data_);
    }
  }

  T* data_ = nullptr;
  int32_t count_ = 0;
  bool owns_ = true;
  T** mirror_ = nullptr;
  bool published_ = false;  // data_ was stored into the mirror by this buffer
};
