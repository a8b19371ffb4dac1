// The status bar control: parts, texts, owner-drawn parts, children over
// parts and the size grip.
#include "ui/StatusBar.h"

#include <algorithm>

#include "ui/OwnerDraw.h"
#include "ui/SystemColors.h"

namespace plat {

StatusBar::StatusBar() : parts_(1) {}

StatusBar::~StatusBar() {
  if (IsAlive()) DestroyWindow();
}

bool StatusBar::Create(uint32_t style, WindowHandle parent, int32_t id) {
  SetBackgroundColor(GetSysColor(kColorButtonFace));
  Window* p = Window::FromHandle(parent);
  if (!p) return false;
  auto dc = DeviceContext::CreateMemory();
  TextMetrics tm{};
  dc->GetTextMetrics(&tm);
  int32_t h = tm.height + 8;
  Rect c = p->GetClientRect();
  return Window::Create(0, "", style, Rect{0, c.bottom - h, c.right, c.bottom}, parent, id);
}

bool StatusBar::SetParts(const std::vector<int32_t>& rights) {
  if (rights.empty() || rights.size() > 256) return false;
  std::vector<Part> next(rights.size());
  for (size_t i = 0; i < rights.size(); ++i) {
    if (i < parts_.size()) next[i] = parts_[i];
    next[i].right = rights[i];
  }
  parts_ = std::move(next);
  PlaceChildren();
  InvalidateRect(nullptr, true);
  return true;
}

Rect StatusBar::GetPartRect(int32_t part) const {
  if (part < 0 || size_t(part) >= parts_.size()) return Rect{};
  Rect c = GetClientRect();
  int32_t end = c.right - (HasGrip() ? kGripSize : 0);
  int32_t left = 0;
  for (int32_t i = 0; i < part; ++i) {
    int32_t r = parts_[size_t(i)].right;
    left = r < 0 ? end : std::min(r, end);
  }
  int32_t right = parts_[size_t(part)].right;
  right = right < 0 ? end : std::min(right, end);
  if (part > 0) left += kPartGap;
  return Rect{left, kBorderY, std::max(left, right), std::max(kBorderY, c.bottom - 1)};
}

bool StatusBar::SetPartText(int32_t part, std::string_view text, uint32_t kind) {
  if (part < 0 || size_t(part) >= parts_.size()) return false;
  parts_[size_t(part)].text = std::string(text);
  parts_[size_t(part)].kind = kind & ~kSbtOwnerDraw;
  Rect r = GetPartRect(part);
  InvalidateRect(&r, true);
  return true;
}

bool StatusBar::SetPartOwnerDraw(int32_t part, uintptr_t data) {
  if (part < 0 || size_t(part) >= parts_.size()) return false;
  parts_[size_t(part)].kind |= kSbtOwnerDraw;
  parts_[size_t(part)].data = data;
  parts_[size_t(part)].text.clear();
  Rect r = GetPartRect(part);
  InvalidateRect(&r, true);
  return true;
}

std::string StatusBar::GetPartText(int32_t part) const {
  if (part < 0 || size_t(part) >= parts_.size()) return {};
  return parts_[size_t(part)].text;
}

bool StatusBar::AttachToPart(WindowHandle child, int32_t part) {
  Window* w = Window::FromHandle(child);
  if (!w || w->GetParent() != Handle() || part < 0 || size_t(part) >= parts_.size()) return false;
  auto it = std::find_if(attached_.begin(), attached_.end(), [&](const auto& a) { return a.first == child; });
  if (it != attached_.end()) it->second = part;
  else attached_.emplace_back(child, part);
  PlaceChildren();
  return true;
}

void StatusBar::PlaceChildren() {
  attached_.erase(std::remove_if(attached_.begin(), attached_.end(), [](const auto& a) { return !IsWindow(a.first); }),
                  attached_.end());
  for (const auto& [h, part] : attached_) {
    Window* w = Window::FromHandle(h);
    Rect r = GetPartRect(part);
    if (!w) continue;
    if (r.IsEmpty()) r = Rect{0, 0, 0, 0};
    int32_t in = r.Width() > 2 * kChildInset ? kChildInset : 0;
    w->SetWindowPos({}, r.left + in, r.top + in, std::max(0, r.Width() - 2 * in), std::max(0, r.Height() - 2 * in),
                    kSwpNoZOrder | kSwpNoActivate);
  }
}

void StatusBar::PaintStatusBar(DeviceContext& dc) {
  Rect c = GetClientRect();
  const ColorRef face = GetSysColor(kColorButtonFace), light = GetSysColor(kColorButtonHighlight),
                 shadow = GetSysColor(kColorButtonShadow);
  dc.FillSolidRect(c, face);
  dc.SetBkMode(kTransparent);
  dc.SetTextColor(GetSysColor(kColorButtonText));
  for (size_t i = 0; i < parts_.size(); ++i) {
    const Part& p = parts_[i];
    Rect r = GetPartRect(int32_t(i));
    if (r.IsEmpty()) continue;
    if (!(p.kind & kSbtNoBorders)) {
      bool raised = (p.kind & kSbtPopOut) != 0;
      ColorRef tl = raised ? light : shadow, br = raised ? shadow : light;
      dc.FillSolidRect(Rect{r.left, r.top, r.right, r.top + 1}, tl);
      dc.FillSolidRect(Rect{r.left, r.top, r.left + 1, r.bottom}, tl);
      dc.FillSolidRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, br);
      dc.FillSolidRect(Rect{r.right - 1, r.top, r.right, r.bottom}, br);
    }
    Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (p.kind & kSbtOwnerDraw) {
      DrawItemRecord di;
      di.ctlType = kOdtStatic;
      di.ctlId = uint32_t(Id());
      di.itemId = uint32_t(i);
      di.itemAction = kOdaDrawEntire;
      di.window = Handle();
      di.dc = &dc;
      di.itemRect = inner;
      di.itemData = p.data;
      plat::SendMessage(GetParent(), kWmDrawItem, WParam(uint32_t(Id())), reinterpret_cast<LParam>(&di));
      dc.SelectFont(nullptr);
      continue;
    }
    Rect t{r.left + kTextInset, r.top, r.right - kTextInset, r.bottom};
    // A tab centres what follows it, a second tab right-aligns the rest.
    std::string_view text = p.text;
    size_t tab = text.find('\t');
    if (tab == std::string_view::npos) {
      dc.DrawText(text, &t, kDtSingleLine | kDtVCenter | kDtLeft | kDtNoPrefix);
    } else {
      dc.DrawText(text.substr(0, tab), &t, kDtSingleLine | kDtVCenter | kDtLeft | kDtNoPrefix);
      std::string_view rest = text.substr(tab + 1);
      size_t tab2 = rest.find('\t');
      dc.DrawText(rest.substr(0, tab2), &t, kDtSingleLine | kDtVCenter | kDtCenter | kDtNoPrefix);
      if (tab2 != std::string_view::npos)
        dc.DrawText(rest.substr(tab2 + 1), &t, kDtSingleLine | kDtVCenter | kDtRight | kDtNoPrefix);
    }
  }
  if (HasGrip()) {
    // Three diagonal pairs of lines in the corner.
    for (int32_t k = 0; k < 3; ++k) {
      int32_t off = 4 + k * 4;
      for (int32_t d = 0; d < off && d < kGripSize; ++d) {
        int32_t x = c.right - off + d, y = c.bottom - 1 - d;
        dc.SetPixel(x, y, light);
        dc.SetPixel(x + 1, y, shadow);
        dc.SetPixel(x + 2, y, shadow);
      }
    }
  }
}

