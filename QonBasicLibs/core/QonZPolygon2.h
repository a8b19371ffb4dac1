// Polygon of 2-D points kept as an intrusive list, for the drawing and text
// code. No lock: the owner guards it.
#pragma once

#include <cstdint>

class QonZFileFormat;

#include "QonBasicLibs/core/QonZListElementTemplate.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZVector2.h"

using QonZPolygon2Element = QonZListElementTemplate<QonZVector2>;

class QonZPolygon2 {
public:
  QonZPolygon2() = default;
  QonZPolygon2(const QonZPolygon2&) = delete;
  QonZPolygon2& operator=(const QonZPolygon2&) = delete;
  ~QonZPolygon2() { RemoveAll(); }

  int32_t GetCount() const { return list_.GetCount(); }
  void AddPoint(const QonZVector2& p) { list_.AddTail(p); }
  // A copy of point i; (0, 0) out of range.
  QonZVector2 GetPoint(int32_t index);
  // Sets point i; nothing when i is out of range.
  void SetPoint(int32_t index, const QonZVector2& p);
  // Unlinks the first point and returns it; (0, 0) when empty.
  QonZVector2 RemoveHead();
  void RemoveAll();
  // Index of the first point from first to last with |dx| <= tolX and
  // |dy| <= tolY from p: a negative first means 0, a negative last or one
  // past the end means the last point; -1 when none lies there.
  int32_t FindPointNear(const QonZVector2& p, double tolX, double tolY, int32_t first, int32_t last);

  // Stream form: u32 count, then x and y as doubles for each point.
  int16_t Write(QonZFileFormat* stream);
  // Empties the list first. A count whose points would run past the chunk
  // being read gives -10707 before anything is allocated.
  int16_t Read(QonZFileFormat* stream);

private:
  QonZListTemplate<QonZVector2> list_;
};

// Sets point i of the list; nothing when i is out of range.
inline void Polygon2SetPoint(QonZPolygon2& list, int32_t index, const QonZVector2& p) { list.SetPoint(index, p); }
