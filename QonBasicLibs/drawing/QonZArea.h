// Plane regions in doubles that painters scan-convert: an axis-parallel
// rectangle (QonZArea) or a rectangle turned about its centre
// (QonZAreaRectRotate). Each answers its bounds, whether it is a plain
// rectangle and where a horizontal line crosses its outline, and keeps a
// record on a container stream.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/core/QonZPolygon2.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"

class QonZFileFormat;

class QonZArea : public QonZObject {
public:
  static constexpr uint32_t kClassCode = 0x4152455Au;   // AREZ
  static constexpr uint32_t kFamilyCode = 0x41524541u;  // AREA

  QonZArea() = default;
  ~QonZArea() override = default;

  uint32_t GetClassCode() const override { return kClassCode; }
  uint32_t GetTypeCode() const override { return kFamilyCode; }
  uint32_t GetFamilyCode() const { return GetTypeCode(); }

  virtual void SetRect(const QonZRectD& r) { rect_ = r; }
  virtual QonZRectD GetBounds() const;
  // Crossings of line y with the outline, ascending; -1 for capacity < 2.
  virtual int32_t GetCrossings(double y, double* xs, int32_t capacity) const;
  virtual bool IsRotated() const { return false; }
  virtual QonZArea* Clone() const;
  virtual QonZArea Assign(const QonZArea& other);
  virtual bool IsEqual(const QonZArea& other) const;
  virtual bool IsNotEqual(const QonZArea& other) const { return !IsEqual(other); }
  // Clears the attached transform when asked; the area never applies one in
  // GetCrossings, so the answer is always false (the painter maps itself).
  virtual bool ReleaseTransform(bool release);
  virtual void OnChanged() {}
  virtual int16_t WriteBody(QonZFileFormat* stream);
  virtual int16_t ReadBody(QonZFileFormat* stream);

  int16_t WriteTo(QonZFileFormat* stream, bool withHeader);
  int16_t ReadFrom(QonZFileFormat* stream, bool withHeader);
  int16_t SetScaleOffset(const QonZScaleOffset& t, const QonZScaleOffset* relative);
  QonZScaleOffset GetScaleOffset(const QonZScaleOffset* other) const;

  void AttachTransform(const QonZScaleOffset* t) { attached_ = t; }
  const QonZScaleOffset* GetAttachedTransform() const { return attached_; }
  const QonZRectD& GetRect() const { return rect_; }
  uint32_t GetTag() const { return tag_; }
  void SetTag(uint32_t tag) { tag_ = tag; }
  int32_t GetVersion() const { return version_; }
  int32_t GetStoredVersion() const { return storedVersion_; }

  QonZArea(const QonZArea& o) { CopyFields(o); }
  QonZArea& operator=(const QonZArea& o) {
    if (this != &o) CopyFields(o);
    return *this;
  }

protected:
  void CopyFields(const QonZArea& o);

  uint32_t tag_ = 0;
  QonZRectD rect_;
  const QonZScaleOffset* attached_ = nullptr;
  QonZScaleOffset placement_;
  int32_t version_ = 1;
  int32_t storedVersion_ = 0;
};

class QonZAreaRectRotate : public QonZArea {
public:
  static constexpr uint32_t kClassCode = 0x5A524543u;  // ZREC

  QonZAreaRectRotate() = default;
  ~QonZAreaRectRotate() override { outline_.RemoveAll(); }
  QonZAreaRectRotate(const QonZAreaRectRotate&) = delete;
  QonZAreaRectRotate& operator=(const QonZAreaRectRotate&) = delete;

  uint32_t GetClassCode() const override { return kClassCode; }
  void SetRect(const QonZRectD& r) override;
  void SetAngle(double degrees);
  double GetAngle() const { return angle_; }
  QonZRectD GetBounds() const override { return bounds_; }
  int32_t GetCrossings(double y, double* xs, int32_t capacity) const override;
  bool IsRotated() const override { return !(angle_ == 0.0 || angle_ == 180.0); }
  QonZArea* Clone() const override;
  // The source must be a rotated area; copies the angle, then the base part.
  QonZArea Assign(const QonZArea& other) override;
  int16_t WriteBody(QonZFileFormat* stream) override;
  int16_t ReadBody(QonZFileFormat* stream) override;
  // A new copy of the outline, owned by the caller; null without memory.
  virtual QonZPolygon2* GetOutline() const;

private:
  double angle_ = 0.0;
  mutable QonZPolygon2 outline_;
  QonZRectD bounds_;
};
