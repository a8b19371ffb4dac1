// Windows that keep their place inside their parent.
#include "browser/QonNResizer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ui/ControlMessages.h"

namespace {

// Keeps child windows in place when their parent changes size or the layout is scaled. Attach
// stores a window's rectangle, the parent's client size and an anchor, and links the resizer with
// others of the same parent. OnParentSize walks that group and moves each member by the difference
// from the stored client size. Groups form one doubly linked list and the members of a group
// another; only a group's first member carries links to other groups. Scaling multiplies the
// stored numbers, and the font methods send a window the font its resizer holds.
int32_t g_screenDpiX = 96;

// Every live resizer in construction order; made on first use and never
// destroyed, so resizers of static objects may come and go at any time.
std::vector<QonNResizer*>& Registry() {
  static auto* registry = new std::vector<QonNResizer*>;
  return *registry;
}

// Head of the group list. Each resizer reached from here through the group links is the first
// member of its group.
QonNResizer* g_firstGroup = nullptr;

plat::FontDescription g_defaultFont;
bool g_defaultFontSet = false;

// The first member of the group of resizers whose windows are children of
// parent; null for none.
QonNResizer* GroupOf(const plat::Window* parent) {
  if (parent == nullptr) return nullptr;
  // Members share a parent, so testing each group's first member is enough. The test asks the live
  // window for its parent and does not use the stored parent_.
  for (QonNResizer* g = g_firstGroup; g; g = g->NextGroup()) {
    plat::Window* w = g->GetResizerWindow();
    if (w && w->IsAlive() && w->GetParent() == parent->Handle()) return g;
  }
  return nullptr;
}

// Cuts towards zero: 10.5 gives 10 and -2.7 gives -2.
int32_t Truncate(double v) { return int32_t(std::trunc(v)); }

// The window's rectangle in its parent's client coordinates (screen
// coordinates for a top-level window).
plat::Rect RectInParent(const plat::Window& w) {
  plat::Rect r = w.GetWindowRect();
  if (!w.IsChild()) return r;
  if (plat::Window* p = plat::Window::FromHandle(w.GetParent())) {
    // Only the corner is converted; width and height are taken over from the screen rectangle.
    plat::Point tl = p->ScreenToClient({r.left, r.top});
    return plat::Rect{tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height()};
  }
  return r;
}

}  // namespace

int32_t ScreenDpiX() { return g_screenDpiX; }
void SetScreenDpiX(int32_t dpi) { g_screenDpiX = dpi > 0 ? dpi : 96; }

QonNResizer::QonNResizer(plat::Window* window) : window_(window) { Registry().push_back(this); }

QonNResizer::~QonNResizer() {
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  Unlink();
  font_.reset();
}

int32_t QonNResizer::RegisteredCount() { return int32_t(Registry().size()); }
QonNResizer* QonNResizer::RegisteredAt(int32_t index) {
  auto& r = Registry();
  return index >= 0 && size_t(index) < r.size() ? r[size_t(index)] : nullptr;
}
QonNResizer* QonNResizer::FirstGroup() { return g_firstGroup; }

bool QonNResizer::SetWindowPos(plat::WindowHandle insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                               uint32_t flags) {
  if (window_ == nullptr) return false;
  // A position or size that the flags tell the window to ignore must not reach the stored
  // rectangle either, or the next parent resize would start from numbers the window never had.
  if (!(flags & plat::kSwpNoMove)) {
    left_ = x;
    top_ = y;
  }
  if (!(flags & plat::kSwpNoSize)) {
    width_ = cx;
    height_ = cy;
  }
  // The qualified name calls the base version even when the window's class overrides SetWindowPos,
  // so an override that calls this method does not run again from here. The stored size keeps a
  // negative value; only the window gets at least 0.
  return window_->plat::Window::SetWindowPos(insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags);
}

