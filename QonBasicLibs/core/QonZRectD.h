// Rectangle of doubles given by two corners.
#pragma once

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZVector2.h"

#include <cstdint>

class QonZFileFormat;

struct QonZRectD {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;

  QonZRectD() = default;
  QonZRectD(double ax1, double ay1, double ax2, double ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
  explicit QonZRectD(const QonZRect& r) : x1(r.left), y1(r.top), x2(r.right), y2(r.bottom) {}

  QonZVector2 GetCenter() const { return {(x2 - x1) * 0.5 + x1, (y2 - y1) * 0.5 + y1}; }
  QonZVector2 GetTopLeft() const { return {x1, y1}; }
  QonZVector2 GetTopRight() const { return {x2, y1}; }
  QonZVector2 GetBottomLeft() const { return {x1, y2}; }
  // Smallest integer rectangle that covers this one; edges within 1e-10 of
  // an integer snap to it, so rounding noise does not add a pixel.
  QonZRect GetBoundingRect() const {
    return {ToIntWithEpsilon(x1), ToIntWithEpsilon(y1), CeilToIntWithEpsilon(x2), CeilToIntWithEpsilon(y2)};
  }
  // Largest integer rectangle inside this one, with the same snapping.
  QonZRect GetInnerRect() const {
    return {CeilToIntWithEpsilon(x1), CeilToIntWithEpsilon(y1), ToIntWithEpsilon(x2), ToIntWithEpsilon(y2)};
  }

  // The four doubles, little-endian, 32 bytes through the chunk being
  // written or read; the chunk file's status. Read leaves the rectangle
  // unchanged when the read fails.
  int16_t Write(QonZFileFormat* file) const;
  int16_t Read(QonZFileFormat* file);
};

// A rectangle as 32 bytes (four doubles) through the stream; its status.
inline int16_t WriteRectD32(QonZFileFormat* stream, const QonZRectD& r) { return r.Write(stream); }
inline int16_t ReadRectD32(QonZFileFormat* stream, QonZRectD* r) { return r->Read(stream); }
