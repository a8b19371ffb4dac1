// The line window of the buffered filters.
#include "imaging/filters/QonFBuffer.h"

#include <cstring>

void QonFBuffer::FreeLines() {
  for (auto& line : lines_) line.Alloc(0, true);
  // GetLineWindow tests the last of these pointers, so after a clean-up it fails until
  // SetupBuffers has succeeded again.
  for (auto& p : window_) p = nullptr;
}

int16_t QonFBuffer::EndRun() {
  FreeLines();
  return 0;
}

int16_t QonFBuffer::SetupBuffers(const FilterRunDescription* run, FilterLineReader reader, int32_t count) {
  FreeLines();
  if (count < 1 || count > kMaxWindow) return kFilterBadWindow;
  run_ = *run;
  reader_ = reader;
  windowSize_ = count;
  bytesPerPixel_ = (run->bitsPerPixel + 7) / 8;
  linesDelivered_ = 0;
  linesRead_ = 0;
  const int64_t bytes = int64_t(run->width) * bytesPerPixel_;
  lineBytes_ = bytes > 0 && bytes <= INT32_MAX ? int32_t(bytes) : 0;
  for (int32_t i = 0; i < count; ++i) {
    // Lines are made in index order, so a failure here leaves the last window entry null and
    // GetLineWindow refuses to work.
    if (lineBytes_ == 0 || !lines_[i].Alloc(lineBytes_, true)) return kFilterFailed;
    window_[i] = lines_[i].GetData();
  }
  return 0;
}

// Searches lines_, whose order is fixed, because the pointers in window_ rotate with every output
// line.
int32_t QonFBuffer::BufferIndexOf(const uint8_t* line) const {
  for (int32_t i = 0; i < windowSize_; ++i)
    if (lines_[i].GetData() == line) return i;
  return -1;
}

int16_t QonFBuffer::ReadLine(void* lineContext, uint8_t* buffer) {
  const int16_t status = reader_ ? reader_(lineContext, buffer) : kFilterFailed;
  if (status == 0) ++linesRead_;
  return status;
}

int16_t QonFBuffer::GetLineWindow(void* lineContext, uint8_t** window) {
  const int32_t c = windowSize_;
  if (c < 1 || !window_[c - 1]) return kFilterFailed;
  if (linesDelivered_ == 0) {
    if (run_.height < 1) return kFilterFailed;
    const int32_t m = c / 2;
    for (int32_t i = 0; i < c; ++i) window_[i] = lines_[i].GetData();
    if (int16_t st = ReadLine(lineContext, window_[0])) return st;
    for (int32_t i = 1; i <= m; ++i) std::memcpy(window_[i], window_[0], lineBytes_);
    for (int32_t i = m + 1; i < c; ++i) {
      if (linesRead_ < run_.height) {
        if (int16_t st = ReadLine(lineContext, window_[i])) return st;
      } else {
        std::memcpy(window_[i], window_[i - 1], lineBytes_);
      }
    }
  } else {
    uint8_t* taken = window_[0];
    if (linesRead_ < run_.height) {
      if (int16_t st = ReadLine(lineContext, taken)) return st;
    } else if (c > 1) {
      std::memcpy(taken, window_[c - 1], lineBytes_);
    }
    std::memmove(window_, window_ + 1, sizeof(window_[0]) * size_t(c - 1));
    window_[c - 1] = taken;
  }
  // The caller's array needs room for windowSize_ pointers, and a later call overwrites the lines
  // they name.
  std::memcpy(window, window_, sizeof(window_[0]) * size_t(c));
  ++linesDelivered_;
  return 0;
}
