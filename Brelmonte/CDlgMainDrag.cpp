// The drag loop and the main dialog's rectangle and line drags over the
// mouse: buttons read asynchronously (exchanged when the system swaps
// them), double clicks peeked in the dialog's queue, the pointer captured.
#include "Brelmonte/CDlgMainDrag.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "Brelmonte/CDlgMain.h"
#include "QonBasicLibs/QonY/ui/QonYDiscardInputMessages.h"
#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"
#include "ui/Cursor.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"

// Turns the zoom into the half side of the square around the start point: a scale of 0.5 gives 64
// and a scale of 2 gives 256. The negated test also catches NaN, which compares false with
// everything, so zero, negative, NaN and infinite scales all give 0, and a half side of 0 pins the
// rectangle to its start point.
int32_t CDlgMainDrag::HalfSide(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return 0;
  const double r = std::round(scale * 128.0);
  // The cap comes before the cast, because converting a double outside the int32_t range is
  // undefined.
  return r > 1e9 ? 1000000000 : int32_t(r);
}

bool CDlgMainDrag::TrackRect(CDlgMainDragInput& input, int32_t x, int32_t y, int32_t halfSide, QonZRect* out) {
  return Track(input, x, y, halfSide, false, out);
}

// Passes -1 as the half side, which switches the clamping in Track off, so a line may end anywhere
// the pointer goes.
bool CDlgMainDrag::TrackLine(CDlgMainDragInput& input, int32_t x, int32_t y, QonZRect* out) {
  return Track(input, x, y, -1, true, out);
}

// Polls the input in a loop instead of handling messages. A step either ends the drag, moves the
// feedback to a new point, or waits. The result is built from the last point sampled in the loop,
// so a press released without movement completes with an empty rectangle at (x, y).
bool CDlgMainDrag::Track(CDlgMainDragInput& input, int32_t x, int32_t y, int32_t halfSide, bool line,
                         QonZRect* out) {
  QonZPoint end(x, y);
  input.Feedback(false, x, y, x, y);
  bool completed = false;
  for (;;) {
    // Cancelling is tested before the release, so a double click that is already queued when the
    // button comes up cancels the drag instead of completing it. This peek must also stay ahead of
    // DiscardInput, which could otherwise drop the message it looks for.
    if (input.DoubleClickPending() || input.OtherHeld()) break;
    if (!input.PrimaryHeld()) {
      completed = true;
      break;
    }
    input.DiscardInput();
    QonZPoint p = input.Cursor();
    // With x = 100 and a half side of 64, a pointer at 200 becomes 164. The clamped value lies
    // between the pointer and the start, both 32-bit, so the casts back lose nothing.
    if (halfSide >= 0) {
      // 64-bit: a start near the integer limits cannot overflow the square.
      p.x = int32_t(std::clamp<int64_t>(p.x, int64_t(x) - halfSide, int64_t(x) + halfSide));
      p.y = int32_t(std::clamp<int64_t>(p.y, int64_t(y) - halfSide, int64_t(y) + halfSide));
    }
    // Compares the point after clamping, so movement outside the square that clamps to the same
    // place counts as standing still and waits rather than redrawing.
    if (p.x != end.x || p.y != end.y) {
      end = p;
      input.Feedback(false, x, y, end.x, end.y);
    } else {
      input.Wait();
    }
  }
  // Reached after completed and cancelled drags alike, so no band stays on the preview.
  input.Feedback(true, 0, 0, 0, 0);
  if (!completed) return false;
  if (out) {
    // A drag from (50, 40) to (10, 90) gives (50, 40, 10, 90) as a line, keeping its direction,
    // and (10, 40, 50, 90) as a rectangle.
    if (line)
      *out = QonZRect(x, y, end.x, end.y);
    else
      *out = QonZRect(std::min(x, end.x), std::min(y, end.y), std::max(x, end.x), std::max(y, end.y));
  }
  return true;
}

// ---- the main dialog over the mouse --------------------------------------------------------

namespace {

// Borrows the dialog and the device context without owning them, so both must outlive the object;
// TrackDrag keeps it for one drag.
class MouseDragInput : public CDlgMainDragInput {
public:
  MouseDragInput(CDlgMain* dialog, plat::DeviceContext* dc, bool line)
      : dialog_(dialog), dc_(dc), line_(line),
        swapped_(plat::GetSystemMetrics(plat::kSmSwapButton) != 0) {}
  // Peeks twice with one-message ranges, because a single range from the left to the right double
  // click would also match the button messages between them. The messages stay queued.
  bool DoubleClickPending() override {
    plat::Message m;
    plat::MessageQueue& q = plat::MessageQueue::Current();
    return q.PeekQueued(&m, dialog_->Handle(), plat::kWmLButtonDblClk, plat::kWmLButtonDblClk, plat::kPmNoRemove) ||
           q.PeekQueued(&m, dialog_->Handle(), plat::kWmRButtonDblClk, plat::kWmRButtonDblClk, plat::kPmNoRemove);
  }
  bool PrimaryHeld() override { return Down(swapped_ ? plat::kVkRButton : plat::kVkLButton); }
  bool OtherHeld() override { return Down(swapped_ ? plat::kVkLButton : plat::kVkRButton); }
  QonZPoint Cursor() override {
    const plat::Point p = dialog_->ScreenToClient(plat::GetCursorPos());
    return QonZPoint(p.x, p.y);
  }
  void DiscardInput() override { DiscardInputMessages(dialog_->Handle()); }
  void Wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
  void Feedback(bool remove, int32_t a, int32_t b, int32_t c, int32_t d) override {
    dialog_->DragFeedback(remove ? CDlgMain::kBandRemove : CDlgMain::kBandMove, dc_, a, b, c, d, line_);
  }

private:
  // The high bit tells that the key is down now; the other bits are masked away.
  bool Down(int32_t vk) { return (keys_.GetKeyState(vk) & 0x8000) != 0; }
  CDlgMain* dialog_;
  plat::DeviceContext* dc_;
  bool line_;
  bool swapped_;
  QonZAsyncKeyState keys_;
};

}  // namespace

std::unique_ptr<CDlgMainDragInput> CDlgMain::MakeDragInput(plat::DeviceContext* dc, bool line) {
  return std::make_unique<MouseDragInput>(this, dc, line);
}

bool CDlgMain::DragRectangle(plat::DeviceContext* dc, int32_t x, int32_t y, QonZRect* out) {
  return TrackDrag(dc, x, y, out, false);
}

bool CDlgMain::DragLine(plat::DeviceContext* dc, int32_t x, int32_t y, QonZRect* out) {
  return TrackDrag(dc, x, y, out, true);
}

// Runs the whole drag before returning: the capture is taken first, so that the mouse stays
// directed to the dialog when the pointer leaves it, and is given back whatever the outcome. The
// input object is freed on return.
bool CDlgMain::TrackDrag(plat::DeviceContext* dc, int32_t x, int32_t y, QonZRect* out, bool line) {
  SetCursorId(145);
  const plat::WindowHandle previous = plat::SetCapture(Handle());
  (void)previous;
  std::unique_ptr<CDlgMainDragInput> input = MakeDragInput(dc, line);
  const bool done = line ? CDlgMainDrag::TrackLine(*input, x, y, out)
                         : CDlgMainDrag::TrackRect(*input, x, y, CDlgMainDrag::HalfSide(GetZoomTransform().GetScale()),
                                                   out);
  plat::ReleaseCapture();
  return done;
}
