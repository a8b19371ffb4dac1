// Piecewise-linear functions through a list of points: segments of (x
// start, y at x start, slope), searched from a cached segment. Values
// beyond the first or last point extend the end segments; an empty table
// returns x. The fixed-point form keeps x and y as integers and the slope
// in 16.16 for per-pixel work without floating point.
//
// A lookup writes the cached index: one table is searched by one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZVector2.h"

class QonZLinearTable {
public:
  // count < 2 or no points empty the table (0); 0xFFFF (table empty) when
  // memory runs out. Equal x give a slope of 0.
  int16_t Build(const QonZVector2* points, int32_t count);
  double Lookup(double x);
  int32_t GetSegmentCount() const { return count_; }

private:
  struct Segment {
    double x, y, slope;
  };
  std::unique_ptr<Segment[]> segments_;
  int32_t count_ = 0;
  int32_t cached_ = -1;
};

class QonZLinearTableFixed {
public:
  // x and y multiplied by the scales and rounded (saturating at the 32-bit
  // limits), the slope scaled by 65536 and rounded the same way.
  int16_t Build(const QonZVector2* points, int32_t count, double xScale, double yScale);
  int32_t Lookup(int32_t x);
  int32_t GetSegmentCount() const { return count_; }

private:
  struct Segment {
    int32_t x, y, slope;
  };
  std::unique_ptr<Segment[]> segments_;
  int32_t count_ = 0;
  int32_t cached_ = -1;
};
