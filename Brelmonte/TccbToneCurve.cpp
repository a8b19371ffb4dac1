// The tone-curve surface: geometry, pictures, composition and point editing.
#include "Brelmonte/TccbToneCurve.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

namespace {
// Draws an editable tone curve as a stack of tiled images and lets its points be added, moved,
// removed and dragged. Create or Resize sets the plot area and builds the grid and bar images;
// Draw then fills the display layer with copies of them, the plotted line and one marker per
// point. Edits go through the curve and end in Redraw, which calls Draw and then Present. Compose
// flattens the layer into pixels. Curve coordinates run from 0 to 1 with y upwards, and m_opacity
// runs parallel to the display elements.
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
constexpr uint32_t Grey(int32_t g) { return Rgb(uint8_t(g), uint8_t(g), uint8_t(g)); }
// Cuts toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
int32_t Trunc(double v) { return int32_t(std::trunc(v)); }
}  // namespace

TccbToneCurve::TccbToneCurve() {
  const QonZVector2 ends[2] = {{0, 0}, {1, 1}};
  m_curve.SetPoints(ends, 2, false);
}

TccbToneCurve::~TccbToneCurve() {
  ClearDisplay();
  DeleteImages();
}

// Takes the pointer by reference and clears it, so deleting the same slot again does nothing.
void TccbToneCurve::DeleteImage(QonZTccb*& image) {
  if (image) image->DeleteSelf();
  image = nullptr;
}

void TccbToneCurve::DeleteImages() {
  for (QonZTccb*& m : m_markerImage) DeleteImage(m);
  DeleteImage(m_gridImage);
  DeleteImage(m_outputBarImage);
  DeleteImage(m_inputBarImage);
}

// Elements and opacities are emptied together, because Compose pairs them by index.
void TccbToneCurve::ClearDisplay() {
  m_display.DeleteAllElements(nullptr, nullptr);
  m_opacity.clear();
}

// ---- geometry ----

QonZRect* TccbToneCurve::GetPlotRect(QonZRect* out, const QonZRect& r) {
  *out = QonZRect(r.left + 11, r.top, r.right, r.bottom - 11);
  return out;
}

// The three areas share the control's edges. For a control of 211 by 211 the plot is (11, 0, 211,
// 200), this bar is (0, 0, 10, 201) and the input bar is (10, 200, 211, 211), so the bars meet
// only at the corner.
QonZRect* TccbToneCurve::GetOutputBarRect(QonZRect* out, const QonZRect& r) {
  *out = QonZRect(r.left, r.top, r.left + 10, r.bottom - 10);
  return out;
}

QonZRect* TccbToneCurve::GetInputBarRect(QonZRect* out, const QonZRect& r) {
  *out = QonZRect(r.left + 10, r.bottom - 11, r.right, r.bottom);
  return out;
}

QonZRect* TccbToneCurve::GetControlRect(QonZRect* out) {
  *out = m_controlRect;
  return out;
}

QonZRect* TccbToneCurve::GetLocalRect(QonZRect* out) {
  *out = QonZRect(0, 0, m_controlRect.right - m_controlRect.left, m_controlRect.bottom - m_controlRect.top);
  return out;
}

QonZRect* TccbToneCurve::GetPlotArea(QonZRect* out) {
  *out = m_plotArea;
  return out;
}

// Maps a curve point into the plot area, turning y over because pixels count downwards. With the
// plot (11, 0, 211, 200), the point (0.25, 0.75) lands at x = 11 + 50 = 61 and y = 200 - 150 = 50.
QonZPoint* TccbToneCurve::CurveToScreen(QonZPoint* out, double x, double y) {
  const double w = m_plotArea.right - m_plotArea.left, h = m_plotArea.bottom - m_plotArea.top;
  *out = QonZPoint(m_plotArea.left + Trunc(w * x), m_plotArea.top + Trunc(h - h * y));
  return out;
}

