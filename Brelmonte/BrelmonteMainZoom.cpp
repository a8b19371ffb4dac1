// Main controller: the preview's zoom transform. Zoom types and layer modes,
// fitting, the zoom steps of the menu, the wheel and the right button, the
// transfer of a zoom to the next frame, the scroll values, and the mapping
// of a window point to an image point and a colour.
//
// Scroll values come from products of extents and factors: they are
// computed in 64 bits (or doubles) and saturated to the 16-bit and 32-bit
// ranges of their results.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/BrelmonteFunctionIds.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonG/ui/QonGTccbPicView.h"
#include "display/QonGLayer.h"
#include "display/ui/QonXLayerDisp.h"
#include "display/ui/QonXPicView.h"

namespace {

using ZoomTrace = BrelmonteMainTrace;

// SetZoomType indexes this table with its type less one, so type 1 is a scale of 0.25, type 3 is
// 1.0 and type 5 is 4.0.
constexpr double kFixedScales[5] = {0.25, 0.5, 1.0, 2.0, 4.0};

// NaN is the one value unequal to itself. It gives 0 here because a clamp would let it through,
// and its conversion to an integer is undefined.
int32_t Sat32(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

int16_t Sat16(double v) {
  if (!(v == v)) return 0;
  return int16_t(std::clamp(v, double(INT16_MIN), double(INT16_MAX)));
}

// The sum is taken in 64 bits so that two large edges can't overflow. The division truncates
// towards zero, so edges -3 and 0 give -1.
QonZPoint Centre(const QonZRect& r) {
  return QonZPoint(int32_t((int64_t{r.left} + r.right) / 2), int32_t((int64_t{r.top} + r.bottom) / 2));
}

// Mapping a rectangle, an empty one to (0, 0, 0, 0).
QonZRect MapRect(const QonZScaleOffset& t, const QonZRect& r) { return r.IsEmpty() ? QonZRect() : t.TransformRect(r); }

// Scales by one ratio for both axes and sets the offset so that the two centres meet. A 200 x 100
// source in a 100 x 100 destination, both at the origin, has ratios 0.5 and 1. The smaller fits
// all of it at offset (0, 25), while the larger covers the destination and overhangs at the sides.
int16_t Fit(QonZScaleOffset* t, const QonZRect& source, const QonZRect& destination, double minimum, double maximum,
            bool larger) {
  const double sw = double(source.right) - source.left, sh = double(source.bottom) - source.top;
  const double dw = double(destination.right) - destination.left, dh = double(destination.bottom) - destination.top;
  // An extent below 1 on either side leaves the transform untouched, which also keeps the
  // divisions below from a zero divisor.
  if (t == nullptr || sw < 1 || sh < 1 || dw < 1 || dh < 1) return kFitRectEmpty;
  double ratio = larger ? std::max(dw / sw, dh / sh) : std::min(dw / sw, dh / sh);
  // The maximum is applied last, so it wins if the two limits cross.
  ratio = std::min(std::max(ratio, minimum), maximum);
  const double scx = (double(source.left) + source.right) / 2, scy = (double(source.top) + source.bottom) / 2;
  const double dcx = (double(destination.left) + destination.right) / 2;
  const double dcy = (double(destination.top) + destination.bottom) / 2;
  return t->Set(ratio, QonZVector2(dcx - ratio * scx, dcy - ratio * scy));
}

}  // namespace

int16_t FitRect(QonZScaleOffset* t, const QonZRect& source, const QonZRect& destination, double minimum,
                double maximum) {
  return Fit(t, source, destination, minimum, maximum, false);
}

int16_t FitRect2(QonZScaleOffset* t, const QonZRect& source, const QonZRect& destination, double minimum,
                 double maximum) {
  return Fit(t, source, destination, minimum, maximum, true);
}

// The comparisons are strict, so a scale that is already a step moves on to the next one: 0.5 goes
// in to 0.6667 and out to 0.3333. The two lists differ: 2 goes in to 4, but 4 goes out to 3. Past
// the last step the scale comes back unchanged.
double BrelmonteMain::NextZoomStep(double s, bool zoomIn) {
  static const double kIn[] = {0.25, 0.3333, 0.5, 0.6667, 1, 2, 4};
  static const double kOut[] = {4, 3, 2, 1, 0.6667, 0.5, 0.3333, 0.25};
  if (zoomIn) {
    for (double v : kIn)
      if (v > s) return v;
  } else {
    for (double v : kOut)
      if (v < s) return v;
  }
  return s;
}

// ---- preview area and modes ---------------------------------------------------------

bool BrelmonteMain::SetPreviewRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t redraw) {
  ZoomTrace t("BrelmonteMain::SetPreviewRect", __LINE__);
  const QonZRect r(left, top, right, bottom);
  // An unchanged rectangle ends here, before any layout, and the false result tells the caller
  // that nothing was done.
  if (r == previewRect_) return false;
  previewRect_ = r;
  // The caption scale follows the thumbnail list's cell (none for an area
  // narrower than six pixels).
  const int32_t w = int32_t((int64_t{right} - left) / 6);
  // A cell height of 1.16 times the width gives (1.16 - 1.02) * 7.142857 = 1, so the scale is then
  // textSizeFactor_ itself. It falls to zero at 1.02 times the width.
  if (w > 0) textScale_ = (double(CalcKomaHeight(w)) / w - 1.02) * 7.142857142857142 * textSizeFactor_;
  // Has to come before the fit below, which works on the picViewRect_ computed in this call from
  // the new previewRect_.
  SetPicViewArea(redraw != 0);
  if (zoomType_ == 0) FitLayer(QonZRect(), false, false);
  // The icons over the cells follow the new cell size.
  if (displayType_ != 1) ResizeMarkLayer();
  // Every cell's caption takes the new scale, not only those made from now
  // on: the captions of one screen are of one size.
  if (displayType_ == 25 || displayType_ == 100 || displayType_ == 1000) {
    for (int32_t k = 0; k < GetCellCount(); ++k)
      if (CellLayerHasContent(k)) GetCellLayer(k)->SetTextScale(textScale_);
  }
  if (redraw) InvalidateKoma(-1);
  return true;
}

