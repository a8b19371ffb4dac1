// Main controller: painting the preview area. The preview shows its side
// panel and the preview layer; the list layouts fill the bands outside the
// cells with the background colour and paint every visible cell, each under
// a placement the layer display is lent for that one draw. A draw arriving
// while one runs (through message pumping inside a draw) becomes an
// invalidation instead.
#include <algorithm>
#include <cmath>
#include <optional>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "display/QonGLayer.h"
#include "ui/DeviceContext.h"
#include "ui/Font.h"
#include "ui/SystemColors.h"
#include "display/ui/QonXLayerDisp.h"
#include "display/ui/QonXTccbDisp.h"

namespace {

using Trace = BrelmonteMainTrace;

void Fill(plat::DeviceContext* dc, const QonZRect& r, uint32_t colour) {
  if (dc == nullptr || r.IsEmpty()) return;
  dc->FillRect(plat::Rect{r.left, r.top, r.right, r.bottom}, plat::SolidBrush(plat::ColorRef(colour)));
}

// A frame of the given width just inside the cell, cut to the clip. It
// yields to the caption's text (pixels, empty when none): where an edge
// would cover the text it narrows to the room between the text and the
// cell's edge, a pixel at least, so the caption stays readable.
void Frame(plat::DeviceContext* dc, const QonZRect& cell, const QonZRect& clip, int32_t width, uint32_t colour,
           const QonZRect& text) {
  const int32_t w = std::min({width, cell.Width() / 2, cell.Height() / 2});
  if (w <= 0) return;
  const auto room = [w](int32_t gap) { return std::clamp(gap, 1, w); };
  const bool alongX = !text.IsEmpty() && text.left < cell.right && text.right > cell.left;
  const bool alongY = !text.IsEmpty() && text.top < cell.bottom && text.bottom > cell.top;
  const int32_t top = alongX && text.top < cell.top + w ? room(text.top - cell.top) : w;
  const int32_t bottom = alongX && text.bottom > cell.bottom - w ? room(cell.bottom - text.bottom) : w;
  const int32_t left = alongY && text.left < cell.left + w ? room(text.left - cell.left) : w;
  const int32_t right = alongY && text.right > cell.right - w ? room(cell.right - text.right) : w;
  Fill(dc, QonZRect(cell.left, cell.top, cell.right, cell.top + top) & clip, colour);
  Fill(dc, QonZRect(cell.left, cell.bottom - bottom, cell.right, cell.bottom) & clip, colour);
  // The sides: narrower only alongside the text.
  const int32_t y0 = cell.top + top, y1 = cell.bottom - bottom;
  const int32_t t0 = alongY ? std::clamp(text.top, y0, y1) : y1, t1 = alongY ? std::clamp(text.bottom, y0, y1) : y1;
  const auto sides = [&](int32_t from, int32_t to, int32_t l, int32_t r) {
    Fill(dc, QonZRect(cell.left, from, cell.left + l, to) & clip, colour);
    Fill(dc, QonZRect(cell.right - r, from, cell.right, to) & clip, colour);
  };
  sides(y0, t0, w, w);
  sides(t0, t1, left, right);
  sides(t1, y1, w, w);
}

// Where a cell's caption text lies in pixels: its placed rectangle in the
// layer's units under the cell's scale; empty without a text.
QonZRect CaptionPixels(QonGLayer* layer, const QonZRect& cell, double scale) {
  QonZBSBase* text = nullptr;
  if (layer == nullptr || layer->GetTextElement(&text, false) != 0 || text == nullptr) return QonZRect();
  QonZRect r;
  text->GetPlacedRect(&r, nullptr);
  if (r.IsEmpty()) return QonZRect();
  return QonZRect(cell.left + int32_t(std::floor(r.left * scale)), cell.top + int32_t(std::floor(r.top * scale)),
                  cell.left + int32_t(std::ceil(r.right * scale)), cell.top + int32_t(std::ceil(r.bottom * scale)));
}

// The painter's background lent the preview's colour for one draw: the
// parts of the preview's picture area that the frame does not cover show
// the preview's background, as the rest of the area does.
class PreviewBackground {
public:
  PreviewBackground(QonXLayerDisp& display, uint32_t colour) : painter_(display.GetPainter()) {
    if (painter_ == nullptr) return;
    saved_ = painter_->backgroundColour;
    painter_->backgroundColour = plat::ColorRef(colour);
  }
  ~PreviewBackground() {
    if (painter_ != nullptr) painter_->backgroundColour = saved_;
  }
  PreviewBackground(const PreviewBackground&) = delete;
  PreviewBackground& operator=(const PreviewBackground&) = delete;

private:
  QonXTccbDisp* painter_;
  plat::ColorRef saved_ = QonXTccbDisp::kDefaultBackground;
};

// Selected cells carry a frame in the selection colour, the current one a
// wider frame, so that the frames acted on can be told from the others.
constexpr int32_t kSelectedFrame = 2;
constexpr int32_t kCurrentFrame = 4;

}  // namespace

