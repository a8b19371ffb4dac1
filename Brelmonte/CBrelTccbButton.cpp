// Image button window: recolouring, drawing, clicks and auto-repeat.
#include "Brelmonte/CBrelTccbButton.h"

#include <map>
#include <vector>

#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "ui/SystemColors.h"

namespace {
// One table shared by all buttons, with null meaning the system colours. A plain face asks for its
// colours at each drawing, while image faces take them once, when Create calls Recolour. A table
// installed later therefore shows on plain faces at their next paint and leaves recoloured pixels
// as they are.
CBrelTccbButton::SysColorSource g_colours = nullptr;

// The reference colours the button images are drawn in, and the system
// colour each becomes.
struct Reference {
  uint8_t r, g, b;
  int32_t index;
};
constexpr Reference kReferences[] = {
    {255, 255, 255, plat::kColorButtonHighlight}, {236, 233, 216, plat::kColorButtonFace},
    {172, 168, 153, plat::kColorButtonShadow},    {113, 111, 100, plat::kColor3dDarkShadow},
    {128, 128, 128, plat::kColorGrayText},
};

// Draws a frame one pixel wide just inside r; an empty r draws nothing. The top and left strokes
// stop one pixel short, so the top-right and bottom-left corners take the bottomRight colour. For
// a 10 x 10 rectangle at 0 the top stroke covers x 0 to 8 and the right stroke owns column 9.
void Frame(plat::DeviceContext& dc, const plat::Rect& r, plat::ColorRef topLeft, plat::ColorRef bottomRight) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  dc.FillRect(plat::Rect{r.left, r.top, r.right - 1, r.top + 1}, plat::SolidBrush(topLeft));
  dc.FillRect(plat::Rect{r.left, r.top, r.left + 1, r.bottom - 1}, plat::SolidBrush(topLeft));
  dc.FillRect(plat::Rect{r.right - 1, r.top, r.right, r.bottom}, plat::SolidBrush(bottomRight));
  dc.FillRect(plat::Rect{r.left, r.bottom - 1, r.right, r.bottom}, plat::SolidBrush(bottomRight));
}
}  // namespace

void CBrelTccbButton::SetSysColorSource(SysColorSource source) { g_colours = source; }

plat::ColorRef CBrelTccbButton::SysColor(int32_t index) {
  return g_colours ? g_colours(index) : plat::GetSysColor(index);
}

// With this style the second press of a quick pair arrives as kWmLButtonDblClk, which is handled
// as one more press.
CBrelTccbButton::CBrelTccbButton() { SetClassStyle(plat::kCsDblClks); }

// The window has to go here and not in a base destructor: once this body ends, virtual calls no
// longer reach this class's WindowProc. The timer goes first because KillTimer needs the live
// window.
CBrelTccbButton::~CBrelTccbButton() {
  StopTimer();
  DestroyWindow();
}

// The result tells only whether the window was made; the font is created either way. SetRect
// stores the rectangle in the parent's coordinates, which the hover test in WindowProc relies on.
bool CBrelTccbButton::Create(const plat::Rect& rect, plat::WindowHandle parent, int32_t id, QonZLayer* image) {
  SetImage(image);
  SetRect(QonZRect(rect.left, rect.top, rect.right, rect.bottom));
  const bool ok = Window::Create(0, "", plat::kWsChild | plat::kWsVisible, rect, parent, id);
  if (ok && image) {
    Recolour();
    Redraw();
  }
  plat::FontDescription f;
  f.height = 12;
  f.weight = 400;
  f.charSet = plat::kShiftJisCharset;
  f.quality = plat::kProofQuality;
  f.faceName = "ＭＳ Ｐゴシック";
  m_font = plat::Font::Create(f);
  return ok;
}

// Every reference colour of each state image replaced in one pass (a
// replaced colour is never taken for another reference colour).
void CBrelTccbButton::Recolour() {
  // Keys carry alpha 255, so only fully opaque pixels match and translucent edges keep their
  // colour. The face reference 236, 233, 216 becomes the key 0xFFECE9D8.
  std::map<uint32_t, uint32_t> to;
  for (const Reference& r : kReferences)
    to.emplace(0xFF000000u | uint32_t(r.r) << 16 | uint32_t(r.g) << 8 | r.b, ToArgb(SysColor(r.index), 255));
  // Several states may share one element. Recolouring it twice could take an already replaced
  // colour for another reference, for instance a face colour that became pure white.
  std::vector<QonZBSBase*> done;
  for (uint32_t state = 0; state < 8; ++state) {
    QonZBSBase* e = GetElement(GetStateImageIndex(state));
    if (!e || e->GetObjectType() != QonZBSBitmap::kType) continue;
    bool seen = false;
    for (QonZBSBase* d : done) seen = seen || d == e;
    if (seen) continue;
    done.push_back(e);
    QonZTccb* t = static_cast<QonZBSBitmap*>(e)->GetTccbForWrite(-1);
    if (!t) continue;
    QonZRect r;
    t->GetRect(&r);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) continue;
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    // A non-zero result means the pixels were not read; that image keeps its reference colours and
    // the loop goes on with the next state.
    if (t->CopyRectPixels(r, QonZRect(0, 0, w, h), px.data(), w, h) != 0) continue;
    bool changed = false;
    for (uint32_t& p : px) {
      auto it = to.find(p);
      if (it != to.end()) {
        p = it->second;
        changed = true;
      }
    }
    if (changed) t->CopyBlocksFrom(r, QonZRect(0, 0, w, h), px.data(), w, h);
  }
}

