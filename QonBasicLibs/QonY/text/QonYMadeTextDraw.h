// The flat drawing of a made text into a rectangle of a 32-bit tiled image:
// the outline becomes an opacity mask (supersampled up to 6 x 6 for small
// text), the inside is painted by the fill tool (colour, corner gradient or
// texture, bytes 0 to 2) and each pixel covered by the mask takes the text
// colour's opacity, or its covered share of it; pixels outside the glyphs
// keep the opacity the fill gave them (0).
//
// The drawing works from a view of the made text, so that any maker that
// holds a path in outline units can be drawn: the reference extent
// (refWidth x refHeight outline units) is mapped onto the text rectangle.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZRect.h"
#include "ui/DrawingTypes.h"

class QonYTextMakerTccbTool;
namespace plat {
class Bitmap;
class DeviceContext;
}  // namespace plat
class QonZScaleOffset;
class QonZTccb;

struct QonYMadeText {
  const plat::Point* points = nullptr;  // the outline path, outline units
  const uint8_t* types = nullptr;       // its point types
  int32_t count = 0;
  int32_t refWidth = 0;
  int32_t refHeight = 0;
  int32_t lineHeight = 0;  // below 1: nothing is filled
  QonZRect textRect;       // the font description's text rectangle (object units)
  QonZRect drawRect;       // the maker's draw rectangle (object units)
  QonZRect layoutRect;     // the maker's layout rectangle; its top-left is the origin
  double angle = 0.0;      // degrees
  int32_t oversample = 0;  // non-zero: small texts are supersampled
  uint8_t colour[4] = {0, 0, 0, 255};  // blue, green, red, opacity
  QonYTextMakerTccbTool* fill = nullptr;  // null: the text colour
};

// Mask pixels one band may hold.
constexpr int64_t kQonYMadeTextBandPixels = 4194304;

// 1 to 6 by the pixels per character of the placed text rectangle: its
// width per character of the longest line when the angle is 90 degrees
// (within 9e-9), else its height per line.
double QonYMadeTextChooseSupersampling(const QonYMadeText& m, const QonZRect& placedText, const char* text);

// 1 when the rectangle was drawn or cleared, 0 when a band failed. An empty
// text or reference extent clears the rectangle; so does a text whose
// bands would hold fewer than 5 rows or whose sub-bands fewer than 2.
int32_t QonYMadeTextDrawFlat(const QonYMadeText& m, const char* text, QonZTccb* dest, const QonZRect& rect,
                             const QonZScaleOffset& transform);

// The 8-bit top-down mask section (grey palette, cleared) of w x h, or null.
std::shared_ptr<plat::Bitmap> QonYMadeTextMask(int32_t w, int32_t h);
// The outline filled into the context with the winding rule in white;
// nothing when lineHeight is below 1.
void QonYMadeTextFillOutline(const QonYMadeText& m, plat::DeviceContext* dc);

// Every pixel of the rectangle colour 0, opacity 0; the line writer's status.
int16_t QonYMadeTextClear(QonZTccb* dest, const QonZRect& rect);
