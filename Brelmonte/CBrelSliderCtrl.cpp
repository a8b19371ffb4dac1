// Slider of the develop panels: thumb painting, wheel hand-over, thumb
// extent on size changes.
#include "Brelmonte/CBrelSliderCtrl.h"

#include <algorithm>

#include "Brelmonte/CBrelTccbAccess.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "ui/SystemColors.h"

namespace {
// A frame on the rectangle's outermost pixels: top row and left column
// without their last pixel in the first colour, right column and bottom
// row in full in the second.
void Frame(plat::DeviceContext* dc, const plat::Rect& r, plat::ColorRef topLeft, plat::ColorRef bottomRight) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // For a rectangle from 0,0 to 10,5 the first colour covers x 0 to 8 in row 0 and y 0 to 3 in
  // column 0. The second covers column 9 and row 4, and so also the top right and bottom left
  // corners.
  dc->FillRect(plat::Rect{r.left, r.top, r.right - 1, r.top + 1}, plat::SolidBrush(topLeft));
  dc->FillRect(plat::Rect{r.left, r.top, r.left + 1, r.bottom - 1}, plat::SolidBrush(topLeft));
  dc->FillRect(plat::Rect{r.right - 1, r.top, r.right, r.bottom}, plat::SolidBrush(bottomRight));
  dc->FillRect(plat::Rect{r.left, r.bottom - 1, r.right, r.bottom}, plat::SolidBrush(bottomRight));
}
}  // namespace

CBrelSliderCtrl::~CBrelSliderCtrl() {
  // The window goes first, since painting reads m_image.
  DestroyWindow();
  CBrelDeleteTccb(m_image);
}

void CBrelSliderCtrl::SetImage(QonZTccb* image) {
  CBrelDeleteTccb(m_image);
  m_image = image ? image->Clone(-1, 0, nullptr) : nullptr;
  // No erase is asked for, because PaintTrackBar fills the whole client area itself.
  if (IsAlive()) InvalidateRect(nullptr, false);
}

void CBrelSliderCtrl::PaintTrackBar(plat::DeviceContext& dc) {
  using plat::GetSysColor;
  const bool focused = IsAlive() && plat::GetFocus() == Handle();
  const plat::Rect c = GetClientRect();
  dc.FillRect(c, plat::SolidBrush(GetSysColor(plat::kColorButtonFace)));
  auto sunken = [&](const plat::Rect& r) {
    Frame(&dc, r, GetSysColor(plat::kColorButtonShadow), GetSysColor(plat::kColorButtonHighlight));
    Frame(&dc, plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, GetSysColor(plat::kColor3dDarkShadow),
          GetSysColor(plat::kColorButtonFace));
  };
  QonZRect ir;
  if (m_image) m_image->GetRect(&ir);
  const int32_t w = ir.right - ir.left, h = ir.bottom - ir.top;
  // Without an image, or with an empty one, the plain channel is framed and ImageRect() reports an
  // empty rectangle.
  if (!m_image || w <= 0 || h <= 0) {
    imageRect_ = plat::Rect{};
    sunken(GetChannelRect());
  } else {
    // Integer centres of the client area and the image.
    const int32_t dx = (c.left + c.right) / 2 - w / 2, dy = (c.top + c.bottom) / 2 - h / 2;
    plat::Rect dest;
    if (!m_stretchImage) {
      // A client area 200 wide and an image 101 wide give dx = 100 - 50 = 50, so the image covers
      // x 50 to 150.
      dest = plat::Rect{c.left + dx, c.top + dy, c.left + dx + w, c.top + dy + h};
      CBrelDrawTccb(&dc, m_image, dest.left, dest.top, 1.0, c);
    } else {
      int32_t x0 = m_trackLeft, x1 = m_trackRight;
      // Both edges are -1 until OnSize has measured them; until then the strip is inset by 6
      // pixels on each side.
      if (x0 < 0 || x1 < 0) {
        x0 = c.left + 6;
        x1 = c.right - 6;
      }
      // The width alone sets the scale and the height follows. A travel from 10 to 210 and an
      // image of 100 by 8 give scale 2 and a strip of 200 by 16. A travel without width gives
      // scale 0, and no image is drawn.
      const double scale = x1 > x0 ? double(x1 - x0) / w : 0.0;
      // An image taller than the client area starts at its top edge instead of above it.
      const int32_t top = c.top + std::max(dy, 0);
      dest = plat::Rect{x0, top, x1, top + int32_t(h * scale + 0.5)};
      if (scale > 0) CBrelDrawTccb(&dc, m_image, x0, top, scale, c);
    }
    imageRect_ = dest;
    // The image stays whole: its frame lies in the two pixels around it,
    // the focus frame one pixel outside that.
    sunken(plat::Rect{dest.left - 2, dest.top - 2, dest.right + 2, dest.bottom + 2});
    if (focused) {
      const plat::ColorRef f = plat::Rgb(96, 96, 96);
      Frame(&dc, plat::Rect{dest.left - 3, dest.top - 3, dest.right + 3, dest.bottom + 3}, f, f);
    }
  }
  // The thumb comes last so that it lies over the strip and its frames. With the no-thumb style
  // set, the slider shows only the track.
  if ((Style() & plat::kTbsNoThumb) == 0) DrawThumb(focused, &dc);
}

