// Geometry correction of 16-bit colour (format 48): radial lens distortion,
// rotation about the centre and horizontal/vertical keystone, with an
// optional magnification that keeps the frame filled. Every output pixel is
// mapped to a source position in 16.16 fixed point through the distortion
// converter and resampled from the line window: nearest neighbour (mode 2),
// bilinear (3) or REALZOOM (4, 5: a 6 x 6 window, linear where a row or
// column is smooth, the six-sample cubic elsewhere).
//
// Per rectangle the stage measures how far its pixels move, asks its window
// for the rectangle shifted by the mean movement and sets margins that cover
// the rest. Lines split over two threads by the split mode; each thread maps
// through its own copy of the converter and keeps its own knot-table hint,
// so the bytes do not depend on the thread count or the mode.
//
// Positions behind the perspective's horizon (w = 0, or w of the other sign
// than at the centre) and, for bilinear and REALZOOM, positions outside the
// source bounds take the fill pixel, or black when none is set.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/server/QonEISFilterNxNBase.h"
#include "codecs/raw/geometry/QonZDistortionCnv.h"

class QonEISFilterDistortion : public QonEISFilterNxNBase {
public:
  static constexpr int32_t kClassId = 350;
  enum : int32_t { kNearest = 2, kBilinear = 3, kRealZoom = 4, kRealZoom2 = 5 };
  // 47 degrees.
  static constexpr double kDefaultAngleOfView = 0.8203047484373349;
  // The largest line window a rectangle may ask for, in bytes.
  static constexpr int64_t kMaxWindowBytes = int64_t(1) << 30;

  QonEISFilterDistortion() = default;
  // The worker reads this stage's members: it goes first.
  ~QonEISFilterDistortion() override;

  int32_t GetClassId() override { return kClassId; }
  // Each part maps with a converter of its own: any count.
  int32_t GetMaxThreadCount() override { return kMaxThreads; }

  // By fit mode: the source bounds (1, 2), the outer mapped rectangle (3),
  // the inner mapped rectangle (4 and others). The converter is made up
  // first when needed; its failure is returned.
  int16_t GetBounds(QonZRect* out) override;
  // The inner mapped rectangle (1, 4 and others) or the source rectangle
  // (2, 3).
  int16_t GetRect(QonZRect* out) override;
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // None is accepted; a source of another format than 48 is refused (-1).
  int16_t SetSource(QonEImageServer* source) override;

