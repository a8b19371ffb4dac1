// The develop panel's histogram drawer: three channel records (blue, green,
// red) with their smoothed bins, and the shared histogram data they were
// made from. Here: drawing onto a device context with the quarter grid, the
// grid and scale lines as a tiled image, and the read-outs for a column.
// QonDrawHistogramPlot.cpp: taking the data (smoothing, reference levels,
// totals), the automatic scale and a channel's filled plot as a tiled
// image.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"

namespace plat {
class DeviceContext;
}
class QonZTccb;

// A histogram as the image server's scan delivers it: three channels of bin
// counts (blue, green, red) and the number of pixels counted. Shared by
// reference count.
class QonDrawHistogramData : public QonZObjContents {
public:
  QonZBuffer<uint32_t> bins[3];
  uint32_t pixelCount = 0;
};

class QonDrawHistogram {
public:
  struct Channel {
    // The count that a full-height column stands for.
    uint32_t referenceLevel = 0;
    // The drawer's smoothed copy of the channel and its sum.
    QonZBuffer<uint32_t> bins;
    uint32_t total = 0;
  };

  QonDrawHistogram() = default;
  virtual ~QonDrawHistogram() = default;
  QonDrawHistogram(const QonDrawHistogram&) = delete;
  QonDrawHistogram& operator=(const QonDrawHistogram&) = delete;

  // Holds a reference to the data (the old one let go); with data, each
  // channel takes a fresh copy of channel 0's bin count N of bins (entries
  // a shorter channel lacks read 0), smoothed, with its reference level and
  // total. 0 with data, 0xFFFF for an empty holder (channels kept).
  int16_t SetHistogramData(QonZObjRef holder);
  // A new reference to the held data (possibly empty).
  QonZObjRef GetHistogramData() const;
  // min(largest reference level / counted pixels, 0.2); 0.02 without data
  // or without counted pixels.
  double GetDefaultScale() const;
  // Channel mode 0, 1, 2 plotted as columns filled from the bottom into a
  // new image of the default section over rect (untouched pixels 0, 0, 0,
  // 0), each column linearly interpolated between neighbouring smoothed
  // bins, full height for pixelCount x scale counts (at least 1). Null for
  // mode 3 or any other, without data, or when no image can be made; the
  // image without plot when no writer or column memory can be had. The
  // caller owns the image.
  QonZTccb* MakeUpHistogramOnTccb(int32_t mode, const QonZRect& rect, double scale);
  // The 1-1-1-1-2-3-2-1-1-1-1 / 15 filter over n > 5 bins in place, the two
  // end bins kept, the margins padded with the end bins' neighbours.
  virtual void Smooth(uint32_t* bins, int32_t n);
  // 4 x the mean of n bins (0 for n < 1), saturated to 32 bits.
  virtual uint32_t GetReferenceLevel(const uint32_t* bins, int32_t n);

  // Draws the raw bins of the held data as columns into (left, top, right,
  // bottom): channel mode 0, 1 or 2 draws that channel, 3 all three (blue
  // copied, green and red ORed in so that overlaps mix). With the frame: a
  // black fill with a grey outline first, columns inside it, the quarter
  // grid last. Column heights are value x height / the largest reference
  // level; nothing is plotted while every level is 0. Returns 0.
  int16_t DrawOnDC(plat::DeviceContext* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t channelMode, bool frame);
  // Grey lines at the quarters of the rectangle, ends excluded; false for an
  // empty rectangle.
  static bool DrawGrid(plat::DeviceContext* dc, const QonZRect& rect);
  // A new image of the default section with three grey verticals at the
  // quarters and, for a scale s > 0, one grey row per 0.5 % of the pixels
  // up to s (the first on the bottom row); null for an empty rectangle or
  // when no image can be made. The caller owns it.
  static QonZTccb* MakeUpGridOnTccb(const QonZRect& rect, double scale);

  // The smoothed total of channel 0..2; 0 without data.
  uint32_t GetTotal(int32_t channel) const;
  // The bin under column x (from rect.left): bins x x / width; 0 without
  // data, for an empty rectangle or outside the bins.
  int32_t GetLevelAt(int32_t x, const QonZRect& rect) const;
  // The smoothed count of that channel's bin under column x; 0 as above.
  uint32_t GetCountAt(int32_t channel, int32_t x, const QonZRect& rect) const;

  // The held data, or null.
  QonDrawHistogramData* GetData() const { return static_cast<QonDrawHistogramData*>(data.object); }

  Channel channels[3];
  // Holds a QonDrawHistogramData.
  QonZObjRef data;

private:
  int64_t BinIndexAt(int32_t channel, int32_t x, const QonZRect& rect) const;
};
