// A bounded list of sensor pixel positions (the camera's defect pixels)
// with an index by row: filled by the maker notes, copied by the raw side,
// and asked line by line which pixels of a row are listed.
//
// The row index is valid only after SortAndIndex (points ordered by y, then
// x) and refers into the point storage; every copy rebuilds its own index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PixelPoint {
  uint16_t x;
  uint16_t y;
};

// Orders by y, then x: negative, 0 or positive.
int32_t ComparePixelPoints(const PixelPoint& a, const PixelPoint& b);

class PixelPointList {
public:
  PixelPointList() = default;
  PixelPointList(const PixelPointList& other) { CopyFrom(other); }
  PixelPointList& operator=(const PixelPointList& other) {
    if (&other != this) CopyFrom(other);
    return *this;
  }
  ~PixelPointList() = default;

  // Both limits must be below 65536 and the capacity not negative; a
  // refusal or a failed allocation leaves an empty list (capacity, limits
  // and count 0, no storage) and gives -1. Else: storage of the capacity,
  // count 0, no row index, 0.
  int16_t Init(int32_t largestX, int32_t largestY, int32_t capacity);
  // -1 without storage, when full, or for a point outside 0..largest x,
  // 0..largest y; else appended.
  int16_t AddPoint(int32_t x, int32_t y);
  int16_t AddPoint(const PixelPoint& p) { return AddPoint(p.x, p.y); }
  // The rectangle's points row by row (right and bottom exclusive); the first
  // refused point ends with -1, the points before it stay.
  int16_t AddRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Sorts by ComparePixelPoints and builds the row index; -1 without storage.
  int16_t SortAndIndex();
  // 0 (nothing built) for a storage of no elements; 65535 without storage or
  // when the index cannot be allocated; else the index of the sorted points, 0.
  int16_t SetPixelRowIndex();
  // The number of listed points of the row, their x values into out in
  // order (out null: only the number); -1 for a row outside 0..largest y or
  // without a row index.
  int32_t GetRowXs(int32_t row, int32_t* out) const;

  int32_t GetCount() const { return count_; }
  int32_t GetCapacity() const { return capacity_; }
  int32_t GetLargestX() const { return largestX_; }
  int32_t GetLargestY() const { return largestY_; }
  bool HasStorage() const { return hasStorage_; }
  bool HasRowIndex() const { return !rowCount_.empty(); }
  // Point i of 0..count - 1 in stored order.
  const PixelPoint& GetPoint(int32_t i) const { return points_[size_t(i)]; }

private:
  void Clear();
  void CopyFrom(const PixelPointList& other);

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  bool hasStorage_ = false;
  std::vector<PixelPoint> points_;
  int32_t largestX_ = 0;
  int32_t largestY_ = 0;
  // Per row: its number of points and the index of its first point.
  std::vector<int32_t> rowCount_;
  std::vector<int32_t> rowFirst_;
};
