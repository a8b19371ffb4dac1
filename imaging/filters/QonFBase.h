// The interface of every image filter: a run is described by a
// FilterRunDescription, input lines are pulled through a FilterLineReader,
// and output lines are asked for one at a time, top to bottom (point filters
// can also be applied in place to runs of pixels).
//
// Pixel formats (bitsPerPixel): 32 = blue, green, red, alpha as 8-bit
// gamma-encoded samples; 24 the same without alpha; 64 and 48 the same
// channels as 16-bit samples on the linear scale 0 .. 4087; 8 one sample
// (area filters only). Lines hold width pixels with nothing between them.
//
// Calling orders: a line run is Init(null), GetAreaOfEffect, CheckBitsPerPixel,
// Execute, ProcessNextLine per line (or ProcessLine for a point filter),
// EndRun, ResetRun; a prescan is Init(null), CheckBitsPerPixel, PreScan,
// ResetRun. A filter object is used by one thread at a time and can run again
// after ResetRun. No operation throws; every one answers a 16-bit status.
#pragma once

#include <cstdint>
#include <cstring>

#include "QonBasicLibs/core/QonZRect.h"

// Statuses shared by the filters (0 is success).
inline constexpr int16_t kFilterFailed = int16_t(0xFFFF);
inline constexpr int16_t kFilterRunRefused = int16_t(35530);    // reservedFlag set
inline constexpr int16_t kFilterBadWindow = int16_t(35531);     // window outside 1 .. 63 lines
inline constexpr int16_t kFilterNotSupported = int16_t(35534);  // PreScan, ProcessLine defaults
inline constexpr int16_t kFilterBadFormat = int16_t(35535);     // pixel format (also -30001)
inline constexpr int16_t kFilterNoMemory = int16_t(55533);      // work buffer (also -10003)

// What Init reports about a filter.
struct FilterInfo {
  uint32_t prescan = 0;    // 1 when the filter derives its parameters in a prescan
  uint32_t paramSize = 0;  // bytes of its parameter block
};

// One run of a filter: 75 32-bit words. Callers build it through Init and
// filters copy the whole record.
struct FilterRunDescription {
  int32_t x;
  int32_t y;
  int32_t width;   // pixels per line
  int32_t height;  // lines
  int32_t reserved0[2];
  int32_t bitsPerPixel;
  int32_t imageWidth;  // the whole image the rectangle is part of
  int32_t imageHeight;
  uint8_t channelMode;   // 4 all channels, 3 colour only, 5 alpha only, 0 in a prescan
  uint8_t reservedFlag;  // 0 from every caller; some filters refuse a set one
  uint8_t reservedBytes[2];
  int32_t reserved1[65];

  // Clears all 75 words and sets bitsPerPixel to 24.
  void Init();
};
static_assert(sizeof(FilterRunDescription) == 75 * 4);

// Writes the next input line of the run into buffer (a null buffer reads the
// line and drops it). The line context is the caller's, handed back
// unchanged. Lines come strictly in order from y to y + height - 1.
using FilterLineReader = int16_t (*)(void* lineContext, void* buffer);

class QonFBase {
public:
  QonFBase() = default;
  QonFBase(const QonFBase&) = delete;
  QonFBase& operator=(const QonFBase&) = delete;
  virtual ~QonFBase() = default;

  // Fills info (may be null) and prepares the process-wide tables the filter
  // needs. Called before each run or prescan.
  virtual int16_t Init(FilterInfo* info) = 0;
  // Reads the run's lines through reader and writes what it derives into
  // result. Default: kFilterNotSupported.
  virtual int16_t PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext, void* result,
                          uint32_t reserved);
  // The filter's default parameter block, of the size Init reports.
  virtual int16_t SetDefaultParam(void* block) = 0;
  // Starts a run: in (read only), out (the output lines' description, or
  // null), reader (null when only ProcessLine will be used), params (null:
  // the defaults).
  virtual int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                          const void* params) = 0;
  // The next output line into outLine, reading input lines as needed.
  virtual int16_t ProcessNextLine(void* lineContext, void* outLine) = 0;
  // Ends the run and frees its line buffers.
  virtual int16_t EndRun() = 0;
  // Back to idle; also called after a failure.
  virtual int16_t ResetRun() = 0;
  // 0 when the filter accepts the pixel format, else kFilterBadFormat.
  virtual int16_t CheckBitsPerPixel(int32_t bits) = 0;
  // True when an output pixel depends only on the same input pixel.
  virtual bool IsPointFilter();
  // A point filter in place over count pixels. Default: kFilterNotSupported.
  virtual int16_t ProcessLine(void* pixels, int32_t count);
  // The source pixels one output pixel depends on, relative to it, with
  // exclusive right and bottom. Default {0, 0, 1, 1}. Returns out.
  virtual QonZRect* GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params);

protected:
  // A run's own copy of its parameter block: params, or the filter's
  // defaults when there are none.
  template <class Param>
  void TakeParams(Param* param, const void* params) {
    if (params)
      std::memcpy(param, params, sizeof *param);
    else
      SetDefaultParam(param);
  }
};

// The area of an N x N neighbourhood: {-h, -h, N - h, N - h} with h = N / 2.
QonZRect NeighbourhoodArea(int32_t n);

// Makes sure, once per process, of the shared dither tables the filters read.
// Never reseeds the display's noise generator; safe from any thread.
void PrepareFilterTables();
