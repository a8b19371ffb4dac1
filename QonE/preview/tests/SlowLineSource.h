// A pattern source that takes its time over every line, as a develop chain
// does, and answers its progress the way engine nodes do: each line is
// reported, and a cancelled progress fails the line. The delay can change
// while a read runs; the lines read so far are counted for other threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "QonBasicLibs/core/QonZProgress.h"
#include "QonE/server/tests/EngineTestSupport.h"

namespace qontest {

class SlowLineSource : public PatternSource {
public:
  SlowLineSource(int32_t w, int32_t h, int32_t lineMs) : PatternSource(w, h, 32), lineMs(lineMs) {}

  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override {
    const int16_t st = PatternSource::BeginRect(rect, progress);
    if (st != 0) return st;
    first_ = open_.top;
    return SetProgress(progress, open_.Height());
  }
  int16_t ReadLine(void* line) override {
    const int32_t ms = lineMs.load();
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const int16_t st = PatternSource::ReadLine(line);
    if (st != 0) return st;
    linesRead.fetch_add(1);
    return StepProgress(row_ - first_);
  }
  int16_t EndRect() override {
    PatternSource::EndRect();
    return EndProgress();
  }

  std::atomic<int32_t> lineMs;
  std::atomic<int32_t> linesRead{0};

private:
  int32_t first_ = 0;
};

// Cancelled once the operation has reported the given position.
class CancelAtProgress : public QonZProgress {
public:
  explicit CancelAtProgress(int32_t at) : at_(at) {}
  bool IsCancelled() override { return position >= at_ || QonZProgress::IsCancelled(); }

private:
  int32_t at_;
};

}  // namespace qontest