void BrelmonteMain::SetPicViewArea(bool relayout) {
  ZoomTrace t("BrelmonteMain::SetPicViewArea", __LINE__);
  // The preview's side panel takes its part off the picture area (laid
  // out only, nothing drawn); the list layouts show no panel.
  picViewRect_ = displayType_ == 1 ? TakeOffPreviewPanel(previewRect_, previewRect_, nullptr) : previewRect_;
  GetPicView().SetClientRect(picViewRect_);
  if (displayType_ == 1000 && relayout) {
    const double rows = GetKomaRows(1000);
    // A partly visible row gets a full row of six cells: 4.2 rows make 30 cells. The small
    // subtraction keeps a rounding error just above a whole number, such as 4.00000000001, from
    // adding a seventh set of cells beyond the 24 needed.
    const double cells = 6.0 * std::ceil(rows - 1e-10);
    if (cells != double(GetCellCount())) SetDisplayType(1000, true, true);
  }
}

void BrelmonteMain::SetLayerMode(int32_t mode, bool /*leaveTrimming*/) {
  ZoomTrace t("BrelmonteMain::SetLayerMode", __LINE__);
  // Must run before layerMode_ is overwritten. Other modes, 12 among them, are not remembered, so
  // previousLayerMode_ keeps the last of these six that was left.
  if (layerMode_ == 0 || layerMode_ == 1 || layerMode_ == 2 || layerMode_ == 5 || layerMode_ == 6 || layerMode_ == 7)
    previousLayerMode_ = layerMode_;
  // These modes put the zoom type at 6 whatever it was before, without touching the zoom itself.
  if (mode == 5 || mode == 6 || mode == 7) zoomType_ = 6;
  layerMode_ = mode;
  if (mode != 12) freeDraw_ = 0;
  trimming_ = mode == 12 ? 1 : 0;
  UpdateDispLayer(true);
  UpdateDialogControls();
  UpdateZoomText();
}