TccbCurvePoint* TccbToneCurve::ScreenToCurve(TccbCurvePoint* out, const QonZPoint& pixel) {
  const QonZRect& a = m_plotArea;
  const double w = a.right - a.left, h = a.bottom - a.top;
  // A pixel outside the plot is pulled to its edge, so the result stays within 0 to 1. The inner
  // max keeps the clamp's bounds in order when the area is inverted, and the width and height
  // tests below avoid a division by zero.
  const int32_t px = std::clamp(pixel.x, a.left, std::max(a.left, a.right));
  const int32_t py = std::clamp(pixel.y, a.top, std::max(a.top, a.bottom));
  out->x = w > 0 ? (px - a.left) / w : 0;
  out->y = h > 0 ? (a.bottom - py) / h : 0;
  return out;
}

QonZPoint* TccbToneCurve::GetCurveValue(QonZPoint* out, double x) {
  const double in = 255 * x;
  // The input is cut down, except near the top, where it is rounded so the last level can be
  // reached: 0.5 gives 127, and 0.999 gives 254.745 and then 255.
  const int32_t input = in > 254.5 ? Trunc(in + 0.5) : Trunc(in);
  *out = QonZPoint(input, Trunc(255 * Curve().EvaluateLinear(x, true)));
  return out;
}

// ---- pictures ----

QonZTccb* TccbToneCurve::MakeOutline(const QonZRect& r, uint32_t light, uint32_t dark) {
  QonZTccb* t = CreateImage(4, nullptr, 0, 0, nullptr);
  if (t) TccbFrameRect(t, r, &light, &dark);
  return t;
}

QonZTccb* TccbToneCurve::MakeGridImage(const QonZRect& r) {
  QonZTccb* t = CreateImage(4, nullptr, 0, 0, nullptr);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // An area without size returns the image still empty, not null, so the caller owns something to
  // delete either way.
  if (!t || w <= 0 || h <= 0) return t;
  const uint32_t dark = Grey(16), light = Grey(112);
  // The steps stay fractional and are cut only when a line is placed, so small plots spread the
  // rounding over the lines. At a height of 200 the step is 10, and each fifth line, at 0, 50, 100
  // and 150, is dark.
  const double stepY = 0.05 * h, stepX = 0.05 * w;
  int32_t k = 0;
  for (double p = 0.0; p < h; p += stepY, ++k) {
    const uint32_t c = k % 5 == 0 ? dark : light;
    TccbFillHLine(t, QonZPoint(r.left, r.top + Trunc(p)), w, &c);
  }
  k = 0;
  for (double p = 0.0; p < w; p += stepX, ++k) {
    const uint32_t c = k % 5 == 0 ? dark : light;
    TccbFillVLine(t, QonZPoint(r.left + Trunc(p), r.top), h, &c);
  }
  // The frame goes on last, over the grid lines that run along the edges.
  TccbFrameRect(t, r, &m_colors[kColorLight], &m_colors[kColorDark]);
  return t;
}

QonZTccb* TccbToneCurve::MakeBackgroundImage(const QonZRect& r) {
  const uint32_t fill = m_enabled ? m_colors[kColorBack] : m_colors[kColorDisabledBack];
  // The colour is the image's fill pixel and no pixel is painted; ExtendRect only gives the image
  // its extent.
  QonZTccb* t = CreateImage(4, &fill, 4, 0, nullptr);
  if (t && !r.IsEmpty()) t->ExtendRect(r);
  return t;
}

QonZTccb* TccbToneCurve::MakeOutputBarImage(const QonZRect& r, bool reversed) {
  QonZTccb* t = CreateImage(4, nullptr, 0, 0, nullptr);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (!t || w <= 0 || h <= 0) return t;
  for (int32_t row = 0; row < h; ++row) {
    // The bar is brightest at the top unless reversed. With 201 rows, row 0 gives 255 and row 200
    // gives 1 * 255 / 201 = 1; reversed, they give 0 and 253.
    const uint32_t c = Grey(std::clamp((reversed ? row : h - row) * 255 / h, 0, 255));
    TccbFillHLine(t, QonZPoint(r.left, r.top + row), w, &c);
  }
  TccbFrameRect(t, r, &m_colors[kColorDark], &m_colors[kColorLight]);
  return t;
}

