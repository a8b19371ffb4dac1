// A copy of a drawing-layer path: points (x then y, signed 32-bit) and a
// parallel array of point types (kPtMoveTo, kPtLineTo, kPtBezierTo in runs
// of three, kPtCloseFigure added on a figure's last point). Either both
// arrays hold count entries, or count is 0 and there are none. Copies
// duplicate the arrays.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/DrawingTypes.h"

namespace plat {
class DeviceContext;
}

class QonYPathData {
public:
  QonYPathData() = default;
  QonYPathData(const QonYPathData& other);
  QonYPathData& operator=(const QonYPathData& other);
  virtual ~QonYPathData();

  // Point i becomes (x, y) when it exists; otherwise nothing happens.
  virtual void SetPoint(int32_t i, int32_t x, int32_t y);

  // Frees both arrays; count 0.
  void Clear();
  // Clears, then for n >= 1 makes room for n points and types (contents
  // undefined) and returns true; false and empty for n < 1 or without
  // memory.
  bool Allocate(int32_t n);
  // Copies the ended path of the context. False, and empty, when it has
  // none, no points, or the path cannot be read whole.
  bool LoadFromDC(const plat::DeviceContext& dc);

  int32_t GetCount() const { return count_; }
  plat::Point* GetPoints() const { return points_.get(); }
  uint8_t* GetTypes() const { return types_.get(); }
  // (0, 0) / 0 for an index outside the path.
  plat::Point GetPoint(int32_t i) const;
  uint8_t GetType(int32_t i) const;
  // Moves every point (nothing to do for (0, 0)); coordinates wrap as
  // 32-bit values do.
  void Offset(int32_t dx, int32_t dy);
  // Frees this path's arrays and takes the other's; the other is left
  // empty.
  void TakeFrom(QonYPathData& other);

private:
  std::unique_ptr<plat::Point[]> points_;
  std::unique_ptr<uint8_t[]> types_;
  int32_t count_ = 0;
};