void BrelmonteMain::SetZoomType(int32_t z, int32_t /*option*/) {
  ZoomTrace t("BrelmonteMain::SetZoomType", __LINE__);
  // From type 0 or 6 the chosen scale is applied but the type is stored as 6. From a fixed type
  // the new type is stored as it is: choosing 3 gives type 6 after 0, but type 3 after 2, with
  // scale 1.0 both times.
  const auto carried = [this](int32_t fixed) { return zoomType_ == 0 || zoomType_ == 6 ? 6 : fixed; };
  if (z == 0) {
    zoomType_ = 0;
    FitLayer(QonZRect(), false, false);
    SetLayerMode(kLayerNormal, true);
  } else if (z == 7) {
    zoomType_ = carried(7);
    FitLayer(QonZRect(), false, false);
  } else if (z == 6) {
    // Type 6 keeps the current zoom_. In the trimming mode the layer mode stays too, and only the
    // mode remembered for later is reset.
    zoomType_ = 6;
    if (layerMode_ == kLayerTrimming)
      previousLayerMode_ = 0;
    else
      SetLayerMode(kLayerNormal, true);
  } else if (z >= 1 && z <= 5) {
    zoomType_ = carried(z);
    // The point and its target are the same here, the middle of the picture area, so the zoom is
    // made about what is seen at the centre.
    ZoomLayer(Centre(picViewRect_), kFixedScales[z - 1], false);
  }
  // Reached for every value of z. One outside 0 to 7 changes neither type nor zoom and only
  // refreshes the display and controls.
  InvalidateKoma(-1);
  UpdateDialogControls();
  UpdateZoomText();
}

// ---- fitting and zooming ------------------------------------------------------------

int16_t BrelmonteMain::FitLayer(const QonZRect& rect, bool testOnly, bool redraw) {
  ZoomTrace t("BrelmonteMain::FitLayer", __LINE__);
  // A test call reports -1 when the fit would change the zoom and 0 when it would not, and stores
  // nothing. Without a preview layer, or outside display type 1, a test also gives -1. A real call
  // gives 0.
  int16_t result = testOnly ? -1 : 0;
  if (displayType_ != 1 || previewLayer_ == nullptr) return result;
  QonZRect r = rect;
  if (r.Width() <= 0 || r.Height() <= 0) {
    r = QonZRect();
    // The trimmed part is used only with a preview element, a single selected record and a current
    // one. Otherwise r stays empty, the fit below is refused and the zoom remains as it was. Mode
    // 12 fits the whole preview instead.
    if (fitToTrimming_ && layerMode_ != 12) {
      BrelmonteFileData* current = GetCurrentFileData();
      if (previewLayer_->FindPreviewElement() != nullptr && BrelmonteSelectedCount.load() == 1 && current) {
        QonZRect out;
        current->GetOutputRect(&out);
        // A record without an output rectangle is fitted by the valid part of its main image, so
        // that r is not left empty merely for want of trimming.
        if (out.IsEmpty()) current->GetMainImageValidRect(&out, false);
        r = MapRect(previewLayer_->GetPreviewPlacement(), out);
      }
    } else {
      r = previewLayer_->GetPreviewBoundingRect();
    }
  }
  // l starts as the present zoom, so a refused fit leaves it equal to zoom_. The first fit finds
  // where r lands in the picture area in whole pixels. The second takes the larger ratio onto that
  // rounded rectangle, so that rounding leaves no uncovered strip along one side.
  QonZScaleOffset l = zoom_, identity;
  if (FitRect(&identity, r, picViewRect_, 0, 1000) == 0) {
    const QonZRect r2 = MapRect(identity, r);
    FitRect2(&l, r, r2, 0, 1000);
  }
  if (testOnly) return (l != zoom_) ? int16_t(-1) : int16_t(0);
  zoom_ = l;
  // The selection layer is given the transform separately, so each change of zoom_ has to be
  // passed on, as the other methods here that set it also do.
  if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetDisplayTransform(zoom_);
  if (redraw) InvalidateKoma(-1);
  return result;
}

