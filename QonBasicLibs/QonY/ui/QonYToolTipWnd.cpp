// An owner-drawn tip.
#include "QonBasicLibs/QonY/ui/QonYToolTipWnd.h"

#include <algorithm>

#include "ui/DeviceContext.h"
#include "ui/SystemColors.h"

namespace {

// Shows a small popup of text lines, sized from the widest line and placed near a screen point.
// Show fills the text, hot rectangle and lines, starts the timer, shows the window and takes the
// mouse capture, so that moves outside the box arrive here as well. WindowProc then ends the tip
// through Hide on the timer, on a move outside the hot rectangle or on a button press, and passes
// mouse messages on to the owner. Hide returns the capture to its previous holder. The containment
// test leaves out the right and bottom edges.
bool Contains(const plat::Rect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Returns at least one line and keeps empty ones: "a\n\nb" gives "a", "" and "b", and "a\n" gives
// "a" and "". The box height counts them all.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return lines;
    start = nl + 1;
  }
}

}  // namespace

QonYToolTipWnd::QonYToolTipWnd()
    : faceName_("ＭＳ Ｐゴシック"),
      textColour_(plat::GetSysColor(plat::kColorInfoText)),
      backColour_(plat::GetSysColor(plat::kColorInfoBackground)) {}

// Called here because a base destructor would no longer reach this class's WindowProc, which
// handles kWmDestroy.
QonYToolTipWnd::~QonYToolTipWnd() { DestroyWindow(); }

bool QonYToolTipWnd::Create(plat::WindowHandle owner) {
  // The size is a placeholder, since Show computes the real one for each text.
  if (!QonYPopupWnd::Create(owner, plat::Rect{0, 0, 1, 1}, "", plat::kWsPopup)) return false;
  plat::FontDescription d;
  d.faceName = faceName_;
  d.height = kFontHeight;
  d.weight = plat::kWeightNormal;
  d.charSet = plat::kShiftJisCharset;
  font_ = plat::Font::Create(d);
  // The box is measured in the window's font: the one the lines are drawn in.
  SetWindowFont(font_);
  return true;
}

void QonYToolTipWnd::Show(const std::string& text, int32_t x, int32_t y, const plat::Rect& hot, uint32_t timeMs,
                          bool atPoint) {
  if (!IsAlive() || text.empty() || hot.IsEmpty() || !Contains(hot, x, y)) return;
  text_ = text;
  point_ = plat::Point{x, y};
  hot_ = hot;

  lines_ = SplitLines(text);
  int32_t widest = 0;
  {
    std::unique_ptr<plat::DeviceContext> dc = GetDC();
    dc->SelectFont(WindowFont());
    // Measured in the window's font, which Create set to the same font Paint selects.
    for (const std::string& line : lines_) widest = std::max(widest, dc->GetTextExtent(line).cx);
    ReleaseDC(std::move(dc));
  }
  // Two pixels on each side, matching the inset in Paint. Three lines give a height of 3 * 14 + 2
  // = 44.
  const int32_t width = widest + 4;
  const int32_t height = kLineHeight * static_cast<int32_t>(lines_.size()) + 2;

  const int32_t screenWidth = plat::GetSystemMetrics(plat::kSmCxScreen);
  const int32_t screenHeight = plat::GetSystemMetrics(plat::kSmCyScreen);
  int32_t left = x;
  int32_t top = y + kBelowPointer;
  // With atPoint the corner is the point itself. Otherwise the box goes above when the hot
  // rectangle's height, y and the gap reach the screen's bottom: 10 + 570 + 22 = 602 on a screen
  // 600 high puts it at y - height - 2.
  if (atPoint) {
    top = y;
  } else if (hot.Height() + y + kBelowPointer >= screenHeight) {
    top = y - height - 2;
  }
  if (left + width > screenWidth) left = screenWidth - width;

  SetTimer(kTimerId, timeMs);
  timer_ = true;
  SetWindowPos(plat::kHwndTopmost, left, top, width, height, plat::kSwpShowWindow | plat::kSwpNoActivate);
  InvalidateRect(nullptr);
  // When a second Show finds the capture already here, previousCapture_ is left alone; otherwise
  // this window would be stored as its own predecessor and Hide could not give the capture back.
  if (plat::GetCapture() != Handle()) {
    previousCapture_ = plat::SetCapture(Handle());
    captured_ = true;
  }
}

