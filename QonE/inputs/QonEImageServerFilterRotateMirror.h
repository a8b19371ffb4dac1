// Turns its source by quarter turns, mirrors it left to right and, when
// asked, scales it, as a tile-cached filter: each requested rectangle is
// made whole from the source's tile image. Made by ApplyOrientation (and by
// the engine's file openers) to show images upright from their Exif
// orientation.
//
// Angles follow the Exif orientation functions: the angle and mirror that
// ExifOrientationToRotation gives for a code turn an image stored with that
// code upright (code 6: 90 degrees clockwise; 8: -90; 3: 180; 2, 4, 5, 7
// add the mirror, which applies before the turn). A flip adds 180 degrees
// and inverts the mirror, which together turn the image upside down.
//
// Constructed in automatic mode: connecting a source then takes the
// orientation of the source's information record. Any explicit setter ends
// automatic mode. Scaling needs the zoom installed in QonEZoomTccbRect.h;
// without it a scaled node makes no pixels.
#pragma once

#include <cstdint>

#include "QonE/inputs/QonEImageServerFilterTccb.h"

class QonEImageInfo;

class QonEImageServerFilterRotateMirror : public QonEImageServerFilterTccb {
public:
  static constexpr int32_t kClassId = 310;

  QonEImageServerFilterRotateMirror() = default;
  ~QonEImageServerFilterRotateMirror() override;

  int32_t GetClassId() override { return kClassId; }
  // A fresh copy of the source's record whose mode word holds the code of
  // the turn applied here; null without a source.
  QonEImageInfo* GetImageInfo() override;
  // In automatic mode the source record's orientation is composed with the
  // node's own and applied.
  int16_t SetSource(QonEImageServer* source) override;
  QonZTccb* MakeTccb(QonZTccb* source, const QonZRect* rect, const QonZRect* sourceBounds) override;
  QonZRect* MapRectFromSource(QonZRect* out, const QonZRect* rect, const QonZRect* sourceBounds) override;
  QonZRect* MapRectToSource(QonZRect* out, const QonZRect* rect, const QonZRect* sourceBounds) override;

  // Any multiple of 90, negative too; -1 (nothing changes) when the
  // effective angle is not a quarter turn.
  virtual int16_t SetRotation(int32_t angle);
  virtual int32_t GetRotation() const { return angle_; }
  virtual int16_t SetMirror(uint8_t mirror);
  virtual uint8_t GetMirror() const { return mirror_; }
  virtual int16_t SetFlip(uint8_t flip);
  virtual uint8_t GetFlip() const { return flip_; }
  virtual int16_t SetAutomaticOrientation(uint8_t on);
  virtual uint8_t GetAutomaticOrientation() const { return automatic_; }
  // -1 for an x (or y) within 1e-10 of zero; y null takes x. 0.
  virtual int16_t SetScale(double x, const double* y);
  virtual double GetScaleX() const { return scaleX_; }
  virtual double GetScaleY() const { return scaleY_; }
  // -1 while flipped, else the code of the angle and mirror.
  virtual int32_t GetOrientationCode() const;
  // The angle and mirror of code 1..8 without a flip; -1 for other codes.
  virtual int16_t SetOrientationCode(int32_t code);

  int32_t GetEffectiveAngle() const { return effectiveAngle_; }
  uint8_t GetEffectiveMirror() const { return effectiveMirror_; }

private:
  int16_t Apply(int32_t angle, uint8_t mirror, uint8_t flip);
  bool IsIdentity() const;

  int32_t angle_ = 0;
  uint8_t mirror_ = 0;
  uint8_t flip_ = 0;
  int32_t effectiveAngle_ = 0;
  uint8_t effectiveMirror_ = 0;
  uint8_t automatic_ = 1;
  double scaleX_ = 1.0;
  double scaleY_ = 1.0;
  QonEImageInfo* info_ = nullptr;
};
