// The rotate area filter: turns the source by any angle about a centre into
// a square output that holds the turned image at any angle. The first output
// line reads the whole source into memory (one buffer per line); every output
// pixel is then mapped back into the source and interpolated by one of four
// kernels: bilinear (the default), an edge-adaptive six-sample spline, and
// an alpha-weighted form of each. Pixels that map outside the source show
// the background.
//
// Below a side of 65536 positions are fixed point (coefficients in 1/1024,
// positions in 1/32768, 64-bit intermediates); from 65536 on they are
// doubles. Kernels that work in 1/1024 (the alpha-weighted bilinear and both
// splines) take the double path's fraction times 1024, truncated.
#pragma once

#include <cstdint>

#include "imaging/filters/QonFAreaBase.h"

// ProcessNextLine when the source cannot be loaded.
inline constexpr int16_t kRotateSourceNotLoaded = int16_t(35532);

class QonFRotate : public QonFAreaBase {
public:
  enum class Kernel : int32_t { RotateBilinear, RotateBilinearAlpha, RotateSpline, RotateSplineAlpha };

  QonFRotate() = default;
  ~QonFRotate() override;

  // The area defaults with bit 3 (linear) set in mode.
  int16_t SetDefaultParam(void* block) override;
  // The base's status when it refuses the run (and kFilterBadFormat for a
  // destination depth other than the source's), else 0.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  // One output line of side pixels: 0, kRotateSourceNotLoaded when the
  // source cannot be read, -1 past the last line.
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  // Non-zero when PixelAt gives a pixel (its first four bytes for 8-bit
  // samples, else 1).
  uint32_t GetPixel(int32_t x, int32_t y) override;
  bool HasPixelAtOrigin() override { return true; }
  uint8_t* GetSourcePixel(int32_t x, int32_t row) override;
  int32_t GetSample8(int32_t x, int32_t row, int32_t channel) override;

  // Output pixel (x, y) by the bilinear rule, held by the filter (four bytes
  // or four 16-bit samples); null when its four neighbours lie outside the
  // source or the source cannot be loaded.
  const void* PixelAt(int32_t x, int32_t y);

  Kernel GetKernel() const;
  int32_t GetSide() const { return side_; }
  bool IsFixedPoint() const { return fixedPoint_ != 0; }
  bool IsSourceLoaded() const { return sourceLoaded_ != 0; }
  // Source line buffers held now (0 after a failed load).
  int32_t GetHeldSourceLines() const { return sourceLineCount_; }
  double GetTheta() const { return theta_; }
  // Tests force the double path on a small side.
  void ForceDoublePath() { fixedPoint_ = 0; }

private:
  struct Mapped {
    int64_t x0, y0;
    int32_t fx, fy;  // 1/32768 (bilinear fixed) or 1/1024
    double dfx, dfy;  // double path fractions
  };
  bool LoadSource();
  void FreeSource();
  Mapped Map(int32_t x, int32_t y, bool unit1024) const;
  int32_t Sample(int64_t x, int64_t y, int32_t c) const;
  bool Outside(const Mapped& m, bool spline) const;
  void PutBackground(uint8_t* out) const;
  void Store(uint8_t* out, int32_t c, int64_t v) const;
  void RotateBilinear(const Mapped& m, uint8_t* out) const;
  void RotateBilinearAlpha(const Mapped& m, uint8_t* out) const;
  void BilinearAlphaLine8(int32_t y, uint8_t* out) const;
  void RotateSpline(const Mapped& m, uint8_t* out, bool alpha);
  int32_t SplineStep(const int32_t* s, int32_t f);

  uint8_t** sourceLines_ = nullptr;
  int32_t sourceLineCount_ = 0;
  uint8_t sourceLoaded_ = 0;
  uint8_t linear_ = 0;
  uint8_t fixedPoint_ = 0;
  int32_t side_ = 0;
  double angle_ = 0;
  double theta_ = 0;
  double sinT_ = 0, cosT_ = 0;
  int32_t sin1024_ = 0, cos1024_ = 0;
  double centreX_ = 0, centreY_ = 0;
  double halfSide_ = 0;
  int64_t widthFixed_ = 0, heightFixed_ = 0;
  int64_t centreXFixed_ = 0, centreYFixed_ = 0, halfSideFixed_ = 0;
  int32_t backgroundInt_[4] = {};
  double backgroundDouble_[4] = {};
  uint8_t alphaWeighting_ = 0;
  uint8_t pixel_[8] = {};
  AreaParam runParams_{};
};
