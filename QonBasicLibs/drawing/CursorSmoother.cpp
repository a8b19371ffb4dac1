// Moving-window average of cursor positions.
#include "QonBasicLibs/drawing/CursorSmoother.h"

#include <algorithm>

namespace {
int32_t Wrap(int32_t i) { return i & (CursorSmoother::kRing - 1); }
}  // namespace

void CursorSmoother::CountUpdate() {
  ++updateCount;
  updated = 1;
}

void CursorSmoother::AddSample(int32_t* x, int32_t* y, uint32_t time, bool reset) {
  // The owner's lengths are kept inside the ring (a length of 0 would divide
  // by zero, one above 256 would overrun the ring).
  maximumLength = std::clamp(maximumLength, 1, kRing);
  length = std::clamp(length, 1, kRing);
  if (updated)
    savedElapsed = elapsed;
  else
    elapsed = savedElapsed;
  if (reset) {
    for (int32_t i = 0; i < length; ++i) {
      ring[i][0] = *x;
      ring[i][1] = *y;
    }
    updateCount = 0;
    sumX = *x * length;
    sumY = *y * length;
    elapsed = savedElapsed = 0;
    head = length >= kRing ? 0 : length;
    tail = 0;
    updated = 1;
    lastTime = static_cast<int32_t>(time);
    return;
  }
  const int32_t avgX = sumX / length, avgY = sumY / length;
  elapsed += static_cast<int32_t>(time - static_cast<uint32_t>(lastTime));
  if (elapsed != 0 && updateCount > 0) {
    // K x update count as a 32-bit value, divided as unsigned.
    const uint32_t product = static_cast<uint32_t>(rateFactor) * static_cast<uint32_t>(updateCount);
    int64_t target = product / static_cast<uint32_t>(elapsed);
    target = std::max<int64_t>(target, 2);
    if (target < length) {
      int32_t d = length - static_cast<int32_t>(target);
      if (d > 5) d /= 3;
      length -= d;
      for (int32_t k = 0; k < d; ++k) {
        sumX -= ring[tail][0];
        sumY -= ring[tail][1];
        tail = Wrap(tail + 1);
      }
      const int32_t dx = avgX - sumX / length, dy = avgY - sumY / length;
      for (int32_t k = 0, i = tail; k < length; ++k, i = Wrap(i + 1)) {
        ring[i][0] += dx;
        ring[i][1] += dy;
      }
      sumX += length * dx;
      sumY += length * dy;
    } else if (target > length && length < maximumLength) {
      ring[head][0] = avgX;
      ring[head][1] = avgY;
      sumX += avgX;
      sumY += avgY;
      ++length;
      head = Wrap(head + 1);
    }
  }
  sumX -= ring[tail][0];
  sumY -= ring[tail][1];
  ring[head][0] = *x;
  ring[head][1] = *y;
  sumX += *x;
  sumY += *y;
  head = Wrap(head + 1);
  tail = Wrap(tail + 1);
  updated = 0;
  *x = sumX / length;
  *y = sumY / length;
  lastTime = static_cast<int32_t>(time);
}
