// Refusable nothrow allocations for the filter test program. The replacement
// operator new (nothrow forms) is defined once, in RenderingResultsTest.cpp;
// while refuseAll is set every nothrow allocation fails, and while refuseSize
// is non-zero every nothrow allocation of exactly that many bytes fails.
// Other allocations come from the ordinary operator new, so deletes match.
#pragma once

#include <atomic>
#include <cstddef>

namespace nothrowtest {

extern std::atomic<bool> refuseAll;
extern std::atomic<std::size_t> refuseSize;

// Refuses nothrow allocations of `bytes` bytes for its lifetime.
class RefuseSize {
public:
  explicit RefuseSize(std::size_t bytes) { refuseSize = bytes; }
  ~RefuseSize() { refuseSize = 0; }
  RefuseSize(const RefuseSize&) = delete;
  RefuseSize& operator=(const RefuseSize&) = delete;
};

}  // namespace nothrowtest
