// The window-free tone-curve surface: control points in unit coordinates
// (input x, output y, both 0..1) mapped onto a plot area with an output bar
// on the left and an input bar below, composed into a display layer of
// bitmap elements (background, grid, curve, one marker per point, bars),
// hit-tested, added, removed, moved and dragged with the pointer read
// through the device interface.
//
// Geometry of a local rectangle (l, t, r, b): plot area (l + 11, t, r,
// b - 11), output bar (l, t, l + 10, b - 10), input bar (l + 10, b - 11, r,
// b). Pixels are 4 bytes blue, green, red, alpha (uint32_t 0xAARRGGBB).
#pragma once

#include <cstdint>
#include <vector>

#include "Brelmonte/TccbAccess.h"
#include "Brelmonte/TccbDeviceInterface.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/drawing/TccbCurvePlot.h"

class QonZBSBase;
class QonZTccb;

struct TccbCurvePoint {
  double x = 0;
  double y = 0;
};

class TccbToneCurve : public virtual DeviceInterface, public virtual TccbAccess {
public:
  enum : int32_t { kMarkerNormal = 0, kMarkerSelected = 1, kMarkerDisabled = 2, kMarkerIndicator = 3 };
  // Colour slots: background enabled and disabled, light and dark frame edge.
  enum : int32_t { kColorBack = 0, kColorDisabledBack = 1, kColorLight = 2, kColorDark = 3 };
  // A dragged or moved point's x stays within these.
  static constexpr double kMinX = 0.002, kMaxX = 0.999;

  TccbToneCurve();
  ~TccbToneCurve() override;
  TccbToneCurve(const TccbToneCurve&) = delete;
  TccbToneCurve& operator=(const TccbToneCurve&) = delete;

  // (left + trunc(w x), top + trunc(h - h y)) on the plot area.
  virtual QonZPoint* CurveToScreen(QonZPoint* out, double x, double y);
  // The pixel limited to the plot area's edges (inclusive), as unit
  // coordinates.
  virtual TccbCurvePoint* ScreenToCurve(TccbCurvePoint* out, const QonZPoint& pixel);
  // Input and output level 0..255 for the readout: the output is the
  // curve's straight-segment value at x.
  virtual QonZPoint* GetCurveValue(QonZPoint* out, double x);
  // Rebuilds the display layer.
  virtual void Draw();
  // Shows the display layer over area; nothing here.
  virtual void Present(const QonZRect& area, bool paint);
  virtual QonZTccb* MakeGridImage(const QonZRect& rect);
  virtual QonZTccb* MakeBackgroundImage(const QonZRect& rect);
  virtual QonZTccb* MakeOutputBarImage(const QonZRect& rect, bool reversed);
  virtual QonZTccb* MakeInputBarImage(const QonZRect& rect, bool reversed);
  virtual QonZRect* GetPlotRect(QonZRect* out, const QonZRect& rect);
  virtual QonZRect* GetOutputBarRect(QonZRect* out, const QonZRect& rect);
  virtual QonZRect* GetInputBarRect(QonZRect* out, const QonZRect& rect);
  virtual QonZRect* GetControlRect(QonZRect* out);
  virtual QonZRect* GetLocalRect(QonZRect* out);
  virtual QonZRect* GetPlotArea(QonZRect* out);
  // The control's rectangle in its parent: default markers, grid and bars
  // made, the identity curve.
  virtual void Create(const QonZRect& rect);
  // Draw, then Present over the local rectangle.
  virtual void Redraw(bool paint);
  // Only records the rectangle before Create; afterwards grid and bars are
  // made again for it.
  virtual void Resize(const QonZRect& rect, bool paint);
  // Selects the point and moves it with the pointer while the primary
  // button is held, and, when it was held, last to where the pointer is
  // once it is let go; the dragged point is followed through the
  // re-sorting.
  virtual void DragPoint(int32_t index, plat::Window* window);
  // The points become (0, 0) and (1, 1).
  virtual void ResetCurve(bool paint);
  // Copies of the given images, or the drawn defaults for nulls.
  virtual void CreateMarkerImages(QonZTccb* normal, QonZTccb* selected, QonZTccb* disabled);