void BrelmonteMain::ZoomLayer(const QonZPoint& p, double s, bool centre) {
  ZoomTrace t("BrelmonteMain::ZoomLayer", __LINE__);
  if (previewLayer_ == nullptr) return;
  plat::DeviceContext* dc = GetDrawDC();
  // With centre set, the point p is to end up in the middle of the picture area; otherwise its
  // target is p itself and it stays where it is in the window.
  const QonZPoint target = centre ? Centre(picViewRect_) : p;
  QonGDevelopPicView& view = GetPicView();
  // The display must hold the controller's zoom before the view works on it. The view then makes
  // the change, and its transform is read back into zoom_, which is the value the fitting,
  // scrolling and point mapping use.
  LayerZoomUpdate(&GetLayerDisp(), zoom_);
  view.ZoomAt(dc, previewLayer_, s, &p, &target, false);
  zoom_ = view.GetViewTransform();
  if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetDisplayTransform(zoom_);
  InvalidateKoma(-1);
  ReleaseDrawDC(dc);
}

void BrelmonteMain::PicViewZoom(plat::DeviceContext* /*dc*/, int32_t x, int32_t y, bool zoomIn) {
  ZoomTrace t("BrelmonteMain::PicViewZoom", __LINE__);
  if (displayType_ != 1 || previewLayer_ == nullptr) return;
  // At the last step NextZoomStep returns the present scale, so the call no longer magnifies but
  // still asks for the point to be centred.
  ZoomLayer(QonZPoint(x, y), NextZoomStep(zoom_.GetScale(), zoomIn), true);
  InvalidateKoma(-1);
  UpdateDialogControls();
  UpdateZoomText();
}

void BrelmonteMain::PicViewRButtonDblClk(plat::DeviceContext* /*dc*/, int32_t x, int32_t y) {
  ZoomTrace t("BrelmonteMain::PicViewRButtonDblClk", __LINE__);
  // Only the zoom depends on these conditions; the refresh below runs in any case.
  if (displayType_ == 1 && previewLayer_ != nullptr && layerMode_ == kLayerNormal && zoomType_ == 6)
    ZoomLayer(QonZPoint(x, y), 1.0, false);
  InvalidateKoma(-1);
  UpdateDialogControls();
  UpdateZoomText();
}

void BrelmonteMain::PicViewRButtonDown(plat::DeviceContext* dc, int32_t x, int32_t y, int32_t mode) {
  ZoomTrace t("BrelmonteMain::PicViewRButtonDown", __LINE__);
  if (displayType_ != 1 || previewLayer_ == nullptr) return;
  // A mode of -1 stands for the current layer mode; other values override it for this call alone.
  if (mode == -1) mode = layerMode_;
  if (mode == 0 && zoomType_ == 6) {
    LayerZoomUpdate(&GetLayerDisp(), zoom_);
    bool warning = false;
    // The level warning is switched off before the drag starts, and the layer is drawn once
    // without it if there is a device context to draw on.
    if (previewLayer_->GetLevelWarning(&warning) == 0 && warning) {
      ZoomTrace off("BrelmonteMain::TurnOffHilightAndRedraw()", __LINE__);
      previewLayer_->SetLevelWarning(false, false);
      if (dc != nullptr) GetLayerDisp().DrawLayer(dc, picViewRect_, previewLayer_);
    }
    QonGDevelopPicView& view = GetPicView();
    bool changed = false;
    view.DragZoom(dc, x, y, previewLayer_, 2, &changed);
    zoom_ = view.GetViewTransform();
    if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetDisplayTransform(zoom_);
    InvalidateKoma(-1);
    UpdateDialogControls();
    UpdateZoomText();
  } else if (mode == 2) {
    const double s = zoom_.GetScale();
    if (s <= 0.25) return;
    // Goes down to the next smaller fixed scale: 0.4 gives type 1 (0.25), 1 gives type 2 (0.5), 3
    // gives type 4 (2.0), and anything above 4 gives type 5 (4.0). At 0.25 or less there is
    // nothing lower, hence the return above.
    SetZoomType(s <= 0.5 ? 1 : s <= 1 ? 2 : s <= 2 ? 3 : s <= 4 ? 4 : 5, 0);
  }
}