bool QonNResizer::Attach(uint16_t anchor, plat::Window* parent, bool applyDefaultFont) {
  if (parent) parent_ = parent;
  anchor_ = anchor;
  // Anchor and parent are already remembered at this point, so a later call with a null parent can
  // finish the job once both windows exist.
  if (!HasWindow() || parent_ == nullptr || !parent_->IsAlive()) return attached_;
  // A repeated Attach does not link again; it takes the new anchor and measures afresh.
  if (!attached_) Link();
  const plat::Rect screen = window_->GetWindowRect();
  const plat::Point tl = parent_->ScreenToClient({screen.left, screen.top});
  left_ = tl.x;
  top_ = tl.y;
  width_ = screen.Width();
  height_ = screen.Height();
  const plat::Rect client = parent_->GetClientRect();
  parentWidth_ = client.Width();
  parentHeight_ = client.Height();
  if (applyDefaultFont && g_defaultFontSet) SetFont(&g_defaultFont, true, false);
  attached_ = true;
  return true;
}

// Attaches the resizers that have no parent stored yet and whose window is a child of parent. One
// that was given its parent earlier keeps its own anchor.
void QonNResizer::DispatchToChildren(uint16_t anchor, plat::Window* parent, bool applyDefaultFont) {
  if (parent == nullptr || !parent->IsAlive()) return;
  // Attaching does not change the registry; a copy keeps the walk safe all
  // the same.
  const std::vector<QonNResizer*> all = Registry();
  for (QonNResizer* r : all)
    if (r->parent_ == nullptr && r->HasWindow() && r->window_->GetParent() == parent->Handle())
      r->Attach(anchor, parent, applyDefaultFont);
}

void QonNResizer::Link() {
  // This must be asked before the resizer is in the list, so that it cannot find itself.
  QonNResizer* first = GroupOf(parent_);
  if (first == nullptr) {
    // A new group in front of all others.
    prevInGroup_ = nextInGroup_ = nullptr;
    prevGroup_ = nullptr;
    nextGroup_ = g_firstGroup;
    if (g_firstGroup) g_firstGroup->prevGroup_ = this;
    g_firstGroup = this;
    return;
  }
  // The newest member takes the first member's place.
  prevInGroup_ = nullptr;
  nextInGroup_ = first;
  first->prevInGroup_ = this;
  // The group links pass from the old first member to this one, and the neighbouring groups are
  // turned to point here. The old one's links are cleared at the end because Unlink recognises a
  // first member by them.
  prevGroup_ = first->prevGroup_;
  nextGroup_ = first->nextGroup_;
  if (prevGroup_) prevGroup_->nextGroup_ = this;
  if (nextGroup_) nextGroup_->prevGroup_ = this;
  if (g_firstGroup == first) g_firstGroup = this;
  first->prevGroup_ = first->nextGroup_ = nullptr;
}

void QonNResizer::Unlink() {
  // A first member has no predecessor and either heads the group list or has a neighbouring group.
  // A resizer that was never linked has neither, so it takes the last branch, where its null links
  // change nothing.
  const bool leads = prevInGroup_ == nullptr && (g_firstGroup == this || prevGroup_ != nullptr || nextGroup_ != nullptr);
  if (leads) {
    // The next member inherits the place among the groups. Without one the whole group drops out,
    // and its neighbours are joined to each other.
    QonNResizer* heir = nextInGroup_;
    if (heir) {
      heir->prevInGroup_ = nullptr;
      heir->prevGroup_ = prevGroup_;
      heir->nextGroup_ = nextGroup_;
      if (prevGroup_) prevGroup_->nextGroup_ = heir;
      if (nextGroup_) nextGroup_->prevGroup_ = heir;
      if (g_firstGroup == this) g_firstGroup = heir;
    } else {
      if (prevGroup_) prevGroup_->nextGroup_ = nextGroup_;
      if (nextGroup_) nextGroup_->prevGroup_ = prevGroup_;
      if (g_firstGroup == this) g_firstGroup = nextGroup_;
    }
  } else {
    if (prevInGroup_) prevInGroup_->nextInGroup_ = nextInGroup_;
    if (nextInGroup_) nextInGroup_->prevInGroup_ = prevInGroup_;
  }
  // With all links cleared a second Unlink does nothing, as when the destructor follows
  // DetachChildren. Resetting attached_ lets a later Attach link the resizer again.
  prevInGroup_ = nextInGroup_ = nextGroup_ = prevGroup_ = nullptr;
  attached_ = false;
}

