// The layer display: rendering, band painting with overlays, scrolling.
#include "display/ui/QonXLayerDisp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZMemTemp.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/ui/TccbLayerPaint.h"
#include "display/ui/QonXDispLayer.h"
#include "display/ui/QonXTccbDisp.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

namespace {

// Turns a layer stack into pixels on a device context and keeps overlays on top while painting,
// zooming and scrolling. Draw and DrawLayer bracket the work with BeginRender and EndRender,
// collect rendering results under the current view and pass them to PaintRenderResults, which
// drives the painter. The painter calls back through two hooks that find the display by number and
// let its overlays draw into the same output. The view is shared state: LayerZoomUpdate has to set
// it before a draw that should use it, and Scroll depends on the order of the two.
constexpr int32_t kMaxImages = QonZBSRenderingResultElement::kMaxRecords;

// The painter's hook contexts are 32-bit: displays are found through a
// table of live displays by number (0: none).
std::mutex g_displaysGuard;
// Callers must hold g_displaysGuard. The vector is created on first use, so displays with static
// lifetime can register during start-up.
std::vector<QonXLayerDisp*>& Displays() {
  static std::vector<QonXLayerDisp*> displays;
  return displays;
}

// Numbers are slot index plus 1, which keeps 0 free for none. Empty slots are reused: after
// display 1 is destroyed, the next one registered becomes 1.
uint32_t RegisterDisplay(QonXLayerDisp* d) {
  std::lock_guard<std::mutex> g(g_displaysGuard);
  std::vector<QonXLayerDisp*>& all = Displays();
  for (size_t i = 0; i < all.size(); ++i) {
    if (!all[i]) {
      all[i] = d;
      return uint32_t(i + 1);
    }
  }
  all.push_back(d);
  return uint32_t(all.size());
}

void UnregisterDisplay(uint32_t id) {
  std::lock_guard<std::mutex> g(g_displaysGuard);
  // The slot is cleared and not erased, since erasing would shift the numbers of all later
  // displays.
  if (id >= 1 && id <= Displays().size()) Displays()[id - 1] = nullptr;
}

// The guard covers only the lookup, so the display must stay alive for as long as the caller uses
// the pointer.
QonXLayerDisp* FindDisplay(uint32_t id) {
  std::lock_guard<std::mutex> g(g_displaysGuard);
  return id >= 1 && id <= Displays().size() ? Displays()[id - 1] : nullptr;
}

uint32_t BlitHook(uint32_t context, plat::DeviceContext* dc, const plat::Rect* target, const plat::Point* origin,
                  plat::DeviceContext* band) {
  QonXLayerDisp* d = FindDisplay(context);
  if (!d || !target || !origin) return 1;
  // The cast to uint16_t keeps a negative status from being sign-extended: -1 arrives as 65535,
  // not as 4294967295.
  return uint16_t(DrawLayersOffscreen(static_cast<TccbLayerDisplay*>(d), dc,
                                      QonZRect(target->left, target->top, target->right, target->bottom),
                                      QonZPoint(origin->x, origin->y), band));
}

uint32_t FillHook(uint32_t context, plat::DeviceContext* dc, const plat::Rect* rect, plat::ColorRef* colour) {
  QonXLayerDisp* d = FindDisplay(context);
  if (!d || !rect) return 1;
  return uint16_t(DrawLayersDirect(static_cast<TccbLayerDisplay*>(d), dc,
                                   QonZRect(rect->left, rect->top, rect->right, rect->bottom), colour));
}

void FillWithBackground(plat::DeviceContext* dc, const QonZRect& r) {
  // Uses the background colour currently set in the device context; a null context is accepted and
  // nothing is filled.
  if (dc) dc->FillSolidRect(plat::Rect{r.left, r.top, r.right, r.bottom}, dc->GetBkColor());
}

void DeleteResults(QonZList* results) { results->DeleteAll(); }

void DeleteImage(QonZTccb* image) {
  if (!image) return;
  QonZRecursiveSpinLock* lock = image->GetLock();
  // Taken before the section is read. DeleteTccb is then called with the lock still held, and
  // nothing may touch the image or its lock afterwards.
  lock->Lock();
  QonZTccbSection* section = image->GetSection();
  // The lock dies with the image.
  if (section) {
    section->DeleteTccb(image);
  } else {
    lock->Unlock();
  }
}

}  // namespace