// Carries the old frame's view over to the new one: z and the old rectangles describe the frame
// just left, while the preview layer is already the new one. The reference is the trimmed part or
// the whole preview, as in FitLayer.
int16_t BrelmonteMain::UpdateLayerMap(const QonZScaleOffset& z, const QonZRect& oldReference,
                                      const QonZRect& oldTrimming) {
  ZoomTrace t("BrelmonteMain::UpdateLayerMap", __LINE__);
  if (previewLayer_ == nullptr || displayType_ != 1 || zoomType_ == 0) return -1;
  QonZRect before = oldReference;
  QonZRect after = previewLayer_->GetPreviewBoundingRect();
  if (fitToTrimming_ && layerMode_ != 12) {
    before = oldTrimming;
    after = QonZRect();
    // Without a current record the rectangle stays empty, and the test for empty references below
    // then keeps the zoom.
    if (BrelmonteFileData* current = GetCurrentFileData()) current->GetOutputRect(&after);
  }
  if (after == before) return -1;
  // An empty reference on either side gives no proportion: the new layer
  // keeps the zoom it was built with.
  const double oldLong = std::max(double(before.Width()), double(before.Height()));
  const double newLong = std::max(double(after.Width()), double(after.Height()));
  if (before.IsEmpty() || after.IsEmpty() || !(oldLong > 0) || !(newLong > 0)) return -1;
  // Keeps the long side equally long in the window: at scale 0.5, going from 6000 to 3000 units
  // gives 1.0, which is 3000 pixels both times.
  const double scale = z.GetScale() * oldLong / newLong;
  const QonZPoint c = Centre(picViewRect_);
  const QonZVector2 p = z.InverseTransformPoint(QonZVector2(c.x, c.y));
  // The layer point at the window's centre keeps its relative place: 1500 in an old width of 6000
  // is a quarter, so 750 in a new width of 3000, both starting at 0.
  const double x = (p.x - before.left) * after.Width() / double(before.Width()) + after.left;
  const double y = (p.y - before.top) * after.Height() / double(before.Height()) + after.top;
  QonZScaleOffset next;
  // The offset brings that point back to the centre: for c.x = 400, x = 750 and scale 1 it is
  // -350. zoom_ is replaced only when the transform accepts the values.
  if (scale != 0 && std::isfinite(scale) && next.Set(scale, QonZVector2(c.x - x * scale, c.y - y * scale)) == 0) {
    zoom_ = next;
    if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetDisplayTransform(zoom_);
    InvalidateKoma(-1);
  }
  return -1;
}

int16_t BrelmonteMain::LayerZoomUpdate(QonXLayerDisp* display, const QonZScaleOffset& placement) {
  // An equal transform is not sent again, so callers can synchronise before each use of the
  // display at little cost.
  if (display == nullptr || !(placement != display->GetView())) return 0;
  display->LayerZoomUpdate(placement);
  return 0;
}

// ---- scroll values ------------------------------------------------------------------

