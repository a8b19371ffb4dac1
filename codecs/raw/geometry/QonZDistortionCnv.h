// Geometric model of lens-distortion and colour-fringe correction: a
// mapping between output coordinates (the corrected image) and source
// coordinates (the sensor image) made of a radial profile, a uniform scale,
// a rotation about the centre and a four-point perspective correction.
//
// A stage sets the converter up while it is configured; its worker threads
// then map points through it without locks. Nothing here writes the
// converter after Setup and SetOutputCentre: the integer lookup keeps its
// search hint with the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "codecs/raw/geometry/QonZQuadTransform.h"

// One segment of the forward radial curve in integers: squared output radius
// (rounded), factor in 16.16 and the factor's slope per squared pixel in
// 16.16 x 65536.
struct QonZDistortionKnot {
  int32_t x;
  int32_t factor;
  int32_t slope;
};

class QonZDistortionCnv : public QonZObjContents {
public:
  QonZDistortionCnv();
  ~QonZDistortionCnv() override = default;

  // Rebuilds the model. The profile's knots are (x, k): x = 1 stands for the
  // radius sqrt(squaredLength) / 2, k is the relative radial displacement,
  // multiplied here by the amount. A missing or one-knot profile, or an
  // amount within 1e-10 of 0, leaves the radial model off. With a
  // perspective block the scale goes to the perspective transform and the
  // radial model uses 1. Answers 0, or the curve's status when the scaled
  // profile could not be made (the rotation is set up all the same).
  int16_t Setup(const double& squaredLength, const QonZVector2& centre, const QonZSplineCurve* profile,
                double amount, double scale, double angle, const QonZPerspectiveTransform* perspective);
  // Output centre = source centre + offset (null: the source centre).
  int16_t SetOutputCentre(const QonZVector2* offset);

  QonZVector2 MapToSource(const QonZVector2& output) const;
  // The inverse of MapToSource; with neither the radial model nor the
  // rotation in force it divides by the scale, as MapToSource multiplies.
  QonZVector2 MapToOutput(const QonZVector2& source) const;

  // Integer form of MapToSource: a whole output pixel in (taken relative to
  // the rounded output centre), the source position in 16.16 out. segmentHint is the
  // caller's own search start for the knot table (any value; -1 for none),
  // updated to the segment used. For pixels and results within 32768 of the
  // centres, as the stages' tiles are.
  void MapToSourceFixed(int32_t x, int32_t y, int32_t* sourceX, int32_t* sourceY, int32_t* segmentHint) const;
  // The forward radial factor in 16.16 at a squared output radius, from the
  // knot table; the end factors beyond its ends.
  int32_t LookupFactorFixed(int64_t squaredRadius, int32_t* segmentHint) const;

  // Source rectangle that an output rectangle needs: without keepAspect the
  // bounding box of the mapped outline, with it the largest rectangle of the
  // input's aspect ratio inside the mapped outline. An all-zero rectangle
  // and -1 in status (when given) for a degenerate outline.
  QonZRectD SourceRectOf(const QonZRectD& output, bool keepAspect, int16_t* status = nullptr) const;
  // The same from source to output.
  QonZRectD OutputRectOf(const QonZRectD& source, bool keepAspect, int16_t* status = nullptr) const;
  // The mapped outline of a rectangle: its corners, and the centre lines'
  // crossings when it straddles them, with three points between each two.
  std::vector<QonZVector2> MappedOutline(const QonZRectD& r, bool toSource) const;

