// A seam for proving file work safe under failures: while a test has it
// switched on, the file layer counts its renames, links, unlinks and writes
// and makes the chosen one fail with a chosen errno value (EIO, ENOSPC,
// EXDEV...), as the kernel would. Off (the default) it costs one atomic
// load per call and changes nothing.
#pragma once

#include <cstdint>

namespace plat {

enum class FaultOp : int { Rename = 0, Link = 1, Unlink = 2, Write = 3, Any = 4 };

// Switches counting on with every counter at 0 and no failure armed.
void FaultSeamStart();
// Arms a failure: the n-th call (1 = the next) of the operation counted
// from now (Any: of any of the four) fails with err. Counting is switched
// on; counters restart at 0. n < 1 arms nothing.
void FaultSeamArm(FaultOp op, int n, int err);
// Arms one more failure beside those armed, counted on the same counters
// (which keep running).
void FaultSeamAdd(FaultOp op, int n, int err);
// Switches the seam off (nothing counted, nothing failed).
void FaultSeamStop();
// Calls counted since the last start or arm (Any: of all four).
int FaultSeamCount(FaultOp op);
// True once every armed failure has been given.
bool FaultSeamFired();

// For the file layer: counts one call of the operation and answers the
// errno value it must fail with, or 0 to go on.
int FaultSeamCheck(FaultOp op);

// While one lives, the seam is armed as asked; it is off again after.
class FaultSeamScope {
public:
  FaultSeamScope() { FaultSeamStart(); }
  FaultSeamScope(FaultOp op, int n, int err) { FaultSeamArm(op, n, err); }
  ~FaultSeamScope() { FaultSeamStop(); }
  FaultSeamScope(const FaultSeamScope&) = delete;
  FaultSeamScope& operator=(const FaultSeamScope&) = delete;
};

}  // namespace plat