QonZTccb* TccbToneCurve::MakeInputBarImage(const QonZRect& r, bool reversed) {
  QonZTccb* t = CreateImage(4, nullptr, 0, 0, nullptr);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (!t || w <= 0 || h <= 0) return t;
  for (int32_t col = 0; col < w; ++col) {
    const uint32_t c = Grey(std::clamp((reversed ? w - col : col) * 255 / w, 0, 255));
    TccbFillVLine(t, QonZPoint(r.left + col, r.top), h, &c);
  }
  TccbFrameRect(t, r, &m_colors[kColorDark], &m_colors[kColorLight]);
  return t;
}

// Given images are cloned, so the caller keeps its own. A null image, or one whose clone fails, is
// replaced by a drawn outline of 6 by 6 pixels around the origin, which centres it on the curve
// point when it is placed there.
void TccbToneCurve::CreateMarkerImages(QonZTccb* normal, QonZTccb* selected, QonZTccb* disabled) {
  QonZTccb* given[3] = {normal, selected, disabled};
  const uint32_t light[3] = {Rgb(0, 0, 255), Rgb(255, 0, 0), Rgb(255, 255, 255)};
  const uint32_t dark[3] = {Rgb(0, 0, 208), Rgb(208, 0, 0), Rgb(208, 208, 208)};
  for (int32_t k = 0; k < 3; ++k) {
    DeleteImage(m_markerImage[k]);
    m_markerImage[k] = given[k] ? given[k]->Clone(-1, 0, nullptr) : nullptr;
    if (!m_markerImage[k]) m_markerImage[k] = MakeOutline(QonZRect(-3, -3, 3, 3), light[k], dark[k]);
  }
}

QonZTccb* TccbToneCurve::GetMarkerImage(int32_t kind) { return kind >= 0 && kind < 3 ? m_markerImage[kind] : nullptr; }

// The normal marker's rectangle stands for the other kinds too, so HitTest uses the same area
// whatever marker a point shows. It is empty before the markers are made.
QonZRect* TccbToneCurve::GetMarkerRect(QonZRect* out) {
  *out = QonZRect(0, 0, 0, 0);
  if (m_markerImage[kMarkerNormal]) m_markerImage[kMarkerNormal]->GetRect(out);
  return out;
}

void TccbToneCurve::MakeFrameImages() {
  DeleteImage(m_gridImage);
  DeleteImage(m_outputBarImage);
  DeleteImage(m_inputBarImage);
  // The bars are placed in local coordinates with the origin at the control's top-left, as is
  // m_plotArea, which must be up to date before this runs.
  QonZRect local, bar;
  GetLocalRect(&local);
  m_gridImage = MakeGridImage(m_plotArea);
  m_outputBarImage = MakeOutputBarImage(*GetOutputBarRect(&bar, local), m_barsReversed != 0);
  m_inputBarImage = MakeInputBarImage(*GetInputBarRect(&bar, local), m_barsReversed != 0);
}

// ---- the display layer ----

bool TccbToneCurve::AppendImage(QonZTccb* image, const QonZPoint& origin, int32_t opacity) {
  if (!image) return false;
  // The layer gets its own clone, so the cached grid, bar and marker images survive each
  // ClearDisplay.
  QonZTccb* copy = image->Clone(-1, 0, nullptr);
  if (!copy) return false;
  QonZBSBitmap* e = CreateBitmapElement(nullptr, 4);
  if (!e) {
    copy->DeleteSelf();
    return false;
  }
  e->SetTccb(copy, 0);
  e->SetPlacement(QonZScaleOffset(1.0, origin), nullptr);
  if (m_display.InsertElement(e, m_display.GetCount(), nullptr, nullptr, false, 0) != 0) {
    delete e;
    return false;
  }
  // Added only after the insert succeeded, so a failed image shifts no later opacity.
  m_opacity.push_back(opacity);
  return true;
}