int16_t RenderLayerRect(QonZLayer* layer, QonZList* results, const QonZRect& rect, const QonZScaleOffset& view,
                        int32_t mode) {
  if (!layer || !results) return QonXTccbDisp::kFailed;
  // Only the last element is asked to render.
  QonZBSBase* top = layer->GetCount() > 0 ? layer->GetElement(layer->GetCount() - 1) : nullptr;
  if (!top) {
    // An empty layer is not an error: the rectangle still gets a result, without an image, and the
    // call succeeds.
    AddRenderingResult(results, rect, QonZScaleOffset(), nullptr, 0, 0, nullptr);
    return 0;
  }
  // Render takes a pointer it could write through, so it gets a copy and the caller's view stays
  // as it is.
  QonZScaleOffset t = view;
  return top->Render(results, rect, &t, mode);
}

int16_t RenderLayerRegion(QonZLayer* layer, QonZList* results, QonZRectList* region, const QonZScaleOffset& view,
                          int32_t mode) {
  if (!region) return 0;
  for (int32_t i = 0, n = region->GetCount(); i < n; ++i) {
    const int16_t st = RenderLayerRect(layer, results, region->GetAt(i), view, mode);
    // Stops at the first failure. Results of earlier rectangles stay in the list, which the caller
    // has to empty in either case.
    if (st != 0) return st;
  }
  return 0;
}

int16_t RenderLayerToTccb(QonZLayer* layer, const QonZRect& rect, const QonZScaleOffset& view,
                          QonZTccb* destination, QonXTccbDisp* painter) {
  if (!layer || !painter || !destination || destination->GetBytesPerPixel() != 4) return QonXTccbDisp::kFailed;
  if (rect.IsEmpty()) return 0;
  const int32_t w = rect.Width(), h = rect.Height();
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
  // The negative height follows the Windows convention for bitmaps stored top row first, so the
  // rows read below run downwards from y = 0.
  std::shared_ptr<plat::Bitmap> pixels = plat::Bitmap::CreateSection(w, -h, 32);
  if (!dc || !pixels) return QonXTccbDisp::kFailed;
  dc->SelectBitmap(pixels);
  // The window rectangle drawn at the bitmap's origin.
  QonZScaleOffset moved;
  // For a rectangle starting at (100, 50) the offset is (-100, -50), so window point (100, 50)
  // lands on bitmap pixel (0, 0).
  if (moved.SetIntOffset(1.0, QonZPoint(-rect.left, -rect.top)) != 0) return QonXTccbDisp::kFailed;
  // A temporary display on the given painter, without overlays or background image, so the
  // destination receives the layer alone.
  QonXLayerDisp display(painter);
  display.LayerZoomUpdate(view.Compose(moved));
  int16_t st = display.DrawLayer(dc.get(), QonZRect(0, 0, w, h), layer);
  if (st != 0) return st;
  std::vector<uint32_t> buffer(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = pixels->Row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, row + int64_t{x} * 4, 4);
      // Drawing into the bitmap does not give the fourth byte a usable value, so it is set to
      // full: 0x00102030 becomes 0xFF102030.
      buffer[size_t(y) * size_t(w) + size_t(x)] = p | 0xFF000000u;
    }
  }
  return destination->CopyBlocksFrom(rect, QonZRect(0, 0, w, h), buffer.data(), w, h);
}

QonXLayerDisp::QonXLayerDisp(QonXTccbDisp* painter) : painter_(painter), hookId_(RegisterDisplay(this)) {}

