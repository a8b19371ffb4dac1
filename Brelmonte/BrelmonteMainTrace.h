// The controller's trace scope: the method name with " Enterd." on entry
// and " Exit." on every way out, under the source name "BrelmonteMain".
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYDebugLog.h"

class BrelmonteMainTrace {
public:
  BrelmonteMainTrace(const char* name, int32_t line) : name_(name), line_(line) {
    QonYDebugLog::Instance().Trace(name_, " Enterd.", "BrelmonteMain", line_);
  }
  ~BrelmonteMainTrace() { QonYDebugLog::Instance().Trace(name_, " Exit.", "BrelmonteMain", line_); }
  BrelmonteMainTrace(const BrelmonteMainTrace&) = delete;
  BrelmonteMainTrace& operator=(const BrelmonteMainTrace&) = delete;

private:
  const char* name_;
  int32_t line_;
};