void QonNResizer::MoveToStored() {
  window_->plat::Window::SetWindowPos({}, left_, top_, std::max(width_, 0), std::max(height_, 0),
                                      extraPlacementFlags_ | plat::kSwpNoZOrder | plat::kSwpNoActivate);
}

void QonNResizer::FollowParent(int32_t cx, int32_t cy) {
  if (!attached_ || !HasWindow()) return;
  int32_t left = left_, top = top_;
  // The low byte anchors horizontally, the high byte vertically. With 0x0201 the window moves
  // sideways with the parent's right edge and its height grows with the parent.
  const uint8_t h = uint8_t(anchor_ & 0xFF);
  const uint8_t v = uint8_t(anchor_ >> 8);
  switch (h) {
    case 0x01: left_ += cx - parentWidth_; left = left_; break;
    case 0x02: width_ += cx - parentWidth_; break;
    // Half the difference is added to an unchanged left_, so rounding never adds up. Attached at
    // left 50 in a parent 200 wide, the window goes to 50 + 101 / 2 = 100 at width 301, and back
    // to 50 at 200.
    case 0x04: left = left_ + (cx - parentWidth_) / 2; break;
    case 0xFF:
      // A custom anchor that returns false falls back to stretching, like 0x02.
      if (!OnCustomHorzAnchor(cx, cy)) width_ += cx - parentWidth_;
      break;
    default: break;
  }
  switch (v) {
    case 0x01: top_ += cy - parentHeight_; top = top_; break;
    case 0x02: height_ += cy - parentHeight_; break;
    case 0x04: top = top_ + (cy - parentHeight_) / 2; break;
    case 0xFF:
      if (!OnCustomVertAnchor(cx, cy)) height_ += cy - parentHeight_;
      break;
    default: break;
  }
  // The other anchors work from the last size seen, so the base moves on with each call. A centred
  // axis must keep its first base, because its stored position stays as well.
  if (h != 0x04) parentWidth_ = cx;
  if (v != 0x04) parentHeight_ = cy;
  // The stored size may fall below zero while the window stops at 0. A stretched window 30 wide
  // whose parent shrinks by 50 stores -20, and is 30 wide again once the parent regains the 50.
  window_->plat::Window::SetWindowPos({}, left, top, std::max(width_, 0), std::max(height_, 0),
                                      extraPlacementFlags_ | plat::kSwpNoZOrder | plat::kSwpNoActivate);
  OnAfterMove();
}

void QonNResizer::OnParentSize(plat::Window* parent, int32_t cx, int32_t cy) {
  if (g_firstGroup == nullptr || !g_firstGroup->HasWindow()) return;
  QonNResizer* first = GroupOf(parent);
  if (first == nullptr) return;
  for (QonNResizer* r = first; r; r = r->nextInGroup_) r->FollowParent(cx, cy);
  // Repainting is asked for in a second pass, when every member has already reached its new place.
  for (QonNResizer* r = first; r; r = r->nextInGroup_)
    if (r->HasWindow()) r->window_->InvalidateRect(nullptr, true);
}

plat::Size QonNResizer::ScaleStored(double xFactor, double yFactor, bool scaleHeight,
                                    const std::function<void()>& move) {
  // The parent's size is scaled along with the rectangle, so the parent's own resize is not
  // counted twice: 200 x 1.5 stores 300, and a following OnParentSize with 300 finds no
  // difference. The numbers change even when there is no window to move.
  parentWidth_ = Truncate(parentWidth_ * xFactor);
  parentHeight_ = Truncate(parentHeight_ * yFactor);
  left_ = Truncate(left_ * xFactor);
  top_ = Truncate(top_ * yFactor);
  width_ = Truncate(width_ * xFactor);
  if (scaleHeight) height_ = Truncate(height_ * yFactor);
  if (HasWindow()) {
    // A hidden window is shown without activation for the move and hidden again afterwards.
    const bool shown = window_->IsShown();
    window_->ShowWindow(plat::kSwShowNA);
    move();
    OnAfterMove();
    if (!shown) window_->ShowWindow(plat::kSwHide);
  }
  return plat::Size{parentWidth_, parentHeight_};
}