void QonYToolTipWnd::Hide() {
  // Cleared even without a live window, so CurrentText and HotRect report no tip after any Hide.
  text_.clear();
  hot_ = plat::Rect{};
  if (!IsAlive()) return;
  // The capture goes back first: the layer drops a hidden window's capture.
  if (plat::GetCapture() == Handle()) {
    // The window that held the capture before may be gone by now.
    if (previousCapture_ && plat::IsWindow(previousCapture_)) plat::SetCapture(previousCapture_);
    else plat::ReleaseCapture();
  }
  captured_ = false;
  previousCapture_ = plat::WindowHandle{};
  SetWindowPos(plat::WindowHandle{}, 0, 0, 0, 0,
               plat::kSwpHideWindow | plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
}

void QonYToolTipWnd::ForwardToOwner(uint32_t message, plat::WParam w, plat::LParam l) {
  plat::Window* owner = plat::Window::FromHandle(owner_);
  if (owner == nullptr) return;
  // The message's point is relative to this window, so it goes through screen coordinates to reach
  // the owner's. Hide keeps the window's position, which lets callers hide first and forward
  // afterwards.
  plat::Point screen = ClientToScreen(plat::Point{plat::XFromLParam(l), plat::YFromLParam(l)});
  plat::Point p = owner->ScreenToClient(screen);
  owner->SendMessage(message, w, plat::MakeLParam(uint32_t(p.x), uint32_t(p.y)));
}

void QonYToolTipWnd::Paint() {
  plat::PaintContext pc(*this);
  plat::DeviceContext& dc = pc.Dc();
  plat::Rect r = GetClientRect();
  dc.FillRect(r, plat::SolidBrush(backColour_));
  // With the null brush Rectangle draws just the outline and leaves the background fill intact.
  plat::Brush oldBrush = dc.SelectBrush(plat::NullBrush());
  dc.Rectangle(r.left, r.top, r.right, r.bottom);
  dc.SelectBrush(oldBrush);
  r = plat::Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  std::shared_ptr<plat::Font> oldFont = dc.SelectFont(font_);
  dc.SetTextColor(textColour_);
  // Otherwise each line's cell would be painted over the fill in the context's background colour.
  dc.SetBkMode(plat::kTransparent);
  for (size_t i = 0; i < lines_.size(); ++i)
    dc.TextOut(r.left, r.top + kLineHeight * static_cast<int32_t>(i), lines_[i]);
  dc.SelectFont(oldFont);
}

plat::LResult QonYToolTipWnd::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmTimer:
      // Timers with another id go to the base class.
      if (w != kTimerId) break;
      KillTimer(kTimerId);
      timer_ = false;
      Hide();
      return 0;
    case plat::kWmMouseMove: {
      plat::Point screen = ClientToScreen(plat::Point{plat::XFromLParam(l), plat::YFromLParam(l)});
      if (!Contains(hot_, screen.x, screen.y) && timer_) Hide();
      ForwardToOwner(message, w, l);
      return 0;
    }
    case plat::kWmLButtonDown:
    case plat::kWmRButtonDown:
      Hide();
      ForwardToOwner(message, w, l);
      return 0;
    case plat::kWmDestroy: {
      // The base class handles the message first and its answer is kept, as the clean-up below
      // must not change what is returned.
      plat::LResult r = QonYPopupWnd::WindowProc(message, w, l);
      KillTimer(kTimerId);
      timer_ = false;
      Hide();
      return r;
    }
    case plat::kWmPaint:
      Paint();
      return 0;
    default:
      break;
  }
  return QonYPopupWnd::WindowProc(message, w, l);
}