void TccbToneCurve::RebuildBackground() {
  QonZRect local;
  GetLocalRect(&local);
  QonZTccb* back = MakeBackgroundImage(local);
  if (!back) return;
  // The background is element 0. When the layer is already filled, only its image is exchanged,
  // which keeps the markers' positions and the opacity list as they are.
  if (m_display.GetCount() > 0) {
    auto* e = static_cast<QonZBSBitmap*>(m_display.GetElement(0));
    e->SetTccb(back, 0);
    return;
  }
  AppendImage(back, QonZPoint(0, 0), 255);
  // AppendImage stored a clone, so this image is still ours to delete; in the branch above it was
  // handed to the element.
  back->DeleteSelf();
}

int32_t TccbToneCurve::MarkerKindOf(int32_t index) const {
  // Disabled wins over selected, so a disabled curve shows no selection although m_selected is
  // kept.
  if (!m_enabled) return kMarkerDisabled;
  return index == m_selected ? kMarkerSelected : kMarkerNormal;
}

void TccbToneCurve::ReplaceMarker(int32_t index, int32_t kind) {
  auto* e = static_cast<QonZBSBitmap*>(GetMarkerElement(index));
  QonZTccb* image = kind >= 0 && kind < 4 ? m_markerImage[kind] : nullptr;
  if (!e || !image) return;
  if (QonZTccb* copy = image->Clone(-1, 0, nullptr)) e->SetTccb(copy, 0);
}

QonZBSBase* TccbToneCurve::GetMarkerElement(int32_t index) {
  if (index < 0 || index >= Curve().GetCount()) return nullptr;
  // Relies on Draw having added the markers in curve order from m_firstMarker on. After a change
  // to the number or order of points, Draw has to run before an index is valid here.
  return m_display.GetElement(m_firstMarker + index);
}

// Exchanges one marker's image in place and presents the result, without plotting the line again.
// The marker's position is not touched, so a moved point needs Redraw.
void TccbToneCurve::SetMarkerKind(int32_t index, int32_t kind, bool paint) {
  if (index < 0 || index >= Curve().GetCount() || kind < 0 || kind > 2) return;
  ReplaceMarker(index, kind);
  QonZRect local;
  Present(*GetLocalRect(&local), paint);
}

void TccbToneCurve::Draw() {
  // The plotter works from its own curve, which must be set before the line is made below.
  m_plotter.SetCurve(Curve());
  ClearDisplay();
  RebuildBackground();
  AppendImage(m_gridImage, QonZPoint(0, 0), 40);
  if (QonZTccb* line = m_plotter.MakeUpCurveOnTccb(m_smooth != 0, m_plotArea, Rgb(0, 0, 0))) {
    AppendImage(line, QonZPoint(0, 0), 100);
    line->DeleteSelf();
  }
  // Taken after the background, grid and line are in, since the line may be absent and the first
  // marker's index then differs.
  m_firstMarker = m_display.GetCount();
  const QonZVector2* p = Curve().GetPoints();
  for (int32_t i = 0, n = Curve().GetCount(); i < n; ++i) {
    QonZPoint at;
    CurveToScreen(&at, p[i].x, p[i].y);
    AppendImage(m_markerImage[MarkerKindOf(i)], at, 255);
  }
  // The bars come last and so lie above any marker that reaches over the plot's left or bottom
  // edge.
  AppendImage(m_outputBarImage, QonZPoint(0, 0), 255);
  AppendImage(m_inputBarImage, QonZPoint(0, 0), 255);
}