plat::Size QonNResizer::Scale(double xFactor, double yFactor) {
  return ScaleStored(xFactor, yFactor, true, [this] { MoveToStored(); });
}

// Returns the scaled parent size of the last member, or an empty size when the group has none.
// With hideParent the parent ends up shown, even if it was hidden before.
plat::Size QonNResizer::ScaleChildren(plat::Window* parent, double xFactor, double yFactor, bool hideParent) {
  if (parent == nullptr) return {};
  if (hideParent) parent->ShowWindow(plat::kSwHide);
  plat::Size result{};
  for (QonNResizer* r = GroupOf(parent); r; r = r->nextInGroup_) result = r->Scale(xFactor, yFactor);
  if (hideParent) parent->ShowWindow(plat::kSwShow);
  return result;
}

// Each Unlink makes the next member the first, so asking for the group again reaches them all. The
// resizers stay registered and can be attached again.
void QonNResizer::DetachChildren(plat::Window* parent) {
  while (QonNResizer* first = GroupOf(parent)) first->Unlink();
}

int32_t QonNResizer::ChildIdFromPoint(plat::Window* parent, int32_t x, int32_t y) {
  // The newest member comes first in the group, so where windows overlap the one linked last wins.
  // 0 means that no window contains the point.
  for (QonNResizer* r = GroupOf(parent); r; r = r->nextInGroup_) {
    if (!r->HasWindow()) continue;
    const plat::Rect screen = r->window_->GetWindowRect();
    const plat::Point tl = parent->ScreenToClient({screen.left, screen.top});
    const plat::Rect inParent{tl.x, tl.y, tl.x + screen.Width(), tl.y + screen.Height()};
    if (inParent.Contains(x, y)) return r->window_->GetDlgCtrlID();
  }
  return 0;
}

void QonNResizer::ScaleWindow(double xFactor, double yFactor, bool children) {
  if (xFactor == 1.0 && yFactor == 1.0) return;
  if (!HasWindow()) return;
  // Only the client area is multiplied. A window 210 wide with a client width of 200 becomes 300 +
  // 210 - 200 = 310 at factor 1.5.
  const plat::Rect client = window_->GetClientRect();
  const plat::Rect outer = window_->GetWindowRect();
  // The border around the client area stays as it is.
  const int32_t cx = Truncate(client.Width() * xFactor) + outer.Width() - client.Width();
  const int32_t cy = Truncate(client.Height() * yFactor) + outer.Height() - client.Height();
  window_->plat::Window::SetWindowPos({}, 0, 0, std::max(cx, 0), std::max(cy, 0),
                                      plat::kSwpNoMove | plat::kSwpNoZOrder);
  if (children) ScaleChildWindows(xFactor, yFactor);
}

// Works from the present rectangles of the child windows instead of stored ones, so children
// without a resizer are scaled too.
void QonNResizer::ScaleChildWindows(double xFactor, double yFactor) {
  if (!HasWindow()) return;
  for (plat::WindowHandle h : window_->Children()) {
    plat::Window* child = plat::Window::FromHandle(h);
    if (child == nullptr) continue;
    // The whole window rectangle: a child's border scales with it.
    const plat::Rect r = RectInParent(*child);
    // Adding a half before cutting rounds a positive value to the nearest pixel: 7 x 1.5 + 0.5
    // gives 11, where ScaleStored gives 10.
    const int32_t left = Truncate(r.left * xFactor + 0.5);
    const int32_t top = Truncate(r.top * yFactor + 0.5);
    const int32_t width = Truncate(r.Width() * xFactor + 0.5);
    const int32_t height = Truncate(r.Height() * yFactor + 0.5);
    const bool shown = child->IsShown();
    child->ShowWindow(plat::kSwShowNA);
    child->SetWindowPos({}, left, top, std::max(width, 0), std::max(height, 0),
                        plat::kSwpNoZOrder | plat::kSwpNoActivate);
    if (!shown) child->ShowWindow(plat::kSwHide);
  }
}

