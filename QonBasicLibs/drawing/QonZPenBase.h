// The root of the effect pens: a pen placed at integer positions on a
// caller's 32-bit buffer (blue, green, red, alpha; rows top to bottom).
// This class stamps a 16-bit brush mask (low byte coverage, high byte gate)
// through a source picture under one of several composite rules.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/colour/QonZThreadRandom.h"

// floor(2^31 / n) for n >= 1 (0x7FFFFFFF for 1): v * r >> 31 divides v by n.
inline int64_t PenReciprocal(int64_t n) { return n <= 1 ? 0x7FFFFFFF : (int64_t{1} << 31) / n; }

// The composite helpers of the pens, on 4-byte pixels; each answers change
// flags (1 colour changed, 2 alpha changed).
int32_t PenColourToward(const uint8_t* s, uint8_t* d, uint8_t a);
int32_t PenOverComposite(const uint8_t* s, uint8_t* d, uint8_t a);
int32_t PenPaintComposite(const uint8_t* s, uint8_t* d, uint8_t a, uint8_t g);
uint8_t PenAlphaToward(uint8_t s, uint8_t d, uint8_t a);

// The pens' random draw (0 .. 32767) from the calling thread's generator,
// which a pen's reset seeds with 0 so that a drawing repeats exactly.
inline int32_t PenRandom() { return QonZThreadRandomNext(); }

class QonZPenBase {
public:
  QonZPenBase() = default;
  virtual ~QonZPenBase() = default;
  QonZPenBase(const QonZPenBase&) = delete;
  QonZPenBase& operator=(const QonZPenBase&) = delete;

  virtual int16_t Reset();
  virtual int16_t SetDrawTarget(uint32_t* pixels, int32_t width, int32_t height);
  virtual int16_t SetSourceImage(const uint32_t* pixels, int32_t width, int32_t height, int32_t offsetX,
                                 int32_t offsetY, uint8_t repeat, uint8_t mode);
  virtual int16_t SetBrushMask(const uint16_t* mask, int32_t width, int32_t height, QonZRect clip);
  virtual int16_t SetCoverageTable(const uint8_t* table);
  virtual int16_t SetDensity(uint8_t density);
  virtual uint8_t GetDensity() const { return density_; }
  virtual int16_t DrawAt(int32_t x, int32_t y, QonZRect* changed);
  virtual int16_t Terminate() { return 0; }
  virtual uint8_t SetAltComposite(uint8_t flag);

protected:
  uint32_t* target_ = nullptr;
  QonZRect targetRect_;
  const uint32_t* source_ = nullptr;
  QonZRect sourceRect_;
  QonZPoint sourceOffset_;
  uint8_t repeat_ = 0;
  uint8_t mode_ = 0;
  const uint16_t* mask_ = nullptr;
  QonZRect maskRect_;
  QonZRect maskClip_;
  const uint8_t* coverageTable_ = nullptr;
  uint8_t density_ = 255;
  uint8_t altComposite_ = 0;

private:
  int32_t CompositePixel(const uint8_t* s, uint8_t* d, uint8_t a, uint8_t g) const;
};