namespace {

// The extents of the preview's scrolling in layer units: B the preview's
// bounding rectangle, W the picture area mapped back, U their union.
struct ScrollExtents {
  QonZRectD b, w, u;
  // Factors from layer units to scroll units, below 1 only when the union is too long for 16 bits.
  double kx = 1, ky = 1;
};

bool PreviewExtents(QonGLayer* layer, const QonZScaleOffset& zoom, const QonZRect& area, ScrollExtents* e) {
  if (layer == nullptr) return false;
  const QonZRect b = layer->GetPreviewBoundingRect();
  e->b = QonZRectD(b.left, b.top, b.right, b.bottom);
  e->w = zoom.InverseTransformRectD(QonZRectD(area.left, area.top, area.right, area.bottom));
  e->u = QonZRectD(std::min(e->b.x1, e->w.x1), std::min(e->b.y1, e->w.y1), std::max(e->b.x2, e->w.x2),
                   std::max(e->b.y2, e->w.y2));
  const double uw = e->u.x2 - e->u.x1, uh = e->u.y2 - e->u.y1;
  // A union 65534 units wide gives 0.5, so its scaled width is just 32767. Positions and pages
  // take the same factor and keep their proportions.
  e->kx = uw > 32767 ? 32767 / uw : 1;
  e->ky = uh > 32767 ? 32767 / uh : 1;
  return true;
}

}  // namespace

// Fills total, position and page, horizontal in 0 to 2 and vertical in 3 to 5. With the preview
// over 0 to 6000 and the window over 1500 to 3500, the horizontal values are 6000, 1500 and 2000.
int16_t BrelmonteMain::GetScrollInfo(int16_t out[6], int32_t argument) {
  if (out == nullptr) return -1;
  if (displayType_ != 1) {
    // The list scrolls vertically in rows; the argument forces a bar.
    std::fill(out, out + 6, int16_t(0));
    int32_t total = 0, first = 0, page = 0;
    if (!GetListScrollInfo(&total, &first, &page, argument != 0)) return -1;
    out[3] = Sat16(total);
    out[4] = Sat16(first);
    out[5] = Sat16(page);
    return 0;
  }
  ScrollExtents e;
  // Zoom type 0 has no scroll values, so scrolling by lines fails there as well.
  if (zoomType_ == 0 || !PreviewExtents(previewLayer_, zoom_, picViewRect_, &e)) return -1;
  out[0] = Sat16(std::trunc((e.u.x2 - e.u.x1) * e.kx));
  // A window reaching beyond the image's left edge would give a negative position; it is held at
  // 0.
  out[1] = Sat16(std::trunc(std::max(0.0, (e.w.x1 - e.b.x1) * e.kx)));
  out[2] = Sat16(std::trunc((e.w.x2 - e.w.x1) * e.kx));
  out[3] = Sat16(std::trunc((e.u.y2 - e.u.y1) * e.ky));
  out[4] = Sat16(std::trunc(std::max(0.0, (e.w.y1 - e.b.y1) * e.ky)));
  out[5] = Sat16(std::trunc((e.w.y2 - e.w.y1) * e.ky));
  return 0;
}

int16_t BrelmonteMain::ScrollPreviewTo(int32_t pos, bool vertical) {
  if (displayType_ != 1 || zoomType_ == 0) return -999;
  int16_t info[6];
  ScrollExtents e;
  if (GetScrollInfo(info, 0) != 0 || !PreviewExtents(previewLayer_, zoom_, picViewRect_, &e)) return -1;
  // The position difference in layer units, then in window pixels.
  const double d = vertical ? (double(info[4]) - pos) / e.ky : (double(info[1]) - pos) / e.kx;
  // The difference is old minus new, since the image moves against the scroll position. From 1500
  // to 1600 at scale 0.5 and factor 1, d is -100 and the image shifts by -50 pixels, to the left.
  const int32_t pixels = Sat32(std::floor(zoom_.GetScale() * d + 0.5));
  const QonZPoint shift(vertical ? 0 : pixels, vertical ? pixels : 0);
  LayerZoomUpdate(&GetLayerDisp(), zoom_);
  plat::DeviceContext* dc = GetDrawDC();
  GetPicView().ScrollBy(dc, previewLayer_, &shift);
  ReleaseDrawDC(dc);
  zoom_ = GetPicView().GetViewTransform();
  if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetDisplayTransform(zoom_);
  InvalidateKoma(-1);
  UpdateDialogControls();
  // Reads the values again under the new zoom_, so the result tells whether scroll values still
  // exist after the move.
  return GetScrollInfo(info, 0);
}

