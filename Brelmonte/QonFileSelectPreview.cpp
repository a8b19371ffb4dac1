// The file dialogs' preview.
#include "Brelmonte/QonFileSelectPreview.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QonBasicLibs/QonY/QonYRectFit.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "browser/QonNBrowserDefs.h"
#include "display/ui/QonXLayerDisp.h"
#include "display/ui/QonXTccbDisp.h"
#include "platform/BitmapInfo.h"
#include "ui/SystemColors.h"

// Manages the life of preview requests shared with a worker thread and paints their result. A
// submitted request starts as the current one; replacing it moves it to a retired list, where it
// waits until the worker has let go and a posted sweep message has come round. Only then is the
// last reference dropped. Painting is separate: it computes a centred placement, fills the area
// around it and draws the thumbnail through a temporary layer, or by direct pixel copy if that
// fails. All list operations belong to the dialog's thread.
std::atomic<int32_t> QonPreviewRequest::s_alive{0};

// ---- the requests ---------------------------------------------------------------------

QonPreviewRequest* QonPreviewRequestList::Submit(QonNThumbThread4& worker, const std::string& path) {
  auto* r = new QonPreviewRequest;
  r->path = path;
  const size_t slash = path.rfind('/');
  r->name = slash == std::string::npos ? path : path.substr(slash + 1);
  r->state = kQonNStatePending;
  r->priority = kQonNStatePending;
  r->requestedKind = 0;
  // The worker tells its queue's records apart by this index.
  r->listIndex = serial_++;
  // The count starts at 1 for the dialog, so it is 2 before the worker can see the request.
  r->references.fetch_add(1);  // the worker's
  // Overwrites the pointer without releasing the former request, so DropRequests has to run before
  // a second Submit.
  current_ = r;
  worker.InsertRequest(r);
  worker.WakeUp();
  return r;
}

// Retires the current request, then asks the worker again to give up each entry still at batch 0.
// Calling it repeatedly is fine: entries already assigned to a sweep are left alone.
bool QonPreviewRequestList::DropRequests(QonNThumbThread4& worker) {
  if (current_) {
    QonPreviewRequest* r = current_;
    current_ = nullptr;
    worker.WithdrawRequest(r);
    retired_.push_back({r, 0});
    // Takes the count from 2 to 1. The entry in retired_ stays valid because the worker's
    // reference remains.
    Release(r);  // the dialog's
  }
  bool held = false;
  for (Entry& e : retired_)
    if (e.batch == 0) {
      worker.WithdrawRequest(e.request);
      held = held || holds_(worker, e.request);
    }
  return held;
}

// Gives all requests let go of since the last call one common batch number and posts it. If there
// are none, no number is used up and nothing is posted.
void QonPreviewRequestList::Check(QonNThumbThread4& worker, plat::WindowHandle owner) {
  bool any = false;
  const uint64_t batch = nextBatch_;
  for (Entry& e : retired_)
    if (e.batch == 0 && !holds_(worker, e.request)) {
      e.batch = batch;
      any = true;
    }
  if (!any) return;
  // Advances before the post, so requests found later belong to a later sweep.
  ++nextBatch_;
  // Behind every notification the worker posted naming these requests.
  if (!plat::PostMessage(owner, QonNNotifyMessage(), kSweepCode, plat::LParam(batch))) OnSweep(batch);
}

// Frees the entries up to this batch and closes the gaps in place, keeping the order. With batches
// 1, 0, 2 and a sweep for 1, the entries 0 and 2 stay.
void QonPreviewRequestList::OnSweep(uint64_t batch) {
  auto keep = retired_.begin();
  for (auto it = retired_.begin(); it != retired_.end(); ++it) {
    if (it->batch != 0 && it->batch <= batch)
      Release(it->request);  // the worker's
    else
      *keep++ = *it;
  }
  retired_.erase(keep, retired_.end());
}

void QonPreviewRequestList::FreeAll() {
  if (current_) {
    retired_.push_back({current_, 0});
    // Drops the dialog's reference only; the loop below drops the worker's and thereby deletes the
    // request. Since the list is emptied, a second call, such as the destructor's, does nothing.
    Release(current_);
    current_ = nullptr;
  }
  for (Entry& e : retired_) Release(e.request);
  retired_.clear();
}

