// The toolbar control: buttons, geometry, input, notifications and
// painting from the image strip.
#include "ui/ToolBar.h"

#include <algorithm>

#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"

namespace plat {

ToolBar::ToolBar() = default;

ToolBar::~ToolBar() {
  if (IsAlive()) DestroyWindow();
}

bool ToolBar::Create(uint32_t style, WindowHandle parent, int32_t id) {
  SetBackgroundColor(GetSysColor(kColorButtonFace));
  Window* p = Window::FromHandle(parent);
  if (!p) return false;
  int32_t h = ButtonSize().cy + 2 * kPad;
  if (!Window::Create(0, "", style, Rect{0, 0, p->GetClientRect().Width(), h}, parent, id)) return false;
  EnableToolTips(true);
  return true;
}

void ToolBar::SetImageStrip(std::shared_ptr<Bitmap> strip, Size imageSize, ColorRef transparent) {
  strip_ = std::move(strip);
  imageSize_ = Size{std::max(imageSize.cx, 1), std::max(imageSize.cy, 1)};
  transparent_ = transparent;
  AutoSize();
  InvalidateRect(nullptr, true);
}

Size ToolBar::ButtonSize() const { return Size{imageSize_.cx + kButtonExtraX, imageSize_.cy + kButtonExtraY}; }

void ToolBar::AutoSize() {
  if (!IsAlive()) return;
  Rect r = GetWindowRect();
  SetWindowPos({}, 0, 0, r.Width(), ButtonSize().cy + 2 * kPad, kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
}

void ToolBar::AddButtons(const std::vector<TbButton>& buttons) {
  buttons_.insert(buttons_.end(), buttons.begin(), buttons.end());
  InvalidateRect(nullptr, true);
}

bool ToolBar::DeleteButton(int32_t index) {
  if (index < 0 || size_t(index) >= buttons_.size()) return false;
  buttons_.erase(buttons_.begin() + index);
  hot_ = pressed_ = -1;
  InvalidateRect(nullptr, true);
  return true;
}

int32_t ToolBar::CommandToIndex(int32_t command) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (!(buttons_[i].style & kBtnsSep) && buttons_[i].command == command) return int32_t(i);
  return -1;
}

bool ToolBar::HasArrow(const TbButton& b) const {
  return (b.style & kBtnsDropDown) && (exStyleTb_ & kTbStyleExDrawDdArrows) && !(b.style & kBtnsWholeDropDown);
}

Rect ToolBar::GetItemRect(int32_t index) const {
  if (index < 0 || size_t(index) >= buttons_.size()) return Rect{};
  Size bs = ButtonSize();
  int32_t x = kPad;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const TbButton& b = buttons_[i];
    int32_t w = 0;
    if (!(b.state & kTbStateHidden)) {
      w = (b.style & kBtnsSep) ? kSeparatorWidth : bs.cx + (HasArrow(b) ? kArrowWidth : 0);
      if (b.style & kBtnsWholeDropDown) w = bs.cx + kArrowWidth / 2;
    }
    if (int32_t(i) == index) return w ? Rect{x, kPad, x + w, kPad + bs.cy} : Rect{};
    x += w;
  }
  return Rect{};
}

int32_t ToolBar::HitTest(Point client) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].style & kBtnsSep) continue;
    Rect r = GetItemRect(int32_t(i));
    if (r.Contains(client.x, client.y)) return int32_t(i);
  }
  return -1;
}

bool ToolBar::OnArrowPart(int32_t index, Point client) const {
  const TbButton& b = buttons_[size_t(index)];
  if (!(b.style & kBtnsDropDown)) return false;
  if ((b.style & kBtnsWholeDropDown) || !(exStyleTb_ & kTbStyleExDrawDdArrows)) return true;
  Rect r = GetItemRect(index);
  return client.x >= r.right - kArrowWidth;
}

bool ToolBar::SetState(int32_t command, uint8_t state) {
  int32_t i = CommandToIndex(command);
  if (i < 0) return false;
  // The same state again draws nothing new: no repaint.
  if (buttons_[size_t(i)].state == state) return true;
  buttons_[size_t(i)].state = state;
  InvalidateRect(nullptr, true);
  return true;
}

int32_t ToolBar::GetState(int32_t command) const {
  int32_t i = CommandToIndex(command);
  return i < 0 ? -1 : buttons_[size_t(i)].state;
}

void ToolBar::SetExtendedStyle(uint32_t ex) {
  exStyleTb_ = ex;
  InvalidateRect(nullptr, true);
}

int32_t ToolBar::OnToolHitTest(Point client, Rect* toolRect, std::string* text) const {
  int32_t i = HitTest(client);
  if (i < 0) return -1;
  const TbButton& b = buttons_[size_t(i)];
  if (toolRect) *toolRect = GetItemRect(i);
  if (text) {
    ToolTipTextNotify n;
    n.header.from = Handle();
    n.header.idFrom = uintptr_t(uint32_t(b.command));
    n.header.code = kTtnNeedText;
    SendNotify(GetParent(), n.header);
    *text = n.text;
  }
  return b.command;
}

