// The mouse and zoom logic of a picture window over a layer display.
#include "QonG/ui/QonGTccbPicView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "QonBasicLibs/QonY/ui/QonYDiscardInputMessages.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonG/ui/QonGLayerDisp.h"
#include "display/ui/QonXDispLayer.h"
#include "display/ui/QonXLayerDisp.h"
#include "platform/Clock.h"
#include "ui/Cursor.h"
#include "ui/MessageQueue.h"

namespace {

// Relative, not absolute: the allowed difference grows with the scale, so at scale 16 two values
// up to 1.6e-9 apart count as the same, at 0.0625 only up to 6.25e-12.
constexpr double kSameScale = 0.0000000001;

bool SameScale(double a, double b) { return std::fabs(a - b) <= kSameScale * std::fabs(b); }

// Peeks without removing, so a message found here stays in the queue for whoever fetches it later.
bool MessageWaiting(plat::WindowHandle window, uint32_t message) {
  plat::Message m;
  return plat::MessageQueue::Current().Peek(&m, window, message, message, plat::kPmNoRemove);
}

// The overlays of the display add their update rectangles under view.
void AddOverlayRects(QonXLayerDisp* display, QonZRectList* list, const QonZScaleOffset& view) {
  for (int32_t i = 0; i < display->GetDisplayLayerCount(); ++i) {
    if (QonXDispLayerBase* overlay = display->GetOverlay(i)) overlay->AddUpdateRects(list, &view);
  }
}

}  // namespace

// The display must be stored before SetClientRect runs, because that call passes the rectangle on
// to the display as its render area.
void QonGTccbPicView::Attach(plat::WindowHandle w, QonXLayerDisp* d) {
  window = w;
  display = d;
  smoother.rateFactor = 100;
  smoother.maximumLength = 3;
  QonZRect r;
  if (plat::Window* win = plat::Window::FromHandle(w)) {
    plat::Rect c = win->GetClientRect();
    r = QonZRect(c.left, c.top, c.right, c.bottom);
  }
  SetClientRect(r);
  scrollLimits = QonZRect(-kLimit, -kLimit, kLimit, kLimit);
}

// The client rectangle is kept. With the display null, DragLoop, ZoomAt and ScrollBy return before
// touching it, though ZoomAt still refuses a bad scale first.
int16_t QonGTccbPicView::Detach() {
  window = plat::WindowHandle{};
  display = nullptr;
  return 0;
}

int16_t QonGTccbPicView::SetClientRect(const QonZRect& r) {
  client = r;
  if (auto* threaded = dynamic_cast<QonGLayerDisp*>(display)) threaded->SetRenderArea(r);
  return 0;
}

uint32_t QonGTccbPicView::NowMs() {
  if (clockHook) return clockHook();
  int64_t frequency = plat::HighResFrequency();
  if (frequency <= 0) return plat::TickCountMs();
  // Divides by ticks per millisecond: at 10,000,000 ticks a second the counter is divided by
  // 10,000. A frequency below 1000 would give 0, so 1 is used instead. The cast keeps the low 32
  // bits, so the value wraps after about 49.7 days.
  return static_cast<uint32_t>(plat::HighResCounter() / (frequency / 1000 > 0 ? frequency / 1000 : 1));
}

bool QonGTccbPicView::ButtonsSayGoOn(int32_t buttonMode) {
  bool left = (keyState.GetKeyState(plat::kVkLButton) & 0x8000) != 0;
  bool right = (keyState.GetKeyState(plat::kVkRButton) & 0x8000) != 0;
  bool swapped = plat::GetSystemMetrics(plat::kSmSwapButton) != 0;
  bool primary = swapped ? right : left;
  bool secondary = swapped ? left : right;
  if (buttonMode == 0) return primary;
  if (buttonMode == 1) return secondary;
  return primary || secondary;
}