void QonPreviewRequestList::Release(QonPreviewRequest* request) {
  // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
  if (request->references.fetch_sub(1) == 1) delete request;
}

// ---- painting ----------------------------------------------------------------------------

QonPreviewPlacement QonPreviewPlace(const plat::Rect& p, const QonZRect& r, const QonZRect& delivered) {
  // The destination starts out empty, and each early return hands it back so, which the caller
  // takes as nothing to draw.
  QonPreviewPlacement out;
  const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
  if (rw <= 0 || rh <= 0 || p.IsEmpty()) return out;
  const QonZRect f = FitSizeKeepAspect(rw, rh, QonZRect(0, 0, p.Width(), p.Height()));
  const bool unscaled =
      !delivered.IsEmpty() && delivered.right - delivered.left < f.right - f.left && delivered == r;
  // The smaller ratio makes both sides fit. An area of 200 x 150 and an image of 400 x 100 give
  // min(1.5, 0.5) = 0.5, so 200 x 50 placed at (0, 50). A 4 x 4 image in 200 x 200 that is not
  // kept at its own size would need 50 and is held at 16, giving 64 x 64.
  out.scale = unscaled ? 1.0 : QonZLimitValue(0.0, 16.0, std::min(double(p.Height()) / rh, double(p.Width()) / rw));
  // The scaled rectangle's size as the layer display maps it, then the
  // whole-pixel offset that centres it.
  QonZScaleOffset t;
  if (t.SetIntOffset(out.scale, QonZPoint(0, 0)) != 0) return out;
  const QonZRect scaled = t.TransformRect(r);
  const int32_t w = scaled.right - scaled.left, h = scaled.bottom - scaled.top;
  if (w <= 0 || h <= 0) return out;
  const int32_t x = (p.left + p.right) / 2 - w / 2, y = (p.top + p.bottom) / 2 - h / 2;
  // Subtracting the scaled origin lets thumbnails whose rectangle does not start at 0 land on the
  // destination as well.
  out.offsetX = x - scaled.left;
  out.offsetY = y - scaled.top;
  out.destination = {x, y, x + w, y + h};
  return out;
}

namespace {

// The state icons: a 64 x 48 picture of a frame being made (grey card with
// a light bar) and of a failed one (red card with a white cross bar).
void DrawStateIcon(plat::DeviceContext& dc, int32_t x, int32_t y, bool failed) {
  const plat::Rect outer{x, y, x + kQonPreviewIconWidth, y + kQonPreviewIconHeight};
  dc.FillSolidRect(outer, failed ? plat::Rgb(192, 0, 0) : plat::Rgb(96, 96, 96));
  dc.FillSolidRect({x + 4, y + 4, x + kQonPreviewIconWidth - 4, y + kQonPreviewIconHeight - 4},
                   failed ? plat::Rgb(224, 64, 64) : plat::Rgb(160, 160, 160));
  if (failed)
    dc.FillSolidRect({x + 8, y + 20, x + kQonPreviewIconWidth - 8, y + 28}, plat::Rgb(255, 255, 255));
  else
    dc.FillSolidRect({x + 8, y + 36, x + 36, y + 40}, plat::Rgb(240, 240, 240));
}

// Paints four bands and leaves the inner rectangle alone, so the picture is not blanked before it
// is redrawn. Where inner reaches past p, max and min turn the band into an empty one.
void FillOutside(plat::DeviceContext& dc, const plat::Rect& p, const plat::Rect& inner, plat::ColorRef c) {
  dc.FillSolidRect({p.left, p.top, p.right, std::max(p.top, inner.top)}, c);
  dc.FillSolidRect({p.left, std::min(p.bottom, inner.bottom), p.right, p.bottom}, c);
  dc.FillSolidRect({p.left, inner.top, std::max(p.left, inner.left), inner.bottom}, c);
  dc.FillSolidRect({std::min(p.right, inner.right), inner.top, p.right, inner.bottom}, c);
}

// A temporary layer with one bitmap surface over a copy of the thumbnail,
// painted by the display over the destination at the placement's scale
// and offset; false when nothing was painted.
bool DrawThroughLayer(plat::DeviceContext& dc, const QonPreviewPlacement& place, QonZTccb* thumbnail,
                      QonXLayerDisp& display, plat::ColorRef face) {
  QonXTccbDisp* painter = display.GetPainter();
  if (!painter || !painter->IsSetUp()) return false;
  QonZTccb* copy = nullptr;
  {
    // The lock is held only for the copying; drawing then works on the copy.
    QonZRecursiveLockGuard g(thumbnail->GetLock());
    copy = thumbnail->Clone(-1, 0, nullptr);
  }
  if (!copy) return false;
  QonZLayer layer(nullptr);
  auto* surface = new (std::nothrow) QonFBSBitmap(copy);  // owns the copy from here
  if (!surface) {
    // Without a surface nobody owns the copy yet, so it is freed here by hand.
    copy->DeleteSelf();
    return false;
  }
  surface->SetDrawFlag(1);
  surface->SetDrawMode(3);
  surface->SetDrawOption(1);
  if (layer.InsertElement(surface, -3, nullptr, nullptr, false, 0) != 0) {
    // A refused surface still belongs to this function, and deleting it also disposes of the copy
    // it owns.
    delete surface;
    return false;
  }
  QonZScaleOffset view;
  if (view.SetIntOffset(place.scale, QonZPoint(place.offsetX, place.offsetY)) != 0) return false;
  display.LayerZoomUpdate(view);
  // A layer that refuses to render has the rectangle filled with the
  // context's background colour.
  const plat::ColorRef before = dc.SetBkColor(face);
  const plat::Rect& d = place.destination;
  const int16_t status = display.DrawLayer(&dc, QonZRect(d.left, d.top, d.right, d.bottom), &layer);
  // Restored before the status is looked at, so a failed draw also leaves the context's colour as
  // it was.
  dc.SetBkColor(before);
  return status == 0;
}

}  // namespace

