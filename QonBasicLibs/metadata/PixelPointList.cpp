// The defect-pixel list: bounded storage, sorting by row and the row index.
#include "QonBasicLibs/metadata/PixelPointList.h"

#include <algorithm>
#include <new>

// The row comes first because SetPixelRowIndex needs the points of a row side by side: (9, 1)
// sorts before (2, 3).
int32_t ComparePixelPoints(const PixelPoint& a, const PixelPoint& b) {
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  return 0;
}

void PixelPointList::Clear() {
  count_ = capacity_ = largestX_ = largestY_ = 0;
  hasStorage_ = false;
  // Swapping with an empty vector gives the memory back, which clear() would not promise.
  std::vector<PixelPoint>().swap(points_);
  std::vector<int32_t>().swap(rowCount_);
  std::vector<int32_t>().swap(rowFirst_);
}

void PixelPointList::CopyFrom(const PixelPointList& other) {
  Clear();
  try {
    // Copied before the scalar fields, so that a failed allocation leaves the empty list made by
    // Clear.
    points_ = other.points_;
  } catch (const std::bad_alloc&) {
    return;
  }
  count_ = other.count_;
  capacity_ = other.capacity_;
  hasStorage_ = other.hasStorage_;
  largestX_ = other.largestX_;
  largestY_ = other.largestY_;
  if (other.HasRowIndex()) SetPixelRowIndex();
}

int16_t PixelPointList::Init(int32_t largestX, int32_t largestY, int32_t capacity) {
  Clear();
  // Coordinates are stored as uint16_t, so 65535 is the largest limit that survives the cast in
  // AddPoint.
  if (largestX >= 65536 || largestY >= 65536 || largestX < 0 || largestY < 0 || capacity < 0) return -1;
  try {
    points_.resize(size_t(capacity));
  } catch (const std::bad_alloc&) {
    Clear();
    return -1;
  }
  hasStorage_ = true;
  capacity_ = capacity;
  largestX_ = largestX;
  largestY_ = largestY;
  return 0;
}

int16_t PixelPointList::AddPoint(int32_t x, int32_t y) {
  if (!hasStorage_ || count_ >= capacity_) return -1;
  if (x < 0 || x > largestX_ || y < 0 || y > largestY_) return -1;
  // Storage already has its full size from Init, so this never reallocates. The row index is not
  // updated: a point added after SortAndIndex is found by row only once that has run again.
  points_[size_t(count_++)] = PixelPoint{uint16_t(x), uint16_t(y)};
  return 0;
}

int16_t PixelPointList::AddRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x)
      if (AddPoint(x, y) != 0) return -1;
  return 0;
}

int16_t PixelPointList::SortAndIndex() {
  if (!hasStorage_) return -1;
  // Only the first count_ elements are points; the rest is unused capacity and must stay out of
  // the sort.
  std::sort(points_.begin(), points_.begin() + count_,
            [](const PixelPoint& a, const PixelPoint& b) { return ComparePixelPoints(a, b) < 0; });
  return SetPixelRowIndex();
}

int16_t PixelPointList::SetPixelRowIndex() {
  if (!hasStorage_) return int16_t(65535);
  // No index is built here, so GetRowXs still answers -1.
  if (capacity_ == 0) return 0;
  const size_t rows = size_t(largestY_) + 1;
  try {
    rowCount_.assign(rows, 0);
    rowFirst_.assign(rows, 0);
  } catch (const std::bad_alloc&) {
    std::vector<int32_t>().swap(rowCount_);
    std::vector<int32_t>().swap(rowFirst_);
    return int16_t(65535);
  }
  // Each row takes the run of points with its y from where the last row
  // ended; an unsorted list simply leaves points out of the index.
  int32_t at = 0;
  // Points with y 0, 0 and 2 give counts 2, 0, 1 and first positions 0, 2, 2; an empty row holds
  // the position where the next one starts.
  for (size_t y = 0; y < rows; ++y) {
    rowFirst_[y] = at;
    int32_t n = 0;
    while (at + n < count_ && points_[size_t(at + n)].y == y) ++n;
    rowCount_[y] = n;
    at += n;
  }
  return 0;
}

int32_t PixelPointList::GetRowXs(int32_t row, int32_t* out) const {
  if (!HasRowIndex() || row < 0 || row > largestY_) return -1;
  const int32_t n = rowCount_[size_t(row)];
  if (out != nullptr)
    for (int32_t k = 0; k < n; ++k) out[k] = points_[size_t(rowFirst_[size_t(row)] + k)].x;
  return n;
}
