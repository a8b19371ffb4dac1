// The process-wide stop request in tests: a storage that asks it once it
// holds a number of bytes (as a stop signal does while a writer stores),
// and the request taken back when a scope ends.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace qontest {

// A storage in memory that asks the process-wide stop once it holds stopAt
// bytes (below 0: never).
class StopAtBytes : public QonZStorageMemoryWrite {
public:
  explicit StopAtBytes(int32_t stopAt) : stopAt_(stopAt) {}
  int16_t Write(const void* src, int32_t* length) override {
    const int16_t st = QonZStorageMemoryWrite::Write(src, length);
    if (stopAt_ >= 0 && GetSize() >= stopAt_) QonZRequestStop();
    return st;
  }

private:
  int32_t stopAt_;
};

// The process-wide stop taken back however the scope ends.
struct StopTakenBack {
  ~StopTakenBack() { QonZStopRequestFlag().store(0); }
};

}  // namespace qontest
