// A filter object shared by reference count between the records that use it
// (image elements and their private copies). The holder keeps its own copy
// of the filter, made by the filter's copy operation, and deletes it with
// the last reference.
#pragma once

#include <atomic>
#include <cstdint>

// What a holder needs of a filter: a copy of itself and a virtual
// destructor. The filters' working operations belong to their users.
class QonZFilterObject {
public:
  virtual ~QonZFilterObject() = default;
  // A new filter equal to this one, owned by the caller; null when it
  // cannot be made.
  virtual QonZFilterObject* Copy() const = 0;
};

class QonZFilterHolder {
public:
  // A new holder (count 1) over a copy of the filter; null without a filter
  // or when either cannot be made.
  static QonZFilterHolder* Make(const QonZFilterObject* filter);
  QonZFilterHolder(const QonZFilterHolder&) = delete;
  QonZFilterHolder& operator=(const QonZFilterHolder&) = delete;

  void IncrementCount() { count_.fetch_add(1, std::memory_order_relaxed); }
  // count above 1: one less, 0; count 1: the filter and the holder go, 0;
  // below 1: -1, nothing changes.
  int16_t Release();
  int32_t GetCount() const { return count_.load(std::memory_order_acquire); }
  QonZFilterObject* GetFilter() const { return filter_; }

private:
  explicit QonZFilterHolder(QonZFilterObject* filter) : filter_(filter) {}
  ~QonZFilterHolder() { delete filter_; }

  std::atomic<int32_t> count_{1};
  QonZFilterObject* filter_;
};
