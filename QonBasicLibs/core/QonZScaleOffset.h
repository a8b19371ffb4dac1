// Zoom transform between an image and its view: destination = source *
// scale + offset. Kept in doubles and, for mapping whole pixel rectangles
// with integer arithmetic, as rounded offsets and 16.16 fixed-point scale
// and inverse scale. Every setter keeps the derived fields in step.
#pragma once

#include <cstdint>

class QonZFileFormat;

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZVector2.h"

// A scale of 0 or below (or NaN) is refused.
constexpr int16_t QON_ZSCALEOFFSET_ERR_SCALE = -10002;

class QonZScaleOffset {
public:
  // The identity.
  QonZScaleOffset() = default;
  // These fall back to the identity when the scale is refused.
  QonZScaleOffset(double scale, const QonZPoint& offset);
  QonZScaleOffset(double scale, const QonZVector2& offset);

  // 0, or QON_ZSCALEOFFSET_ERR_SCALE with the transform unchanged.
  int16_t Set(double scale, const QonZVector2& offset);
  int16_t SetIntOffset(double scale, const QonZPoint& offset) { return Set(scale, offset.ToVector2()); }
  int16_t SetXY(double scale, double x, double y) { return Set(scale, QonZVector2(x, y)); }
  // Changes the scale so that the source position that mapped to src now
  // maps to dst (dst defaults to src). Without src the offset is kept.
  int16_t SetScaleAround(double scale, const QonZPoint* src, const QonZPoint* dst);
  int16_t SetScaleAroundPoint(double scale, const QonZVector2* src, const QonZVector2* dst);

  // Recompute the derived fields (no check of the scale).
  void UpdateFixedScale();
  void UpdateRoundedOffset();

  double GetScale() const { return scale_; }
  QonZVector2 GetOffset() const { return {offsetX_, offsetY_}; }
  QonZPoint GetIntOffset() const { return {intOffsetX_, intOffsetY_}; }
  int32_t GetFixedScale() const { return fixedScale_; }
  int32_t GetFixedInverse() const { return fixedInverse_; }

  // Compares the integer forms only: rounded offsets and fixed scale.
  bool operator!=(const QonZScaleOffset& o) const {
    return intOffsetX_ != o.intOffsetX_ || intOffsetY_ != o.intOffsetY_ || fixedScale_ != o.fixedScale_;
  }

  QonZVector2 Transform(const QonZVector2& p) const { return {p.x * scale_ + offsetX_, p.y * scale_ + offsetY_}; }
  QonZVector2 InverseTransformPoint(const QonZVector2& p) const;
  // Through the 16.16 scale (64-bit product, shifted right by 16, which
  // floors) and the rounded offset.
  QonZPoint MapPoint(const QonZPoint& p) const {
    return {static_cast<int32_t>(((int64_t{p.x} * fixedScale_) >> 16) + intOffsetX_),
            static_cast<int32_t>(((int64_t{p.y} * fixedScale_) >> 16) + intOffsetY_)};
  }
  // Through the rounded offset and the fixed inverse; floors.
  QonZPoint InverseTransformPoint(const QonZPoint& p) const;
  QonZRectD TransformRectD(const QonZRectD& r) const;
  QonZRectD InverseTransformRectD(const QonZRectD& r) const;
  // Whole-pixel mappings. When shrinking, the last pixel is mapped and the
  // edge placed after it, so every touched destination pixel is covered.
  QonZRect TransformRect(const QonZRect& r) const;
  QonZRect InverseTransformRect(const QonZRect& r) const;
  // The source rectangle whose forward mapping covers the destination: the
  // inverse mapping, widened a pixel at a time on each side that does not
  // yet reach the destination's edge (a bounded number of steps).
  QonZRect CoveringSourceRect(const QonZRect& destination) const;
  // The image rectangle whose forward mapping covers the window rectangle.
  QonZRect ImageRectCovering(const QonZRect& window) const { return CoveringSourceRect(window); }
  // The window rectangle whose inverse mapping covers the image rectangle:
  // the forward mapping, widened a pixel at a time on each short side.
  QonZRect WindowRectCovering(const QonZRect& image) const;

  // The 32-byte record: u32 version 0, u32 length, scale, offset x, offset y.
  int16_t WriteTo(QonZFileFormat* stream) const;
  // Applies a version-0 record (a refused scale is ignored) and seeks to the
  // record's end; the read's status when it failed, else the seek's.
  int16_t ReadFrom(QonZFileFormat* stream);

  // This transform followed by b.
  QonZScaleOffset Compose(const QonZScaleOffset& b) const;
  // The transform R for which R followed by b equals this one.
  QonZScaleOffset RelativeTo(const QonZScaleOffset& b) const;

private:
  double scale_ = 1.0;
  double offsetX_ = 0;
  double offsetY_ = 0;
  int32_t intOffsetX_ = 0;
  int32_t intOffsetY_ = 0;
  int32_t fixedScale_ = 65536;
  int32_t fixedInverse_ = 65536;
};
