// Glass pens: the relief shows a source picture displaced by its slope
// (refraction, optionally split per channel) plus a darkened reflection of
// the environment; the eraser pen can also lower heights and add a
// specular highlight.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZPenMetal.h"

// The lens attribute record.
struct QonZLensAttribute {
  int32_t enabled = 1;        // 0 shades like the metal pen
  int32_t transmission = 255; // weight of the source picture, 1/256
  int32_t reflection = 192;   // weight of the environment colour, 1/256
  int32_t shade = 96;         // strength of the slope darkening
  int32_t refraction = 128;   // strength of the source displacement
  int32_t dispersion = 64;    // spread between the channel samples; 0 takes one sample
};

class QonZPenLensMaterial : public QonZPenMetalMaterial, public QonZLensAttribute {
public:
  QonZPenLensMaterial() = default;
  void Reset() override;
  QonZPenMetalMaterial* Clone() const override;
  // The metal part, and the lens values when the other is a lens material.
  bool CopyFrom(const QonZPenMetalMaterial& other) override;
  virtual int16_t SetLensAttribute(int32_t transmission, int32_t reflection, int32_t shade, int32_t refraction,
                                   int32_t dispersion);
  virtual void GetLensAttribute(int32_t* transmission, int32_t* reflection, int32_t* shade, int32_t* refraction,
                                int32_t* dispersion) const;
};

class QonZPenLens : public QonZPenNoiseMetal {
public:
  QonZPenLens() = default;
  ~QonZPenLens() override;

  int16_t Reset() override;
  int16_t SetSourceImage(const uint32_t* pixels, int32_t width, int32_t height, int32_t offsetX, int32_t offsetY,
                         uint8_t repeat, uint8_t mode) override;
  void ShadeLine(int32_t x0, int32_t y, const uint16_t* above, const uint16_t* line, const uint16_t* below,
                 int32_t count, uint32_t* pixels) override;
  QonZPenMetalMaterial* CreateMaterial() override;

  virtual int16_t SetLensMaterial(const QonZPenLensMaterial* material);
  virtual int16_t GetLensMaterial(QonZPenLensMaterial* out) const;
  virtual int16_t SetSourceImageRect(const uint32_t* pixels, int32_t width, int32_t height, int32_t offsetX,
                                     int32_t offsetY, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     uint8_t repeat, uint8_t mode);

  int32_t GetDispersionUp() const { return dispersionUp_; }
  int32_t GetDispersionDown() const { return dispersionDown_; }

protected:
  const QonZPenLensMaterial* LensMaterial() const { return static_cast<const QonZPenLensMaterial*>(material_); }
  void DeriveDispersion();
  // Source pixel at (x, y) reduced into the lens period.
  const uint8_t* SourceAt(int64_t x, int64_t y) const;

  QonZDIB sourceBitmap_;
  void* sourceHeader_ = nullptr;
  int32_t dispersionUp_ = 1;
  int32_t dispersionDown_ = 1;
  QonZRect lensRect_;
};

// The light, view and depth values of the eraser's own shading.
struct QonZPenHeightDraw {
  QonZPenHeightDraw();
  uint8_t specular = 0;
  double slopeScale = 1.0 / 61439.0;
  double view[3] = {0, 0, -1};
  double light[3] = {1, 1, 1.6};
  double specularExponent = 60;
  double depth = 1.0;
  int32_t depthFactor = 4096;  // 1/4096 units, set with the depth
  uint8_t erase = 0;           // not 0: stamps lower the heights
  // Adds the highlight to the row already shaded.
  void AddSpecular(int32_t baseHeight, const uint16_t* above, const uint16_t* line, const uint16_t* below,
                   int32_t count, uint32_t* pixels) const;
};

class QonZPenMetaEraser : public QonZPenLens, public QonZPenHeightDraw {
public:
  QonZPenMetaEraser() = default;
  void CombineHeightLine(uint16_t* heights, const uint16_t* profile, int32_t count) override;
  void ShadeLine(int32_t x0, int32_t y, const uint16_t* above, const uint16_t* line, const uint16_t* below,
                 int32_t count, uint32_t* pixels) override;
};
