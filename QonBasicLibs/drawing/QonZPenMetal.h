// Metal pens: the height field shaded as polished metal from an environment
// picture (a reflection map) through the colour table of a metal material.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZPenMetaBase.h"

// The material values (the metal attribute record): per-channel gamma,
// scale and offset, blue, green, red.
struct QonZMetalAttribute {
  double gamma[3] = {1, 1, 1};
  int32_t scale[3] = {255, 255, 255};
  int32_t offset[3] = {0, 0, 0};
};

// The six built-in metals.
extern const QonZMetalAttribute MetalMaterialPresets[6];

class QonZPenMetalMaterial : public QonZMetalAttribute {
public:
  QonZPenMetalMaterial();
  virtual ~QonZPenMetalMaterial() = default;
  QonZPenMetalMaterial(const QonZPenMetalMaterial&) = delete;
  QonZPenMetalMaterial& operator=(const QonZPenMetalMaterial&) = delete;

  virtual void Reset();
  virtual void SetAttribute(double gammaBlue, double gammaGreen, double gammaRed, int32_t scaleBlue, int32_t scaleGreen,
                            int32_t scaleRed, int32_t offsetBlue, int32_t offsetGreen, int32_t offsetRed);
  virtual void SetAttributeFrom(const QonZMetalAttribute& record);
  virtual void GetAttribute(double* gammaBlue, double* gammaGreen, double* gammaRed, int32_t* scaleBlue,
                            int32_t* scaleGreen, int32_t* scaleRed, int32_t* offsetBlue, int32_t* offsetGreen,
                            int32_t* offsetRed) const;
  virtual bool SetPreset(int32_t n);
  virtual QonZPenMetalMaterial* Clone() const;
  // Takes the other's values and then its table byte for byte.
  virtual bool CopyFrom(const QonZPenMetalMaterial& other);

  uint8_t table[256][3];  // blue, green, red of each level
};

class QonZPenMetal : public QonZPenMetaBase {
public:
  QonZPenMetal();
  ~QonZPenMetal() override;

  int16_t Reset() override;
  int16_t Terminate() override;
  void ShadeLine(int32_t x0, int32_t y, const uint16_t* above, const uint16_t* line, const uint16_t* below,
                 int32_t count, uint32_t* pixels) override;
  int16_t SetHeightParam(const PenHeightParam* param) override;

  virtual QonZPenMetalMaterial* CreateMaterial();
  virtual void DeleteMaterial();
  virtual void SetLevel(uint8_t level) { level_ = level; }
  virtual uint8_t GetLevel() const { return level_; }
  virtual int16_t SetEnvironment(const QonZDIB* bitmap);
  virtual int16_t SetLight(uint16_t angle, int32_t smooth);
  virtual uint16_t GetLightAngle() const { return lightAngle_; }
  virtual int32_t GetSmooth() const { return smooth_; }
  virtual void SetEnvironmentOffset(QonZPoint p) { envOffset_ = p; }
  virtual QonZPoint GetEnvironmentOffset() const { return envOffset_; }
  virtual int16_t SetMaterial(const QonZPenMetalMaterial* material);
  virtual int16_t GetMaterial(QonZPenMetalMaterial* out) const;

  // Whether the shared reflection picture is held (for the pens' bookkeeping).
  static bool SharedEnvironmentBuilt();
  // Living metal-family pens.
  static int32_t LivingPens();

protected:
  // The metal shading; depthFactor (1/4096 units) scales the slopes of the nearest look-up.
  void ShadeMetal(const uint16_t* above, const uint16_t* line, const uint16_t* below, int32_t count, uint32_t* pixels,
                  int32_t depthFactor);
  // Blue, green and red of environment pixel (x, y), table-mapped.
  void EnvColour(int32_t x, int32_t y, int32_t out[3]) const;
  void UpdateScales();
  // Writes colour c with coverage a by the shading mode.
  void WritePixel(uint8_t* p, const int32_t c[3], int32_t a) const;

  uint8_t level_ = 255;
  const QonZDIB* env_ = nullptr;
  int32_t envWidth_ = 0, envHeight_ = 0;
  int32_t centreX_ = 0, centreY_ = 0;
  uint16_t lightAngle_ = 0;
  int32_t lightSin_ = 0, lightCos_ = 32768;
  QonZPoint envOffset_;
  int32_t smooth_ = 0;
  int32_t maskX_ = 0, maskY_ = 0;
  int32_t twiceFullScale_ = 0;
  int32_t peakHeight_ = 0;
  int32_t slopeScaleX_ = 0, slopeScaleY_ = 0;
  QonZPenMetalMaterial* material_ = nullptr;
};

class QonZPenNoiseMetal : public QonZPenMetal {
public:
  QonZPenNoiseMetal();
  ~QonZPenNoiseMetal() override;
  void MakeBrushProfile() override;

  int32_t noiseAmplitude = 128;

protected:
  int32_t noiseCapacity_ = 0;
  int32_t* noise_ = nullptr;
};