void ToolBar::SetHot(int32_t index) {
  if (index == hot_) return;
  Rect old = GetItemRect(hot_), now = GetItemRect(index);
  hot_ = index;
  if (!old.IsEmpty()) InvalidateRect(&old, true);
  if (!now.IsEmpty()) InvalidateRect(&now, true);
}

void ToolBar::Click(int32_t index) {
  TbButton& b = buttons_[size_t(index)];
  if ((b.style & kBtnsCheckGroup) == kBtnsCheckGroup) {
    // The group: the check-group buttons on both sides up to a separator
    // or another kind of button.
    auto inGroup = [&](size_t i) { return (buttons_[i].style & kBtnsCheckGroup) == kBtnsCheckGroup; };
    size_t first = size_t(index), last = size_t(index);
    while (first > 0 && inGroup(first - 1)) --first;
    while (last + 1 < buttons_.size() && inGroup(last + 1)) ++last;
    for (size_t i = first; i <= last; ++i) buttons_[i].state &= uint8_t(~kTbStateChecked);
    b.state |= kTbStateChecked;
  } else if (b.style & kBtnsCheck) {
    b.state ^= kTbStateChecked;
  }
  InvalidateRect(nullptr, true);
  SendCommand(GetParent(), b.command, 0, Handle());
}

void ToolBar::DrawImage(DeviceContext& dc, int32_t image, int32_t x, int32_t y, bool enabled) {
  if (!strip_ || image < 0) return;
  int32_t sx = image * imageSize_.cx;
  if (sx + imageSize_.cx > strip_->Width()) return;
  const ColorRef shadow = GetSysColor(kColorButtonShadow), light = GetSysColor(kColorButtonHighlight);
  for (int32_t j = 0; j < imageSize_.cy && j < strip_->Height(); ++j)
    for (int32_t i = 0; i < imageSize_.cx; ++i) {
      ColorRef c = strip_->GetPixel(sx + i, j);
      if (c == transparent_) continue;
      if (enabled) {
        dc.SetPixel(x + i, y + j, c);
      } else {
        // Greyed: an etched shape, light one pixel down-right, shadow on it.
        dc.SetPixel(x + i + 1, y + j + 1, light);
        dc.SetPixel(x + i, y + j, shadow);
      }
    }
}

void ToolBar::PaintToolBar(DeviceContext& dc) {
  Rect c = GetClientRect();
  dc.FillSolidRect(c, GetSysColor(kColorButtonFace));
  const ColorRef light = GetSysColor(kColorButtonHighlight), shadow = GetSysColor(kColorButtonShadow);
  auto edge = [&](const Rect& r, bool sunken) {
    ColorRef tl = sunken ? shadow : light, br = sunken ? light : shadow;
    dc.FillSolidRect(Rect{r.left, r.top, r.right, r.top + 1}, tl);
    dc.FillSolidRect(Rect{r.left, r.top, r.left + 1, r.bottom}, tl);
    dc.FillSolidRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, br);
    dc.FillSolidRect(Rect{r.right - 1, r.top, r.right, r.bottom}, br);
  };
  const bool flat = (Style() & kTbStyleFlat) != 0;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const TbButton& b = buttons_[i];
    Rect r = GetItemRect(int32_t(i));
    if (r.IsEmpty()) continue;
    if (b.style & kBtnsSep) {
      int32_t x = (r.left + r.right) / 2 - 1;
      dc.FillSolidRect(Rect{x, r.top, x + 1, r.bottom}, shadow);
      dc.FillSolidRect(Rect{x + 1, r.top, x + 2, r.bottom}, light);
      continue;
    }
    const bool enabled = (b.state & kTbStateEnabled) != 0;
    const bool down = (b.state & kTbStatePressed) || (int32_t(i) == pressed_ && pressedInside_);
    const bool checked = (b.state & kTbStateChecked) != 0;
    if (checked && !down) {
      // A checked button: sunken on a dithered face.
      for (int32_t y = r.top + 1; y < r.bottom - 1; ++y)
        for (int32_t x = r.left + 1 + ((y + r.left) & 1); x < r.right - 1; x += 2) dc.SetPixel(x, y, light);
    }
    if (down || checked) edge(r, true);
    else if (enabled && (!flat || int32_t(i) == hot_)) edge(r, false);
    int32_t bw = ButtonSize().cx;
    int32_t off = (down || checked) ? 1 : 0;
    int32_t ix = r.left + (bw - imageSize_.cx) / 2 + off, iy = r.top + (r.Height() - imageSize_.cy) / 2 + off;
    DrawImage(dc, b.image, ix, iy, enabled);
    if (b.style & kBtnsDropDown) {
      // The arrow: a small downward triangle in the arrow part.
      int32_t ax = HasArrow(b) || (b.style & kBtnsWholeDropDown) ? r.right - kArrowWidth / 2 - 3 : -1;
      if (HasArrow(b) && enabled && (!flat || int32_t(i) == hot_))
        dc.FillSolidRect(Rect{r.right - kArrowWidth, r.top + 2, r.right - kArrowWidth + 1, r.bottom - 2}, shadow);
      if (ax >= 0) {
        int32_t ay = (r.top + r.bottom) / 2 - 1;
        ColorRef ac = enabled ? GetSysColor(kColorButtonText) : shadow;
        for (int32_t k = 0; k < 3; ++k) dc.FillSolidRect(Rect{ax + k, ay + k, ax + 5 - k, ay + k + 1}, ac);
      }
    }
  }
}

