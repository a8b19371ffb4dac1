// A drawing object that fills an area with one colour at one opacity,
// painted into its cache when a rendering needs it. Object type 8.
//
// Stream form: a 40-byte head (version 1, head length 40, area offset and
// class code, colour bytes, opacity, alpha-only flag, zeros), the records of
// QonZBSBase, then the area's record without header when there is an area.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZBSCachedObject.h"

class QonZArea;

class QonZBSPolygon : public QonZBSCachedObject {
public:
  static constexpr int32_t kType = 8;
  static constexpr int32_t kHeadSize = 40;

  explicit QonZBSPolygon(QonZTccb* cache);
  QonZBSPolygon(const QonZBSPolygon& other);
  ~QonZBSPolygon() override;

  int32_t GetObjectType() override { return kType; }
  QonZBSBase* Clone() override;
  // The integer rectangle covering the area's bounds; empty without area.
  void GetRect(QonZRect* out) override;
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;

  // Keeps a clone of the area (null: none) and empties the cache. 0.
  virtual int16_t SetArea(const QonZArea* area);
  virtual QonZArea* GetArea() { return area_; }
  // Colour bytes 0-2 and opacity in byte 3 (lowest address first).
  virtual int16_t SetColor(uint32_t colour);
  virtual uint32_t GetColor();
  virtual int16_t SetAlphaOnly(uint8_t on) {
    alphaOnly_ = on;
    return 0;
  }
  virtual uint8_t IsAlphaOnly() { return alphaOnly_; }
  // Scan-converts the area into rect of the image; the painter's status.
  int16_t PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) override;

protected:
  bool HasContent() override;

private:
  QonZArea* area_ = nullptr;
  uint8_t colour_[3] = {0, 0, 0};
  uint8_t opacity_ = 255;
  uint8_t alphaOnly_ = 0;
};
