// Rows and columns grown one step at a time by exact reallocation.
#include "QonBasicLibs/core/QonZTable2D.h"

#include <cstring>

#include "QonBasicLibs/core/QonZMemVirtual.h"

// Ranges are computed in 64 bits, as x and y may be any 32-bit values.
int32_t QonZTable2D::Row::GetAt(int32_t x) const {
  int64_t i = static_cast<int64_t>(x) - firstColumn;
  return (i < 0 || i >= columnCount) ? -1 : values[i];
}

void QonZTable2D::Row::SetAt(int32_t x, int32_t value) {
  // An empty row starts at x itself, whatever its value, so no columns between 0 and x are filled.
  if (columnCount == 0) {
    values = new int32_t[1]{value};
    firstColumn = x;
    columnCount = 1;
    return;
  }
  const int64_t i = static_cast<int64_t>(x) - firstColumn;
  if (i >= 0 && i < columnCount) {
    values[i] = value;
    return;
  }
  // The row grows just far enough to reach x. With columns 5 to 7 covered, x = 2 gives i = -3 and
  // count 6: the value goes to index 0, indexes 1 and 2 become -1, and the old values move to
  // index 3. With x = 10, i is 5 and count again 6, with -1 at indexes 3 and 4.
  const int64_t count = i < 0 ? columnCount - i : i + 1;
  // Allocated before any field changes, so a throwing new leaves the row as it was.
  int32_t* grown = new int32_t[count];
  if (i < 0) {
    grown[0] = value;
    for (int64_t k = 1; k < -i; ++k) grown[k] = -1;
    std::memcpy(grown - i, values, sizeof(int32_t) * static_cast<size_t>(columnCount));
    firstColumn = x;
  } else {
    std::memcpy(grown, values, sizeof(int32_t) * static_cast<size_t>(columnCount));
    for (int64_t k = columnCount; k < i; ++k) grown[k] = -1;
    grown[i] = value;
  }
  delete[] values;
  values = grown;
  columnCount = static_cast<int32_t>(count);
}

void QonZTable2D::Row::Clear() {
  // Only memory is freed: handles stored in the values give back no reference to their section.
  delete[] values;
  values = nullptr;
  firstColumn = 0;
  columnCount = 0;
}

int16_t QonZTable2D::Row::CopyReferenced(QonZMemVirtual* section, const Row& src, int64_t left, int64_t right) {
  // Clearing comes first, so src must be a different row, or its values would be gone before the
  // copy.
  Clear();
  if (src.columnCount == 0) return 0;
  const int64_t srcLast = static_cast<int64_t>(src.firstColumn) + src.columnCount - 1;
  const int64_t first = left > src.firstColumn ? left : src.firstColumn;
  const int64_t last = right < srcLast ? right : srcLast;
  if (last < first) return 0;
  const int64_t count = last - first + 1;
  values = new int32_t[count];
  firstColumn = static_cast<int32_t>(first);
  columnCount = static_cast<int32_t>(count);
  for (int64_t k = 0; k < count; ++k) {
    int32_t v = src.values[first - src.firstColumn + k];
    values[k] = v;
    if (v >= 0) {
      // Without a section the copy fails only once a value of 0 or more turns up; a row of
      // negative values copies fine.
      int32_t r = section ? section->AddRef(v) : -10302;
      if (r < 0) {
        // Values not yet referenced are not left in the row.
        for (int64_t j = k; j < count; ++j) values[j] = -1;
        // Values before index k stay in the row with the references they gained, and the row keeps
        // its full column range.
        return static_cast<int16_t>(r);
      }
    }
  }
  return 0;
}

const QonZTable2D::Row* QonZTable2D::GetRow(int32_t y) const {
  int64_t i = static_cast<int64_t>(y) - firstRow_;
  return (i < 0 || i >= rowCount_) ? nullptr : &rows_[i];
}

int32_t QonZTable2D::GetAt(int32_t x, int32_t y) const {
  const Row* r = GetRow(y);
  return r ? r->GetAt(x) : -1;
}

void QonZTable2D::SetAt(int32_t x, int32_t y, int32_t value) {
  if (rowCount_ == 0) {
    delete[] rows_;
    rows_ = new Row[1];
    firstRow_ = y;
    rowCount_ = 1;
    rows_[0].SetAt(x, value);
    return;
  }
  const int64_t i = static_cast<int64_t>(y) - firstRow_;
  if (i >= 0 && i < rowCount_) {
    rows_[i].SetAt(x, value);
    return;
  }
  // Example: rows 4 and 5 exist and y = 1 arrives. Then i is -3, count is 5 and the old rows land
  // at indexes 3 and 4. Rows 2 and 3 stay default-constructed, so they hold no array and read as
  // -1.
  const int64_t count = i < 0 ? rowCount_ - i : i + 1;
  Row* grown = new Row[count];
  // Old rows move bitwise; the old array is emptied so that destroying it
  // frees no value array.
  const int64_t at = i < 0 ? -i : 0;
  for (int64_t k = 0; k < rowCount_; ++k) {
    Row& from = rows_[k];
    Row& to = grown[at + k];
    to.firstColumn = from.firstColumn;
    to.columnCount = from.columnCount;
    to.values = from.values;
    from.values = nullptr;
    from.columnCount = 0;
  }
  delete[] rows_;
  rows_ = grown;
  rowCount_ = static_cast<int32_t>(count);
  if (i < 0) {
    firstRow_ = y;
    rows_[0].SetAt(x, value);
  } else {
    rows_[i].SetAt(x, value);
  }
}

void QonZTable2D::Clear() {
  delete[] rows_;
  rows_ = nullptr;
  firstRow_ = 0;
  rowCount_ = 0;
}

int16_t QonZTable2D::CopyReferenced(QonZMemVirtual* section, const QonZTable2D& src) {
  return CopyInclusive(section, src, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
}

int16_t QonZTable2D::CopyRectReferenced(QonZMemVirtual* section, const QonZTable2D& src, int32_t left,
                                        int32_t top, int32_t right, int32_t bottom) {
  // The exclusive bounds become inclusive in 64 bits, so a right or bottom of -2147483648 does not
  // wrap round to the largest value and select everything.
  return CopyInclusive(section, src, left, top, static_cast<int64_t>(right) - 1, static_cast<int64_t>(bottom) - 1);
}

int16_t QonZTable2D::CopyInclusive(QonZMemVirtual* section, const QonZTable2D& src, int64_t left, int64_t top,
                                   int64_t lastColumn, int64_t lastRow) {
  Clear();
  if (src.rowCount_ == 0) return 0;
  const int64_t srcLast = static_cast<int64_t>(src.firstRow_) + src.rowCount_ - 1;
  const int64_t first = top > src.firstRow_ ? top : src.firstRow_;
  const int64_t last = lastRow < srcLast ? lastRow : srcLast;
  // The wanted rows are cut to those src covers: rows 10 to 14 with top 12 and lastRow 20 leave 12
  // to 14. No overlap leaves the table empty and counts as success.
  if (last < first) return 0;
  rows_ = new Row[last - first + 1];
  firstRow_ = static_cast<int32_t>(first);
  rowCount_ = static_cast<int32_t>(last - first + 1);
  for (int64_t y = first; y <= last; ++y) {
    // A row with no column in range becomes an empty row. After a failure the rows not yet reached
    // are empty too, while the row range already has its final size.
    int16_t st = rows_[y - first].CopyReferenced(section, src.rows_[y - src.firstRow_], left, lastColumn);
    if (st != 0) return st;
  }
  return 0;
}
