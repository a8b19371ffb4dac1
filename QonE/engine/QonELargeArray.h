// An array of many elements in one huge-page block: the analysis grids are
// tens of megabytes that a scan touches at once, and fresh 4 KiB pages
// fault one by one (far slower than the scan itself), while the block
// faults in 2 MiB steps. Elements are constructed in place and destroyed
// with the array.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/VirtualMemory.h"

template <class T>
class QonELargeArray {
public:
  QonELargeArray() = default;
  QonELargeArray(const QonELargeArray&) = delete;
  QonELargeArray& operator=(const QonELargeArray&) = delete;
  ~QonELargeArray() { Reset(); }

  // n default-constructed elements (the old ones go); false when the
  // memory cannot be had (the array is then empty).
  bool Allocate(size_t n) {
    Reset();
    if (n == 0 || n > static_cast<size_t>(-1) / sizeof(T)) return false;
    void* block = plat::AllocateLargeBlock(n * sizeof(T));
    if (!block) return false;
    data_ = static_cast<T*>(block);
    for (size_t i = 0; i < n; ++i) new (data_ + i) T();
    count_ = n;
    return true;
  }
  // n elements whose default state is all zero bytes, left as the zeroed
  // block gives them (no constructor pass over tens of megabytes).
  bool AllocateZeroed(size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    Reset();
    if (n == 0 || n > static_cast<size_t>(-1) / sizeof(T)) return false;
    void* block = plat::AllocateLargeBlock(n * sizeof(T));
    if (!block) return false;
    data_ = static_cast<T*>(block);
    count_ = n;
    return true;
  }
  void Reset() {
    if (!data_) return;
    for (size_t i = 0; i < count_; ++i) data_[i].~T();
    plat::FreeLargeBlock(data_, count_ * sizeof(T));
    data_ = nullptr;
    count_ = 0;
  }

  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* get() const { return data_; }
  size_t size() const { return count_; }
  explicit operator bool() const { return data_ != nullptr; }

private:
  T* data_ = nullptr;
  size_t count_ = 0;
};