  const QonZSplineCurve& GetProfile() const { return profile_; }
  const QonZSplineCurve& GetForwardRadialCurve() const { return forwardRadial_; }
  const QonZSplineCurve& GetInverseRadialCurve() const { return inverseRadial_; }
  const QonZVector2& GetSourceCentre() const { return sourceCentre_; }
  const QonZVector2& GetOutputCentre() const { return outputCentre_; }
  int32_t GetSourceCentreFixedX() const { return sourceCentreFixed_[0]; }
  int32_t GetSourceCentreFixedY() const { return sourceCentreFixed_[1]; }
  int32_t GetOutputCentreRoundedX() const { return outputCentreRounded_[0]; }
  int32_t GetOutputCentreRoundedY() const { return outputCentreRounded_[1]; }
  double GetScale() const { return scale_; }
  double GetAngle() const { return angle_; }
  bool IsRadial() const { return radial_; }
  bool IsRotated() const { return rotated_; }
  bool HasPerspective() const { return perspectiveOn_; }
  int32_t GetSine() const { return sine_; }
  int32_t GetCosine() const { return cosine_; }
  int32_t GetKnotCount() const { return knotCount_; }
  const QonZDistortionKnot* GetKnots() const { return knots_.GetData(); }
  const QonZPerspectiveTransform& GetPerspective() const { return perspective_; }

private:
  int16_t SetupRadial(const double& squaredLength, const QonZSplineCurve* profile, double amount);
  void BuildKnotTable();
  void TakeCentreForms();

  QonZSplineCurve profile_;
  QonZVector2 sourceCentre_;
  double scale_ = 1.0;
  double angle_ = 0.0;
  double cosAngle_ = 1.0;
  double sinAngle_ = 0.0;
  bool radial_ = false;
  QonZSplineCurve forwardRadial_;
  QonZSplineCurve inverseRadial_;
  QonZVector2 outputCentre_;
  int32_t sourceCentreFixed_[2] = {0, 0};
  int32_t outputCentreRounded_[2] = {0, 0};
  int32_t knotCount_ = 0;
  QonZBuffer<QonZDistortionKnot> knots_;
  bool rotated_ = false;
  int32_t sine_ = 0;
  int32_t cosine_ = 0x10000;
  // The scale in 16.16 for the integer path when neither radial model nor
  // rotation carries it.
  int32_t scaleFixed_ = 0x10000;
  bool perspectiveOn_ = false;
  QonZPerspectiveTransform perspective_;
};

// Fills a profile curve from three develop parameters: strength a, shape b
// and minimum growth c. 50 knots x = 0.04 .. 2.0 with
// k = max(q x^4 + (p - q) x^2, guard), p = 0.4 (a - 0.5), q = 0.4 b
// (negated when p < 0); the guard keeps the distorted radius (k + 1) x
// growing by at least c x from knot to knot. -1 for a null curve or a
// negative a; the curve's status (curve emptied) when it cannot be set.
int16_t BuildDistortionProfile(QonZSplineCurve* curve, double a, double b, double c);

// Rectangle search over a closed outline (first point repeated at the end).
struct QonZOutlineEdge {
  QonZVector2 start;
  QonZVector2 direction;  // unit length
  double length = 0;
};
struct QonZRay {
  QonZVector2 point{0, 0};
  QonZVector2 direction{1, 0};
};

// Bounding box of the points; -1 with fewer than 2 points or a width or
// height not above 1e-10.
int16_t BoundingBoxOfPoints(const QonZVector2* points, int32_t count, QonZRectD* out);
// Crossing of two lines: parameters along each (line 2's measured in its
// direction's units) and the point; 0 for parallel lines that do not
// coincide. Coinciding lines cross at line 2's point.
int IntersectLines(const QonZRay& line1, const QonZRay& line2, double* t1, double* t2, QonZVector2* point);
// Box spanned by the nearest outline crossings of the four diagonal rays of
// aspect a from the centre.
QonZRectD InscribedRectAtCentre(const std::vector<QonZOutlineEdge>& edges, const QonZVector2& centre, double aspect);
// Cuts the box through every outline point inside it, keeping the largest
// part each time. -1 with fewer than 2 points.
int16_t ShrinkBoxToOutline(QonZRectD* box, const QonZVector2* points, int32_t count);
// Largest box of about aspect a inside the outline, searched from the start
// centre. -1 for a degenerate outline or box.
int16_t LargestAspectRectInOutline(const QonZVector2* points, int32_t count, double aspect,
                                   const QonZVector2& startCentre, QonZRectD* out);