QonXLayerDisp::~QonXLayerDisp() {
  // Comes first, so that a hook can no longer find a display whose images and overlays are being
  // deleted. The painter is not deleted here; it belongs to the caller.
  UnregisterDisplay(hookId_);
  DeleteImage(background_);
  background_ = nullptr;
  while (QonZListElement* e = overlays_.RemoveHead()) delete e;
}

// The display takes over the image and deletes the one it replaces; null removes the background.
// Setting the current image again must do nothing, or the image would be deleted while still in
// use.
void QonXLayerDisp::SetBackgroundImage(QonZTccb* image) {
  if (image == background_) return;
  DeleteImage(background_);
  background_ = image;
}

QonXDispLayerBase* QonXLayerDisp::GetOverlay(int32_t index) {
  // The cast relies on overlays_ holding nothing but display layers, which InsertDispLayer ensures
  // through its parameter type.
  return static_cast<QonXDispLayerBase*>(overlays_.GetAt(index));
}

TccbDisplayLayer* QonXLayerDisp::GetDisplayLayer(int32_t index) { return GetOverlay(index); }

int16_t QonXLayerDisp::PaintRenderResults(plat::DeviceContext* dc, QonZList* results) {
  if (!results || results->IsEmpty() || !painter_) return 0;
  // Without overlays the hooks stay unset and the painter makes no calls back.
  const bool hooks = !overlays_.IsEmpty();
  if (hooks) {
    painter_->blitHook = BlitHook;
    painter_->blitHookContext = hookId_;
    painter_->fillHook = FillHook;
    painter_->fillHookContext = hookId_;
  }
  int16_t status = 0;
  // Results are painted from the last to the first.
  for (QonZListElement* e = results->GetTail(); e && e != results->End(); e = e->prev) {
    auto* result = static_cast<QonZBSRenderingResultElement*>(e);
    QonZRect rect;
    result->GetRect(&rect);
    // A count outside 0..64 is taken at its nearest end.
    const int32_t count = std::clamp(result->count, 0, kMaxImages);
    if (count == 1) {
      QonZTccb* image = result->images[0];
      const QonZScaleOffset* placement = &result->placements[0];
      // A lone missing image is replaced by the background whatever fillMissingImages says. With
      // no background the painter receives null for image and placement.
      if (!image) {
        image = background_;
        placement = background_ ? &backgroundPlacement : nullptr;
      }
      QonZTccb* const images[1] = {image};
      const QonZScaleOffset* const placements[1] = {placement};
      ++calls_.images;
      status = painter_->PaintImages(dc, rect, images, placements, 1);
      // Leaves the loop instead of returning, because the hooks below must be taken off after a
      // failure too.
      if (status != 0) break;
      continue;
    }
    QonZTccb* images[kMaxImages];
    const QonZScaleOffset* placements[kMaxImages];
    const LookUpTableSet* tables[kMaxImages];
    int32_t kept = 0;
    bool anyTable = false;
    for (int32_t k = 0; k < count; ++k) {
      QonZTccb* image = result->images[k];
      const QonZScaleOffset* placement = &result->placements[k];
      if (!image) {
        // Skipped entries close up: images A, null, B become A, B with kept = 2. The three arrays
        // are filled at the same index, so each image keeps its own placement and table.
        if (!fillMissingImages) continue;
        if (background_) {
          image = background_;
          placement = &backgroundPlacement;
        }
      }
      const LookUpTableHolder* holder = result->holders[k];
      const LookUpTableSet* table = holder ? holder->GetSet() : nullptr;
      anyTable = anyTable || table;
      images[kept] = image;
      placements[kept] = placement;
      tables[kept] = table;
      ++kept;
    }
    if (kept == 1) {
      ++calls_.image;
      status = painter_->PaintImage(dc, rect, images[0], placements[0]);
    } else if (kept > 1 && anyTable) {
      ++calls_.converted;
      status = painter_->PaintImagesConverted(dc, rect, images, placements, tables, kept);
    } else if (kept > 1) {
      ++calls_.images;
      status = painter_->PaintImages(dc, rect, images, placements, kept);
    }
  }
  // Completes queued drawing, so code that reads the bitmap's memory directly afterwards, as
  // RenderLayerToTccb does, sees the finished pixels.
  plat::GdiFlush();
  if (hooks) {
    // The painter can serve several displays; hooks left in place would draw this display's
    // overlays into another one's output.
    painter_->blitHook = nullptr;
    painter_->blitHookContext = 0;
    painter_->fillHook = nullptr;
    painter_->fillHookContext = 0;
  }
  return status;
}

