// The frame window: layout of band, bars and view, the drawn menu bar and
// its keys, the update pass, minimum size, placement and the splitter bar.
#include "ui/FrameWindow.h"

#include <algorithm>

#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/PopupMenu.h"
#include "ui/SystemColors.h"

namespace plat {

// Lets a program set menu items' state and runs the frame around them. Messages arrive in
// WindowProc, while keys come through OnKeyHook before the target window sees them; both can end
// in OpenMenuBar, whose tracking calls back for item rectangles and highlighting. LayOutBand
// caches one rectangle per menu item in barItems_, and painting, hit testing and highlighting all
// read that cache by item position, so it must be rebuilt whenever the menu changes. The bars and
// the view are kept as handles and looked up at each layout, so one that no longer resolves is
// skipped.
void CommandUi::Enable(bool on) {
  menu_.EnableMenuItem(uint32_t(position_), kMfByPosition | (on ? kMfEnabled : kMfGrayed));
}

void CommandUi::SetCheck(bool on) {
  // Both mark bits are cleared first, so a former radio item ends up with a plain check or no
  // mark.
  if (MenuItem* it = menu_.Find(uint32_t(position_), kMfByPosition))
    it->flags = (it->flags & ~(kMfChecked | kMfRadioCheck)) | (on ? uint32_t(kMfChecked) : 0u);
}

void CommandUi::SetRadio(bool on) {
  if (MenuItem* it = menu_.Find(uint32_t(position_), kMfByPosition))
    it->flags = (it->flags & ~(kMfChecked | kMfRadioCheck)) | (on ? uint32_t(kMfChecked | kMfRadioCheck) : 0u);
}

void CommandUi::SetText(std::string_view text) {
  if (MenuItem* it = menu_.Find(uint32_t(position_), kMfByPosition)) it->text = std::string(text);
}

FrameWindow::FrameWindow() = default;

FrameWindow::~FrameWindow() {
  // The hook's lambda holds this, so it has to be gone before the object is.
  if (hook_) MessageQueue::Current().RemovePreTranslateHook(hook_);
  if (IsAlive()) DestroyWindow();
}

bool FrameWindow::CreateFrame(std::string_view title, const Rect& rect, WindowHandle owner) {
  SetBackgroundColor(GetSysColor(kColorButtonFace));
  normal_ = rect;
  if (!Create(0, title, kWsCaption | kWsThickFrame | kWsSysMenu | kWsMinimizeBox | kWsMaximizeBox, rect, owner))
    return false;
  // Added only once the window exists, so a failed Create leaves no hook behind.
  hook_ = MessageQueue::Current().AddPreTranslateHookFirst([this](Message& m) { return OnKeyHook(m); });
  return true;
}

void FrameWindow::SetMenu(MenuPtr bar) {
  menu_ = std::move(bar);
  DrawMenuBar();
}

void FrameWindow::DrawMenuBar() {
  // A menu set or taken away changes the band's height, so the bars and the view are moved as well
  // as the items measured.
  LayOutBand();
  RecalcLayout();
  Rect band = MenuBandRect();
  InvalidateRect(&band, true);
}

void FrameWindow::SetToolBar(Window* bar) {
  toolBar_ = bar ? bar->Handle() : WindowHandle{};
  RecalcLayout();
}

void FrameWindow::SetStatusBar(Window* bar) {
  statusBar_ = bar ? bar->Handle() : WindowHandle{};
  RecalcLayout();
}

void FrameWindow::SetView(Window* view) {
  view_ = view ? view->Handle() : WindowHandle{};
  RecalcLayout();
}

int32_t FrameWindow::MenuBandHeight() const {
  if (!menu_) return 0;
  auto dc = DeviceContext::CreateMemory();
  TextMetrics tm{};
  dc->GetTextMetrics(&tm);
  // A text height of 16 gives a band of 22.
  return tm.height + 2 * kBarPadY;
}

Rect FrameWindow::MenuBandRect() const {
  Rect c = GetClientRect();
  return Rect{0, 0, c.right, MenuBandHeight()};
}

void FrameWindow::LayOutBand() {
  barItems_.clear();
  if (!menu_) return;
  auto dc = DeviceContext::CreateMemory();
  int32_t h = MenuBandHeight();
  int32_t x = 0;
  // Separators get a rectangle too, which keeps indexes in barItems_ equal to item positions. A
  // label 40 wide followed by a separator takes x 0 to 54, then 54 to 61.
  for (const MenuItem& it : menu_->Items()) {
    Rect r{0, 0, 0, 0};
    dc->DrawText(MenuLabelOf(it.text), &r, kDtSingleLine | kDtCalcRect);
    int32_t w = it.IsSeparator() ? kBarItemPadX : r.Width() + 2 * kBarItemPadX;
    barItems_.push_back(Rect{x, 0, x + w, h});
    x += w;
  }
}

Rect FrameWindow::MenuBarItemRect(int32_t index) const {
  if (index < 0 || size_t(index) >= barItems_.size()) return Rect{};
  return barItems_[size_t(index)];
}

int32_t FrameWindow::MenuBarItemFromPoint(Point client) const {
  for (size_t i = 0; i < barItems_.size(); ++i)
    if (barItems_[i].Contains(client.x, client.y) && !menu_->Items()[i].IsSeparator()) return int32_t(i);
  return -1;
}

// The toolbar takes its height from the top and the status bar from the bottom; a hidden bar takes
// no room. A client area of 800 x 600 with a band of 22, a toolbar of 28 and a status bar of 20
// leaves the view 50 to 580.
void FrameWindow::RecalcLayout() {
  if (!IsAlive()) return;
  Rect c = GetClientRect();
  int32_t top = MenuBandHeight();
  int32_t bottom = c.bottom;
  if (Window* tb = Window::FromHandle(toolBar_); tb && tb->IsVisible()) {
    int32_t h = tb->GetWindowRect().Height();
    tb->SetWindowPos({}, 0, top, c.Width(), h, kSwpNoZOrder | kSwpNoActivate);
    top += h;
  }
  if (Window* sb = Window::FromHandle(statusBar_); sb && sb->IsVisible()) {
    int32_t h = sb->GetWindowRect().Height();
    sb->SetWindowPos({}, 0, bottom - h, c.Width(), h, kSwpNoZOrder | kSwpNoActivate);
    bottom -= h;
  }
  // In a window too short for its bars the view gets height 0, never a negative one.
  viewRect_ = Rect{0, top, c.Width(), std::max(top, bottom)};
  if (Window* v = Window::FromHandle(view_))
    v->SetWindowPos({}, viewRect_.left, viewRect_.top, viewRect_.Width(), viewRect_.Height(),
                    kSwpNoZOrder | kSwpNoActivate);
}

void FrameWindow::HighlightBarItem(int32_t index) {
  if (index == openItem_) return;
  Rect old = MenuBarItemRect(openItem_), now = MenuBarItemRect(index);
  // Set before the repaint because PaintBand reads it. Index -1 has an empty rectangle, so opening
  // from or closing to no item invalidates one rectangle only.
  openItem_ = index;
  if (!old.IsEmpty()) InvalidateRect(&old, true);
  if (!now.IsEmpty()) InvalidateRect(&now, true);
  UpdateWindow();
}

void FrameWindow::RunUpdatePass(Menu& menu) {
  for (int32_t i = 0; i < menu.GetMenuItemCount(); ++i) {
    const MenuItem& it = menu.Items()[size_t(i)];
    if (it.IsSeparator() || it.IsPopup()) continue;
    // Addressed by position, so two items with the same id are still updated separately.
    CommandUi ui(menu, i);
    OnUpdateCommandUi(ui);
  }
}

int32_t FrameWindow::OpenMenuBar(int32_t index, bool selectFirst) {
  if (!menu_ || menu_->GetMenuItemCount() == 0) return 0;
  MenuBarLink link;
  link.bar = menu_;
  WindowHandle self = Handle();
  // Both callbacks test the handle before touching a member, since the frame may be destroyed
  // while its menu is being tracked.
  link.itemRect = [this, self](int32_t i) {
    if (!IsWindow(self)) return Rect{};
    Rect r = MenuBarItemRect(i);
    Point o = ClientToScreen({0, 0});
    return Rect{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
  };
  link.highlight = [this, self](int32_t i) {
    if (IsWindow(self)) HighlightBarItem(i);
  };
  return TrackMenuBar(link, index, self, selectFirst);
}

bool FrameWindow::OnKeyHook(const Message& m) {
  if (!IsAlive() || !IsWithinTopLevel(m.window, Handle())) return false;
  if (accelerators_ && TranslateAccelerator(Handle(), *accelerators_, m)) {
    // Without this, letting go of Alt after an Alt shortcut would still open the menu bar.
    altArmed_ = false;
    return true;
  }
  const bool down = m.message == kWmKeyDown || m.message == kWmSysKeyDown;
  const bool up = m.message == kWmKeyUp || m.message == kWmSysKeyUp;
  if (!down && !up) return false;
  const int32_t vk = int32_t(m.wParam);
  if (!menu_ || menu_->GetMenuItemCount() == 0) return false;
  // Bit 30 of a key message's lParam is set when the key was already down, which marks
  // auto-repeat.
  const bool repeat = (uint32_t(m.lParam) & (1u << 30)) != 0;
  if (vk == kVkMenu) {
    // Repeats must not store the count again, or a key pressed while Alt is held would go
    // unnoticed. If 12 is stored here and the queue says 13 at release, the bar stays closed.
    if (down && !repeat) {
      altArmed_ = true;
      altPresses_ = MessageQueue::Current().KeyPressesDispatched();
    }
    if (up && altArmed_) {
      altArmed_ = false;
      if (MessageQueue::Current().KeyPressesDispatched() != altPresses_) return false;
      OpenMenuBar(0, true);
      return true;
    }
    return false;
  }
  if (!down) return false;
  altArmed_ = false;
  const bool shift = (GetKeyState(kVkShift) & 0x8000) != 0;
  const bool control = (GetKeyState(kVkControl) & 0x8000) != 0;
  if (vk == kVkF1 + 9 && !shift && !control) {
    OpenMenuBar(0, true);
    return true;
  }
  if (m.message == kWmSysKeyDown && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    // The translated character is preferred because it follows the keyboard layout; the key code
    // stands in when there is none. Capitals are folded, so 'F' is compared as 'f', and the first
    // matching item wins.
    uint32_t c = m.character ? m.character : uint32_t(vk);
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    for (int32_t i = 0; i < menu_->GetMenuItemCount(); ++i)
      if (MenuMnemonicOf(menu_->Items()[size_t(i)].text) == c) {
        OpenMenuBar(i, true);
        return true;
      }
  }
  return false;
}

void FrameWindow::PaintBand(DeviceContext& dc) {
  Rect band = MenuBandRect();
  if (band.IsEmpty()) return;
  dc.FillSolidRect(band, GetSysColor(kColorMenuBar));
  dc.SetBkMode(kTransparent);
  // Bounded by both lists, as the menu may have lost items since the band was last laid out.
  for (size_t i = 0; i < barItems_.size() && i < menu_->Items().size(); ++i) {
    const MenuItem& it = menu_->Items()[i];
    if (it.IsSeparator()) continue;
    Rect r = barItems_[i];
    ColorRef text = GetSysColor(kColorMenuText);
    if (int32_t(i) == openItem_) {
      dc.FillSolidRect(r, GetSysColor(kColorHighlight));
      text = GetSysColor(kColorHighlightText);
    }
    // Comes last so that a disabled item stays grey even while highlighted.
    if (!it.IsEnabled()) text = GetSysColor(kColorGrayText);
    dc.SetTextColor(text);
    dc.DrawText(MenuLabelOf(it.text), &r, kDtSingleLine | kDtVCenter | kDtCenter);
  }
}

WindowPlacement FrameWindow::GetWindowPlacement() const {
  WindowPlacement p;
  p.showCommand = (Style() & kWsMaximize) ? kSwShowMaximized : kSwShowNormal;
  // While maximised the live rectangle is the maximised one, so the remembered one is reported.
  p.normal = (Style() & kWsMaximize) ? normal_ : GetWindowRect();
  return p;
}

bool FrameWindow::SetWindowPlacement(const WindowPlacement& placement, bool show) {
  if (!IsAlive()) return false;
  Rect r = placement.normal;
  const Rect area = GetWorkArea();
  const int32_t sw = area.Width(), sh = area.Height();
  // The minimum size is applied first, then the work area as a cap, but never a cap below the
  // minimum.
  int32_t w = std::max(r.Width(), std::max(minSize_.cx, 1));
  int32_t h = std::max(r.Height(), std::max(minSize_.cy, 1));
  w = std::min(w, std::max(sw, minSize_.cx));
  h = std::min(h, std::max(sh, minSize_.cy));
  // A rectangle saved on a larger or another screen comes back into this
  // one's work area.
  int32_t x = std::clamp(r.left, area.left, std::max(area.left, area.right - w));
  // The inner max keeps clamp's upper bound from falling below its lower one; a window larger than
  // the area is pinned to its top left. In an area 0 to 1920 wide, a window 800 wide saved at x
  // 2500 lands at 1120.
  int32_t y = std::clamp(r.top, area.top, std::max(area.top, area.bottom - h));
  // Cleared before the move so that kWmWindowPosChanged records the new rectangle as the normal
  // one.
  ModifyStyle(kWsMaximize, 0);
  MoveWindow(x, y, w, h, true);
  normal_ = Rect{x, y, x + w, y + h};
  if (placement.showCommand == kSwShowMaximized) {
    // A frame that stays hidden only gets the style bit, which is enough for GetWindowPlacement to
    // report it as maximised.
    if (show || IsVisible()) ShowWindow(kSwShowMaximized);
    else ModifyStyle(0, kWsMaximize);
  } else if (show) {
    ShowWindow(kSwShowNormal);
  }
  return true;
}

void FrameWindow::ShowSplitterBar(const Rect& client) {
  Point o = ClientToScreen({0, 0});
  Rect wr = GetWindowRect();
  // The overlay is measured from the window's corner, not the client's. A client origin at (108,
  // 130) in a window at (100, 100) shifts the bar by 8 and 30.
  int32_t dx = o.x - wr.left, dy = o.y - wr.top;
  SetXorOverlay({Rect{client.left + dx, client.top + dy, client.right + dx, client.bottom + dy}});
}

void FrameWindow::HideSplitterBar() { SetXorOverlay({}); }

LResult FrameWindow::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmPaint: {
      PaintContext pc(*this);
      PaintBand(pc.Dc());
      return 0;
    }
    case kWmSize:
      LayOutBand();
      RecalcLayout();
      break;
    case kWmWindowPosChanged:
      // Skipped while maximised, which is how normal_ keeps the rectangle to restore.
      if (!(Style() & kWsMaximize)) normal_ = GetWindowRect();
      // Bars hidden with a hidden frame are laid out once it shows.
      if (const auto* wp = reinterpret_cast<const WindowPos*>(l); wp && (wp->flags & kSwpShowWindow)) RecalcLayout();
      break;
    case kWmGetMinMaxInfo: {
      // The base class fills in its answer first, so that the minimum set here is not overwritten.
      Window::WindowProc(message, w, l);
      auto* mm = reinterpret_cast<MinMaxInfo*>(l);
      if (mm && (minSize_.cx > 0 || minSize_.cy > 0)) mm->minTrackSize = Point{minSize_.cx, minSize_.cy};
      return 0;
    }
    case kWmLButtonDown: {
      int32_t i = MenuBarItemFromPoint(Point{XFromLParam(l), YFromLParam(l)});
      if (i >= 0) {
        OpenMenuBar(i, false);
        return 0;
      }
      break;
    }
    case kWmInitMenuPopup:
      if (Menu* m = reinterpret_cast<Menu*>(w)) RunUpdatePass(*m);
      break;
    case kWmDestroy:
      if (hook_) MessageQueue::Current().RemovePreTranslateHook(hook_);
      // Zeroed so the destructor does not remove the hook a second time.
      hook_ = 0;
      break;
    default:
      break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
