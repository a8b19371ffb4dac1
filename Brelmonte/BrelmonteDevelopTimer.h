// The stopwatch of a timed develop: elapsed microseconds of the
// high-resolution counter appended as lines to a text, with the calling
// thread's priority set by the timing mode while it runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The process-wide timing mode: 0 off, 1..6 timed with the priority of
// BrelmonteDevelopTimer::PriorityOfMode (4 leaves it alone). 4 at start.
extern std::atomic<int32_t> BrelmonteDevelopTimingMode;

class BrelmonteDevelopTimer {
public:
  static constexpr size_t kTextSize = 2048;
  // The priority a mode runs at; kUnchanged for 4 and for modes outside
  // 1..6.
  static constexpr int32_t kUnchanged = -1000;
  static int32_t PriorityOfMode(int32_t mode);

  BrelmonteDevelopTimer() { text_[0] = 0; }
  // Stops a running watch (priority put back, nothing shown).
  ~BrelmonteDevelopTimer();
  BrelmonteDevelopTimer(const BrelmonteDevelopTimer&) = delete;
  BrelmonteDevelopTimer& operator=(const BrelmonteDevelopTimer&) = delete;

  // Starts under the current timing mode: the name becomes the text, the
  // thread priority is saved and set (unless the mode is 4), then the
  // counter is read. False, and nothing changes, for a mode outside 1..6.
  bool Start(const char* name);
  // Elapsed microseconds since the start or the last lap, appended with
  // the format (null: "TIME=%d micro sec\n"); the watch restarts. -1 when
  // not running.
  int32_t Lap(const char* format = nullptr);
  // As Lap, then the saved priority is put back (unless the mode was 4)
  // and the watch stops; show puts the text in a plain message box.
  int32_t Stop(bool show, const char* format = nullptr);
  // Stops without a lap or a message.
  void Stop();
  bool IsRunning() const { return running_ != 0; }
  const char* GetText() const { return text_; }

private:
  void Append(const char* text);
  void RestorePriority();

  int64_t start_ = 0;
  int64_t frequency_ = 0;
  int32_t savedPriority_ = 0;
  uint8_t running_ = 0;
  int32_t mode_ = 0;
  char text_[kTextSize];
};
