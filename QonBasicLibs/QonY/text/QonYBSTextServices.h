// The entries of the drawing objects' services table that the text layers
// fill (object types 2 and 9; the colour query answers every text layer).
#pragma once

#include <cstdint>

class QonZBSBase;
class QonZTccb;

namespace QonYBSTextServices {

// New text layers over the cache image (null when they cannot be made; the
// image is then the caller's).
QonZBSBase* NewText(QonZTccb* cache);
QonZBSBase* NewText2(QonZTccb* cache);
// A type-9 layer with the text and look of a type-2 one, or null.
QonZBSBase* ConvertText2(QonZBSBase* text);
// The layer's SetText; -1 for an object that is no text layer.
int16_t SetText(QonZBSBase* text, const char* bytes, int32_t flag);
// The text colour's blue, green and red bytes; objects that are no text
// layer go to the entry that was in force before, else -1.
int16_t GetTextColor(QonZBSBase* text, uint8_t color[3]);
extern int16_t (*previousGetTextColor)(QonZBSBase* text, uint8_t color[3]);

// The overlay text layer (type 13): made over the cache image (null when it
// cannot be made); its font (face, then size as the height), colour (bytes
// blue, green, red, opacity), metal flag (refresh: the rendering is reset)
// and metal style. Each answers 0, or -1 for an object of another type.
QonZBSBase* NewText4(QonZTccb* cache);
int16_t SetTextFont(QonZBSBase* text, const char* face, int32_t size);
int16_t SetTextColor(QonZBSBase* text, const uint8_t color[4]);
int16_t SetMakerFlag(QonZBSBase* text, uint8_t flag, int32_t refresh);
int16_t SetMakerOption(QonZBSBase* text, int32_t option);

}  // namespace QonYBSTextServices