// The size comes from element 0 whatever the current state is.
bool CBrelTccbButton::FitToImage() {
  QonZBSBase* e = GetElement(0);
  if (!IsAlive() || !e || e->GetObjectType() != QonZBSBitmap::kType) return false;
  QonZTccb* t = static_cast<QonZBSBitmap*>(e)->GetTccb(-1);
  if (!t) return false;
  QonZRect r;
  t->GetRect(&r);
  const bool ok = SetWindowPos(plat::WindowHandle{}, 0, 0, r.right - r.left, r.bottom - r.top,
                               plat::kSwpNoMove | plat::kSwpNoZOrder | plat::kSwpNoActivate | plat::kSwpFrameChanged);
  // The stored rectangle must follow the new size, or hovering would be judged by the old one. It
  // is read back from the window, so it is right even when SetWindowPos failed, and is turned from
  // screen into parent coordinates.
  plat::Rect wr = GetWindowRect();
  if (Window* p = Window::FromHandle(GetParent())) {
    const plat::Point tl = p->ScreenToClient({wr.left, wr.top});
    wr = plat::Rect{tl.x, tl.y, tl.x + (wr.right - wr.left), tl.y + (wr.bottom - wr.top)};
  }
  SetRect(QonZRect(wr.left, wr.top, wr.right, wr.bottom));
  return ok;
}

// Common to OnPaint and DrawButton. With images loaded, a state without a bitmap element draws
// nothing. The offset moves the image but not its clip rectangle, and the plain face ignores it.
void CBrelTccbButton::DrawInto(plat::DeviceContext& dc, const QonZRect& rect, const QonZPoint& offset) {
  const plat::Rect r{rect.left, rect.top, rect.right, rect.bottom};
  if (IsLoaded()) {
    QonZBSBase* e = GetElement(GetStateImageIndex(m_state));
    if (e && e->GetObjectType() == QonZBSBitmap::kType)
      CBrelDrawTccb(&dc, static_cast<QonZBSBitmap*>(e)->GetTccb(-1), r.left + offset.x, r.top + offset.y, 1.0, r);
    return;
  }
  const plat::ColorRef face = SysColor(plat::kColorButtonFace);
  dc.FillRect(r, plat::SolidBrush(face));
  const plat::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (m_state & kPressed) {
    Frame(dc, r, SysColor(plat::kColorButtonShadow), SysColor(plat::kColor3dDarkShadow));
    Frame(dc, inner, face, SysColor(plat::kColorButtonHighlight));
  } else {
    Frame(dc, r, SysColor(plat::kColorButtonHighlight), SysColor(plat::kColor3dDarkShadow));
    Frame(dc, inner, face, SysColor(plat::kColorButtonShadow));
  }
  const std::string caption = Text();
  if (caption.empty()) return;
  std::shared_ptr<plat::Font> old;
  // The font is selected before GetTextExtent, since the extent is measured in the selected font.
  if (m_font) old = dc.SelectFont(m_font);
  const plat::ColorRef oldText =
      dc.SetTextColor(SysColor((m_state & kDisabled) ? plat::kColorGrayText : plat::kColorWindowText));
  const plat::ColorRef oldBack = dc.SetBkColor(face);
  const plat::Size s = dc.GetTextExtent(caption);
  // Centres the caption: 50 wide in a button of 80 starts 15 from the left. A caption wider than
  // the button gets a negative start, so 100 in 80 begins at -10.
  dc.TextOut(r.left + (r.right - r.left - s.cx) / 2, r.top + (r.bottom - r.top - s.cy) / 2, caption);
  dc.SetTextColor(oldText);
  dc.SetBkColor(oldBack);
  if (m_font) dc.SelectFont(old);
}

void CBrelTccbButton::DrawButton(const QonZRect& rect, const QonZPoint& offset) {
  if (!IsAlive()) return;
  std::unique_ptr<plat::DeviceContext> dc = GetDC();
  if (!dc) return;
  DrawInto(*dc, rect, offset);
  ReleaseDC(std::move(dc));
}

void CBrelTccbButton::Redraw() {
  if (!IsAlive()) return;
  const plat::Rect c = GetClientRect();
  DrawButton(QonZRect(c.left, c.top, c.right, c.bottom), QonZPoint(0, 0));
}

// Without a live window the point stays in screen coordinates.
QonZPoint* CBrelTccbButton::GetCursorPoint(QonZPoint* out) {
  CWinDeviceInterface::GetCursorPoint(out);
  if (out && IsAlive()) {
    const plat::Point p = ScreenToClient(plat::Point{out->x, out->y});
    *out = QonZPoint(p.x, p.y);
  }
  return out;
}

