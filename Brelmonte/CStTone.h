// A small curve editor: points in the unit square joined by straight
// segments (mode 0) or a smooth curve, edited with the mouse. The left
// button drags a point or adds one where none is; the right button removes
// the point it went down on, never below two points. A point dragged past
// its neighbour takes its place in the order when the button is released.
//
// A plot smaller than one pixel each way takes no edits.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "ui/Bitmap.h"
#include "ui/DrawingTypes.h"
#include "ui/Window.h"

class CStTone : public plat::Window {
public:
  using Points = std::vector<std::pair<double, double>>;
  // Run after each edit when both it and its argument are set.
  using Callback = void (*)(int32_t argument);

  CStTone();
  ~CStTone() override;

  void SetMode(int32_t mode, bool redraw);
  // Two points (0, 0) and (1, 1).
  void Reset();
  // The points (each limited to the unit square), sorted into the curve.
  void SetPoints(const Points& points);
  const Points& GetPointList() const { return m_points; }

  // The plot area: the client rectangle inset by the handle size.
  plat::Rect PlotRect() const;
  plat::Point ToPixel(double x, double y) const;
  // False for a plot smaller than one pixel.
  bool ToPoint(int32_t px, int32_t py, double* x, double* y) const;
  // The first point whose handle square holds the pixel, or -1.
  int32_t HitTest(int32_t px, int32_t py) const;
  // The vertices of the curve's line as painted.
  std::vector<plat::Point> CurveLine();

  QonZSplineCurve m_curve;
  Points m_points;
  int32_t m_mode = 0;
  int32_t m_handle = 3;
  int32_t m_dragging = 0;
  int32_t m_rightHit = 0;
  int32_t m_selected = -1;
  int32_t m_dibReady = 0;
  Callback m_onChange = nullptr;
  int32_t m_onChangeArg = 0;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Rebuild();
  void TakeSortedPoints();
  void Changed();
  void Paint();
  void Draw(plat::DeviceContext& dc);

  std::shared_ptr<plat::Bitmap> m_dib;
};
