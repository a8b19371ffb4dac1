// The progress object of readers, writers and devices. This one does
// nothing and never cancels; a caller that wants progress or cancelling
// derives from it and hands it in with SetProgress.
#pragma once

#include <cstdint>

class QonBProgress {
public:
  QonBProgress() = default;
  virtual ~QonBProgress() = default;

  virtual int16_t Begin() {
    started_ = true;
    return 0;
  }
  virtual int16_t End() { return 0; }
  virtual int16_t SetRange(int32_t /*first*/, int32_t /*last*/) { return 0; }
  virtual int16_t Step(int32_t /*position*/) { return 0; }
  virtual int16_t GetRange(int32_t* first, int32_t* last) {
    if (first) *first = 0;
    if (last) *last = 0;
    return 0;
  }
  virtual int16_t Notify(uint32_t, uint32_t) { return 0; }
  virtual bool IsCancelled() { return false; }

  bool IsStarted() const { return started_; }

private:
  bool started_ = false;
};