  void SetEnabled(bool enabled, bool paint);
  bool IsEnabled() const { return m_enabled != 0; }
  void SetMarkerKind(int32_t index, int32_t kind, bool paint);
  QonZTccb* GetMarkerImage(int32_t kind);
  // The valid rectangle of the normal marker image; all zero without one.
  QonZRect* GetMarkerRect(QonZRect* out);
  QonZBSBase* GetMarkerElement(int32_t index);
  // The point whose marker, centred on it, holds the pixel; -1.
  int32_t HitTest(const QonZPoint& pixel);
  // A point at the pixel when it lies inside the plot area (half-open):
  // its index after sorting, or -1.
  int32_t AddPoint(const QonZPoint& pixel, bool paint);
  void RemovePoint(int32_t index, bool paint);
  // Moves the point to the pixel (x kept within kMinX..kMaxX): its index
  // after the re-sorting, or -1 for an index outside the points.
  int32_t MovePoint(int32_t index, const QonZPoint& pixel, bool paint);
  bool GetPoint(int32_t index, TccbCurvePoint* out);
  int32_t GetPointCount() { return Curve().GetCount(); }
  // A copy of the points (0), -1 for a null out.
  int16_t GetCurve(QonZSplineCurve* out);
  // The source's points without sorting: 0, or -1 for null or fewer than 2
  // points (the curve stays).
  int16_t SetCurve(const QonZSplineCurve* source, bool paint);
  void SetSmooth(int32_t value, bool paint);
  int32_t GetSmooth() const { return m_smooth; }
  void SetBackgroundColor(uint32_t pixel, bool paint);
  void SetDisabledColor(uint32_t pixel, bool paint);
  uint32_t GetColor(int32_t slot) const { return slot >= 0 && slot < 4 ? m_colors[slot] : 0; }
  // Colours 2 and 3 (the frame edges), taking effect with the next images.
  void SetFrameColors(uint32_t light, uint32_t dark);
  void SetBarsReversed(bool reversed) { m_barsReversed = reversed ? 1 : 0; }
  int32_t GetSelected() const { return m_selected; }
  bool IsCreated() const { return m_created != 0; }
  QonZLayer& Display() { return m_display; }
  // The display layer flattened over the local rectangle: each element in
  // order, its alpha scaled by the element's opacity factor f (a f / 255),
  // blended over what lies below (rounded to nearest).
  std::vector<uint32_t> Compose();

protected:
  // The curve the point operations act on.
  virtual QonZSplineCurve& Curve() { return m_curve; }
  // Appends an element holding a copy of image (placed with its origin at
  // origin, alpha scaled by opacity); false when nothing was appended.
  bool AppendImage(QonZTccb* image, const QonZPoint& origin, int32_t opacity);
  // Element 0 made again from the background image.
  void RebuildBackground();
  void ReplaceMarker(int32_t index, int32_t kind);
  int32_t MarkerKindOf(int32_t index) const;
  void ClearDisplay();
  void DeleteImages();
  void MakeFrameImages();
  // The points set with one of them replaced and re-sorted; the new index
  // of that point. The selection follows its point.
  int32_t ReplaceSorted(QonZSplineCurve& curve, int32_t index, const QonZVector2& value);
  // A square outline of the rectangle, top and left light, bottom and
  // right dark (a new 4-byte image).
  QonZTccb* MakeOutline(const QonZRect& r, uint32_t light, uint32_t dark);
  static void DeleteImage(QonZTccb*& image);

  uint8_t m_created = 0;
  QonZSplineCurve m_curve;
  int32_t m_smooth = 0;
  TccbCurvePlot m_plotter;
  uint8_t m_enabled = 1;
  uint8_t m_barsReversed = 0;
  QonZRect m_controlRect;
  QonZRect m_plotArea;
  QonZLayer m_display;
  // Opacity factor of each display element (255: none).
  std::vector<int32_t> m_opacity;
  QonZTccb* m_markerImage[4] = {nullptr, nullptr, nullptr, nullptr};
  QonZTccb* m_gridImage = nullptr;
  QonZTccb* m_outputBarImage = nullptr;
  QonZTccb* m_inputBarImage = nullptr;
  uint32_t m_colors[4] = {0xFFFFFFFFu, 0xFF808080u, 0xFFFFFFFFu, 0xFFA0A0A0u};
  int32_t m_firstMarker = 0;
  int32_t m_selected = -1;
};
