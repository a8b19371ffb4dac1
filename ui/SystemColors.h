// System colours by their published index, with values of our own: a plain
// light-grey scheme with black text and a blue highlight.
#pragma once

#include <cstdint>

#include "ui/DrawingTypes.h"

namespace plat {

enum : int32_t {
  kColorScrollBar = 0,
  kColorBackground = 1,
  kColorActiveCaption = 2,
  kColorInactiveCaption = 3,
  kColorMenu = 4,
  kColorWindow = 5,
  kColorWindowFrame = 6,
  kColorMenuText = 7,
  kColorWindowText = 8,
  kColorCaptionText = 9,
  kColorActiveBorder = 10,
  kColorInactiveBorder = 11,
  kColorAppWorkspace = 12,
  kColorHighlight = 13,
  kColorHighlightText = 14,
  kColorButtonFace = 15,
  kColorButtonShadow = 16,
  kColorGrayText = 17,
  kColorButtonText = 18,
  kColorInactiveCaptionText = 19,
  kColorButtonHighlight = 20,
  kColor3dDarkShadow = 21,
  kColor3dLight = 22,
  kColorInfoText = 23,
  kColorInfoBackground = 24,
  kColorHotLight = 26,
  kColorGradientActiveCaption = 27,
  kColorGradientInactiveCaption = 28,
  kColorMenuHighlight = 29,
  kColorMenuBar = 30,
};

// The colour of an index; 0 (black) for indexes outside 0..30 and for 25,
// which has no colour.
ColorRef GetSysColor(int32_t index);

// Stands for the button-face colour where a caller passes a colour.
constexpr ColorRef kButtonFaceReference = 0xFF000000;
// kButtonFaceReference as the button-face colour, every other value as is.
ColorRef ResolveButtonFace(ColorRef c);

}  // namespace plat
