// Timing of named steps. Each measured step owns one section (normally a
// function-local static) that accumulates, per measured interval, the
// elapsed microseconds: count, total, longest and shortest. Profiling is
// switched on for the whole process before the sections are built; a
// section built while it is off never registers and never measures. The
// report lists every measured section, one line each.
//
// Start and Stop take no lock and allocate nothing. Overlapping intervals
// are not mixed: the first Start owns the interval, a Start while it is
// open is ignored and so is the Stop that pairs with it. A Stop from a
// thread with no Start of its own pending closes the open interval, so a
// step started on one thread and stopped on another still ends.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYStopwatch.h"
#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZTextBuffer.h"

class QonYPerformanceProfiler : public QonZListElement {
public:
  // The report's name in the private work folder.
  static constexpr const char* kReportName = "MVDRep10.log";

  explicit QonYPerformanceProfiler(const char* name);
  ~QonYPerformanceProfiler() override;
  QonYPerformanceProfiler(const QonYPerformanceProfiler&) = delete;
  QonYPerformanceProfiler& operator=(const QonYPerformanceProfiler&) = delete;

  void Start();
  // The interval's microseconds (low 32 bits), or 0 when nothing was measured.
  int32_t Stop();

  // Affects sections built afterwards only.
  static void SetEnabled(uint8_t enabled);
  static bool IsProfilingEnabled();
  // Empties the buffer and appends one line per measured section; the
  // number of lines, -1 without a buffer.
  static int32_t BuildReportText(QonZTextBuffer* out);
  // Writes the report file (created afresh, never through a link): the
  // number of section lines; 0 with nothing to report (no file); -1 on
  // failure.
  static int32_t WriteReport(const QonYPathSpecA& path);
  // "<private work folder>/MVDRep10.log"; false when there is no folder.
  static bool DefaultReportPath(QonYPathSpecA* out);

  bool IsEnabled() const { return enabled_ != 0; }
  bool IsBusy() const { return (state_.load(std::memory_order_acquire) & 0xFF) != kIdle; }
  int32_t GetCount() const { return count_; }
  int64_t GetTotal() const { return total_; }
  int64_t GetMinimum() const { return minimum_; }
  int64_t GetMaximum() const { return maximum_; }

private:
  enum : uint8_t { kIdle = 0, kTiming = 1, kClosing = 2 };

  static uint64_t State(uint32_t owner, uint8_t busy) { return uint64_t(owner) << 8 | busy; }

  QonZStringEx2 name_;
  // The busy state (low byte) and the thread that opened the interval,
  // changed together so that no Stop sees one without the other.
  std::atomic<uint64_t> state_{kIdle};
  QonYStopwatch start_;
  int64_t total_ = 0;
  int64_t maximum_ = INT32_MIN;
  int64_t minimum_ = INT32_MAX;
  int32_t count_ = 0;
  uint8_t enabled_ = 0;
  // Starts ignored while the interval was open, each waiting for its Stop.
  std::atomic<int32_t> ignoredStarts_{0};
};

// Stops a section on request; holds none, or one section.
class QonYProfilerStopGuard {
public:
  explicit QonYProfilerStopGuard(QonYPerformanceProfiler* section = nullptr) : section_(section) {}
  int32_t Stop() { return section_ ? section_->Stop() : 0; }

private:
  QonYPerformanceProfiler* section_;
};
