// Averages cursor positions over a moving window during a drag. The window
// follows how often the smoothed position is used: frequent counted updates
// lengthen it (calmer movement), sparse ones shorten it (quicker response).
// Times are milliseconds from the owner's clock. Allocates nothing.
#pragma once

#include <cstdint>

struct CursorSmoother {
  static constexpr int32_t kRing = 256;

  // With reset the window is refilled with the position, which is left as
  // it is; otherwise the position is added and replaced by the average.
  void AddSample(int32_t* x, int32_t* y, uint32_t time, bool reset);
  // One view update was applied.
  void CountUpdate();

  int32_t rateFactor = 0;     // K: scales the target window length
  int32_t length = 1;         // n: samples averaged (1..256)
  int32_t sumX = 0;
  int32_t sumY = 0;
  int32_t head = 0;
  int32_t tail = 0;
  int32_t updateCount = 0;
  int32_t lastTime = 0;
  int32_t elapsed = 0;
  int32_t savedElapsed = 0;
  int32_t maximumLength = kRing;  // the window grows no further (1..256)
  int32_t ring[kRing][2] = {};
  uint8_t updated = 0;
};
