// What an image body reads of the element that owns it: the number of filter
// settings in its package, its angle and mirror flags, and the operations
// that filter, mirror and turn a tiled image for it. The element's list of
// bodies, its package and its stored record are not here yet; the complete
// element fills these operations.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"

class QonZTccb;

class QonFImageElement {
public:
  QonFImageElement() = default;
  QonFImageElement(const QonFImageElement&) = delete;
  QonFImageElement& operator=(const QonFImageElement&) = delete;
  virtual ~QonFImageElement() = default;

  // Filter parameter classes in the package; none here.
  virtual int32_t GetPackageCount() const { return 0; }
  // Applies the package to the image in place: 0, or a failure. With no
  // package there is nothing to apply.
  virtual int16_t ApplyFilters(QonZTccb* image);
  // Mirrors the image in place by the two flags: 0, or a failure.
  virtual int16_t ApplyMirror(QonZTccb* image);
  // Renders source turned by the angle into destination with the mode.
  virtual int16_t RenderRotated(QonZTccb* source, QonZTccb* destination, int32_t mode);
  // The bounding rectangle of rect after mirroring and rotation.
  virtual void GetRotatedRect(QonZRect* out, const QonZRect& rect) const;

  double m_Angle = 0.0;
  uint8_t m_MirrorHorizontal = 0;
  uint8_t m_MirrorVertical = 0;
};
