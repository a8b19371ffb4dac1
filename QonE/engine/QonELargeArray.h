// An array of many elements in one huge-page block: the analysis grids are
// tens of megabytes that a scan touches at once, and fresh 4 KiB pages
// fault one by one (far slower than the scan itself), while the block
// faults in 2 MiB steps. Elements are constructed in place and destroyed
// with the array.
//
// A freed block is kept for the next array of the same size (scan after
// scan asks for the same blocks): the system commits and zeroes fresh
// pages at a cost well above the scan's own use of them. A few blocks are
// kept, at most kKeptBytes in all; the rest go back to the system.
#pragma once

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/VirtualMemory.h"

namespace qonelarge {

class KeptBlocks {
public:
  static constexpr int kSlots = 6;
  static constexpr size_t kKeptBytes = size_t{48} << 20;  // one large scan's blocks

  static KeptBlocks& Get() {
    static KeptBlocks* kept = new KeptBlocks();  // never destroyed: arrays may die after it
    return *kept;
  }
  // A kept block of exactly this size (its bytes as the last array left
  // them), or null.
  void* Take(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count_; ++i)
      if (slots_[i].bytes == bytes) {
        void* p = slots_[i].address;
        kept_ -= bytes;
        slots_[i] = slots_[--count_];
        return p;
      }
    return nullptr;
  }
  // Keeps the block when there is room; false when the caller frees it.
  bool Keep(void* address, size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == kSlots || bytes > kKeptBytes - kept_) return false;
    slots_[count_++] = {address, bytes};
    kept_ += bytes;
    return true;
  }

private:
  struct Slot {
    void* address;
    size_t bytes;
  };
  std::mutex mutex_;
  Slot slots_[kSlots] = {};
  int count_ = 0;
  size_t kept_ = 0;
};

}  // namespace qonelarge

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
    void* block = qonelarge::KeptBlocks::Get().Take(n * sizeof(T));
    if (!block) block = plat::AllocateLargeBlock(n * sizeof(T));
    if (!block) return false;
    data_ = static_cast<T*>(block);
    for (size_t i = 0; i < n; ++i) new (data_ + i) T();
    count_ = n;
    return true;
  }
  // n elements whose default state is all zero bytes: a fresh block as the
  // system gives it, a kept one cleared (no constructor pass over tens of
  // megabytes).
  bool AllocateZeroed(size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    Reset();
    if (n == 0 || n > static_cast<size_t>(-1) / sizeof(T)) return false;
    void* block = qonelarge::KeptBlocks::Get().Take(n * sizeof(T));
    if (block) std::memset(block, 0, n * sizeof(T));
    else block = plat::AllocateLargeBlock(n * sizeof(T));
    if (!block) return false;
    data_ = static_cast<T*>(block);
    count_ = n;
    return true;
  }
  void Reset() {
    if (!data_) return;
    for (size_t i = 0; i < count_; ++i) data_[i].~T();
    if (!qonelarge::KeptBlocks::Get().Keep(data_, count_ * sizeof(T))) plat::FreeLargeBlock(data_, count_ * sizeof(T));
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
