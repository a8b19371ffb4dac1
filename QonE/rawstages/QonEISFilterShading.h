// Lens shading correction: every sample is multiplied by a gain that
// depends on its squared distance from the centre of the source's bounds
// and, unless one curve serves all colours, on its colour. A curve point
// (x, y) says that at relative radius x (1 at a corner) the lens delivers
// the fraction y of the central brightness, so the gain there is 1 / y.
// Raw samples (format 17) and 16-bit RGB (48) pass with their format.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/engine/QonZLinearTable.h"
#include "QonE/server/QonEImageServerFilter.h"

class QonEISFilterShading : public QonEImageServerFilter {
public:
  QonEISFilterShading() = default;
  ~QonEISFilterShading() override = default;

  int32_t GetClassId() override { return 472; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;
  // 0xFFFF for a source of neither format 17 nor 48.
  int16_t SetSource(QonEImageServer* source) override;

  // Curves for blue, green and red scaled to the strength f (each y becomes
  // 1 / ((1 / y - 1) f + 1)); a strength within 1e-10 of 0 clears them.
  // Without a second and third curve the first serves every colour; a
  // missing one of the two is a copy of the first. 0; 0xFFFF (that curve
  // cleared) when a curve cannot be scaled.
  virtual int16_t SetShadingCurves(double strength, const QonZSplineCurve* first, const QonZSplineCurve* second,
                                   const QonZSplineCurve* third);
  // The cos^4 curve for the angle of view of a frame of diagonal a and a
  // lens of focal length b (2 atan(a / 2b)).
  virtual int16_t SetCos4FromLens(double exposure, double a, double b);
  // 64 points of cos^4(atan(x tan(angle / 2))), x = 0..1, as one shared
  // curve at strength 2^e - 1.
  int16_t MakeCos4Curve(double exposure, double angle);

  bool IsShared() const { return shared_; }
  const QonZSplineCurve& GetCurve(int32_t i) const { return curves_[i]; }
  bool IsActive() const { return active_; }
  int32_t GetCentreX() const { return centreX_; }
  int32_t GetCentreY() const { return centreY_; }
  // The gain in 1/4096 of table i (0 blue, 1 green, 2 red) at a squared
  // radius; 4096 for a table that could not be built.
  int32_t GainAt(int32_t i, int64_t squaredRadius);

private:
  void BuildGainTables();

  bool shared_ = false;
  QonZSplineCurve curves_[3];
  QonZRect rect_;
  int32_t row_ = 0;
  bool active_ = false;
  QonZLinearTableFixed tables_[3];
  int32_t centreX_ = 0;
  int32_t centreY_ = 0;
};
