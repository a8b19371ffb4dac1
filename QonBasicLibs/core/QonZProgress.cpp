// Percentage bookkeeping of the progress interface.
#include "QonBasicLibs/core/QonZProgress.h"

namespace {
// Two's-complement sum, as the counters have always wrapped.
int32_t WrapAdd(int32_t a, int32_t b) {
  // Turns a position and a total into percentages and reports them through OnProgress, with Begin
  // opening a run and Finish closing it. SetTotal and SetPos change their counter and then go
  // through Report, which passes on only changed percentages. The sum is formed unsigned because
  // signed overflow is undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
}  // namespace

QonZProgress::~QonZProgress() {
  if (started && suspendCount == 0) {
    percent = 100;
    QonZProgress::OnProgress(100);
    started = 0;
  }
}

void QonZProgress::Finish() {
  percent = 100;
  OnProgress(100);
  started = 0;
}

// 0 without a total, else position/total clamped to 1..99; reported on change.
void QonZProgress::Report() {
  int32_t q = 0;
  if (total != 0) {
    // The 64-bit product avoids overflow; 1 of 1000 gives 0 and is raised to 1, while 1000 of 1000
    // is held at 99, leaving 100 to Finish.
    int64_t v = int64_t(position) * 100 / int64_t(total);
    q = v < 1 ? 1 : (v > 99 ? 99 : int32_t(v));
  }
  if (q == percent) return;
  percent = q;
  OnProgress(q);
}

int16_t QonZProgress::Begin(int32_t newTotal) {
  if (suspendCount > 0) return 0;
  if (started) Finish();
  total = newTotal;
  started = 1;
  position = 0;
  percent = 0;
  // Reported directly, since Report would give 1 for a non-zero total even at position 0.
  OnProgress(0);
  return 0;
}

int16_t QonZProgress::End() {
  if (suspendCount > 0) return 0;
  if (!started) return -1;
  Finish();
  return 0;
}

int16_t QonZProgress::SetTotal(int32_t value, bool relative) {
  if (suspendCount > 0) return 0;
  if (!started) return -1;
  if (relative) {
    if (value == 0) return 0;
    total = WrapAdd(total, value);
  } else {
    total = value;
  }
  Report();
  return 0;
}

int16_t QonZProgress::SetPos(int32_t value, bool relative) {
  if (suspendCount > 0) return 0;
  if (!started) return -1;
  if (relative) {
    if (value == 0) return 0;
    value = WrapAdd(position, value);
  }
  if (value == position) return 0;
  position = value;
  Report();
  return 0;
}