void CBrelTccbButton::StopTimer() {
  if (m_repeatTimer != 0 && IsAlive()) KillTimer(m_repeatTimer);
  // Zero also marks the timer as off for WindowProc, which then passes a tick still in the queue
  // to the default handling.
  m_repeatTimer = 0;
}

void CBrelTccbButton::SendClick() {
  plat::SendCommand(GetParent(), GetDlgCtrlID(), 0, Handle());
}

void CBrelTccbButton::OnLButtonDown() {
  plat::SetCapture(Handle());
  if (m_state & kDisabled) return;
  // A latching button starts no timer, so it sends no repeats while held.
  if (m_mode == kLatch) {
    m_repeatCount = 0;
    SetState(m_state | kPressed);
    return;
  }
  SetState(m_state | kPressed | kPointerOver);
  if (m_repeatTimer == 0) {
    m_repeatTimer = uint32_t(SetTimer(kRepeatTimerId, kFirstRepeatMs));
    m_repeatCount = 0;
  }
}

void CBrelTccbButton::OnLButtonUp() {
  StopTimer();
  // Read before SetState clears kPressed. Once a tick has been counted the release sends nothing
  // more: a release after 300 ms gives one click, while a hold of 750 ms gives commands at about
  // 500, 600 and 700 ms and none at the end.
  const bool click = (m_state & kPressed) && (m_state & kPointerOver) && m_repeatCount == 0;
  SetState(m_state & ~kPressed);
  // The capture ends with the press (a move over the button takes it again).
  if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
  // Sent last, so the timer, state and capture are already settled whatever the parent does in
  // reply.
  if (click) SendClick();
}

void CBrelTccbButton::OnTimer() {
  // Setting a timer with the same id replaces the running one, which turns the long first delay
  // into the short repeat interval.
  if (m_repeatCount == 0) m_repeatTimer = uint32_t(SetTimer(kRepeatTimerId, kRepeatMs));
  if ((m_state & kPressed) && (m_state & kPointerOver)) SendClick();
  // Ticks count even while the pointer is off the button and no command is sent.
  ++m_repeatCount;
}

void CBrelTccbButton::OnPaint() {
  plat::PaintContext pc(*this);
  const plat::Rect c = GetClientRect();
  DrawInto(pc.Dc(), QonZRect(c.left, c.top, c.right, c.bottom), QonZPoint(0, 0));
}

void CBrelTccbButton::OnLButtonDblClk() { OnLButtonDown(); }

void CBrelTccbButton::OnEnable(bool enabled) {
  SetState(enabled ? (m_state & ~kDisabled) : (m_state | kDisabled));
}

// Both the repeat and the release ask for kPointerOver, so a held button that loses the focus
// sends nothing unless the flag is set again.
void CBrelTccbButton::OnKillFocus() { SetState(m_state & ~kPointerOver); }

void CBrelTccbButton::OnDestroy() { StopTimer(); }

plat::LResult CBrelTccbButton::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmPaint:
      OnPaint();
      return 0;
    // Reports the background as erased, which avoids a flash before OnPaint draws.
    case plat::kWmEraseBkgnd: return 1;
    case plat::kWmLButtonDown:
      OnLButtonDown();
      return Window::WindowProc(message, w, l);
    case plat::kWmLButtonDblClk:
      OnLButtonDblClk();
      return Window::WindowProc(message, w, l);
    case plat::kWmMouseMove: {
      // Capture makes the move that leaves the button arrive here too. It is given up on that
      // move, unless the button is pressed; then it lasts until the release.
      plat::SetCapture(Handle());
      // The casts keep the sign, as captured moves can lie left of or above the window: 0xFFFB is
      // -5.
      plat::Point p{int16_t(plat::LoWord(uintptr_t(l))), int16_t(plat::HiWord(uintptr_t(l)))};
      // The button's rectangle is kept in the parent's coordinates.
      if (Window* parent = Window::FromHandle(GetParent())) p = parent->ScreenToClient(ClientToScreen(p));
      const bool over = TccbCtrlButton::OnMouseMove(QonZPoint(p.x, p.y));
      if (!over && !(m_state & kPressed) && plat::GetCapture() == Handle()) plat::ReleaseCapture();
      return Window::WindowProc(message, w, l);
    }
    case plat::kWmLButtonUp:
      OnLButtonUp();
      return Window::WindowProc(message, w, l);
    case plat::kWmTimer:
      if (uintptr_t(w) == kRepeatTimerId && m_repeatTimer != 0) {
        OnTimer();
        return 0;
      }
      return Window::WindowProc(message, w, l);
    case plat::kWmEnable: {
      const plat::LResult r = Window::WindowProc(message, w, l);
      OnEnable(w != 0);
      return r;
    }
    case plat::kWmKillFocus: {
      const plat::LResult r = Window::WindowProc(message, w, l);
      OnKillFocus();
      return r;
    }
    case plat::kWmDestroy:
      OnDestroy();
      return Window::WindowProc(message, w, l);
    default: return Window::WindowProc(message, w, l);
  }
}