int16_t BrelmonteMain::DrawPreview(plat::DeviceContext* dc, const QonZRect& clip) {
  Trace t("BrelmonteMain::DrawPreview", __LINE__);
  if (displayType_ == -1) {
    Fill(dc, previewRect_, backgroundColour_);
    return 0;
  }
  if (displayType_ == 1) {
    if (drawing_ != 0) {
      InvalidateKoma(-1);
      return 0;
    }
    drawing_ = 1;
    const QonZRect area = TakeOffPreviewPanel(previewRect_, clip, dc);
    if (previewLayer_ == nullptr) {
      Fill(dc, area & clip, backgroundColour_);
      if (!previewFailure_.empty()) DrawPreviewFailure(dc, area & clip, area);
    } else {
      QonGLayerDisp& display = GetLayerDisp();
      LayerZoomUpdate(&display, zoom_);
      // The trimming highlight is brought up to date before the copy is
      // taken, so that the copy painted shows it.
      SetTrimingArea4ColorBlend(false);
      QonZObjRef copy(previewLayer_->Clone());
      display.gridOff = trimGrid_ != 0 ? 0 : 1;
      const PreviewBackground background(display, backgroundColour_);
      if (auto* layer = dynamic_cast<QonZLayer*>(copy.object)) display.DrawLayer(dc, area & clip, layer);
    }
    drawing_ = 0;
    return 0;
  }
  if (GetListGroup(displayType_) != 0 && displayType_ != 2 && displayType_ != 3 && displayType_ != 5) return 0;

  QonZRect used;
  GetUsedPreviewRect(&used);
  if (!QonZRect::Intersects(clip, used)) {
    Fill(dc, clip, backgroundColour_);
  } else {
    const int32_t top = std::max(clip.top, used.top);
    const int32_t bottom = std::min(clip.bottom, used.bottom);
    if (used.top > clip.top && used.top < clip.bottom)
      Fill(dc, QonZRect(clip.left, clip.top, clip.right, used.top), backgroundColour_);
    if (used.left > clip.left && used.left < clip.right)
      Fill(dc, QonZRect(clip.left, top, used.left, bottom), backgroundColour_);
    if (used.right > clip.left && used.right < clip.right)
      Fill(dc, QonZRect(used.right, top, clip.right, bottom), backgroundColour_);
    if (used.bottom > clip.top && used.bottom < clip.bottom)
      Fill(dc, QonZRect(clip.left, used.bottom, clip.right, clip.bottom), backgroundColour_);
  }
  // A cell of a partly shown row ends at the preview area's edge: what lies
  // beyond (the status bar's place) is not the cells'.
  const QonZRect inside = clip & previewRect_;
  const int32_t visible = GetVisibleKomaCount(displayType_);
  for (int32_t k = 0; k < visible; ++k) {
    if (k < GetCellCount() && GetCellLayer(k) != nullptr) {
      DrawKoma(dc, k, inside);
    } else {
      QonZRect cell;
      GetKomaRect(&cell, k);
      Fill(dc, cell & inside, emptyCellColour_);
    }
  }
  return 0;
}

void BrelmonteMain::DrawPreviewFailure(plat::DeviceContext* dc, const QonZRect& clip, const QonZRect& area) {
  if (dc == nullptr || clip.IsEmpty()) return;
  constexpr int32_t kErrorIcon = 7, kIconWidth = 64, kIconHeight = 48;
  const int32_t x = area.left + (area.Width() - kIconWidth) / 2;
  const int32_t y = area.top + (area.Height() - kIconHeight) / 2 - 20;
  if (QonZBSBase* icon = GetMarkImageCount() > kErrorIcon ? GetMarkImage(kErrorIcon) : nullptr) {
    if (QonZBSBase* copy = icon->Clone()) {
      QonGLayer layer;
      if (layer.InsertElement(copy, -3, nullptr, nullptr, false, 0) != 0) {
        delete copy;
      } else {
        QonXLayerDisp& display = GetSecondLayerDisp();
        const QonZScaleOffset saved = display.GetView();
        QonZScaleOffset p;
        if (p.SetIntOffset(1.0, QonZPoint(x, y)) == 0) {
          const PreviewBackground background(display, backgroundColour_);
          LayerZoomUpdate(&display, p);
          display.DrawLayer(dc, clip & QonZRect(x, y, x + kIconWidth, y + kIconHeight), &layer);
          LayerZoomUpdate(&display, saved);
        }
      }
    }
  }
  // The message under the icon, dark on the background.
  const std::shared_ptr<plat::Font> font = plat::Font::Create(plat::DefaultGuiFontDescription());
  if (!font) return;
  const int saved = dc->SaveDC();
  dc->IntersectClipRect(plat::Rect{clip.left, clip.top, clip.right, clip.bottom});
  dc->SelectFont(font);
  dc->SetBkMode(plat::kTransparent);
  dc->SetTextColor(plat::Rgb(0, 0, 0));
  plat::Rect text{area.left, y + kIconHeight + 8, area.right, area.bottom};
  dc->DrawText(previewFailure_, &text, plat::kDtCenter | plat::kDtNoPrefix);
  dc->RestoreDC(saved);
}

