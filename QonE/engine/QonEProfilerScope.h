// Times the enclosing scope in a profiler section: started on entry,
// stopped on every exit.
#pragma once

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"

class QonEProfilerScope {
public:
  explicit QonEProfilerScope(QonYPerformanceProfiler& section) : section_(section) { section_.Start(); }
  ~QonEProfilerScope() { section_.Stop(); }
  QonEProfilerScope(const QonEProfilerScope&) = delete;
  QonEProfilerScope& operator=(const QonEProfilerScope&) = delete;

private:
  QonYPerformanceProfiler& section_;
};
