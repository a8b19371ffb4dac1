// CStColorText: a static text with a text colour and a font of its own,
// painted by itself (the labels of the slider edits).
#include <string>

#include "Brelmonte/CBrelEditSliderCtrl.h"
#include "ui/ControlMessages.h"
#include "ui/DeviceContext.h"
#include "ui/SystemColors.h"
#include "ui/WindowMessages.h"

CStColorText::CStColorText() {
  plat::FontDescription d;
  // A cell of 12 pixels in the named face, whose cell is its em; the font
  // that stands in for it has a taller cell, so the em is asked for.
  d.height = -12;
  d.weight = plat::kWeightNormal;
  d.charSet = plat::kShiftJisCharset;
  d.quality = plat::kProofQuality;
  d.faceName = "ＭＳ Ｐゴシック";
  m_font = plat::Font::Create(d);
}

void CStColorText::Paint() {
  plat::PaintContext pc(*this);
  plat::DeviceContext& dc = pc.Dc();
  const int32_t saved = dc.SaveDC();
  plat::Rect c = GetClientRect();
  const plat::ColorRef face = plat::GetSysColor(plat::kColorButtonFace);
  dc.FillSolidRect(c, face);
  if (m_font) dc.SelectFont(m_font);
  dc.SetTextColor(IsWindowEnabled() ? m_textColor : plat::GetSysColor(plat::kColorGrayText));
  dc.SetBkColor(face);
  // From the top left; a centred or right-aligned label keeps its alignment.
  const uint32_t kind = Style() & plat::kSsTypeMask;
  uint32_t align = plat::kDtLeft;
  if (kind == plat::kSsCenter) align = plat::kDtCenter;
  if (kind == plat::kSsRight) align = plat::kDtRight;
  dc.DrawText(Text(), &c, align | plat::kDtSingleLine | plat::kDtNoPrefix);
  dc.RestoreDC(saved);
}

plat::LResult CStColorText::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmPaint: Paint(); return 0;
    case plat::kWmEraseBkgnd: return 1;
    default: return QonNResizeStatic::WindowProc(message, w, l);
  }
}
