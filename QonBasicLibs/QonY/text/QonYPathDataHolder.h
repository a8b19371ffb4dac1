// A glyph path with a rectangle morpher that bends it into a curved band,
// plus the guide and handle lists an editor draws over the text.
//
// Path coordinates are integer outline units. After every rebuild the path
// is shifted so that its smallest x and y are 0; the shift is kept as the
// origin shift: a morpher coordinate plus the origin shift is the position
// in the path as it now stands. The four lists are in path coordinates.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/QonY/text/QonYPathData.h"
#include "QonBasicLibs/core/QonZPolygon2.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/drawing/QonZRectMorpher.h"

class QonYMorphShapeSource;

class QonYPathDataHolder : public QonYPathData, public QonZRectMorpher {
public:
  QonYPathDataHolder() = default;
  // Copies the path, the morpher, the flags, the lists and the origin shift,
  // and shares the shape source.
  QonYPathDataHolder(const QonYPathDataHolder& other);
  QonYPathDataHolder& operator=(const QonYPathDataHolder&) = delete;
  ~QonYPathDataHolder() override;

  // A new copy of the guide (the caller owns it).
  virtual std::unique_ptr<QonZPolygon2> GetGuide();
  // Control point i plus the origin shift; false outside the points.
  virtual bool GetControlPoint(int32_t i, QonZVector2* out);
  // Element i of the upper, lower and insert handles; false outside.
  virtual bool GetUpperHandle(int32_t i, QonZVector2* out);
  virtual bool GetLowerHandle(int32_t i, QonZVector2* out);
  virtual bool GetInsertHandle(int32_t i, QonZVector2* out);
  // A control point at the insert handle i, between i and i + 1, with the
  // means of their heights and angles; false when there is no handle i.
  virtual bool InsertControlPoint(int32_t i);
  // Removes an inner control point; the first and the last stay and only
  // get height 1 and angle 0 back. False for an index outside.
  virtual bool DeleteControlPoint(int32_t i);
  // Moves control point i to (x, y) in path coordinates and rebuilds the
  // lists. Always false: the path itself is not bent again.
  virtual bool MoveControlPoint(int32_t i, double x, double y);
  // Drags the upper (side 0) or lower handle of control point i to (x, y):
  // flags bit 1 sets the height from the distance, bit 0 the angle; with
  // 0x8000 as well the changed value goes to every control point. True.
  virtual bool DragHandle(int32_t i, uint8_t side, double x, double y, uint32_t flags);
  // New copies of the morpher's first (upper) and second (lower) edge
  // polylines in path coordinates; empty when the curves cannot be built.
  virtual std::unique_ptr<QonZPolygon2> GetEdgeA();
  virtual std::unique_ptr<QonZPolygon2> GetEdgeB();

  // Copies the context's ended path, moves it to the origin and makes its
  // extent the morpher's source rectangle. False without a path.
  bool LoadFromDC(const plat::DeviceContext& dc);
  // Bends the path when the morph is active (true), else only moves it to
  // the origin after setting two default control points at the middle of
  // its left and right edges (false). False, and the old path kept, when the
  // bent path finds no memory.
  bool ApplyMorph();
  // Largest x and y (from 0) and, when asked, smallest x and y (from 32000,
  // or from 0 with boundsIncludeOrigin); the point count.
  int32_t GetBounds(int32_t* maxX, int32_t* maxY, int32_t* minX = nullptr, int32_t* minY = nullptr) const;
  // Point i as doubles, its x re-spaced along the morph's weighted length
  // when morphSpacing is set; (0, 0) outside the path.
  QonZVector2 GetMorphSourcePoint(int32_t i) const;
  // Refills the four lists from the morpher and moves them by (dx, dy).
  void RebuildGuides(int32_t dx, int32_t dy);

  // Shares the source (adds a reference; null drops it).
  void SetShapeSource(QonYMorphShapeSource* source);
  QonYMorphShapeSource* GetShapeSource() const { return shapeSource_; }
  int32_t GetOriginShiftX() const { return originShiftX_; }
  int32_t GetOriginShiftY() const { return originShiftY_; }
  int32_t GetUpperHandleCount() const { return upperHandles_.GetCount(); }
  int32_t GetLowerHandleCount() const { return lowerHandles_.GetCount(); }
  int32_t GetInsertHandleCount() const { return insertHandles_.GetCount(); }

  uint8_t morphSpacing = 1;
  uint8_t boundsIncludeOrigin = 0;

protected:
  // Shifts the path to its minimum, rebuilds the lists with the same shift
  // and keeps it as the origin shift.
  void Normalise();
  static std::unique_ptr<QonZPolygon2> CopyOf(QonZPolygon2& list);

private:
  QonZPolygon2 guide_;
  QonZPolygon2 upperHandles_;
  QonZPolygon2 lowerHandles_;
  QonZPolygon2 insertHandles_;
  int32_t originShiftX_ = 0;
  int32_t originShiftY_ = 0;
  QonYMorphShapeSource* shapeSource_ = nullptr;
};