LResult StatusBar::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmPaint: {
      PaintContext pc(*this);
      PaintStatusBar(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd:
      return 1;
    case kWmSize:
      PlaceChildren();
      InvalidateRect(nullptr, true);
      break;
    case kWmNcHitTest:
      if (HasGrip()) {
        Point p = ScreenToClient(Point{XFromLParam(l), YFromLParam(l)});
        Rect c = GetClientRect();
        if (p.x >= c.right - kGripSize && p.y >= c.bottom - kGripSize && c.Contains(p.x, p.y)) return kHtBottomRight;
      }
      break;
    case kSbSetParts: {
      const int32_t* rights = reinterpret_cast<const int32_t*>(l);
      if (!rights || w == 0) return 0;
      return SetParts(std::vector<int32_t>(rights, rights + std::min<WParam>(w, 256))) ? 1 : 0;
    }
    case kSbGetParts: {
      int32_t* out = reinterpret_cast<int32_t*>(l);
      for (size_t i = 0; out && i < parts_.size() && i < w; ++i) out[i] = parts_[i].right;
      return PartCount();
    }
    case kSbSetText: {
      int32_t part = int32_t(w & 0xFF);
      uint32_t kind = uint32_t(w) & 0xFF00u;
      if (kind & kSbtOwnerDraw) return SetPartOwnerDraw(part, uintptr_t(l)) ? 1 : 0;
      const char* text = reinterpret_cast<const char*>(l);
      return SetPartText(part, text ? std::string_view(text) : std::string_view(), kind) ? 1 : 0;
    }
    case kSbGetText:
    case kSbGetTextLength: {
      int32_t part = int32_t(w);
      if (part < 0 || size_t(part) >= parts_.size()) return 0;
      if (message == kSbGetText)
        if (auto* out = reinterpret_cast<std::string*>(l)) *out = parts_[size_t(part)].text;
      return LResult(MakeLParam(uint32_t(std::min<size_t>(parts_[size_t(part)].text.size(), 0xFFFF)),
                                parts_[size_t(part)].kind));
    }
    case kSbGetRect: {
      Rect r = GetPartRect(int32_t(w));
      if (auto* out = reinterpret_cast<Rect*>(l)) *out = r;
      return r.IsEmpty() ? 0 : 1;
    }
    default:
      break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