int16_t QonXLayerDisp::Draw(plat::DeviceContext* dc, QonZRectList* region, QonZLayer* layer) {
  if (!layer || !region) return QonXTccbDisp::kFailed;
  const int16_t refused = layer->BeginRender(1);
  if (refused != 0) {
    // When the layer refuses, the area is still covered with the background colour, so no stale
    // pixels remain. EndRender is not called for a refused BeginRender.
    for (int32_t i = 0, n = region->GetCount(); i < n; ++i) FillWithBackground(dc, region->GetAt(i));
    return refused;
  }
  QonZRectList merged = region->GetMerged();
  QonZList results;
  int16_t status = RenderLayerRegion(layer, &results, &merged, view_, layer->GetRenderMode());
  if (status == 0) status = PaintRenderResults(dc, &results);
  // Ends the bracket after painting, on success and failure alike: the results hold plain image
  // pointers that the painter reads until this point.
  layer->EndRender();
  merged.Clear();
  DeleteResults(&results);
  return status;
}

int16_t QonXLayerDisp::DrawLayer(plat::DeviceContext* dc, const QonZRect& rect, QonZLayer* layer) {
  if (!layer) return QonXTccbDisp::kFailed;
  const int16_t refused = layer->BeginRender(1);
  if (refused != 0) {
    FillWithBackground(dc, rect);
    return refused;
  }
  QonZList results;
  int16_t status = RenderLayerRect(layer, &results, rect, view_, layer->GetRenderMode());
  if (status == 0) status = PaintRenderResults(dc, &results);
  layer->EndRender();
  DeleteResults(&results);
  return status;
}

int16_t QonXLayerDisp::LayerZoomUpdate(const QonZScaleOffset& view) {
  if (!(view != view_)) return 0;
  // Moves the background along with a pure shift: an offset going from (0, 0) to (-10, 5) adds
  // (-10, 5). When the scale changes, or the background is fixed, its placement stays.
  if (!backgroundFixed && QonZIsNear(view.GetScale(), view_.GetScale(), 1e-10)) {
    backgroundPlacement.Set(backgroundPlacement.GetScale(),
                            backgroundPlacement.GetOffset() + (view.GetOffset() - view_.GetOffset()));
  }
  view_ = view;
  return 0;
}

