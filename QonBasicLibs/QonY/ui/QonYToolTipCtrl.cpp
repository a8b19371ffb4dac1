// The application's tooltip control.
#include "QonBasicLibs/QonY/ui/QonYToolTipCtrl.h"

#include <memory>

#include "ui/Cursor.h"
#include "ui/DeviceContext.h"
#include "ui/KeyState.h"
#include "ui/SystemColors.h"

namespace {

// The tip being shown (screen coordinates) and whether a control of ours is
// the thread's tooltip; the user-interface thread alone uses them.
plat::Rect g_tipRect;
// Set by a completed InstallToolTip and cleared in WindowProc on kWmDestroy, so a destroyed
// control makes room for the next install.
bool g_installed = false;
plat::WindowHandle g_mainWindow;

// Used both to measure and to paint, so the lines break in the same places in both. Measuring adds
// kDtCalcRect; changing the flags for one use alone would make the box and its text disagree.
constexpr uint32_t kMeasureFlags =
    plat::kDtNoPrefix | plat::kDtExpandTabs | plat::kDtWordBreak | plat::kDtExternalLeading;

}  // namespace

void QonYToolTipCtrl::SetMainWindow(plat::WindowHandle main) { g_mainWindow = main; }
plat::WindowHandle QonYToolTipCtrl::MainWindow() { return g_mainWindow; }
bool QonYToolTipCtrl::IsInstalled() { return g_installed; }
plat::Rect QonYToolTipCtrl::CurrentTipRect() { return g_tipRect; }

void QonYToolTipCtrl::InstallToolTip(plat::Window* owner, int32_t delayMs) {
  if (g_installed) return;
  if (owner == nullptr) {
    plat::Window* main = plat::Window::FromHandle(g_mainWindow);
    owner = main ? main->GetTopLevel() : nullptr;
    if (owner == nullptr) return;
  }
  // The new control is made completely before the thread's tooltip is touched, so a failed Create
  // leaves the current one in place.
  auto tip = std::make_unique<QonYToolTipCtrl>();
  if (!tip->Create(owner->Handle(), plat::kTtsAlwaysTip | plat::kTtsNoPrefix)) return;
  // The exchange takes over ownership, so the plain pointer is kept for the delay message sent
  // afterwards.
  QonYToolTipCtrl* installed = tip.get();
  std::unique_ptr<plat::ToolTipControl> old = plat::ExchangeThreadToolTip(std::move(tip));
  if (old) old->DestroyWindow();
  old.reset();
  installed->SendMessage(plat::kTtmSetDelayTime, plat::kTtdtAutomatic, delayMs);
  // Must come after the old tooltip is destroyed: when that is a QonYToolTipCtrl too, its
  // kWmDestroy handling clears this flag.
  g_installed = true;
}

void QonYToolTipCtrl::RelayToolTipMessage(const plat::Message& message, plat::Window* owner, int32_t delayMs) {
  switch (message.message) {
    case plat::kWmMouseMove:
    case plat::kWmNcMouseMove:
    case plat::kWmLButtonUp:
    case plat::kWmRButtonUp:
    case plat::kWmMButtonUp:
      break;
    default:
      return;
  }
  if (owner == nullptr) return;
  // The high bit of a key state means the button is down, so nothing is installed in the middle of
  // a drag.
  for (int32_t vk : {plat::kVkLButton, plat::kVkRButton, plat::kVkMButton})
    if (plat::GetKeyState(vk) & 0x8000) return;
  plat::Window* w = plat::Window::FromHandle(message.window);
  // Climbs from the message's window towards owner. A window below owner with tooltips enabled
  // ends the relay, owner itself is not asked, and running out of parents means the message came
  // from elsewhere.
  while (w != nullptr && w != owner) {
    if (w->ToolTipsEnabled()) return;
    w = plat::Window::FromHandle(w->GetParent());
  }
  if (w == nullptr) return;
  plat::Window* top = owner->GetTopLevel();
  plat::ToolTipControl* current = plat::ThreadToolTip();
  bool otherTop = false;
  if (current != nullptr) {
    plat::Window* currentOwner = plat::Window::FromHandle(current->GetOwner());
    otherTop = currentOwner == nullptr || currentOwner->GetTopLevel() != top;
  }
  if (otherTop || !g_installed) InstallToolTip(top, delayMs);
}