void QonNResizer::InitLogFont(plat::FontDescription* font) {
  if (font == nullptr) return;
  *font = plat::FontDescription{};
  font->height = 13;
  font->width = 0;
  font->weight = 400;
  font->charSet = plat::kShiftJisCharset;
  font->quality = 0;
  font->faceName = "ＭＳ Ｐゴシック";
}

void QonNResizer::SetDefaultFont(std::string_view face, int32_t height, int32_t charSet) {
  // Starting from the basic description keeps weight or quality of an earlier SetDefaultLogFont
  // from carrying over.
  InitLogFont(&g_defaultFont);
  g_defaultFont.faceName = std::string(face);
  g_defaultFont.height = height;
  g_defaultFont.charSet = charSet;
  g_defaultFontSet = true;
}

void QonNResizer::SetDefaultLogFont(const plat::FontDescription* font) {
  if (font == nullptr) {
    // The description itself stays, but Attach ignores it while the flag is false.
    g_defaultFontSet = false;
    return;
  }
  g_defaultFont = *font;
  g_defaultFontSet = true;
}

bool QonNResizer::HasDefaultFont() { return g_defaultFontSet; }

void QonNResizer::SetFontObject(std::shared_ptr<plat::Font> font, bool redraw, bool children) {
  // Must come before the sending, because SendFontTo hands out font_ and not a parameter.
  font_ = std::move(font);
  SendFontTo(window_, redraw);
  if (children)
    for (plat::WindowHandle h : window_->Children())
      if (plat::Window* child = plat::Window::FromHandle(h)) SendFontTo(child, redraw);
}

void QonNResizer::SetFont(const plat::FontDescription* font, bool redraw, bool children) {
  if (!HasWindow() || font == nullptr) return;
  std::shared_ptr<plat::Font> made = plat::Font::Create(*font);
  // When no font can be made, the one in use stays.
  if (!made) return;
  SetFontObject(std::move(made), redraw, children);
}

void QonNResizer::SetFontByName(std::string_view face, int32_t height, int32_t charSet, bool redraw, bool children) {
  plat::FontDescription d;
  InitLogFont(&d);
  d.faceName = std::string(face);
  d.height = height;
  d.charSet = charSet;
  SetFont(&d, redraw, children);
}

void QonNResizer::SetPointFont(const plat::FontDescription* font, bool redraw, bool children) {
  if (!HasWindow() || font == nullptr) return;
  // Tenths of a point to an em height in pixels on the layer's 96 dots
  // per inch, rounded as the system's point fonts are.
  plat::FontDescription d = *font;
  const int32_t tenths = std::abs(font->height);
  // A height of 90, nine points, gives (8640 + 360) / 720 = 12 and so -12; the 360 is half the
  // divisor and does the rounding. The sign of the given height does not matter, and the 64-bit
  // product cannot overflow.
  d.height = -int32_t((int64_t(tenths) * 96 + 360) / 720);
  std::shared_ptr<plat::Font> made = plat::Font::Create(d);
  if (!made) return;
  SetFontObject(std::move(made), redraw, children);
}

void QonNResizer::SetPointFontByName(std::string_view face, int32_t pointSize10, int32_t charSet, bool redraw,
                                     bool children) {
  const int32_t dpi = ScreenDpiX();
  // Only sizes given by name are corrected for the screen's dpi; SetPointFont always reckons with
  // 96. At 120 dpi a size of 90 becomes 72, which ends as a height of -10.
  if (dpi != 96) pointSize10 = pointSize10 * 96 / dpi;
  plat::FontDescription d;
  InitLogFont(&d);
  d.faceName = std::string(face);
  d.charSet = charSet;
  d.height = pointSize10;
  SetPointFont(&d, redraw, children);
}

void QonNResizer::SendFontTo(plat::Window* child, bool redraw) {
  if (child == nullptr || !child->IsAlive() || !font_) return;
  child->SetWindowFont(font_);
  // The message carries only a bare address, which stays valid because font_ shares ownership of
  // the font.
  child->SendMessage(plat::kWmSetFont, plat::WParam(font_.get()), redraw ? 1 : 0);
  if (redraw) child->InvalidateRect(nullptr, true);
}

