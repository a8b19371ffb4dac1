// Base of the drawing objects drawn with the graphics device interface: the
// geometry and options they share, their record and the cached rendering.
// Its own paint operation draws nothing. Object type 6.
//
// Stream form: a 16-byte head (version 2, head length 16, body offset and
// length), the 136-byte body, then the records of QonZBSBase.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZBSCachedObject.h"

class QonZBSGDI : public QonZBSCachedObject {
public:
  static constexpr int32_t kType = 6;
  static constexpr int32_t kHeadSize = 16;
  static constexpr int32_t kBodySize = 136;

  explicit QonZBSGDI(QonZTccb* cache);
  QonZBSGDI(const QonZBSGDI& other);
  ~QonZBSGDI() override;

  int32_t GetObjectType() override { return kType; }
  QonZBSBase* Clone() override;
  // The override rectangle, else the primary one, else all 0.
  void GetRect(QonZRect* out) override;
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;

  int16_t PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) override;
  virtual int32_t SetKeyMode(int32_t mode) { return keyMode_ = mode; }
  virtual int32_t GetKeyMode() { return keyMode_; }
  virtual uint32_t SetKeyColor(uint32_t colour);
  virtual void GetKeyColor(uint8_t out[4]);
  virtual uint8_t GetOptionA() { return optionA_; }
  virtual int16_t SetOptionA(uint8_t v) {
    optionA_ = v;
    return 0;
  }
  virtual uint8_t GetOptionB() { return optionB_; }
  virtual int16_t SetOptionB(uint8_t v) {
    optionB_ = v;
    return 0;
  }
  virtual double GetAngle() { return angle_; }
  // 0, 90, 180 or 270 degrees; -10002 for any other (angle unchanged).
  virtual int16_t SetAngle(double degrees);
  virtual int16_t SetPrimaryRect(const QonZRect* r);
  virtual int16_t SetOverrideRect(const QonZRect* r, int32_t refWidth, int32_t refHeight, uint8_t refFlag);
  // Keeps the rectangle moved to the origin and places the object at its
  // top-left corner (relative to the reference placement when given).
  virtual int16_t SetPrimaryRectAt(const QonZRect* r, const QonZScaleOffset* reference);
  virtual int16_t SetOverrideRectAt(const QonZRect* r, const QonZScaleOffset* reference, int32_t refWidth,
                                    int32_t refHeight, uint8_t refFlag);
  virtual int16_t GetReferenceSize(QonZBSSize* out) {
    *out = reference_;
    return 0;
  }
  virtual int16_t SetReferenceSize(int32_t w, int32_t h) {
    reference_ = {w, h};
    return 0;
  }
  virtual uint8_t GetReferenceFlag() { return referenceFlag_; }
  virtual int16_t SetReferenceFlag(uint8_t v) {
    referenceFlag_ = v;
    return 0;
  }

  const QonZRect* GetPrimaryRect() const { return primaryRect_; }
  const QonZRect* GetOverrideRect() const { return overrideRect_; }

protected:
  bool HasContent() override { return true; }

private:
  int32_t keyMode_ = 0;
  uint8_t keyColour_[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t optionA_ = 0;
  uint8_t optionB_ = 0;
  double angle_ = 0.0;
  QonZRect* primaryRect_ = nullptr;
  QonZRect* overrideRect_ = nullptr;
  QonZBSSize reference_{0, 0};
  uint8_t referenceFlag_ = 1;
};
