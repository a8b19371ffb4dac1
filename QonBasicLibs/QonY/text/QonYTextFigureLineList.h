// The figure lines of a text: for every text line, in line order, the first
// and last closed figure of the glyph path that belong to it (-1, -1 for a
// line without figures). The list owns its entries.
//
// Stream form (little-endian): a signed 32-bit count n, then n pairs of
// signed 32-bit first and last figure indices.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElementTemplate.h"

class QonZFileFormat;

using QonYTextFigureLineElement = QonZListElementTemplate<QonYTextFigureLine>;

class QonYTextFigureLineList : public QonZList {
public:
  static constexpr int16_t kNotReadWhole = -10707;

  QonYTextFigureLineList() = default;
  ~QonYTextFigureLineList();

  // n entries (-1, -1); nothing for n <= 0.
  void AppendEmpty(int32_t n);
  // Entry i, or null outside the list.
  QonYTextFigureLine* GetAt(int32_t i);
  // Appends a copy of every entry of the other list, in order.
  void CopyFrom(const QonYTextFigureLineList& other);
  void RemoveAll();
  // Every entry deleted; the list is as new.
  void Destroy();

  // The count and every pair in one write; its status.
  int16_t WriteTo(QonZFileFormat* stream) const;
  // Appends the stored pairs. A count that is negative or more than the
  // rest of the chunk can hold is refused with -10707 before anything is
  // read; the first pair that cannot be read ends the read with its status
  // (the pairs read before it stay appended).
  int16_t ReadFrom(QonZFileFormat* stream);
};