void QonDrawPreview(plat::DeviceContext& dc, const plat::Rect& p, QonPreviewState& state, QonXLayerDisp* display) {
  const plat::ColorRef face = plat::GetSysColor(plat::kColorButtonFace);
  if (!state.thumbnail) {
    if (!state.wanted) {
      dc.FillSolidRect(p, face);
      return;
    }
    const int32_t x = (p.left + p.right) / 2 - kQonPreviewIconWidth / 2;
    const int32_t y = (p.top + p.bottom) / 2 - kQonPreviewIconHeight / 2;
    const plat::Rect icon{x, y, x + kQonPreviewIconWidth, y + kQonPreviewIconHeight};
    // One full erase removes what was there before; later paints touch only the surroundings of
    // the icon.
    if (state.fullErasePending) {
      dc.FillSolidRect(p, face);
      state.fullErasePending = false;
    } else {
      FillOutside(dc, p, icon, face);
    }
    DrawStateIcon(dc, x, y, state.failed);
    return;
  }
  QonZRect r;
  state.thumbnail->GetRect(&r);
  const QonPreviewPlacement place = QonPreviewPlace(p, r, state.delivered);
  const plat::Rect& d = place.destination;
  if (d.IsEmpty()) {
    dc.FillSolidRect(p, face);
    return;
  }
  FillOutside(dc, p, d, face);
  // A failed attempt may already have filled the destination; the pixel copy below covers that
  // same rectangle.
  if (display && DrawThroughLayer(dc, place, state.thumbnail, *display, face)) return;
  // The thumbnail's pixels (4 bytes each, blue first) as a top-down DIB.
  const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
  // Both sides are above 0 here, because QonPreviewPlace returns an empty destination otherwise.
  // Rows of 32-bit pixels need no padding, so rw * rh entries suffice: 400 x 100 takes 160000
  // bytes.
  std::vector<uint32_t> bits(size_t(rw) * size_t(rh));
  for (int32_t y = 0; y < rh; ++y)
    for (int32_t x = 0; x < rw; ++x) state.thumbnail->GetPixel(r.left + x, r.top + y, &bits[size_t(y) * rw + x]);
  plat::BitmapInfo info{};
  info.header.size = 40;
  info.header.width = rw;
  // A negative height marks the rows as running from top to bottom, as the loop above stores them.
  info.header.height = -rh;
  info.header.planes = 1;
  info.header.bitCount = 32;
  info.header.compression = plat::kBitmapRgb;
  dc.StretchDIBits(d.left, d.top, d.Width(), d.Height(), 0, 0, rw, rh, bits.data(), bits.size() * 4, &info,
                   sizeof info, 0, plat::kSrcCopy);
}
