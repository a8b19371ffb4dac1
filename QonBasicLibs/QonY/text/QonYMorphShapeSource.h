// A shared rewriter of a morph's control points: before a path is bent, it
// may replace the control points given the morpher's source rectangle.
// Reference counted: holders that share one add a reference each, and the
// last release deletes it.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/drawing/QonZRectMorpher.h"

class QonYMorphShapeSource {
public:
  QonYMorphShapeSource() = default;
  QonYMorphShapeSource(const QonYMorphShapeSource&) = delete;
  QonYMorphShapeSource& operator=(const QonYMorphShapeSource&) = delete;

  // Receives a copy of the control points and of the source rectangle;
  // true when it rewrote the points (the caller then keeps them).
  virtual bool Reshape(QonZTextRelocaterList* points, QonZRectD* rect) = 0;
  virtual ~QonYMorphShapeSource() = default;

  void AddRef() { ++refCount_; }
  // Deletes the object once no reference is left.
  void Release() {
    if (--refCount_ <= 0) delete this;
  }
  int32_t GetRefCount() const { return refCount_; }

private:
  int32_t refCount_ = 0;
};