int16_t BrelmonteMain::SetScrollPosX(int32_t pos) {
  ZoomTrace t("BrelmonteMain::SetScrollPosX", __LINE__);
  return ScrollPreviewTo(pos, false);
}

int16_t BrelmonteMain::SetScrollPosY(int32_t pos) {
  ZoomTrace t("BrelmonteMain::SetScrollPosY", __LINE__);
  if (displayType_ != 1) {
    // A row of the list: the window moves to its first cell.
    int32_t total = 0, first = 0;
    if (!GetListScrollInfo(&total, &first, nullptr, false)) return -1;
    const int64_t target = int64_t(GetKomaColumns(displayType_)) * pos;
    const int32_t start = GetStartListIndex(displayType_);
    // The update takes a distance in cells, not an index: with 5 columns, row 4 starts at cell 20,
    // so from cell 10 the call passes 10.
    if (pos != first && target != start)
      UpdateStartListIndex(int32_t(std::clamp<int64_t>(target - start, INT32_MIN, INT32_MAX)));
    return 0;
  }
  return ScrollPreviewTo(pos, true);
}

// One tenth of the visible width in scroll units: 200 for a page of 2000.
int32_t BrelmonteMain::GetScrollUnitX() {
  ScrollExtents e;
  if (displayType_ != 1 || !PreviewExtents(previewLayer_, zoom_, picViewRect_, &e)) return -1;
  return Sat32(std::trunc((e.w.x2 - e.w.x1) * e.kx * 0.1));
}

// Outside the preview the unit is 1, so that one line in ScrollByLines moves a list by one row.
int32_t BrelmonteMain::GetScrollUnitY() {
  ScrollExtents e;
  if (displayType_ != 1 || !PreviewExtents(previewLayer_, zoom_, picViewRect_, &e)) return 1;
  return Sat32(std::trunc((e.w.y2 - e.w.y1) * e.ky * 0.1));
}

// Five units, about half of the visible width, so part of the old view stays in sight.
int32_t BrelmonteMain::GetScrollPageX() {
  if (displayType_ != 1 || previewLayer_ == nullptr) return -1;
  return Sat32(5.0 * GetScrollUnitX());
}

int32_t BrelmonteMain::GetScrollPageY() {
  if (displayType_ == 1) return previewLayer_ != nullptr ? Sat32(5.0 * GetScrollUnitY()) : -1;
  if (displayType_ == 25) return 5;
  if (displayType_ == 100) return 10;
  if (displayType_ == 2 || displayType_ == 3 || displayType_ == 5) return displayType_;
  // The whole rows that fit in the area.
  if (displayType_ == 1000) return Sat32(std::trunc(GetKomaRows(1000)));
  return -1;
}

bool BrelmonteMain::ScrollByLines(int32_t lines, bool vertical) {
  int16_t info[6];
  if (GetScrollInfo(info, 0) != 0) return false;
  // Positive lines go towards the start: from 1500 with a unit of 200, two lines lead to 1100. In
  // a list, three lines from row 10 lead to row 7.
  if (vertical) return SetScrollPosY(Sat32(double(info[4]) - double(GetScrollUnitY()) * lines)) == 0;
  return SetScrollPosX(Sat32(double(info[1]) - double(GetScrollUnitX()) * lines)) == 0;
}

// ---- window points to image points and colours ----------------------------------------

bool BrelmonteMain::CellTransform(int32_t x, int32_t y, QonGLayer** layer, BrelmonteFileData** record,
                                  QonZScaleOffset* m, QonZScaleOffset* cellTransform) {
  const int32_t k = GetKomaIndex(x, y);
  if (k < 0) return false;
  *layer = GetCellLayer(k);
  *record = GetListData(GetStartListIndex(displayType_) + k, displayType_);
  if (*layer == nullptr || *record == nullptr) return false;
  QonZRect cell;
  GetKomaRect(&cell, k);
  QonZScaleOffset c;
  // A cell's layer counts 1000 units to the cell's height, so a cell 200 pixels high has scale
  // 0.2. The image's placement is composed with this to lead from image to window.
  if (c.SetIntOffset(cell.Height() * 0.001, cell.GetTopLeft()) != 0) return false;
  *m = (*layer)->GetPreviewPlacement().Compose(c);
  *cellTransform = c;
  return true;
}