int32_t BrelmonteMain::DrawKoma(plat::DeviceContext* dc, int32_t k, const QonZRect& clip) {
  Trace t("BrelmonteMain::DrawKoma", __LINE__);
  if (drawing_ != 0) {
    InvalidateKoma(k);
    return 0;
  }
  drawing_ = 1;
  QonGLayerDisp& display = GetLayerDisp();
  const QonZScaleOffset saved = display.GetView();
  const int32_t unit = GetUnitHeight();
  QonZRect cell;
  GetKomaRect(&cell, k);
  QonGLayer* layer = k >= 0 && k < GetCellCount() ? GetCellLayer(k) : nullptr;
  if (layer != nullptr) {
    QonZScaleOffset p;
    if (unit <= 0 || p.SetIntOffset(double(cell.Height()) / double(unit), QonZPoint(cell.left, cell.top)) != 0)
      p = QonZScaleOffset();
    LayerZoomUpdate(&display, p);
    // The cell's picture and caption stay inside the cell: a caption wider
    // or taller than a small cell is cut at its edges, not drawn over the
    // neighbours.
    const QonZRect inside = cell & clip;
    const int32_t level = dc != nullptr ? dc->SaveDC() : 0;
    if (dc != nullptr) dc->IntersectClipRect(plat::Rect{inside.left, inside.top, inside.right, inside.bottom});
    display.DrawLayer(dc, inside, layer);
    if (level > 0) dc->RestoreDC(level);
    if (displayType_ != 1) {
      const BrelmonteFileData* record = GetListData(GetStartListIndex(displayType_) + k, displayType_);
      if (record != nullptr && (record->GetSelected() == 1 || record == GetCurrentFileData())) {
        const plat::ColorRef c = plat::GetSysColor(plat::kColorHighlight);
        const double scale = unit > 0 ? double(cell.Height()) / double(unit) : 1.0;
        Frame(dc, cell, clip, record == GetCurrentFileData() ? kCurrentFrame : kSelectedFrame, uint32_t(c),
              CaptionPixels(layer, cell, scale));
      }
    }
  }
  LayerZoomUpdate(&display, saved);
  drawing_ = 0;
  return 0;
}

void BrelmonteMain::DrawKomaNow(int32_t k) {
  QonZRect cell;
  GetKomaRect(&cell, k);
  // Nothing outside the cell changes, nor outside the preview area: only
  // the cell's part there is shown again.
  cell = cell & previewRect_;
  if (cell.IsEmpty()) return;
  plat::DeviceContext* dc = GetCellDrawDC(cell);
  const int saved = dc != nullptr ? dc->SaveDC() : 0;
  if (dc != nullptr) dc->IntersectClipRect(plat::Rect{cell.left, cell.top, cell.right, cell.bottom});
  DrawKoma(dc, k, cell);
  if (dc != nullptr) dc->RestoreDC(saved);
  ReleaseDrawDC(dc);
}

int16_t BrelmonteMain::DrawThreadRenderingArea() {
  Trace t("BrelmonteMain::DrawThreadRenderingArea", __LINE__);
  SetTrimingArea4ColorBlend(false);
  QonGLayerDisp& display = GetLayerDisp();
  // A picture that cannot be made (a raw whose data are damaged): the
  // frame's failure in place of an empty area, and nothing of it drawn.
  if (display.TakeRenderFailure() && displayType_ == 1 && previewLayer_ != nullptr) {
    display.CancelRendering();
    ShowPreviewFailure(GetListData(GetStartListIndex(1), 1));
    return 0;
  }
  display.gridOff = trimGrid_ != 0 ? 0 : 1;
  plat::DeviceContext* dc = GetDrawDC();
  if (dc == nullptr) return 0;
  std::optional<PreviewBackground> background;
  if (displayType_ == 1) background.emplace(display, backgroundColour_);
  const int16_t status = display.RedrawFromThread(dc);
  ReleaseDrawDC(dc);
  return status;
}