std::vector<uint32_t> TccbToneCurve::Compose() {
  QonZRect local;
  GetLocalRect(&local);
  // A negative size counts as zero and gives an empty picture.
  const int32_t W = std::max(0, local.right), H = std::max(0, local.bottom);
  std::vector<uint32_t> out(size_t(W) * size_t(H), 0);
  std::vector<uint32_t> px;
  // Elements are blended in layer order, so a later one covers an earlier one. Those that are not
  // bitmaps, have no image or miss the picture are passed over.
  for (int32_t i = 0, n = m_display.GetCount(); i < n; ++i) {
    QonZBSBase* b = m_display.GetElement(i);
    if (!b || b->GetObjectType() != QonZBSBitmap::kType) continue;
    QonZTccb* t = static_cast<QonZBSBitmap*>(b)->GetTccb(-1);
    if (!t) continue;
    QonZRect r;
    t->GetRect(&r);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) continue;
    QonZScaleOffset place;
    b->GetPlacement(&place, nullptr);
    const int32_t ox = Trunc(place.GetOffset().x), oy = Trunc(place.GetOffset().y);
    // The part of the image that lands on the picture.
    const int32_t x0 = std::max(r.left + ox, 0), x1 = std::min(r.right + ox, W);
    const int32_t y0 = std::max(r.top + oy, 0), y1 = std::min(r.bottom + oy, H);
    if (x0 >= x1 || y0 >= y1) continue;
    // The visible part moved back into the image's own coordinates. An image from -3 to 3 placed
    // at x = 1 covers -2 to 4 on the picture, is cut to 0 to 4 and is read from -1 to 3.
    const QonZRect src(x0 - ox, y0 - oy, x1 - ox, y1 - oy);
    const int32_t sw = x1 - x0, sh = y1 - y0;
    px.assign(size_t(sw) * size_t(sh), 0);
    if (t->CopyRectPixels(src, QonZRect(0, 0, sw, sh), px.data(), sw, sh) != 0) continue;
    // An element without a recorded opacity counts as fully opaque.
    const uint32_t f = uint32_t(i < int32_t(m_opacity.size()) ? m_opacity[size_t(i)] : 255);
    for (int32_t y = 0; y < sh; ++y) {
      uint32_t* d = &out[size_t(y0 + y) * size_t(W) + size_t(x0)];
      const uint32_t* s = &px[size_t(y) * size_t(sw)];
      for (int32_t x = 0; x < sw; ++x) {
        // The pixel's own alpha is scaled by the element's opacity. A grid pixel with alpha 255 at
        // opacity 40 gets a = 40; a grey of 16 over 255 then gives (16 * 40 + 255 * 215 + 127) /
        // 255 = 218. The 127 rounds to the nearest level.
        const uint32_t a = (s[x] >> 24) * f / 255;
        if (a == 0) continue;
        const uint32_t under = d[x];
        uint32_t v = 0;
        for (int32_t c = 0; c < 24; c += 8) {
          const uint32_t top = (s[x] >> c) & 0xFF, bottom = (under >> c) & 0xFF;
          v |= ((top * a + bottom * (255 - a) + 127) / 255) << c;
        }
        const uint32_t ua = under >> 24;
        // The alpha left from below is added to a, so an opaque pixel stays opaque: 40 + 215 =
        // 255.
        d[x] = v | (a + (ua * (255 - a) + 127) / 255) << 24;
      }
    }
  }
  return out;
}

void TccbToneCurve::Present(const QonZRect&, bool) {}

// ---- life cycle ----

void TccbToneCurve::Create(const QonZRect& rect) {
  m_controlRect = rect;
  ClearDisplay();
  DeleteImages();
  // The markers and frame images must exist before ResetCurve, because it draws at once from them.
  CreateMarkerImages(nullptr, nullptr, nullptr);
  QonZRect local;
  GetPlotRect(&m_plotArea, *GetLocalRect(&local));
  MakeFrameImages();
  ResetCurve(false);
  m_created = 1;
}

void TccbToneCurve::Redraw(bool paint) {
  Draw();
  QonZRect local;
  Present(*GetLocalRect(&local), paint);
}

void TccbToneCurve::Resize(const QonZRect& rect, bool paint) {
  m_controlRect = rect;
  // Before Create only the rectangle is stored, as there are no images to rebuild.
  if (!m_created) return;
  QonZRect local;
  GetPlotRect(&m_plotArea, *GetLocalRect(&local));
  MakeFrameImages();
  Redraw(paint);
}

void TccbToneCurve::ResetCurve(bool paint) {
  const QonZVector2 ends[2] = {{0, 0}, {1, 1}};
  Curve().SetPoints(ends, 2, false);
  // The selection is dropped before the redraw, so neither end point is drawn as selected.
  m_selected = -1;
  Redraw(paint);
}

