// A drawable bitmap surface over one tiled image, in the least form that the
// file records use: a kind number given at construction (4 for a frame's
// developed thumbnail), the image it draws, held by a reference of its own,
// and the test whether a shared object is such a surface.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"

class QonZTccb;

class QonZBSBitmap : public QonZObjContents {
public:
  // The drawable-object type of bitmap surfaces.
  static constexpr int32_t kType = 1;

  explicit QonZBSBitmap(int32_t kind) : kind_(kind) {}
  ~QonZBSBitmap() override = default;
  QonZBSBitmap(const QonZBSBitmap&) = delete;
  QonZBSBitmap& operator=(const QonZBSBitmap&) = delete;

  int32_t GetType() const { return kType; }
  int32_t GetKind() const { return kind_; }
  // Takes a reference to the image (null empties the surface); the one it
  // held before is let go. 0.
  int16_t SetTccb(QonZTccb* tccb);
  QonZTccb* GetTccb() const;

  // The object itself when it is a bitmap surface, else null.
  static QonZBSBitmap* FromBS(QonZObjContents* object);

private:
  int32_t kind_;
  QonZObjRef tccb_;
};
