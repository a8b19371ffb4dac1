// The drawing side shared by the metafile players: records' logical
// coordinates (doubles) go through the metafile's own mapping and a fixed
// outer scale and offset to device pixels of the destination context, and
// are drawn there through the context's own calls in sixteenths of a pixel
// (the context is set to that mapping for the play), so that playing into
// a recording context records the transformed drawing.
//
// The context's state is saved on construction and restored on
// destruction; saves and restores of the metafile nest inside.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ui/DeviceContext.h"

namespace plat {

// x' = ax x + bx, y' = ay y + by.
struct AxisAffine {
  double ax = 1, bx = 0, ay = 1, by = 0;
};

// A pen, brush or font of a metafile's object table, in its logical units.
struct MetaObject {
  enum Kind { kNone, kPen, kBrush, kFont } kind = kNone;
  Pen pen;  // width in logical units (0: one pixel)
  Brush brush;
  FontDescription font;  // height in logical units
};

class MetaCanvas {
public:
  // outer maps the metafile's device space to device pixels of dc (the
  // context's mapping at this moment composed in by the caller).
  MetaCanvas(DeviceContext* dc, const AxisAffine& outer, const MapState& logical);
  ~MetaCanvas();
  MetaCanvas(const MetaCanvas&) = delete;
  MetaCanvas& operator=(const MetaCanvas&) = delete;

  DeviceContext* Dc() const { return dc_; }
  MapState& Logical() { return st_.map; }
  // Fixed map modes (0.1 mm ... twips): extents are not changed by records.
  bool SetMapMode(int32_t mode);
  bool FixedMode() const { return st_.fixedMode; }
  void SetWindowOrg(int32_t x, int32_t y) { st_.map.windowOrg = Point{x, y}; }
  void SetViewportOrg(int32_t x, int32_t y) { st_.map.viewportOrg = Point{x, y}; }
  void SetWindowExt(int32_t cx, int32_t cy);
  void SetViewportExt(int32_t cx, int32_t cy);

  // Logical point to device pixels of dc.
  void ToDevice(double x, double y, double* dx, double* dy) const;
  // Device-space (of the metafile) rectangle to pixels of dc.
  Rect OuterRect(const Rect& r) const;

  void SelectObject(const MetaObject& o);
  void SelectStockObject(uint32_t id);
  void SetTextAlign(uint32_t a) { st_.align = a; }
  void SetTextColor(ColorRef c) { dc_->SetTextColor(c); }
  void SetBkColor(ColorRef c) { dc_->SetBkColor(c); }
  void SetBkMode(int32_t m) { dc_->SetBkMode(m); }
  void SetROP2(int32_t r) { dc_->SetROP2(r); }
  void SetPolyFillMode(int32_t m) { dc_->SetPolyFillMode(m); }

  bool SaveDC();
  // Negative: relative to the last save of this play; positive: absolute
  // among this play's saves. Others are ignored.
  void RestoreDC(int32_t level);

  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Rectangle(double l, double t, double r, double b);
  void Ellipse(double l, double t, double r, double b);
  void Polyline(const std::vector<std::pair<double, double>>& pts, bool polygon);
  // Figures of a poly-polygon, each closed, filled together.
  void PolyPolygon(const std::vector<std::vector<std::pair<double, double>>>& figures);
  void PolyBezier(const std::vector<std::pair<double, double>>& pts, bool fromCurrent);
  void PolylineTo(const std::vector<std::pair<double, double>>& pts);
  void BeginPath() { dc_->BeginPath(); }
  void EndPath() { dc_->EndPath(); }
  void AbortPath() { dc_->AbortPath(); }
  void CloseFigure() { dc_->CloseFigure(); }
  void FillPath() { ApplyBrush(), dc_->FillPath(); }
  void StrokePath() { ApplyPen(), dc_->StrokePath(); }
  void StrokeAndFillPath() { ApplyPen(), ApplyBrush(), dc_->StrokeAndFillPath(); }
  // A pixel; under R2_NOP only a recording destination receives it (for
  // its bounds).
  void SetPixel(double x, double y, ColorRef c);
  void Text(double x, double y, const std::string& utf8, uint32_t options, const Rect* logicalRect);
  void StretchDib(double x, double y, double w, double h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  const uint8_t* bits, size_t bitsBytes, const uint8_t* info, size_t infoBytes);
  // Clip in the metafile's device space: mode kRgnCopy (null: back to the
  // clip the play started with), kRgnAnd, kRgnOr, kRgnDiff.
  void ClipRegion(const std::vector<Rect>* rects, int32_t mode);
  void IntersectClipRect(double l, double t, double r, double b);

private:
  struct State {
    MapState map;
    bool fixedMode = false;
    uint32_t align = 0;
    MetaObject pen, brush, font;
  };
  int32_t Fine(double device) const;
  Point FinePoint(double x, double y) const;
  double ScaleX() const;
  double ScaleY() const;
  void ApplyPen();
  void ApplyBrush();
  void ApplyFont();
  void Figure(const std::vector<std::pair<double, double>>& pts);

  DeviceContext* dc_;
  AxisAffine outer_;
  State st_;
  std::vector<State> saved_;
  int32_t baseDepth_ = 0;
  std::vector<int32_t> depths_;  // dc depth of each save of the play
  std::optional<Region> startClip_;
  bool fontApplied_ = false;
  std::shared_ptr<Font> applied_;
  std::map<std::tuple<int32_t, int32_t, bool, int32_t, int32_t, std::string>, std::shared_ptr<Font>> fonts_;
};

// The play depth of this thread (nested plays into recording contexts).
struct MetaPlayDepth {
  MetaPlayDepth();
  ~MetaPlayDepth();
  bool TooDeep() const;
};

}  // namespace plat