void TccbToneCurve::SetEnabled(bool enabled, bool paint) {
  // Set first, because the background colour and MarkerKindOf both read it.
  m_enabled = enabled ? 1 : 0;
  RebuildBackground();
  for (int32_t i = 0, n = Curve().GetCount(); i < n; ++i) ReplaceMarker(i, MarkerKindOf(i));
  QonZRect local;
  Present(*GetLocalRect(&local), paint);
}

void TccbToneCurve::SetBackgroundColor(uint32_t pixel, bool paint) {
  m_colors[kColorBack] = pixel;
  RebuildBackground();
  QonZRect local;
  Present(*GetLocalRect(&local), paint);
}

void TccbToneCurve::SetDisabledColor(uint32_t pixel, bool paint) {
  m_colors[kColorDisabledBack] = pixel;
  // Passes the unchanged normal colour on only to have the background rebuilt and presented.
  SetBackgroundColor(m_colors[kColorBack], paint);
}

void TccbToneCurve::SetFrameColors(uint32_t light, uint32_t dark) {
  m_colors[kColorLight] = light;
  m_colors[kColorDark] = dark;
  // Remakes the cached images only. The display layer holds copies of the earlier ones, so the new
  // colours appear with the next Draw.
  if (m_created) MakeFrameImages();
}

void TccbToneCurve::SetSmooth(int32_t value, bool paint) {
  m_smooth = value;
  Redraw(paint);
}

// ---- points ----

int32_t TccbToneCurve::HitTest(const QonZPoint& pixel) {
  QonZRect m;
  GetMarkerRect(&m);
  // The rectangle is moved so that its centre lies on the point. A marker from -3 to 3 has its
  // centre at 0, so a point at x = 61 is hit from 58 up to and including 63. Where markers
  // overlap, the lowest index wins.
  const int32_t cx = m.left + (m.right - m.left) / 2, cy = m.top + (m.bottom - m.top) / 2;
  const QonZVector2* p = Curve().GetPoints();
  for (int32_t i = 0, n = Curve().GetCount(); i < n; ++i) {
    QonZPoint at;
    CurveToScreen(&at, p[i].x, p[i].y);
    const int32_t dx = at.x - cx, dy = at.y - cy;
    if (pixel.x >= m.left + dx && pixel.x < m.right + dx && pixel.y >= m.top + dy && pixel.y < m.bottom + dy) return i;
  }
  return -1;
}

// Replaces a point, or adds one when index is out of range, sorts by x and returns where that
// point ended up. Each point carries its old index, so the selection is found again after sorting.
// With points at x = 0, 0.5 and 1 and index 1 selected, adding 0.25 returns 1 and moves the
// selection to 2.
int32_t TccbToneCurve::ReplaceSorted(QonZSplineCurve& curve, int32_t index, const QonZVector2& value) {
  const int32_t n = curve.GetCount();
  struct Tagged {
    QonZVector2 p;
    int32_t from;
  };
  std::vector<Tagged> v;
  v.reserve(size_t(n) + 1);
  for (int32_t i = 0; i < n; ++i) v.push_back({curve.GetPoints()[i], i});
  if (index >= 0 && index < n) v[size_t(index)].p = value;
  else v.push_back({value, n});  // an added point
  // The stable sort keeps points with equal x in their former order, so an added point goes behind
  // those already there.
  std::stable_sort(v.begin(), v.end(), [](const Tagged& a, const Tagged& b) { return a.p.x < b.p.x; });
  std::vector<QonZVector2> pts;
  pts.reserve(v.size());
  int32_t moved = -1, selected = -1;
  for (size_t i = 0; i < v.size(); ++i) {
    pts.push_back(v[i].p);
    if (v[i].from == (index >= 0 && index < n ? index : n)) moved = int32_t(i);
    if (v[i].from == m_selected) selected = int32_t(i);
  }
  curve.SetPoints(pts.data(), int32_t(pts.size()), true);
  if (m_selected >= 0) m_selected = selected;
  return moved;
}

