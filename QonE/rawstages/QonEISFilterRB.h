// Lateral colour correction: the red and blue images of a lens are slightly
// larger or smaller than the green one, so every red and blue sample takes
// the value its plane shows at a radially shifted position (each plane with
// its own radial mapping from a curve of relative shift over relative
// radius and a factor); green passes unchanged. Raw samples (format 17) are
// resampled from the same-colour sites, bilinear (methods 3 and 4, 4 with
// margins 4 wider) or with the six-tap cubic at edges (method 5); 16-bit
// RGB (48) bilinear per channel.
//
// When a mapped position leaves the line window, the line fails with
// 0xFFFF and its pixels from the failing one on are the source's own.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonE/server/QonEISFilterNxNBase.h"
#include "QonE/develop/QonEDevelopPixels.h"
#include "codecs/raw/geometry/QonZDistortionCnv.h"

class QonEISFilterRB : public QonEISFilterNxNBase {
public:
  QonEISFilterRB() = default;
  ~QonEISFilterRB() override = default;

  int32_t GetClassId() override { return 360; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // 0xFFFF for a source of neither format 17 nor 48.
  int16_t SetSource(QonEImageServer* source) override;

  // The margins of the last BeginRect.
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) override;
  int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                      int32_t threadCount) override;
  int16_t OnEndRect() override { return 0; }

  // A constant relative shift 2r of red and 2b of blue at every radius.
  virtual int16_t SetConstantShift(double r, double b);
  // The curves resampled every 0.01 in x (a missing one cleared), the
  // factors stored, the mappings rebuilt; when that fails, curves and
  // factors are cleared and the failure returned.
  virtual int16_t SetShiftCurves(double redFactor, double blueFactor, const QonZSplineCurve* red,
                                 const QonZSplineCurve* blue);
  // Straight curves through (0, 0), (1, p / 100) and (2, 2 p / 100).
  virtual int16_t SetLinearShift(double redFactor, double blueFactor, const double* redPercent,
                                 const double* bluePercent);
  virtual int16_t MakeLinearCurve(QonZSplineCurve* curve, double p);
  virtual int16_t SetMethod(int32_t method);

  int32_t GetMethod() const { return method_; }
  int32_t GetShiftMarginX() const { return marginX_; }
  int32_t GetShiftMarginY() const { return marginY_; }
  const QonZDistortionCnv& GetConverter(int32_t blue) const { return blue ? blueCnv_ : redCnv_; }

private:
  int16_t BuildConverters();
  // Clears curves and factors after a failed rebuild and rebuilds.
  int16_t Fallback(int16_t failure);
  // The largest shift in pixels, either axis, that a converter applies
  // within the rectangle.
  double LargestShift(const QonZDistortionCnv& cnv, const QonZRect& r) const;

  // The raw kernels (bilinear, or six-tap where the samples are not smooth)
  // and the RGB kernel of the current line; 0xFFFF when a mapped position
  // leaves the window.
  int16_t ResampleLineRaw(uint16_t* out, const uint16_t* const* rows, int32_t width, bool sixTap);
  int16_t ResampleLineSixTap(uint16_t* out, const uint16_t* const* rows, int32_t width);
  int16_t ResampleLineRGB(_QONZPIXEL48* out, const _QONZPIXEL48* const* rows, int32_t width);

  QonZSplineCurve redCurve_;
  QonZSplineCurve blueCurve_;
  double redFactor_ = 1.0;
  double blueFactor_ = 1.0;
  double centreFraction_[2] = {0.5, 0.5};
  double redPercent_ = 0.0;
  double bluePercent_ = 0.0;
  int32_t method_ = 3;
  QonZDistortionCnv redCnv_;
  QonZDistortionCnv blueCnv_;
  bool ready_ = false;
  QonZRect rect_;
  int32_t marginX_ = 0;
  int32_t marginY_ = 0;
  int32_t pattern_ = 0;
  int32_t format_ = 0;
  // The knot-search starts of the two mappings (one pulling thread).
  int32_t redHint_ = -1;
  int32_t blueHint_ = -1;
};