int16_t BrelmonteMain::GetImagePoint(int32_t x, int32_t y, int32_t* fileIndex, QonZPoint* point) {
  ZoomTrace t("BrelmonteMain::GetImagePoint", __LINE__);
  if (displayType_ == 2 || displayType_ == 3 || displayType_ == 5) {
    QonGLayer* layer = nullptr;
    BrelmonteFileData* record = nullptr;
    QonZScaleOffset m, cell;
    if (!CellTransform(x, y, &layer, &record, &m, &cell)) return -1;
    if (fileIndex) *fileIndex = record->fileIndex;
    if (point) *point = m.InverseTransformPoint(QonZPoint(x, y));
    return 0;
  }
  if (displayType_ != 1) return -1;
  BrelmonteFileData* current = GetCurrentFileData();
  if (current == nullptr || previewLayer_ == nullptr || previewLayer_->GetCount() < 1) return -1;
  // Image to layer, then layer to window; the inverse leads back. With both scales 0.5 and no
  // offsets, window point (100, 50) is image point (400, 200).
  const QonZScaleOffset m = previewLayer_->GetPreviewPlacement().Compose(zoom_);
  if (fileIndex) *fileIndex = current->fileIndex;
  if (point) *point = m.InverseTransformPoint(QonZPoint(x, y));
  return 0;
}

int16_t BrelmonteMain::GetPixel(int32_t x, int32_t y, int32_t* fileIndex, uint32_t colour[2], int32_t mode) {
  ZoomTrace t("BrelmonteMain::GetPixel", __LINE__);
  QonZPoint p;
  int32_t index = -1;
  if (GetImagePoint(x, y, &index, &p) != 0) return -1;
  // Set before a colour is read, so the caller has the index even when the reading fails.
  if (fileIndex) *fileIndex = index;
  if (displayType_ != 1) {
    // A cell: only the current record, its layer read under the cell's own
    // transform, so that the colour is the one at the image point reported.
    QonGLayer* layer = nullptr;
    BrelmonteFileData* record = nullptr;
    QonZScaleOffset m, cell;
    if (!CellTransform(x, y, &layer, &record, &m, &cell) || record != GetCurrentFileData()) return -1;
    // A display of its own, sharing only the painter, takes the cell's transform, so the main
    // display keeps its view.
    QonXLayerDisp cellDisplay(GetLayerDisp().GetPainter());
    cellDisplay.LayerZoomUpdate(cell);
    QonXPicView reader;
    reader.display = &cellDisplay;
    uint8_t c[4] = {0, 0, 0, 0};
    const int16_t status = reader.GetColorAt(c, x, y, layer, mode, nullptr);
    if (status == 0 && colour) {
      // The first byte goes lowest: 10, 20, 30, FF in hexadecimal becomes 0xFF302010.
      colour[0] = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
      colour[1] = 0;
    }
    return status;
  }
  // The colour the preview shows at the window point.
  QonGDevelopPicView& view = GetPicView();
  LayerZoomUpdate(&GetLayerDisp(), zoom_);
  uint8_t c[4] = {0, 0, 0, 0};
  int16_t status = view.GetColorAt(c, x, y, previewLayer_, mode, nullptr);
  if (status != 0) return status;
  if (colour) {
    colour[0] = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    colour[1] = 0;
  }
  // The second colour comes from the developed image at the image point p, not from the screen. If
  // that fails the status says so, although colour[0] is already filled.
  if (settings_.EnableColorManagement) {
    BrelmonteFileData* current = GetCurrentFileData();
    uint8_t d[4] = {0, 0, 0, 0};
    status = current != nullptr ? current->GetDevelopedPixel(d, p) : int16_t(-1);
    if (status == 0 && colour) colour[1] = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
  }
  return status;
}
