// Rotate-and-mirror node.
//
// Geometry. A source rectangle S inside the source bounds B maps to this
// node in three steps: mirrored about B's vertical centre line, turned
// clockwise by the effective angle about B's centre and moved so that the
// turned bounds start at B's top-left corner, then multiplied by the scales
// (truncated). The way back undoes the three in reverse order, rounding
// outward, so that a rectangle of this node always finds all the source
// pixels it needs.
#include "QonE/inputs/QonEImageServerFilterRotateMirror.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonE/inputs/QonEZoomTccbRect.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int32_t SaturateReal(double v) {
  if (!(v >= -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The rectangle turned about the integer point (x, y) by 90, 180 or 270
// degrees, 90 turning the way a point right of the centre moves up (counter-
// clockwise on the screen); other angles give (0, 0, 0, 0).
QonZRect RotateRectQuarterTurns(const QonZRect& r, int64_t x, int64_t y, int32_t angle) {
  const int64_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
  switch (angle) {
    case 0: return r;
    case 90: return QonZRect(Saturate(t + x - y), Saturate(x + y - rr), Saturate(b + x - y), Saturate(x + y - l));
    case 180: return QonZRect(Saturate(2 * x - rr), Saturate(2 * y - b), Saturate(2 * x - l), Saturate(2 * y - t));
    case 270: return QonZRect(Saturate(x + y - b), Saturate(l + y - x), Saturate(x + y - t), Saturate(rr + y - x));
    default: return QonZRect();
  }
}

// r turned by angle (RotateRectQuarterTurns' sense) about the frame's centre
// and moved so that the turned frame starts at the frame's top-left corner.
QonZRect TurnInFrame(const QonZRect& r, const QonZRect& frame, int32_t angle) {
  if (angle == 0) return r;
  const QonZPoint c = frame.GetCenter();
  QonZRect turned = RotateRectQuarterTurns(r, c.x, c.y, angle);
  const QonZRect turnedFrame = RotateRectQuarterTurns(frame, c.x, c.y, angle);
  turned.OffsetNeg(turnedFrame.GetTopLeft());
  turned.Offset(frame.GetTopLeft());
  return turned;
}

// Left to right about the frame's exact centre line, so that odd widths map
// onto themselves.
QonZRect MirrorInFrame(const QonZRect& r, const QonZRect& frame) {
  const int64_t axis = int64_t{frame.left} + frame.right;
  return QonZRect(Saturate(axis - r.right), r.top, Saturate(axis - r.left), r.bottom);
}

// Clockwise angles become RotateRectQuarterTurns' counter-clockwise ones.
int32_t Clockwise(int32_t angle) { return (360 - angle) % 360; }

// The oriented line writer's code for an effective turn and mirror.
int32_t WriterOrientation(int32_t angle, bool mirror) {
  switch (angle) {
    case 90: return mirror ? 7 : 6;
    case 180: return mirror ? 4 : 3;
    case 270: return mirror ? 5 : 8;
    default: return mirror ? 2 : 1;
  }
}

}  // namespace

QonEImageServerFilterRotateMirror::~QonEImageServerFilterRotateMirror() {
  delete info_;
  info_ = nullptr;
}

QonEImageInfo* QonEImageServerFilterRotateMirror::GetImageInfo() {
  delete info_;
  info_ = nullptr;
  QonEImageInfo* src = source_ ? source_->GetImageInfo() : nullptr;
  if (src == nullptr) return nullptr;
  info_ = src->Clone();
  if (info_) info_->SetModeWord(RotationToExifOrientation(effectiveAngle_, effectiveMirror_ != 0));
  return info_;
}

int16_t QonEImageServerFilterRotateMirror::SetSource(QonEImageServer* source) {
  const int16_t st = QonEImageServerFilterTccb::SetSource(source);
  if (st != 0) return st;
  const QonEImageInfo* info = source ? source->GetImageInfo() : nullptr;
  if (info == nullptr || !automatic_) return 0;
  const int32_t code = ComposeExifOrientation(info->GetOrientation(), GetOrientationCode());
  int32_t angle = 0;
  bool mirror = false;
  if (ExifOrientationToRotation(code, &angle, &mirror) != 0) return 0;
  SetRotation(angle);
  SetMirror(mirror ? 1 : 0);
  SetFlip(0);
  SetAutomaticOrientation(1);
  return 0;
}

int16_t QonEImageServerFilterRotateMirror::Apply(int32_t angle, uint8_t mirror, uint8_t flip) {
  int64_t effective = int64_t{angle} + (flip ? 180 : 0);
  effective %= 360;
  if (effective < 0) effective += 360;
  if (effective % 90 != 0) return kFail;
  angle_ = angle;
  mirror_ = mirror ? 1 : 0;
  flip_ = flip ? 1 : 0;
  effectiveAngle_ = static_cast<int32_t>(effective);
  effectiveMirror_ = (mirror_ ^ flip_) & 1;
  automatic_ = 0;
  return 0;
}

int16_t QonEImageServerFilterRotateMirror::SetRotation(int32_t angle) { return Apply(angle, mirror_, flip_); }
int16_t QonEImageServerFilterRotateMirror::SetMirror(uint8_t mirror) { return Apply(angle_, mirror, flip_); }
int16_t QonEImageServerFilterRotateMirror::SetFlip(uint8_t flip) { return Apply(angle_, mirror_, flip); }

int16_t QonEImageServerFilterRotateMirror::SetAutomaticOrientation(uint8_t on) {
  automatic_ = on ? 1 : 0;
  return 0;
}

int16_t QonEImageServerFilterRotateMirror::SetScale(double x, const double* y) {
  const double sy = y ? *y : x;
  // A zero scale in either direction would divide by zero on the way back.
  if (std::fabs(x) < 1e-10 || std::fabs(sy) < 1e-10) return kFail;
  scaleX_ = x;
  scaleY_ = sy;
  return 0;
}

int32_t QonEImageServerFilterRotateMirror::GetOrientationCode() const {
  if (flip_) return -1;
  // Without a flip the effective values are the set ones reduced to 0..359.
  return RotationToExifOrientation(effectiveAngle_, effectiveMirror_ != 0);
}

int16_t QonEImageServerFilterRotateMirror::SetOrientationCode(int32_t code) {
  int32_t angle = 0;
  bool mirror = false;
  if (ExifOrientationToRotation(code, &angle, &mirror) != 0) return kFail;
  SetRotation(angle);
  SetMirror(mirror ? 1 : 0);
  SetFlip(0);
  return 0;
}

bool QonEImageServerFilterRotateMirror::IsIdentity() const {
  return effectiveAngle_ == 0 && !effectiveMirror_ && scaleX_ == 1.0 && scaleY_ == 1.0;
}

QonZRect* QonEImageServerFilterRotateMirror::MapRectFromSource(QonZRect* out, const QonZRect* rect,
                                                               const QonZRect* bounds) {
  if (out == nullptr || rect == nullptr) return out;
  if (IsIdentity() || bounds == nullptr) {
    *out = *rect;
    return out;
  }
  QonZRect r = effectiveMirror_ ? MirrorInFrame(*rect, *bounds) : *rect;
  r = TurnInFrame(r, *bounds, Clockwise(effectiveAngle_));
  if (scaleX_ != 1.0 || scaleY_ != 1.0)
    r = QonZRect(SaturateReal(r.left * scaleX_), SaturateReal(r.top * scaleY_), SaturateReal(r.right * scaleX_),
                 SaturateReal(r.bottom * scaleY_));
  *out = r;
  return out;
}

QonZRect* QonEImageServerFilterRotateMirror::MapRectToSource(QonZRect* out, const QonZRect* rect,
                                                             const QonZRect* bounds) {
  if (out == nullptr || rect == nullptr) return out;
  if (IsIdentity() || bounds == nullptr) {
    *out = *rect;
    return out;
  }
  QonZRect r = *rect;
  if (scaleX_ != 1.0 || scaleY_ != 1.0)
    r = QonZRect(SaturateReal(std::floor(r.left / scaleX_ + 1e-10)), SaturateReal(std::floor(r.top / scaleY_ + 1e-10)),
                 SaturateReal(std::ceil(r.right / scaleX_ - 1e-10)), SaturateReal(std::ceil(r.bottom / scaleY_ - 1e-10)));
  // The turned frame, unscaled: the bounds turned in place.
  const QonZRect frame = TurnInFrame(*bounds, *bounds, Clockwise(effectiveAngle_));
  r = TurnInFrame(r, frame, effectiveAngle_);
  if (effectiveMirror_) r = MirrorInFrame(r, *bounds);
  *out = r;
  return out;
}

QonZTccb* QonEImageServerFilterRotateMirror::MakeTccb(QonZTccb* source, const QonZRect* rect,
                                                      const QonZRect* sourceBounds) {
  if (source == nullptr || rect == nullptr || sourceBounds == nullptr) return nullptr;
  QonZTccbSection* section = source->GetSection();
  if (section == nullptr) return nullptr;
  QonZRect sourceRect;
  MapRectToSource(&sourceRect, rect, sourceBounds);
  QonZTccb* current = nullptr;
  {
    QonZRecursiveLockGuard lock(source->GetLock());
    current = section->DuplicateTccb(source, -1, 0, nullptr);
  }
  if (current == nullptr) return nullptr;
  QonZRect currentRect = sourceRect;
  const int32_t bytes = current->GetBytesPerPixel();
  const bool turns = effectiveAngle_ != 0 || effectiveMirror_;

  if (scaleX_ != 1.0 || scaleY_ != 1.0) {
    // The zoom lands on the requested rectangle turned back into the
    // source's orientation, so that the oriented write below fills exactly
    // the requested rectangle.
    QonZRect target = *rect;
    if (turns) {
      QonZRect nodeBounds;
      MapRectFromSource(&nodeBounds, sourceBounds, sourceBounds);
      const QonZRect frame = TurnInFrame(nodeBounds, nodeBounds, effectiveAngle_);
      target = TurnInFrame(target, nodeBounds, effectiveAngle_);
      if (effectiveMirror_) target = MirrorInFrame(target, frame);
    }
    QonZTccb* zoomed = section->CreateTccb(bytes, nullptr, 0, -1, 0, nullptr);
    int16_t status = 0;
    const bool ok =
        zoomed != nullptr && EngineZoomTccbRect(current, &sourceRect, zoomed, &target, 3, nullptr, nullptr, &status);
    current->DeleteSelf();
    if (!ok) {
      if (zoomed) zoomed->DeleteSelf();
      return nullptr;
    }
    current = zoomed;
    currentRect = target;
  }

  if (turns) {
    QonZTccb* turned = section->CreateTccb(bytes, nullptr, 0, -1, 0, nullptr);
    bool ok = turned != nullptr;
    if (ok) {
      QonZTccbSequential* reader = current->OpenSequential(currentRect, false, 0, 0, 0, nullptr, nullptr);
      QonZTccbLineAccess writer;
      ok = reader != nullptr &&
           writer.Open(turned, WriterOrientation(effectiveAngle_, effectiveMirror_ != 0), true, rect) == 0;
      for (int32_t y = currentRect.top; ok && y < currentRect.bottom; ++y) {
        const uint8_t* line = reader->ReadLine();
        ok = line != nullptr && writer.WriteLine(line) == 0;
      }
      if (writer.Close() != 0) ok = false;
      if (reader) QonZTccb::CloseSequential(reader);
    }
    current->DeleteSelf();
    if (!ok) {
      if (turned) turned->DeleteSelf();
      return nullptr;
    }
    current = turned;
  }
  return current;
}
