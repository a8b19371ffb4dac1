// The progress bar control.
#include "ui/ProgressBar.h"

#include <algorithm>

#include "ui/ControlDrawing.h"
#include "ui/SystemColors.h"

namespace plat {

ProgressBar::ProgressBar() = default;

ProgressBar::~ProgressBar() {
  if (IsAlive()) DestroyWindow();
}

int32_t ProgressBar::SetPos(int64_t p) {
  int32_t old = pos_;
  pos_ = int32_t(std::clamp<int64_t>(p, std::min(low_, high_), std::max(low_, high_)));
  if (pos_ != old) InvalidateRect(nullptr, true);
  return old;
}

int32_t ProgressBar::FilledWidth() const {
  int32_t inside = std::max(GetClientRect().Width() - 4, 0);
  int64_t span = int64_t(high_) - low_;
  if (span <= 0) return 0;
  return int32_t((int64_t(pos_) - low_) * inside / span);
}

void ProgressBar::PaintProgress(DeviceContext& dc) {
  Rect c = GetClientRect();
  dc.FillRect(c, SolidBrush(GetSysColor(kColorButtonFace)));
  Draw3dEdge(dc, c, true);
  Rect in{c.left + 2, c.top + 2, c.left + 2 + FilledWidth(), c.bottom - 2};
  dc.FillRect(in, SolidBrush(bar_ == kInvalidColor ? GetSysColor(kColorHighlight) : bar_));
}

LResult ProgressBar::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kPbmSetRange:
    case kPbmSetRange32: {
      LResult old = LResult(MakeLParam(uint32_t(low_), uint32_t(high_)));
      if (message == kPbmSetRange) {
        low_ = int32_t(LoWord(uintptr_t(l)));
        high_ = int32_t(HiWord(uintptr_t(l)));
      } else {
        low_ = int32_t(intptr_t(w));
        high_ = int32_t(l);
      }
      SetPos(pos_);
      InvalidateRect(nullptr, true);
      return old;
    }
    case kPbmGetRange:
      if (l) *reinterpret_cast<ProgressRange*>(l) = ProgressRange{low_, high_};
      return w ? low_ : high_;
    case kPbmSetPos: return SetPos(int32_t(intptr_t(w)));
    case kPbmDeltaPos: return SetPos(int64_t(pos_) + int32_t(intptr_t(w)));
    case kPbmSetStep: {
      int32_t old = step_;
      step_ = int32_t(intptr_t(w));
      return old;
    }
    case kPbmStepIt: {
      int32_t old = pos_;
      int64_t next = int64_t(pos_) + step_;
      if (next > std::max(low_, high_)) next = std::min(low_, high_) + (next - std::max(low_, high_) - 1) % (int64_t(std::max(low_, high_)) - std::min(low_, high_) + 1);
      SetPos(next);
      return old;
    }
    case kPbmGetPos: return pos_;
    case kPbmSetBarColor: {
      ColorRef old = bar_;
      bar_ = ColorRef(l);
      InvalidateRect(nullptr, true);
      return LResult(old);
    }
    case kWmPaint: {
      PaintContext pc(*this);
      PaintProgress(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd: return 1;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
