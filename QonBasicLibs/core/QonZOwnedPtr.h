// Owning pointer: a pointer and an owns flag. A typed pointer's object is
// deleted (through its virtual destructor where it has one); a
// QonZOwnedPtr<void> holds a block from std::malloc and frees it with
// std::free.
#pragma once

#include <cstdlib>
#include <type_traits>

template <class T>
class QonZOwnedPtr {
public:
  QonZOwnedPtr() = default;
  explicit QonZOwnedPtr(T* p) { Set(p); }
  ~QonZOwnedPtr() { Release(); }
  QonZOwnedPtr(const QonZOwnedPtr&) = delete;
  QonZOwnedPtr& operator=(const QonZOwnedPtr&) = delete;

  // Frees an owned object, then holds p, owning it when it is not null.
  // Setting the object already held keeps it.
  void Set(T* p) {
    if (p != ptr_) Release();
    ptr_ = p;
    owns_ = p != nullptr;
  }
  // Frees an owned object and clears the pointer; a pointer not owned stays.
  void Release() {
    if (!owns_) return;
    if constexpr (std::is_void_v<T>) {
      std::free(ptr_);
    } else {
      delete ptr_;
    }
    ptr_ = nullptr;
    owns_ = false;
  }

  T* Get() const { return ptr_; }
  bool IsOwner() const { return owns_; }
  template <class U = T>
  U* operator->() const requires(!std::is_void_v<U>) {
    return ptr_;
  }

private:
  T* ptr_ = nullptr;
  bool owns_ = false;
};