plat::Rect CBrelSliderCtrl::ThumbRect() {
  plat::Rect r{};
  SendMessage(plat::kTbmGetThumbRect, 0, reinterpret_cast<plat::LParam>(&r));
  return r;
}

void CBrelSliderCtrl::DrawThumb(uint8_t highlight, plat::DeviceContext* dc) {
  // Holds a context only when the caller gave none. It alone is released at the end; a context
  // passed in stays the caller's.
  std::unique_ptr<plat::DeviceContext> own;
  if (!dc) {
    if (!IsAlive()) return;
    own = GetDC();
    dc = own.get();
    if (!dc) return;
  }
  plat::Rect r = ThumbRect();
  const plat::ColorRef fill = highlight ? plat::Rgb(240, 160, 160) : plat::GetSysColor(plat::kColorButtonFace);
  dc->FillRect(r, plat::SolidBrush(fill));
  Frame(dc, r, plat::GetSysColor(plat::kColorButtonHighlight), plat::GetSysColor(plat::kColor3dDarkShadow));
  // The second frame lies one pixel further in, and together the two make the raised edge.
  r = plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  Frame(dc, r, plat::GetSysColor(plat::kColorButtonFace), plat::GetSysColor(plat::kColorButtonShadow));
  if (own) ReleaseDC(std::move(own));
}

void CBrelSliderCtrl::OnMouseMove(uint32_t keyFlags, plat::Point point) {
  // Calls the base's procedure directly; sending the message again would come back to this method
  // through WindowProc.
  TrackBar::WindowProc(plat::kWmMouseMove, keyFlags, plat::MakeLParam(uint32_t(point.x), uint32_t(point.y)));
}

plat::LResult CBrelSliderCtrl::OnMouseWheel(uint32_t keyFlags, int16_t delta, plat::Point point) {
  const plat::WindowHandle parent = GetParent();
  if (!parent || m_notifyMessage == 0) return 0;
  // The cast to 16 bits keeps the sign pattern: a delta of -120 travels as 0xFF88 in the high
  // word, and the receiver gets -120 back by reading it as int16_t.
  return plat::SendMessage(parent, m_notifyMessage, plat::MakeWParam(keyFlags, uint16_t(delta)),
                           plat::MakeLParam(uint32_t(point.x), uint32_t(point.y)));
}

void CBrelSliderCtrl::OnSize(uint32_t sizeType, int32_t width, int32_t height) {
  // The trackbar must take the new size first, otherwise the thumb would be measured in the old
  // layout.
  TrackBar::WindowProc(plat::kWmSize, sizeType, plat::MakeLParam(uint32_t(width), uint32_t(height)));
  if (!IsAlive()) return;
  const plat::LResult min = SendMessage(plat::kTbmGetRangeMin);
  const plat::LResult max = SendMessage(plat::kTbmGetRangeMax);
  // Saved because the measuring moves the real thumb to both ends. Each SendMessage finishes
  // before ThumbRect asks for the place, and the last call puts the position back. PaintTrackBar
  // stretches the strip between the two edges found here.
  const plat::LResult pos = SendMessage(plat::kTbmGetPos);
  SendMessage(plat::kTbmSetPos, 1, min);
  m_trackLeft = ThumbRect().left;
  SendMessage(plat::kTbmSetPos, 1, max);
  m_trackRight = ThumbRect().right;
  SendMessage(plat::kTbmSetPos, 1, pos);
}

plat::LResult CBrelSliderCtrl::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmMouseMove:
      // The coordinates are signed 16-bit words, so 0xFFFB is read as -5. Negative values occur
      // when the mouse is captured and leaves the client area to the left or top.
      OnMouseMove(uint32_t(w), plat::Point{int16_t(plat::LoWord(uintptr_t(l))), int16_t(plat::HiWord(uintptr_t(l)))});
      return 0;
    case plat::kWmMouseWheel:
      return OnMouseWheel(plat::LoWord(w), int16_t(plat::HiWord(w)),
                          plat::Point{int16_t(plat::LoWord(uintptr_t(l))), int16_t(plat::HiWord(uintptr_t(l)))});
    case plat::kWmSize:
      OnSize(uint32_t(w), plat::LoWord(uintptr_t(l)), plat::HiWord(uintptr_t(l)));
      return 0;
    case plat::kWmSetFocus:
    case plat::kWmKillFocus: {
      const plat::LResult r = TrackBar::WindowProc(message, w, l);
      // The thumb's fill and the strip's focus frame depend on the focus, so the whole control is
      // painted again, after the base has handled the change.
      InvalidateRect(nullptr, false);
      return r;
    }
    default:
      return TrackBar::WindowProc(message, w, l);
  }
}
