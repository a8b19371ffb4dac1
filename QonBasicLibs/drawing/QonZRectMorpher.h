// Bends a rectangle along a drawn path. The path is a list of points, each
// with an angle (turning the offset direction there) and a height factor
// (scaling the band's half height there). From it three parallel curves are
// built (top, middle, bottom); a point of the rectangle maps into the band
// between them: across the rectangle along the curves, down the rectangle
// from the top curve to the bottom one. The path is one of the three curves
// by the mode (0 top, 1 middle, 2 bottom); the other two are offset from it.
//
// Build with BeginMorph, query, and EndMorph; pairs nest and only the
// outermost builds and frees the curves.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZPolygon2.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/drawing/QonZSpline2.h"

class QonZFileFormat;

struct QonZTextRelocaterElement {
  QonZVector2 value;
  double angle = 0.0;   // radians
  double height = 1.0;
};

using QonZTextRelocaterList = std::vector<QonZTextRelocaterElement>;

constexpr int16_t QON_MORPHER_ERR_INDEX = -10202;

// Adds dx, dy to every point of the list.
void OffsetPoints(QonZPolygon2& list, int32_t dx, int32_t dy);

class QonZRectMorpher {
public:
  QonZRectMorpher() = default;
  // Takes the rectangle, the path, the scale, the mode and the built flag;
  // its curves and table start empty.
  QonZRectMorpher(const QonZRectMorpher& other);
  QonZRectMorpher& operator=(const QonZRectMorpher&) = delete;
  virtual ~QonZRectMorpher() = default;

  // Path points.
  int16_t InsertPathPoint(const QonZVector2& point, int32_t index);
  void AppendPathPoint(const QonZVector2& point, double angle, double height);
  void SetPath(const QonZTextRelocaterList& list) { path_ = list; }
  void GetPath(QonZTextRelocaterList* list) const { *list = path_; }
  int32_t GetPathCount() const { return static_cast<int32_t>(path_.size()); }
  bool GetPathPoint(int32_t i, QonZVector2* out) const;
  double GetAngle(int32_t i) const;
  double GetHeight(int32_t i) const;
  void SetAngle(int32_t i, double value);
  void SetHeight(int32_t i, double value);
  void SetAllAngles(double value);
  void SetAllHeights(double value);
  bool IsMorphed() const;

  void SetRect(const QonZRectD& r) { rect_ = r; }
  const QonZRectD& GetRect() const { return rect_; }
  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t GetMode() const { return mode_; }
  double GetScale() const { return scale_; }
  bool AreCurvesBuilt() const { return built_ != 0; }

  void BeginMorph();
  void EndMorph();

  // Queries (the curves must be built where they read one).
  QonZVector2 MapPoint(const QonZVector2& q) const;
  bool MapSegment(QonZSpline2* curve, const QonZVector2& p0, const QonZVector2& p1) const;
  bool GetTopHandle(int32_t i, QonZVector2* out, bool alternate) const;
  bool GetBottomHandle(int32_t i, QonZVector2* out, bool alternate) const;
  bool GetSegmentMidPoint(int32_t i, QonZVector2* out) const;
  bool GetPathPolyline(QonZPolygon2* list);
  bool GetUpperPolyline(QonZPolygon2* list);
  bool GetLowerPolyline(QonZPolygon2* list);
  double LengthFraction(double u) const;
  // Moves a handle of point i to p: what bit 1 sets the height from the
  // distance, bit 0 the angle from the direction. out first gets the scale,
  // then the new height. Returns the (new) angle.
  virtual double DragHandle(int32_t i, bool alternate, const QonZVector2& p, double* out, uint32_t what);

  // Layer stream: the path record (u32 count, then x, y, angle, height as
  // doubles per point) and the rectangle (four doubles).
  int16_t WriteTo(QonZFileFormat* stream) const;
  int16_t ReadFrom(QonZFileFormat* stream);

  const QonZSpline2& Top() const { return top_; }
  const QonZSpline2& Middle() const { return middle_; }
  const QonZSpline2& Bottom() const { return bottom_; }

private:
  QonZSpline2& PathCurve();
  const QonZSpline2& PathCurveC() const;
  bool BuildCurves();
  void BuildLengthTable();
  void Rebuild();
  static bool Polyline(QonZSpline2& curve, QonZPolygon2* list);

  QonZRectD rect_;
  QonZTextRelocaterList path_;
  double scale_ = 0;
  QonZSpline2 middle_;
  QonZSpline2 top_;
  QonZSpline2 bottom_;
  uint8_t built_ = 0;
  double weightedLength_ = 0;
  std::vector<double> lengthTable_;
  int32_t mode_ = 1;
  int32_t useCount_ = 0;
};
