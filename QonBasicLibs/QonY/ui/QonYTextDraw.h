// Text drawing with a derived font: each call makes a font like the
// context's current one with the height, weight, face and character set
// given (width 0, proof quality), selects it with the colours and
// background mode given, draws, and restores the previous font, colours and
// mode on every path; the font is freed afterwards. A background colour of
// plat::kButtonFaceReference (0xFF000000) is the system's button-face
// colour. A null context is the headless screen. When the font cannot be
// made nothing is drawn and the measures are 0.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "ui/DeviceContext.h"

// Draws the text with the top-left of its cell at (x, y); false when the
// font cannot be made.
bool DrawTextAt(plat::DeviceContext* dc, int32_t x, int32_t y, const char* text, plat::ColorRef textColour,
                int32_t height, int32_t weight, int32_t bkMode, const char* faceName, plat::ColorRef bkColour,
                int32_t charSet);

// Draws the text into the rectangle with DrawText's kDt* flags (kDtCalcRect
// sizes the rectangle); DrawText's answer, 0 when the font cannot be made.
int32_t DrawTextInRect(plat::DeviceContext* dc, QonZRect* rect, const char* text, plat::ColorRef textColour,
                       int32_t height, int32_t weight, int32_t bkMode, uint32_t format, const char* faceName,
                       plat::ColorRef bkColour, int32_t charSet);

// DrawTextInRect keeping the context's background mode.
int32_t DrawTextInFont(plat::DeviceContext* dc, QonZRect* rect, const char* text, plat::ColorRef textColour,
                       int32_t height, int32_t weight, uint32_t format, const char* faceName, plat::ColorRef bkColour,
                       int32_t charSet);

// The width of the text in a font of that height and face, weight 400: the
// width of the rectangle a calculate-only DrawText gives from a rectangle 4
// pixels wide and height + 4 high.
int32_t MeasureTextWidth(plat::DeviceContext* dc, const char* text, int32_t height, const char* faceName);
