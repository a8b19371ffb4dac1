// System colours by their published index, with values of our own.
#include "ui/SystemColors.h"

namespace plat {

namespace {

constexpr ColorRef kColours[31] = {
    Rgb(200, 200, 200),  // scroll bar
    Rgb(58, 110, 165),   // desktop
    Rgb(0, 84, 166),     // active caption
    Rgb(191, 205, 219),  // inactive caption
    Rgb(240, 240, 240),  // menu
    Rgb(255, 255, 255),  // window
    Rgb(100, 100, 100),  // window frame
    Rgb(0, 0, 0),        // menu text
    Rgb(0, 0, 0),        // window text
    Rgb(255, 255, 255),  // caption text
    Rgb(180, 180, 180),  // active border
    Rgb(244, 247, 252),  // inactive border
    Rgb(171, 171, 171),  // application workspace
    Rgb(0, 120, 215),    // highlight
    Rgb(255, 255, 255),  // highlight text
    Rgb(240, 240, 240),  // button face
    Rgb(160, 160, 160),  // button shadow
    Rgb(109, 109, 109),  // grey text
    Rgb(0, 0, 0),        // button text
    Rgb(0, 0, 0),        // inactive caption text
    Rgb(255, 255, 255),  // button highlight
    Rgb(105, 105, 105),  // 3-D dark shadow
    Rgb(227, 227, 227),  // 3-D light
    Rgb(0, 0, 0),        // tooltip text
    Rgb(255, 255, 225),  // tooltip background
    Rgb(0, 0, 0),        // (no colour)
    Rgb(0, 102, 204),    // hot-tracked item
    Rgb(185, 209, 234),  // active caption gradient
    Rgb(215, 228, 242),  // inactive caption gradient
    Rgb(0, 120, 215),    // menu highlight
    Rgb(240, 240, 240),  // menu bar
};

}  // namespace

ColorRef GetSysColor(int32_t index) { return index >= 0 && index <= 30 ? kColours[index] : 0; }

ColorRef ResolveButtonFace(ColorRef c) { return c == kButtonFaceReference ? GetSysColor(kColorButtonFace) : c; }

}  // namespace plat
