// A copy of a drawing-layer path.
#include "QonBasicLibs/QonY/text/QonYPathData.h"

#include <algorithm>
#include <new>

#include "ui/DeviceContext.h"

// Holds a path as two parallel arrays under one count. Loading asks the context for the size,
// makes room and fills the arrays, while indexed reads and writes check the index against the
// count first. Assignment duplicates both arrays, whereas TakeFrom hands them over without copying
// an element.
QonYPathData::QonYPathData(const QonYPathData& other) { *this = other; }

QonYPathData& QonYPathData::operator=(const QonYPathData& other) {
  if (this == &other) return *this;
  Clear();
  if (other.count_ < 1) return *this;
  count_ = other.count_;
  const size_t n = static_cast<size_t>(count_);
  if (other.points_) {
    points_.reset(new plat::Point[n]);
    std::copy_n(other.points_.get(), n, points_.get());
  }
  if (other.types_) {
    types_.reset(new uint8_t[n]);
    std::copy_n(other.types_.get(), n, types_.get());
  }
  return *this;
}

QonYPathData::~QonYPathData() { Clear(); }

void QonYPathData::SetPoint(int32_t i, int32_t x, int32_t y) {
  if (points_ && i >= 0 && i < count_) points_[static_cast<size_t>(i)] = plat::Point{x, y};
}

void QonYPathData::Clear() {
  points_.reset();
  types_.reset();
  count_ = 0;
}

bool QonYPathData::Allocate(int32_t n) {
  Clear();
  if (n < 1) return false;
  // The nothrow form yields null without memory, so a failure ends in false and an empty path, not
  // in an exception.
  points_.reset(new (std::nothrow) plat::Point[static_cast<size_t>(n)]);
  types_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
  if (!points_ || !types_) {
    Clear();
    return false;
  }
  count_ = n;
  return true;
}

bool QonYPathData::LoadFromDC(const plat::DeviceContext& dc) {
  // This call passes no buffers and only asks for the point count, which sizes the arrays for the
  // second call.
  const int32_t n = dc.GetPath(nullptr, nullptr, 0);
  Clear();
  if (n < 1 || !Allocate(n)) return false;
  const int32_t got = dc.GetPath(points_.get(), types_.get(), n);
  // A second answer that does not fit what was made room for leaves no
  // half-filled arrays behind.
  if (got < 1 || got > n) {
    Clear();
    return false;
  }
  // The second answer may be smaller: with room for 10 points and 8 delivered, the count becomes 8
  // and the last two slots stay unused.
  count_ = got;
  return true;
}

plat::Point QonYPathData::GetPoint(int32_t i) const {
  if (!points_ || i < 0 || i >= count_) return plat::Point{};
  return points_[static_cast<size_t>(i)];
}

uint8_t QonYPathData::GetType(int32_t i) const {
  if (!types_ || i < 0 || i >= count_) return 0;
  return types_[static_cast<size_t>(i)];
}

void QonYPathData::Offset(int32_t dx, int32_t dy) {
  if ((dx == 0 && dy == 0) || !points_) return;
  for (int32_t i = 0; i < count_; ++i) {
    plat::Point& p = points_[static_cast<size_t>(i)];
    // The sum is unsigned because signed overflow is undefined in C++; 2147483647 moved by 1
    // becomes -2147483648.
    p.x = static_cast<int32_t>(static_cast<uint32_t>(p.x) + static_cast<uint32_t>(dx));
    p.y = static_cast<int32_t>(static_cast<uint32_t>(p.y) + static_cast<uint32_t>(dy));
  }
}

void QonYPathData::TakeFrom(QonYPathData& other) {
  if (this == &other) return;
  points_ = std::move(other.points_);
  types_ = std::move(other.types_);
  count_ = other.count_;
  other.count_ = 0;
}