int16_t QonXLayerDisp::Scroll(plat::DeviceContext* dc, QonZLayer* layer, int32_t dx, int32_t dy,
                              const QonZRect& client, const QonZRect* update) {
  if (!layer || layer->GetCount() == 0) return 0;
  // The area, in coordinates before the scroll, whose content will fill the client. For client (0,
  // 0, 100, 100) and dx = 10 it is (-10, 0, 90, 100), so the strip from -10 to 0 comes into view.
  const QonZRect movedClient = client.GetOffsetRect(QonZPoint(-dx, -dy));
  QonZRect area;
  if (update) {
    area = *update;
  } else {
    QonZRect bounds;
    layer->GetBoundingRect(&bounds, &view_);
    area = bounds & client.GetUnionRect(movedClient);
  }
  // The computed area ends at the layer's bounds, but a background or an overlay can have pixels
  // beyond them that would be left behind. In these cases the whole client is taken.
  bool whole = background_ != nullptr;
  if (!whole && !overlays_.IsEmpty()) {
    QonZRectList exposed(client);
    QonZRect pieces[4];
    const int n = QonZRect::SubtractRect(pieces, movedClient, client);
    for (int i = 0; i < n; ++i) exposed.AddRect(pieces[i]);
    for (int32_t i = 0, c = overlays_.GetCount(); i < c && !whole; ++i)
      whole = GetOverlay(i)->IntersectsUpdate(&exposed, &view_);
    exposed.Clear();
  }
  if (whole) area = client;

  QonZScaleOffset moved;
  const bool ok = moved.Set(view_.GetScale(), view_.GetOffset() + QonZVector2(dx, dy)) == 0;
  if (!scrollByCopying) {
    LayerZoomUpdate(ok ? moved : view_);
    return DrawLayerRect(dc, plat::Rect{area.left, area.top, area.right, area.bottom}, layer);
  }

  QonZRectList redraw;
  // The painter's region serves as scratch space: ScrollDC stores the uncovered area in it.
  // Scrolling by copying therefore needs a painter.
  plat::Region& region = painter_->GetUpdateRegion();
  const plat::Rect scroll{area.left, area.top, area.right, area.bottom};
  const plat::Rect clip{client.left, client.top, client.right, client.bottom};
  if (dc) dc->ScrollDC(dx, dy, &scroll, &clip, &region, nullptr);
  // The first call yields the size, the second the data: a header followed by its rectangles. They
  // are copied out with memcpy, as the buffer promises no alignment.
  const uint32_t bytes = plat::GetRegionData(region, 0, nullptr);
  void* buffer = bytes ? QonZMemTemp::Alloc(bytes) : nullptr;
  if (buffer && plat::GetRegionData(region, bytes, buffer) == bytes) {
    plat::RegionDataHeader h;
    std::memcpy(&h, buffer, sizeof h);
    for (uint32_t i = 0; i < h.count; ++i) {
      plat::Rect r;
      std::memcpy(&r, static_cast<const uint8_t*>(buffer) + sizeof h + i * sizeof r, sizeof r);
      redraw.AddRect(QonZRect(r.left, r.top, r.right, r.bottom));
    }
  }
  QonZMemTemp::Free(buffer);
  // The old pixels have been shifted by now, so the view must follow before Draw fills the
  // uncovered rectangles, or these would not line up with the shifted part.
  LayerZoomUpdate(ok ? moved : QonZScaleOffset());
  const int16_t status = Draw(dc, &redraw, layer);
  const QonZRect seen = client & area;
  if (dc && !seen.IsEmpty()) {
    const QonZPoint c = seen.GetCenter();
    dc->GetPixel(c.x, c.y);
  }
  redraw.Clear();
  return status;
}

int16_t QonXLayerDisp::InsertDispLayer(plat::DeviceContext* dc, const QonZRect& clip, QonXDispLayerBase* overlay,
                                       int32_t position) {
  if (!overlay) return QonXTccbDisp::kFailed;
  if (position < 0) {
    overlays_.AddTail(overlay);
  } else if (overlays_.InsertAt(position, overlay) != 0) {
    // The overlay was not taken over and still belongs to the caller. After a successful insertion
    // the display deletes it.
    return kBadPosition;
  }
  if (!dc) return 0;
  QonZRect r;
  overlay->GetBoundingRect(&r, &view_);
  QonZRectList list(r & clip);
  // Overlays above the new one are drawn again over its area to keep the stacking: inserted at 2
  // among 4, it is drawn along with 3 and 4. A negative position redraws all of them, ending with
  // the new one.
  for (int32_t i = std::max(position, 0), n = overlays_.GetCount(); i < n; ++i)
    GetOverlay(i)->Draw(view_, dc, &list, nullptr);
  list.Clear();
  return 0;
}

QonXLayerDisp& QonXGetLayerDisp() {
  // The constructor registers the display and thereby creates the table first, so at exit the
  // table is destroyed after the display and the destructor can still unregister.
  static QonXLayerDisp display(&QonXGetTccbDisp());
  return display;
}