void QonNResizer::SetText(std::string_view text) {
  if (!HasWindow()) return;
  // A string_view need not end in a zero, which the message's text pointer needs. The copy lives
  // until SendMessage has returned.
  const std::string copy(text);
  window_->SendMessage(plat::kWmSetText, 0, plat::LParam(copy.c_str()));
}

void QonNForwardLeftClick(plat::Window& control, const plat::Message& m) {
  plat::Window* parent = plat::Window::FromHandle(control.GetParent());
  if (parent == nullptr || !control.IsChild()) return;
  const uint32_t l = uint32_t(uintptr_t(m.lParam));
  // The low word is x and the high word y, so 0x0005000A is the point (10, 5). In a control whose
  // client area starts at (100, 50) in the parent, the parent gets (110, 55).
  const plat::Point client{int32_t(l & 0xFFFF), int32_t(l >> 16)};
  const plat::Point p = parent->ScreenToClient(control.ClientToScreen(client));
  // Posted, so the parent handles the click later and not inside this call. Masking to 16 bits
  // keeps a negative x from spilling into y.
  parent->PostMessage(plat::kWmLButtonDown, m.wParam, plat::MakeLParam(uint32_t(p.x) & 0xFFFF, uint32_t(p.y) & 0xFFFF));
}

QonNResizeDialog::~QonNResizeDialog() = default;
QonNResizeEdit::~QonNResizeEdit() = default;
QonNResizeSlider::~QonNResizeSlider() = default;
QonNResizeComboBox::~QonNResizeComboBox() = default;
QonNResizeStatic::~QonNResizeStatic() = default;
QonNResizeButton::~QonNResizeButton() = default;

bool QonNResizeEdit::PreTranslateMessage(plat::Message& m) {
  // The click is passed on in addition to the control's own handling, which goes on below. The
  // window test leaves out messages meant for other windows.
  if (m.message == plat::kWmLButtonDown && m.window == Handle()) QonNForwardLeftClick(*this, m);
  return plat::Edit::PreTranslateMessage(m);
}

bool QonNResizeSlider::PreTranslateMessage(plat::Message& m) {
  if (m.message == plat::kWmLButtonDown && m.window == Handle()) QonNForwardLeftClick(*this, m);
  return plat::TrackBar::PreTranslateMessage(m);
}

bool QonNResizeStatic::PreTranslateMessage(plat::Message& m) {
  if (m.message == plat::kWmLButtonDown && m.window == Handle()) QonNForwardLeftClick(*this, m);
  // Unlike the edit and the slider, this one does not ask its base class; the answer is false
  // whether or not a click was passed on.
  return false;
}

bool QonNResizeButton::PreTranslateMessage(plat::Message& m) {
  if (m.message != plat::kWmKeyDown) return false;
  switch (m.wParam) {
    case plat::kVkTab:
    case plat::kVkLeft:
    case plat::kVkUp:
    case plat::kVkRight:
    case plat::kVkDown:
    case plat::kVkDelete:
      // For these keys the parent's answer becomes the button's own. Every other key returns false
      // without the parent being asked.
      if (plat::Window* parent = plat::Window::FromHandle(GetParent())) return parent->PreTranslateMessage(m);
      return false;
    default: return false;
  }
}

plat::Size QonNResizeComboBox::Scale(double xFactor, double yFactor) {
  // The stored height is left alone here; position and width are scaled as usual.
  return ScaleStored(xFactor, yFactor, false, [this] {
    // Read before the move and set again after it, so the list's item height stays the same
    // whatever the move does to it. An error value is not written back.
    const plat::LResult itemHeight = SendMessage(plat::kCbGetItemHeight, 0, 0);
    MoveToStored();
    if (itemHeight != plat::kCbErr)
      SendMessage(plat::kCbSetItemHeight, 0, plat::LParam(uint32_t(itemHeight) & 0xFFFF));
  });
}