int32_t TccbToneCurve::AddPoint(const QonZPoint& pixel, bool paint) {
  QonZRect local, plot;
  GetPlotRect(&plot, *GetLocalRect(&local));
  // Unlike a move, which clamps, an addition outside the plot is refused. The right and bottom
  // edges count as outside.
  if (pixel.x < plot.left || pixel.x >= plot.right || pixel.y < plot.top || pixel.y >= plot.bottom) return -1;
  TccbCurvePoint c;
  ScreenToCurve(&c, pixel);
  const int32_t index = ReplaceSorted(Curve(), -1, QonZVector2(c.x, c.y));
  Redraw(paint);
  return index;
}

void TccbToneCurve::RemovePoint(int32_t index, bool paint) {
  QonZSplineCurve& curve = Curve();
  const int32_t n = curve.GetCount();
  if (index < 0 || index >= n) return;
  std::vector<QonZVector2> pts(curve.GetPoints(), curve.GetPoints() + n);
  pts.erase(pts.begin() + index);
  curve.SetPoints(pts.data(), int32_t(pts.size()), true);
  // When the selected point itself goes, the selection passes to point 1 if at least two points
  // remain, otherwise to none.
  if (index == m_selected) m_selected = n > 2 ? 1 : -1;
  else if (m_selected > index) --m_selected;  // the selection stays with its point
  Redraw(paint);
}

int32_t TccbToneCurve::MovePoint(int32_t index, const QonZPoint& pixel, bool paint) {
  if (index < 0 || index >= Curve().GetCount()) return -1;
  TccbCurvePoint c;
  ScreenToCurve(&c, pixel);
  // ScreenToCurve allows x from 0 to 1; here it is also held between kMinX and kMaxX before the
  // points are sorted.
  const QonZVector2 v(std::clamp(c.x, kMinX, kMaxX), std::clamp(c.y, 0.0, 1.0));
  const int32_t moved = ReplaceSorted(Curve(), index, v);
  Redraw(paint);
  return moved;
}

bool TccbToneCurve::GetPoint(int32_t index, TccbCurvePoint* out) {
  if (!out || index < 0 || index >= Curve().GetCount()) return false;
  out->x = Curve().GetPoints()[index].x;
  out->y = Curve().GetPoints()[index].y;
  return true;
}

int16_t TccbToneCurve::GetCurve(QonZSplineCurve* out) {
  if (!out) return -1;
  out->SetPoints(Curve().GetPoints(), Curve().GetCount(), false);
  return 0;
}

int16_t TccbToneCurve::SetCurve(const QonZSplineCurve* source, bool paint) {
  // Fewer than two points are refused before anything changes, so the present curve stays.
  if (!source || source->GetCount() < 2) return -1;
  Curve().SetPoints(source->GetPoints(), source->GetCount(), false);
  // The selection is an index and is kept when the new curve still has a point there.
  if (m_selected >= Curve().GetCount()) m_selected = -1;
  Redraw(paint);
  return 0;
}

// Selects the point and follows the pointer until the primary button is released. It returns only
// then, and the control must stay alive meanwhile because Idle yields inside the loop.
void TccbToneCurve::DragPoint(int32_t index, plat::Window* window) {
  if (index < 0 || index >= Curve().GetCount()) return;
  const int32_t previous = m_selected;
  m_selected = index;
  // The old marker is put back without painting, as the call below presents both changes together.
  // m_selected is already changed here, which MarkerKindOf depends on.
  if (previous >= 0 && previous != index) SetMarkerKind(previous, MarkerKindOf(previous), false);
  SetMarkerKind(index, MarkerKindOf(index), true);
  int32_t at = index;
  const auto follow = [&] {
    QonZPoint p;
    GetCursorPoint(&p);
    m_selected = at;
    const int32_t moved = MovePoint(at, p, true);
    // Dragging past a neighbour changes the point's index, and the next step must use the new one.
    // With points at x = 0, 0.4, 0.8 and 1, pulling index 1 to 0.9 makes it index 2.
    if (moved >= 0) at = moved;
  };
  bool held = false;
  while (GetButtonState() & 1) {
    held = true;
    follow();
    Idle(window);
  }
  // The pointer's last moves and the release can come in during one Idle
  // (the picture behind the curve is slow to follow): a point that was
  // being dragged ends where the pointer let go, not at the place read
  // before. Without a held button (the indicator's points added from a
  // key) nothing moves.
  if (held) follow();
}
