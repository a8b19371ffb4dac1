// Base of the filters that need several input lines per output line: a
// sliding window of up to 63 input lines centred on the output line, filled
// from the run's line reader, with the first image line repeated above the
// image and the last one below it. The window moves pointers; only the
// border lines are copied.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "imaging/filters/QonFBase.h"

class QonFBuffer : public QonFBase {
public:
  static constexpr int32_t kMaxWindow = 63;

  // Frees the line buffers; 0.
  int16_t EndRun() override;

  // Frees an earlier run's buffers, then takes over the description, the
  // reader and the window size (count), and allocates count lines of width
  // pixels. kFilterBadWindow for count outside 1 .. 63; kFilterFailed when a
  // line cannot be allocated (the lines allocated so far stay until EndRun).
  virtual int16_t SetupBuffers(const FilterRunDescription* run, FilterLineReader reader, int32_t count);
  // Advances the window by one output line and copies its count line
  // pointers into window (entry count / 2 is the line being produced). The
  // first call of a run reads image line 0 and repeats it above; a run with
  // fewer lines than the window needs reads only its height lines and
  // repeats the last one. A failing read is returned at once and the window
  // is not handed out.
  virtual int16_t GetLineWindow(void* lineContext, uint8_t** window);

  int32_t GetWindowSize() const { return windowSize_; }
  int32_t GetLinesDelivered() const { return linesDelivered_; }
  int32_t GetLinesRead() const { return linesRead_; }

protected:
  // The index of the line buffer a window pointer names (-1 for none).
  int32_t BufferIndexOf(const uint8_t* line) const;
  int32_t GetLineBytes() const { return lineBytes_; }

  FilterRunDescription run_{};
  FilterLineReader reader_ = nullptr;
  int32_t windowSize_ = 0;
  int32_t bytesPerPixel_ = 0;
  uint8_t* window_[kMaxWindow] = {};
  QonZBuffer<uint8_t> lines_[kMaxWindow];
  int32_t linesDelivered_ = 0;
  int32_t linesRead_ = 0;

private:
  int16_t ReadLine(void* lineContext, uint8_t* buffer);
  void FreeLines();

  int32_t lineBytes_ = 0;
};