// Edits the requested position in place before the base class sees it. The first sizing request
// with a text too tall for it fixes g_tipRect; later requests are sent to that rectangle until
// hiding or destruction empties it.
void QonYToolTipCtrl::OnWindowPosChanging(plat::WindowPos* pos) {
  if (pos->flags & plat::kSwpHideWindow) g_tipRect = plat::Rect{};
  if (!(pos->flags & plat::kSwpNoSize)) {
    customDrawn_ = 0;
    bool take = false;
    if (g_tipRect.IsEmpty() && !Text().empty()) {
      // The box is practically unbounded, so lines break at the text's own line ends and the
      // calculation shrinks the box to the widest line.
      plat::Rect box{0, 0, 32767, 32767};
      {
        std::unique_ptr<plat::DeviceContext> dc = GetDC();
        dc->SelectFont(WindowFont());
        dc->DrawText(Text(), &box, plat::kDtCalcRect | kMeasureFlags);
        ReleaseDC(std::move(dc));
      }
      // A text no taller than the requested height is left to the base class, in place, size and
      // painting.
      if (box.Height() > pos->cy) {
        // The margin on each side is the border plus one pixel. With a border of 1 it is 2, so a
        // text of 100 by 45 gets a box of 104 by 49.
        const int32_t gx = plat::GetSystemMetrics(plat::kSmCxBorder) + 1;
        const int32_t gy = plat::GetSystemMetrics(plat::kSmCyBorder) + 1;
        const int32_t w = box.Width() + 2 * gx;
        const int32_t h = box.Height() + 2 * gy;
        const int32_t screenWidth = plat::GetSystemMetrics(plat::kSmCxScreen);
        const int32_t screenHeight = plat::GetSystemMetrics(plat::kSmCyScreen);
        int32_t top = pos->y;
        // At or below the popup point the requested top is kept unless the box would pass the
        // screen's bottom. With a screen height of 600, a point at 590, a request at 595 and h 49,
        // 644 is too far, so the box ends above the point by the cursor's hot spot.
        if (pos->y >= lastPopup_.y) {
          if (top + h > screenHeight) top = lastPopup_.y - h - plat::CurrentCursorHotSpot().y;
        } else {
          // For example, y 250 with cy 18 ends at 268, so a box 49 high starts at 219.
          top = pos->y + pos->cy - h;  // the requested bottom edge stays
        }
        int32_t left = pos->x;
        // A left edge before the popup point moves to it, then back if the box would pass the
        // screen. With a point at 790, w 104 and a screen 800 wide, left becomes 799 - 104 = 695.
        if (left < lastPopup_.x) {
          left = lastPopup_.x;
          if (left + w > screenWidth - 1) left = screenWidth - 1 - w;
        }
        g_tipRect = plat::Rect{left, top, left + w, top + h};
        take = true;
      }
    } else if (!g_tipRect.IsEmpty()) {
      take = true;
    }
    if (take) {
      pos->x = g_tipRect.left;
      pos->y = g_tipRect.top;
      pos->cx = g_tipRect.Width();
      pos->cy = g_tipRect.Height();
      // With kSwpNoMove still set the new x and y would be ignored.
      pos->flags &= ~(plat::kSwpNoSize | plat::kSwpNoMove);
      customDrawn_ = 1;
    }
  } else if (!(pos->flags & plat::kSwpNoMove) && !g_tipRect.IsEmpty()) {
    // A move without a size, while a tip is recorded, is sent to the recorded place whatever
    // position it asked for.
    pos->x = g_tipRect.left;
    pos->y = g_tipRect.top;
    pos->flags |= plat::kSwpShowWindow | plat::kSwpNoActivate;
  }
}

bool QonYToolTipCtrl::PaintCustom() {
  // Tested before the paint context is opened, so on false the base class can still do the whole
  // paint itself.
  if (!customDrawn_ || Text().empty()) return false;
  plat::PaintContext pc(*this);
  plat::DeviceContext& dc = pc.Dc();
  plat::Rect r = GetClientRect();
  const plat::ColorRef back = plat::GetSysColor(plat::kColorInfoBackground);
  dc.FillRect(r, plat::SolidBrush(back));
  std::shared_ptr<plat::Font> oldFont = dc.SelectFont(WindowFont());
  dc.SetTextColor(plat::GetSysColor(plat::kColorInfoText));
  dc.SetBkColor(back);
  plat::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  dc.DrawText(Text(), &inner, kMeasureFlags);
  dc.SelectFont(oldFont);
  return true;
}

plat::LResult QonYToolTipCtrl::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmWindowPosChanging:
      if (l) OnWindowPosChanging(reinterpret_cast<plat::WindowPos*>(l));
      break;
    case plat::kWmPaint:
      if (PaintCustom()) return 0;
      break;
    case plat::kWmDestroy:
      g_tipRect = plat::Rect{};
      g_installed = false;
      break;
    case plat::kTtmWindowFromPoint:
      // Recorded only while hidden, so lastPopup_ stays the point the tip was raised for, which
      // the placement in OnWindowPosChanging relies on.
      if (l && !IsVisible()) lastPopup_ = *reinterpret_cast<const plat::Point*>(l);
      break;
    default:
      break;
  }
  return plat::ToolTipControl::WindowProc(message, w, l);
}
