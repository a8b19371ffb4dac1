// A device-independent tone-curve editor: control points of a curve from
// (0, 0) to (1, 1) shown in a display rectangle, hit by their markers,
// added, removed and dragged with the mouse it polls through its device.
// The curve runs straight between its points; the picture is a tiled image
// that the present operation shows.
#pragma once

#include <cstdint>
#include <vector>

#include "Brelmonte/TccbAccess.h"
#include "Brelmonte/TccbDeviceInterface.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"

class QonZTccb;

struct TccbCurvePoint {
  double x = 0;
  double y = 0;
};

class TccbToneCurve : public virtual DeviceInterface, public virtual TccbAccess {
public:
  static constexpr int32_t kMarkerHalf = 3;   // markers are 7 x 7 pixels
  static constexpr double kMinSpacing = 1.0 / 255;
  static constexpr int32_t kOutputMax = 255;  // output units: 0..255

  TccbToneCurve();
  virtual ~TccbToneCurve();

  // The straight line through (0, 0) and (1, 1) shown in rect; 0.
  virtual int16_t Setup(const QonZRect& rect);
  // The first point whose marker (centred on its window position) holds
  // the window point; -1.
  int32_t HitTest(const QonZPoint& p) const;
  // A point at the window point, unless it lies outside the rectangle, at
  // or beyond the end points' x, or closer than kMinSpacing to a point;
  // its index or -1.
  int32_t AddPoint(const QonZPoint& p, bool redraw);
  // An inner point (the end points stay); false otherwise.
  bool RemovePoint(int32_t index, bool redraw);
  bool GetPoint(int32_t index, TccbCurvePoint* out) const;
  int32_t GetCount() const { return int32_t(points_.size()); }
  void SetPoints(const std::vector<TccbCurvePoint>& points);
  // Follows the mouse with the point while the primary button is held,
  // polling the device and yielding at every step; the end points move
  // only up and down, inner points stay between their neighbours.
  void DragPoint(int32_t index, plat::Window* window);
  TccbCurvePoint WindowToCurve(const QonZPoint& p) const;
  QonZPoint CurveToWindow(const TccbCurvePoint& c) const;
  // Curve values in output units (0..255).
  void CurveToOutput(const TccbCurvePoint& c, int32_t* x, int32_t* y) const;
  // A disabled editor draws grey and refuses edits.
  void SetEnabled(bool enabled, bool redraw);
  bool IsEnabled() const { return enabled_; }
  void SetRect(const QonZRect& rect, bool redraw);
  QonZRect GetDisplayRect() const { return rect_; }
  // Renders the picture and hands the area to the present operation.
  void Draw(const QonZRect& area, bool draw);
  // Shows the picture (the window's task); nothing here.
  virtual void Present(const QonZRect& area, bool draw);
  QonZTccb* GetPicture() const { return picture_; }

  int32_t m_currentPoint = -1;

  // The output of a point list at x (straight between its points).
  static double Evaluate(const std::vector<TccbCurvePoint>& points, double x);
  // Inserts c into a sorted list unless it lies at or beyond the end
  // points' x or closer than kMinSpacing to a point; its index or -1.
  static int32_t InsertPoint(std::vector<TccbCurvePoint>* points, const TccbCurvePoint& c);

protected:
  void Redraw() { Draw(rect_, true); }
  // The curve shown and edited.
  std::vector<TccbCurvePoint> points_;

private:
  void Render();
  QonZRect rect_;
  bool enabled_ = true;
  QonZTccb* picture_ = nullptr;
};