LResult ToolBar::WindowProc(uint32_t message, WParam w, LParam l) {
  const Point p{XFromLParam(l), YFromLParam(l)};
  switch (message) {
    case kWmPaint: {
      PaintContext pc(*this);
      PaintToolBar(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd:
      return 1;
    case kWmMouseMove: {
      if (pressed_ >= 0) {
        bool inside = GetItemRect(pressed_).Contains(p.x, p.y);
        if (inside != pressedInside_) {
          pressedInside_ = inside;
          Rect r = GetItemRect(pressed_);
          InvalidateRect(&r, true);
        }
        return 0;
      }
      int32_t i = HitTest(p);
      if (i >= 0 && !(buttons_[size_t(i)].state & kTbStateEnabled)) i = -1;
      if (i >= 0 && hot_ < 0) {
        TrackMouseRequest t;
        t.flags = kTmeLeave;
        t.window = Handle();
        TrackMouseEvent(t);
      }
      SetHot(i);
      return 0;
    }
    case kWmMouseLeave:
      SetHot(-1);
      return 0;
    case kWmLButtonDown:
    case kWmLButtonDblClk: {
      int32_t i = HitTest(p);
      if (i < 0 || !(buttons_[size_t(i)].state & kTbStateEnabled)) return 0;
      if (OnArrowPart(i, p)) {
        ToolBarNotify n;
        n.header.from = Handle();
        n.header.idFrom = uintptr_t(uint32_t(Id()));
        n.header.code = kTbnDropDown;
        n.item = buttons_[size_t(i)].command;
        n.button = buttons_[size_t(i)];
        n.rect = GetItemRect(i);
        buttons_[size_t(i)].state |= kTbStatePressed;
        Rect r = n.rect;
        InvalidateRect(&r, true);
        WindowHandle self = Handle();
        SendNotify(GetParent(), n.header);
        if (!IsWindow(self)) return 0;
        int32_t j = CommandToIndex(n.item);
        if (j >= 0) buttons_[size_t(j)].state &= uint8_t(~kTbStatePressed);
        InvalidateRect(&r, true);
        return 0;
      }
      pressed_ = i;
      pressedInside_ = true;
      SetCapture(Handle());
      Rect r = GetItemRect(i);
      InvalidateRect(&r, true);
      return 0;
    }
    case kWmLButtonUp: {
      if (pressed_ < 0) return 0;
      int32_t i = pressed_;
      bool inside = GetItemRect(i).Contains(p.x, p.y);
      pressed_ = -1;
      pressedInside_ = false;
      ReleaseCapture();
      Rect r = GetItemRect(i);
      InvalidateRect(&r, true);
      if (inside && size_t(i) < buttons_.size() && (buttons_[size_t(i)].state & kTbStateEnabled)) Click(i);
      return 0;
    }
    case kWmCaptureChanged:
      if (pressed_ >= 0 && WindowHandle::FromLParam(l) != Handle()) {
        Rect r = GetItemRect(pressed_);
        pressed_ = -1;
        pressedInside_ = false;
        InvalidateRect(&r, true);
      }
      break;
    case kTbGetItemRect: {
      Rect* out = reinterpret_cast<Rect*>(l);
      Rect r = GetItemRect(int32_t(w));
      if (out) *out = r;
      return r.IsEmpty() ? 0 : 1;
    }
    case kTbSetState:
      return SetState(int32_t(w), uint8_t(LoWord(uintptr_t(l)))) ? 1 : 0;
    case kTbGetState:
      return GetState(int32_t(w));
    case kTbCheckButton:
    case kTbEnableButton:
    case kTbHideButton:
    case kTbPressButton: {
      int32_t s = GetState(int32_t(w));
      if (s < 0) return 0;
      uint8_t bit = message == kTbCheckButton   ? kTbStateChecked
                    : message == kTbEnableButton ? kTbStateEnabled
                    : message == kTbHideButton   ? kTbStateHidden
                                                 : kTbStatePressed;
      uint8_t st = LoWord(uintptr_t(l)) ? uint8_t(s | bit) : uint8_t(s & ~bit);
      return SetState(int32_t(w), st) ? 1 : 0;
    }
    case kTbIsButtonChecked: {
      int32_t s = GetState(int32_t(w));
      return s < 0 ? 0 : (s & kTbStateChecked) ? 1 : 0;
    }
    case kTbButtonCount:
      return ButtonCount();
    case kTbCommandToIndex:
      return CommandToIndex(int32_t(w));
    case kTbGetHotItem:
      return hot_;
    case kTbSetExtendedStyle: {
      uint32_t old = exStyleTb_;
      SetExtendedStyle(uint32_t(l));
      return LResult(old);
    }
    case kTbGetExtendedStyle:
      return LResult(exStyleTb_);
    default:
      break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
