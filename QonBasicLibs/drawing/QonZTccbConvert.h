// Converters that turn a tile image into another one: the base makes a copy
// of the whole source and copies rectangles into it unchanged; the 64-to-32
// converter makes a 4-byte image and converts 16-bit-per-channel pixels into
// it through a level-map set. The bitmap surfaces, the engine's whole-image
// reads and the raw readers use them.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/drawing/QonZLevelMap.h"

class QonZTccb;

class QonZTccbConvertBase {
public:
  QonZTccbConvertBase() = default;
  virtual ~QonZTccbConvertBase() = default;
  QonZTccbConvertBase(const QonZTccbConvertBase&) = delete;
  QonZTccbConvertBase& operator=(const QonZTccbConvertBase&) = delete;

  // A new image in the source's section, ready for ConvertRect; null on
  // failure. Base: a copy of the whole source.
  virtual QonZTccb* MakeTarget(QonZTccb* source);
  // Converts rect of source into target at the same place; outRect (when
  // given) becomes the rectangle, or all zero on failure. Base: a plain
  // copy, which needs equal pixel sizes.
  virtual int16_t ConvertRect(QonZTccb* source, const QonZRect& rect, QonZTccb* target, QonZRect* outRect);
  // A new converter of the same kind and settings (null when memory runs
  // out); the caller deletes it.
  virtual QonZTccbConvertBase* Clone();
};

class QonZTccbConvert64to32 : public QonZTccbConvertBase {
public:
  QonZTccbConvert64to32() = default;
  ~QonZTccbConvert64to32() override;

  // A new 4-byte image in the source's section whose fill is the source's
  // fill converted by the set (opaque black without a set); null when the
  // source's fill cannot be read.
  QonZTccb* MakeTarget(QonZTccb* source) override;
  // Converts rect of the 8-byte source into the 4-byte target pixel by
  // pixel; 0xFFFF without a set.
  int16_t ConvertRect(QonZTccb* source, const QonZRect& rect, QonZTccb* target, QonZRect* outRect) override;
  QonZTccbConvertBase* Clone() override;

  // Replaces the owned set with a copy of set (null: none). 0.
  int16_t SetLevelMapSet(const QonZLevelMapSet* set);
  const QonZLevelMapSet* GetLevelMapSet() const { return set_.get(); }

  // One line of count 8-byte pixels into 4-byte pixels through the set;
  // 0xFFFF without a set. Subclasses with a conversion of their own
  // override it (TccbConvert64To32 calls it line by line).
  virtual int16_t ConvertLine(uint8_t* out32, const uint8_t* in64, int32_t count);

private:
  std::unique_ptr<QonZLevelMapSet> set_;
};
