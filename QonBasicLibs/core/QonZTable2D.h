// Sparse table of 32-bit values by column x and row y (any 32-bit values). It
// covers a contiguous range of rows, each row its own contiguous range of
// columns; anything outside, or inside but never set, reads as -1. A tiled
// image keeps the swap-section handles of its blocks in one, so the copy
// operations add a reference to every handle they copy. No lock: the owner
// guards the table.
#pragma once

#include <cstdint>

class QonZMemVirtual;

class QonZTable2D {
public:
  // One row: values for columns firstColumn .. firstColumn + columnCount - 1.
  struct Row {
    int32_t firstColumn = 0;
    int32_t columnCount = 0;
    int32_t* values = nullptr;

    Row() = default;
    ~Row() { Clear(); }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    int32_t GetAt(int32_t x) const;
    void SetAt(int32_t x, int32_t value);
    // Frees the values; the row is empty afterwards.
    void Clear();
    // This row (empty on entry) becomes a copy of src over columns left ..
    // right (inclusive), each value of 0 or more passed through AddRef of the
    // section. A negative AddRef result ends the copy and is returned.
    int16_t CopyReferenced(QonZMemVirtual* section, const Row& src, int64_t left, int64_t right);
  };

  QonZTable2D() = default;
  ~QonZTable2D() { Clear(); }
  QonZTable2D(const QonZTable2D&) = delete;
  QonZTable2D& operator=(const QonZTable2D&) = delete;

  int32_t GetAt(int32_t x, int32_t y) const;
  // Stores the value, growing the covered rows and columns as needed.
  void SetAt(int32_t x, int32_t y, int32_t value);
  // Destroys every row; the table is empty afterwards.
  void Clear();
  // Makes this table (emptied first) a copy of src in which every value of 0
  // or more has gained a reference in the section. 0, or the section's
  // status for a handle it does not know (the rows copied so far stay).
  int16_t CopyReferenced(QonZMemVirtual* section, const QonZTable2D& src);
  // The same over columns left .. right - 1 and rows top .. bottom - 1.
  int16_t CopyRectReferenced(QonZMemVirtual* section, const QonZTable2D& src, int32_t left, int32_t top,
                             int32_t right, int32_t bottom);

  int32_t GetFirstRow() const { return firstRow_; }
  int32_t GetRowCount() const { return rowCount_; }
  // The row at y, or null outside the covered rows.
  const Row* GetRow(int32_t y) const;

private:
  // Copy over inclusive bounds, wide enough for the whole 32-bit range.
  int16_t CopyInclusive(QonZMemVirtual* section, const QonZTable2D& src, int64_t left, int64_t top,
                        int64_t lastColumn, int64_t lastRow);

  int32_t firstRow_ = 0;
  int32_t rowCount_ = 0;
  Row* rows_ = nullptr;
};
