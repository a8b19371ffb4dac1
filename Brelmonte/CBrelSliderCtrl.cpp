// Slider of the develop panels: thumb painting, wheel hand-over, thumb
// extent on size changes.
#include "Brelmonte/CBrelSliderCtrl.h"

#include "platform/SystemColors.h"

namespace {
// A frame on the rectangle's outermost pixels: top row and left column
// without their last pixel in the first colour, right column and bottom
// row in full in the second.
void Frame(plat::DeviceContext* dc, const plat::Rect& r, plat::ColorRef topLeft, plat::ColorRef bottomRight) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  dc->FillRect(plat::Rect{r.left, r.top, r.right - 1, r.top + 1}, plat::SolidBrush(topLeft));
  dc->FillRect(plat::Rect{r.left, r.top, r.left + 1, r.bottom - 1}, plat::SolidBrush(topLeft));
  dc->FillRect(plat::Rect{r.right - 1, r.top, r.right, r.bottom}, plat::SolidBrush(bottomRight));
  dc->FillRect(plat::Rect{r.left, r.bottom - 1, r.right, r.bottom}, plat::SolidBrush(bottomRight));
}
}  // namespace

plat::Rect CBrelSliderCtrl::ThumbRect() {
  plat::Rect r{};
  SendMessage(plat::kTbmGetThumbRect, 0, reinterpret_cast<plat::LParam>(&r));
  return r;
}

void CBrelSliderCtrl::DrawThumb(uint8_t highlight, plat::DeviceContext* dc) {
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
  r = plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  Frame(dc, r, plat::GetSysColor(plat::kColorButtonFace), plat::GetSysColor(plat::kColorButtonShadow));
  if (own) ReleaseDC(std::move(own));
}

void CBrelSliderCtrl::OnMouseMove(uint32_t keyFlags, plat::Point point) {
  TrackBar::WindowProc(plat::kWmMouseMove, keyFlags, plat::MakeLParam(uint32_t(point.x), uint32_t(point.y)));
}

plat::LResult CBrelSliderCtrl::OnMouseWheel(uint32_t keyFlags, int16_t delta, plat::Point point) {
  const plat::WindowHandle parent = GetParent();
  if (!parent || m_notifyMessage == 0) return 0;
  return plat::SendMessage(parent, m_notifyMessage, plat::MakeWParam(keyFlags, uint16_t(delta)),
                           plat::MakeLParam(uint32_t(point.x), uint32_t(point.y)));
}

void CBrelSliderCtrl::OnSize(uint32_t sizeType, int32_t width, int32_t height) {
  TrackBar::WindowProc(plat::kWmSize, sizeType, plat::MakeLParam(uint32_t(width), uint32_t(height)));
  if (!IsAlive()) return;
  const plat::LResult min = SendMessage(plat::kTbmGetRangeMin);
  const plat::LResult max = SendMessage(plat::kTbmGetRangeMax);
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
      OnMouseMove(uint32_t(w), plat::Point{int16_t(plat::LoWord(uintptr_t(l))), int16_t(plat::HiWord(uintptr_t(l)))});
      return 0;
    case plat::kWmMouseWheel:
      return OnMouseWheel(plat::LoWord(w), int16_t(plat::HiWord(w)),
                          plat::Point{int16_t(plat::LoWord(uintptr_t(l))), int16_t(plat::HiWord(uintptr_t(l)))});
    case plat::kWmSize:
      OnSize(uint32_t(w), plat::LoWord(uintptr_t(l)), plat::HiWord(uintptr_t(l)));
      return 0;
    default:
      return TrackBar::WindowProc(message, w, l);
  }
}
