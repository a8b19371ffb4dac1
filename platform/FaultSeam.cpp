// The fault seam's counters.
#include "platform/FaultSeam.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace plat {

namespace {

// Counts file operations and answers an errno value for the calls picked in advance. Arming stores
// the count at which a failure is due; a check raises the operation's own counter and the one for
// Any, then looks for an unfired entry whose count was just reached. Counters and list change
// under the lock, while the atomic flag spares callers the lock when the seam is off.
std::atomic<bool> gOn{false};
std::mutex gLock;
int gCounts[5] = {0, 0, 0, 0, 0};
struct Armed {
  FaultOp op;
  int at;
  int err;
  bool fired;
};
std::vector<Armed> gArmed;

void ResetLocked() {
  for (int& c : gCounts) c = 0;
  gArmed.clear();
}

}  // namespace

void FaultSeamStart() {
  std::lock_guard<std::mutex> g(gLock);
  ResetLocked();
  gOn.store(true);
}

void FaultSeamArm(FaultOp op, int n, int err) {
  std::lock_guard<std::mutex> g(gLock);
  ResetLocked();
  if (n >= 1 && err != 0) gArmed.push_back({op, n, err, false});
  gOn.store(true);
}

void FaultSeamAdd(FaultOp op, int n, int err) {
  std::lock_guard<std::mutex> g(gLock);
  // With the counter at 3, n = 2 is stored as 5.
  if (n >= 1 && err != 0) gArmed.push_back({op, gCounts[static_cast<int>(op)] + n, err, false});
  gOn.store(true);
}

void FaultSeamStop() {
  std::lock_guard<std::mutex> g(gLock);
  gOn.store(false);
  ResetLocked();
}

int FaultSeamCount(FaultOp op) {
  std::lock_guard<std::mutex> g(gLock);
  return gCounts[static_cast<int>(op)];
}

bool FaultSeamFired() {
  std::lock_guard<std::mutex> g(gLock);
  for (const Armed& a : gArmed)
    if (!a.fired) return false;
  return !gArmed.empty();
}

int FaultSeamCheck(FaultOp op) {
  if (!gOn.load(std::memory_order_relaxed) || op == FaultOp::Any) return 0;
  std::lock_guard<std::mutex> g(gLock);
  // The seam may have been stopped while this thread waited for the lock.
  if (!gOn.load()) return 0;
  const int own = ++gCounts[static_cast<int>(op)];
  const int any = ++gCounts[static_cast<int>(FaultOp::Any)];
  for (Armed& a : gArmed) {
    const int reached = a.op == FaultOp::Any ? any : (a.op == op ? own : 0);
    if (!a.fired && reached == a.at) {
      a.fired = true;
      return a.err;
    }
  }
  return 0;
}

}  // namespace plat