  // The margins BeginRect computed; 0.
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) override;
  int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                      int32_t threadCount) override;
  int16_t OnEndRect() override { return 0; }
  // Lines depend only on their row: blocks of lines per job.
  int32_t GetLinesPerJob(int32_t width) override;

  // Copies the curve (null: none), stores its scale and makes the converter
  // up. On failure the stage falls back to no curve, rotation or
  // perspective, makes up again and answers the first failure.
  virtual int16_t SetDistortion(double curveScale, const QonZSplineCurve* curve);
  // The curve from three develop parameters (BuildDistortionProfile), then
  // SetDistortion; a failing build changes nothing.
  virtual int16_t SetDistortionParam(double curveScale, double a, double b, double c);
  virtual int16_t SetFitMode(int32_t mode);
  virtual int16_t SetInterpolation(int32_t mode);
  int16_t SetRotation(double radians);
  int16_t SetPerspective(double horizontalTilt, double verticalTilt, double angleOfView);

  // Sets the converter up from the source rectangle and the settings and
  // chooses the magnification by the fit mode. 0xFFFF without a source; -1
  // for an angle of view outside (0, pi), a tilt that is not finite, a
  // source rectangle or mapped rectangle without width or height, or fit
  // mode 4 with the centre outside the bounds; else the converter's status.
  int16_t MakeUpDistortionCnv();

  // The kernels' fixed-point mapping of output pixel (x, y): the source
  // position in 16.16, or false behind the perspective's horizon. hint is the
  // caller's knot-table search start.
  static bool MapPixel(const QonZDistortionCnv& converter, int32_t x, int32_t y, int32_t* hint, int64_t* sourceX,
                       int64_t* sourceY);

  // The magnification rounds of fit modes 1-3: round i (t = 0.002 i) calls
  // tryRound(f), which sets the converter up with 1 / f and answers 0 when
  // the frame is covered, else the growth the uncovered frame asks for
  // (its width or height ratio); f then grows by at least 1 + t. The last
  // round is the one with t = 0.048 (25 in all). The number of rounds run;
  // -1 (f unchanged after the failing round) when tryRound answers a
  // negative value or f stops being finite and positive.
  template <class F>
  static int32_t SearchMagnification(double* f, F&& tryRound) {
    for (int32_t round = 0; round < 25; ++round) {
      const double growth = tryRound(*f);
      if (growth == 0) return round + 1;
      if (!(growth > 0)) return -1;
      const double t = 0.002 * round;
      const double next = *f * (growth > 1 + t ? growth : 1 + t);
      if (!(next > 0) || !(next < 1e300)) return -1;
      *f = next;
    }
    return 25;
  }

  // The form of the REALZOOM pixel for every stage: kFormAuto (AVX2, two
  // pixels at once, or SSE4.1 where the processor has them), or one form
  // forced, for tests that compare them. Every form gives the same bytes.
  enum : int32_t { kFormAuto = 0, kFormPortable = 1, kFormSse41 = 2, kFormAvx2 = 3 };
  static void SetKernelForm(int32_t form);
  static bool HasKernelForm(int32_t form);

  int32_t GetFitMode() const { return fitMode_; }
  int32_t GetInterpolation() const { return interpolation_; }
  double GetRotation() const { return rotation_; }
  double GetHorizontalTilt() const { return horizontalTilt_; }
  double GetVerticalTilt() const { return verticalTilt_; }
  double GetAngleOfView() const { return angleOfView_; }
  double GetCurveScale() const { return curveScale_; }
  const QonZSplineCurve& GetCurve() const { return curve_; }
  bool IsSetUp() const { return setUp_ != 0; }
  // The made-up converter, which every thread's copy equals.
  const QonZDistortionCnv& GetConverter(int32_t thread) const {
    (void)thread;
    return converter_;
  }
  // The magnification factor the fit mode chose and the rounds it took.
  double GetMagnification() const { return magnification_; }
  int32_t GetFitRounds() const { return fitRounds_; }
  const QonZRect& GetSourceRequest() const { return sourceRequest_; }
  int32_t GetMarginH() const { return marginH_; }
  int32_t GetMarginV() const { return marginV_; }

private:
  int16_t MakeUpOrFail();
  int16_t SetUpConverter(double magnification);
  int16_t FitMagnification(const QonZRect& target);
  int16_t FitMode4(const QonZRect& bounds, const QonZVector2& centre);
  int16_t MappedRect(bool inner, QonZRect* out);

  QonZSplineCurve curve_;
  double curveScale_ = 1.0;
  int32_t fitMode_ = 2;
  int32_t interpolation_ = kBilinear;
  double rotation_ = 0;
  double horizontalTilt_ = 0;
  double verticalTilt_ = 0;
  double angleOfView_ = kDefaultAngleOfView;
  QonZDistortionCnv converter_;
  // Per part: its copy of the converter, made at BeginRect, and the
  // segment hint of its last line.
  struct PartState {
    QonZDistortionCnv converter;
    int32_t segmentHint = -1;
  };
  std::vector<PartState> parts_;
  uint8_t setUp_ = 0;
  QonZRect sourceBounds_;
  QonZRect sourceRequest_;
  QonZRect outRect_;
  int32_t marginH_ = 0;
  int32_t marginV_ = 0;
  // The pixel format at BeginRect, which the kernels check on either thread.
  int32_t pullFormat_ = 0;

  // The make-up's inputs besides the settings.
  double squaredLength_ = 0;
  QonZVector2 centre_;
  bool hasPerspective_ = false;
  QonZPerspectiveTransform perspective_;
  double magnification_ = 1.0;
  int32_t fitRounds_ = 0;
};
