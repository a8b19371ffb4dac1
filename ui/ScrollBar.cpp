// The scroll bar control: its state, geometry, input and painting; the
// scroll information of windows.
#include "ui/ScrollBar.h"

#include <algorithm>
#include <map>

#include "ui/ControlDrawing.h"
#include "ui/SystemColors.h"

namespace plat {

int32_t ScrollState::MaxPos() const {
  if (page_ == 0) return max_;
  int64_t m = int64_t(max_) - int64_t(page_) + 1;
  return int32_t(std::max<int64_t>(m, min_));
}

int32_t ScrollState::Clamp(int64_t p) const { return int32_t(std::clamp<int64_t>(p, min_, std::max(min_, MaxPos()))); }

int32_t ScrollState::Set(const ScrollInfo& info) {
  if (info.mask & kSifRange) {
    min_ = info.min;
    max_ = std::max(info.max, info.min);
  }
  if (info.mask & kSifPage) page_ = uint32_t(std::min<int64_t>(info.page, int64_t(max_) - min_ + 1));
  if (info.mask & kSifPos) pos_ = info.pos;
  pos_ = Clamp(pos_);
  return pos_;
}

void ScrollState::Get(ScrollInfo* info) const {
  if (!info) return;
  if (info->mask & kSifRange) info->min = min_, info->max = max_;
  if (info->mask & kSifPage) info->page = page_;
  if (info->mask & kSifPos) info->pos = pos_;
  if (info->mask & kSifTrackPos) info->trackPos = track_;
}

ScrollBar::ScrollBar() = default;

ScrollBar::~ScrollBar() {
  if (IsAlive()) DestroyWindow();
}

int32_t ScrollBar::SetScrollInfo(const ScrollInfo& info, bool redraw) {
  int32_t p = state_.Set(info);
  if (part_ != Part::Thumb) state_.SetTrackPos(p);
  if (redraw) InvalidateRect(nullptr, true);
  return p;
}

int32_t ScrollBar::Length() const { return Vertical() ? GetClientRect().Height() : GetClientRect().Width(); }
int32_t ScrollBar::Across() const { return Vertical() ? GetClientRect().Width() : GetClientRect().Height(); }
int32_t ScrollBar::ArrowLength() const { return std::max(0, std::min(Across(), Length() / 2)); }

static Rect Along(bool vertical, int32_t a, int32_t b, int32_t across) {
  return vertical ? Rect{0, a, across, b} : Rect{a, 0, b, across};
}

Rect ScrollBar::UpArrowRect() const { return Along(Vertical(), 0, ArrowLength(), Across()); }
Rect ScrollBar::DownArrowRect() const { return Along(Vertical(), Length() - ArrowLength(), Length(), Across()); }

Rect ScrollBar::ThumbRect() const {
  int32_t a = ArrowLength();
  int64_t track = Length() - 2 * a;
  int64_t span = int64_t(state_.Max()) - state_.Min() + 1;
  if (track <= 0 || span <= 0 || !TakesInput() || (state_.Page() && int64_t(state_.Page()) >= span)) return Rect{};
  int64_t thumb = state_.Page() ? std::max<int64_t>(track * state_.Page() / span, kMinThumb) : Across();
  thumb = std::min(thumb, track);
  int64_t range = span - int64_t(state_.Page() ? state_.Page() : 1);
  int32_t pos = part_ == Part::Thumb ? state_.TrackPos() : state_.Pos();
  int64_t start = range > 0 ? (int64_t(pos) - state_.Min()) * (track - thumb) / range : 0;
  start = std::clamp<int64_t>(start, 0, track - thumb);
  return Along(Vertical(), int32_t(a + start), int32_t(a + start + thumb), Across());
}

int32_t ScrollBar::PosFromThumbStart(int32_t start) const {
  int32_t a = ArrowLength();
  Rect t = ThumbRect();
  int64_t thumb = Vertical() ? t.Height() : t.Width();
  int64_t track = Length() - 2 * a;
  int64_t span = int64_t(state_.Max()) - state_.Min() + 1;
  int64_t range = span - int64_t(state_.Page() ? state_.Page() : 1);
  if (track - thumb <= 0) return state_.Min();
  int64_t d = std::clamp<int64_t>(start - a, 0, track - thumb);
  return state_.Clamp(state_.Min() + (d * range * 2 + (track - thumb)) / ((track - thumb) * 2));
}

ScrollBar::Part ScrollBar::PartAt(Point p) const {
  if (UpArrowRect().Contains(p.x, p.y)) return Part::Up;
  if (DownArrowRect().Contains(p.x, p.y)) return Part::Down;
  Rect t = ThumbRect();
  if (t.IsEmpty()) return Part::None;
  if (t.Contains(p.x, p.y)) return Part::Thumb;
  int32_t along = Vertical() ? p.y : p.x;
  return along < (Vertical() ? t.top : t.left) ? Part::PageUp : Part::PageDown;
}

void ScrollBar::Send(uint32_t code, int32_t pos) {
  WindowHandle parent = GetParent();
  if (!parent) return;
  plat::SendMessage(parent, Vertical() ? kWmVScroll : kWmHScroll, MakeWParam(code, uint32_t(pos) & 0xFFFF),
                    Handle().ToLParam());
}

void ScrollBar::Repeat() {
  switch (part_) {
    case Part::Up: Send(kSbLineUp, 0); break;
    case Part::Down: Send(kSbLineDown, 0); break;
    case Part::PageUp:
    case Part::PageDown: {
      // Paging stops once the thumb has reached the pointer.
      Part now = PartAt(last_);
      if (now == part_) Send(part_ == Part::PageUp ? kSbPageUp : kSbPageDown, 0);
      break;
    }
    default: break;
  }
}

void ScrollBar::PaintScrollBar(DeviceContext& dc) {
  Rect c = GetClientRect();
  ColorRef track = GetSysColor(kColorScrollBar);
  AskControlColours(*this, dc, kWmCtlColorScrollBar, track, &track);
  dc.FillRect(c, SolidBrush(track));
  bool disabled = !TakesInput() || ThumbRect().IsEmpty();
  Rect up = UpArrowRect(), down = DownArrowRect();
  DrawButtonFace(dc, up, part_ == Part::Up && PartAt(last_) == Part::Up, false, GetSysColor(kColorButtonFace));
  DrawButtonFace(dc, down, part_ == Part::Down && PartAt(last_) == Part::Down, false, GetSysColor(kColorButtonFace));
  DrawArrow(dc, up, Vertical() ? ArrowDirection::Up : ArrowDirection::Left, disabled);
  DrawArrow(dc, down, Vertical() ? ArrowDirection::Down : ArrowDirection::Right, disabled);
  Rect t = ThumbRect();
  if (!t.IsEmpty()) DrawButtonFace(dc, t, false, false, GetSysColor(kColorButtonFace));
  if (part_ == Part::PageUp || part_ == Part::PageDown) {
    int32_t a = ArrowLength();
    Rect pressed = part_ == Part::PageUp ? Along(Vertical(), a, Vertical() ? t.top : t.left, Across())
                                         : Along(Vertical(), Vertical() ? t.bottom : t.right, Length() - a, Across());
    dc.FillRect(pressed, SolidBrush(GetSysColor(kColor3dDarkShadow)));
  }
}

LResult ScrollBar::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate: SetBackgroundColor(GetSysColor(kColorScrollBar)); break;
    case kSbmSetScrollInfo:
      return l ? SetScrollInfo(*reinterpret_cast<const ScrollInfo*>(l), w != 0) : 0;
    case kSbmGetScrollInfo:
      if (l) GetScrollInfo(reinterpret_cast<ScrollInfo*>(l));
      return l != 0;
    case kSbmSetPos: {
      int32_t old = state_.Pos();
      ScrollInfo si;
      si.mask = kSifPos;
      si.pos = int32_t(intptr_t(w));
      SetScrollInfo(si, l != 0);
      return old;
    }
    case kSbmGetPos: return state_.Pos();
    case kSbmSetRange: {
      ScrollInfo si;
      si.mask = kSifRange;
      si.min = int32_t(intptr_t(w));
      si.max = int32_t(l);
      SetScrollInfo(si, false);
      return state_.Pos();
    }
    case kSbmGetRange:
      if (w) *reinterpret_cast<int32_t*>(w) = state_.Min();
      if (l) *reinterpret_cast<int32_t*>(l) = state_.Max();
      return 0;
    case kWmLButtonDown:
    case kWmLButtonDblClk: {
      last_ = Point{XFromLParam(l), YFromLParam(l)};
      part_ = PartAt(last_);
      if (part_ == Part::None) return 0;
      SetCapture(Handle());
      if (part_ == Part::Thumb) {
        Rect t = ThumbRect();
        grab_ = (Vertical() ? last_.y - t.top : last_.x - t.left);
        state_.SetTrackPos(state_.Pos());
      } else {
        Repeat();
        if (IsAlive()) SetTimer(kRepeatTimer, kRepeatDelayMs);
      }
      InvalidateRect(nullptr, true);
      return 0;
    }
    case kWmMouseMove:
      last_ = Point{XFromLParam(l), YFromLParam(l)};
      if (part_ == Part::Thumb) {
        int32_t np = PosFromThumbStart((Vertical() ? last_.y : last_.x) - grab_);
        if (np != state_.TrackPos()) {
          state_.SetTrackPos(np);
          InvalidateRect(nullptr, true);
          Send(kSbThumbTrack, np);
        }
      }
      return 0;
    case kWmTimer:
      if (w == kRepeatTimer) {
        SetTimer(kRepeatTimer, kRepeatMs);
        Repeat();
        return 0;
      }
      break;
    case kWmLButtonUp: {
      if (part_ == Part::None) return 0;
      Part was = part_;
      WindowHandle self = Handle();
      KillTimer(kRepeatTimer);
      part_ = Part::None;
      ReleaseCapture();
      if (!IsWindow(self)) return 0;
      if (was == Part::Thumb) Send(kSbThumbPosition, state_.TrackPos());
      if (IsWindow(self)) Send(kSbEndScroll, 0);
      if (IsWindow(self)) InvalidateRect(nullptr, true);
      return 0;
    }
    case kWmCaptureChanged:
      if (part_ != Part::None) {
        KillTimer(kRepeatTimer);
        part_ = Part::None;
        InvalidateRect(nullptr, true);
      }
      return 0;
    case kWmKeyDown: {
      uint32_t code;
      switch (int32_t(w)) {
        case kVkUp:
        case kVkLeft: code = kSbLineUp; break;
        case kVkDown:
        case kVkRight: code = kSbLineDown; break;
        case kVkPrior: code = kSbPageUp; break;
        case kVkNext: code = kSbPageDown; break;
        case kVkHome: code = kSbTop; break;
        case kVkEnd: code = kSbBottom; break;
        default: return Window::WindowProc(message, w, l);
      }
      WindowHandle self = Handle();
      Send(code, 0);
      if (IsWindow(self)) Send(kSbEndScroll, 0);
      return 0;
    }
    case kWmGetDlgCode: return kDlgcWantArrows;
    case kWmEnable: InvalidateRect(nullptr, true); return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintScrollBar(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd: return 1;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

namespace {

// The bars of windows that are not scroll bar controls, by handle.
std::map<std::pair<uint64_t, int32_t>, ScrollState>& WindowBars() {
  static thread_local std::map<std::pair<uint64_t, int32_t>, ScrollState> bars;
  return bars;
}

}  // namespace

int32_t SetScrollInfo(WindowHandle window, int32_t bar, const ScrollInfo& info, bool redraw) {
  Window* w = Window::FromHandle(window);
  if (!w) return 0;
  if (bar == kSbCtl) {
    auto* sb = dynamic_cast<ScrollBar*>(w);
    return sb ? sb->SetScrollInfo(info, redraw) : 0;
  }
  auto& bars = WindowBars();
  for (auto it = bars.begin(); it != bars.end();)
    it = IsWindow(WindowHandle{it->first.first}) ? std::next(it) : bars.erase(it);
  return bars[{window.value, bar}].Set(info);
}

bool GetScrollInfo(WindowHandle window, int32_t bar, ScrollInfo* info) {
  Window* w = Window::FromHandle(window);
  if (!w || !info) return false;
  if (bar == kSbCtl) {
    auto* sb = dynamic_cast<ScrollBar*>(w);
    if (!sb) return false;
    sb->GetScrollInfo(info);
    return true;
  }
  auto it = WindowBars().find({window.value, bar});
  ScrollState none;
  (it == WindowBars().end() ? none : it->second).Get(info);
  return true;
}

int32_t SetScrollPos(WindowHandle window, int32_t bar, int32_t pos, bool redraw) {
  ScrollInfo old;
  old.mask = kSifPos;
  GetScrollInfo(window, bar, &old);
  ScrollInfo si;
  si.mask = kSifPos;
  si.pos = pos;
  SetScrollInfo(window, bar, si, redraw);
  return old.pos;
}

int32_t GetScrollPos(WindowHandle window, int32_t bar) {
  ScrollInfo si;
  si.mask = kSifPos;
  return GetScrollInfo(window, bar, &si) ? si.pos : 0;
}

}  // namespace plat
