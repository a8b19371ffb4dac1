// Time-budgeted write-outs and read-backs of the program's tile section.
#include "QonBasicLibs/tiles/QonYTccbSection.h"

#include <algorithm>
#include <new>

#include "QonBasicLibs/tiles/QonYTccb.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "platform/Clock.h"

namespace {
// Idle-time work is fitted into milliseconds: FlushDirty turns the budget into a block count from
// the last measured rate, and PageIn reads the clock before each block. Both use Now, so a clock
// set through SetClock drives them alike.
std::atomic<uint32_t (*)()> g_clock{plat::TickCountMs};
}  // namespace

void QonYTccbSection::SetClock(uint32_t (*clock)()) { g_clock.store(clock ? clock : plat::TickCountMs); }

uint32_t QonYTccbSection::Now() { return g_clock.load()(); }

QonYTccbSection::QonYTccbSection(QonZMemVirtual* memory, int32_t writeRate, int32_t rateCap)
    : QonZTccbSection(memory), writeRate_(writeRate), rateCap_(rateCap) {}

QonYTccbSection::~QonYTccbSection() { delete ownedIO_; }

QonZTccb* QonYTccbSection::NewTccb(uint32_t id, const char* name) {
  return new (std::nothrow) QonYTccb(this, id, name);
}

int32_t QonYTccbSection::FlushDirty(int32_t n, int32_t budgetMs) {
  if (n >= 0 || budgetMs < 0) return FlushDirty(n);
  if (budgetMs == 0) return 0;
  const int64_t rate = std::min(GetRateCap(), GetWriteRate());
  // A rate of 100 and a budget of 50 ms give 5 blocks. The lower bound of 1 keeps a rate of 0 from
  // stopping the measurement for good.
  const int64_t count = std::clamp<int64_t>(rate * budgetMs / 1000, 1, INT32_MAX);
  const uint32_t start = Now();
  const int32_t written = FlushDirty(static_cast<int32_t>(count));
  if (written < 1) return written;
  // Flushed inside the timed span, so that the rate includes it.
  FlushSwapFile();
  const uint32_t elapsed = Now() - start;
  // Zero would divide by zero; the upper half of the range means that the clock went backwards. 10
  // blocks in 40 ms give 250.
  if (elapsed >= 1 && elapsed < 0x80000000u)
    SetWriteRate(static_cast<int32_t>(std::min<int64_t>(int64_t{written} * 1000 / elapsed, INT32_MAX)));
  return written;
}

int32_t QonYTccbSection::PageIn(int32_t n, int32_t budgetMs) {
  if (n >= 0 || budgetMs < 0) return PageIn(n);
  const uint32_t start = Now();
  int32_t count = 0;
  // The unsigned difference stays right when the counter wraps.
  while (Now() - start < static_cast<uint32_t>(budgetMs)) {
    int32_t r = PageIn(1);
    if (r < 0) return r;
    if (r == 0) break;
    count += r;
  }
  return count;
}