int16_t QonGTccbPicView::DragLoop(plat::DeviceContext* dc, int32_t x, int32_t y, QonZLayer* layer,
                                  int32_t buttonMode, bool* changed, bool smooth, const Step& step) {
  // This exit leaves *changed unwritten, so the caller has to initialise it.
  if (client.IsEmpty() || !display || !layer) return 0;
  const QonZScaleOffset before = display->GetView();
  const int32_t savedMode = layer->GetRenderMode();
  layer->SetRenderMode(0);
  plat::SetCapture(window);
  const QonZPoint start(x, y);
  QonZPoint last = start;
  QonZPoint raw = start;
  auto* threaded = dynamic_cast<QonGLayerDisp*>(display);
  // A double click already waiting skips the loop, but the capture, the render mode and the final
  // draw are still handled below.
  if (!MessageWaiting(window, plat::kWmLButtonDblClk)) {
    for (;;) {
      if (MessageWaiting(window, plat::kWmRButtonDblClk)) break;
      // A window that went or a capture taken away ends the drag too.
      if (!plat::IsWindow(window) || plat::GetCapture() != window) break;
      DiscardInputMessages(window);
      const bool goOn = ButtonsSayGoOn(buttonMode);
      // Once the button is up, raw keeps its last position. A smoothed drag therefore goes on
      // until the smoothed point comes to rest on that position, and only then does the loop end.
      if (goOn) {
        if (plat::Window* w = plat::Window::FromHandle(window)) {
          plat::Point c = w->ScreenToClient(plat::GetCursorPos());
          raw = QonZPoint(c.x, c.y);
        }
      }
      QonZPoint p = raw;
      if (smooth) smoother.AddSample(&p.x, &p.y, NowMs(), false);
      if (p.x == last.x && p.y == last.y) {
        if (!goOn) break;
        if (pauseHook) {
          pauseHook();
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      } else {
        // The step must move last on to p. Otherwise p would keep differing from last after the
        // release, and the button could no longer end the loop.
        step(dc, layer, start, p, &last);
        if (changeCallback) changeCallback(callbackContext, layer);
      }
      if (threaded) threaded->RedrawFromThread(dc);
      if (MessageWaiting(window, plat::kWmLButtonDblClk)) break;
    }
  }
  if (plat::GetCapture() == window) plat::ReleaseCapture();
  // Restored before the closing DrawLayer, so the whole client is drawn once more in the layer's
  // own mode.
  layer->SetRenderMode(savedMode);
  if (changed) *changed = before != display->GetView();
  return display->DrawLayer(dc, client, layer);
}

int16_t QonGTccbPicView::DragScroll(plat::DeviceContext* dc, int32_t x, int32_t y, QonZLayer* layer,
                                    int32_t buttonMode, bool* changed) {
  return DragLoop(dc, x, y, layer, buttonMode, changed, false,
                  [this](plat::DeviceContext* d, QonZLayer* l, const QonZPoint&, const QonZPoint& to, QonZPoint* last) {
                    // Moves by the distance since the previous step, so the steps add up to the
                    // full drag.
                    display->Scroll(d, l, to.x - last->x, to.y - last->y, client, nullptr);
                    *last = to;
                  });
}

int16_t QonGTccbPicView::DragZoom(plat::DeviceContext* dc, int32_t x, int32_t y, QonZLayer* layer,
                                  int32_t buttonMode, bool* changed) {
  if (client.IsEmpty() || !display || !layer) return 0;
  int32_t sx = x, sy = y;
  smoother.AddSample(&sx, &sy, NowMs(), true);
  // Taken once before the drag: each step computes its scale from this one and the total movement,
  // so rounding does not build up and returning to the start restores the scale.
  const double s0 = display->GetView().GetScale();
  return DragLoop(
      dc, x, y, layer, buttonMode, changed, true,
      [this, s0](plat::DeviceContext* d, QonZLayer* l, const QonZPoint& start, const QonZPoint& to, QonZPoint* last) {
        *last = to;
        // Right and down enlarge, left and up reduce. No movement gives t = 256, u = 0.5 and 16 *
        // 0.0625 = 1, the starting scale. A sum of +256 gives u = 1 and 16 times the scale, -128
        // gives u = 0.25 and a sixteenth. From -256 down u is 0 and kMinZoom applies.
        const double t = double(to.x - start.x) + double(to.y - start.y) + 256.0;
        const double u = std::clamp(t / 512.0, 0.0, 16.0);
        const double scale = std::clamp(s0 * 16.0 * u * u * u * u, kMinZoom, kMaxZoom);
        if (!SameScale(scale, display->GetView().GetScale())) {
          ZoomAt(d, l, scale, &start, nullptr, false);
          smoother.CountUpdate();
        }
      });
}

int16_t QonGTccbPicView::ZoomAt(plat::DeviceContext* dc, QonZLayer* layer, double scale, const QonZPoint* point,
                                const QonZPoint* destination, bool scrollWhenUnchanged) {
  // Written as a negated comparison so that NaN is refused as well.
  if (!(scale > 0.0) || !std::isfinite(scale)) return QON_ZSCALEOFFSET_ERR_SCALE;
  if (!display || !layer) return 0;
  const QonZPoint p = point ? *point : QonZPoint((client.left + client.right) / 2, (client.top + client.bottom) / 2);
  const QonZPoint d = destination ? *destination : p;
  QonZScaleOffset view = display->GetView();
  QonZRectList update;
  QonZRect bounds;
  // The bounds under the old view are collected first, since the area the layer leaves when it
  // shrinks or moves must be repainted too.
  layer->GetBoundingRect(&bounds, &view);
  update.AddTail(bounds);
  AddOverlayRects(display, &update, view);
  if (SameScale(scale, view.GetScale())) {
    if (scrollWhenUnchanged) {
      const QonZPoint offset(d.x - p.x, d.y - p.y);
      return ScrollBy(dc, layer, &offset);
    }
    if (display->GetBackgroundImage()) {
      update.Clear();
      update.AddTail(client);
    }
  } else {
    const double ratio = scale / view.GetScale();
    const QonZVector2 o = view.GetOffset();
    QonZScaleOffset next;
    // Solves for the offset that puts the image point under p at d. From scale 1 to 2 with offset
    // 10 and p = d = 110, the new offset is 110 - 100 * 2 = -90, and image point 100 lands at 200
    // - 90 = 110 again. On failure the display keeps its old view.
    int16_t status = next.SetXY(scale, d.x - (p.x - o.x) * ratio, d.y - (p.y - o.y) * ratio);
    if (status != 0) return status;
    if (next != view) display->LayerZoomUpdate(next);
    view = next;
    layer->GetBoundingRect(&bounds, &view);
    update.AddRect(bounds);
    AddOverlayRects(display, &update, view);
  }
  update.ClipToRect(client);
  // With display layers present the collected rectangles are dropped and the whole client is
  // redrawn.
  if (display->GetDisplayLayerCount() > 0) {
    update.Clear();
    update.AddTail(client);
  }
  return display->Draw(dc, &update, layer);
}

int16_t QonGTccbPicView::ScrollBy(plat::DeviceContext* dc, QonZLayer* layer, const QonZPoint* offset) {
  if (!display) return 0;
  QonZPoint by;
  if (offset) {
    by = *offset;
  } else {
    // Centres by the difference of the midpoints: a client from 0 to 800 and bounds from 100 to
    // 300 give 400 - 200 = 200 pixels to the right.
    QonZScaleOffset view = display->GetView();
    QonZRect bounds;
    if (layer) layer->GetBoundingRect(&bounds, &view);
    by = QonZPoint((client.left + client.right) / 2 - (bounds.left + bounds.right) / 2,
                   (client.top + client.bottom) / 2 - (bounds.top + bounds.bottom) / 2);
  }
  return display->Scroll(dc, layer, by.x, by.y, client, nullptr);
}
