// Dialog units: template positions and sizes in units of the dialog font,
// a quarter of its average character width across and an eighth of its
// character height down.
//
// The base units come from the font the template names (through its
// fontconfig alias, "ＭＳ Ｐゴシック" 9 point among them): across, the
// average advance of the 52 Latin letters, (sum / 26 + 1) / 2; down, the
// face's cell height (ascent + descent), at most one pixel more than its em
// height. The cap keeps a substitute face's tall line gap out of the
// layout: Noto Sans CJK's cell at 9 point is 17 pixels against an em of 12,
// which would make a 432-unit-high dialog 918 pixels tall; with the cap it
// is 13 (IPAPGothic's own cell), 702 pixels.
#pragma once

#include <cstdint>

#include "ui/DrawingTypes.h"
#include "ui/Font.h"

namespace plat {

struct DialogBaseUnits {
  int32_t x = 0;
  int32_t y = 0;
};

DialogBaseUnits DialogBaseUnitsOf(const Font& font);

// Dialog units to pixels, each edge rounded to the nearest pixel (halves
// away from zero).
Rect MapDialogRect(const Rect& units, DialogBaseUnits base);

}  // namespace plat
