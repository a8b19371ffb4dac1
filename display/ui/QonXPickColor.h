// The colour a layer display shows at a window point: the point goes back
// through the display's view (window = image x scale + offset) to the image
// pixel it was painted from, whose four bytes (blue, green, red, alpha) are
// read. Images of 3-byte pixels answer alpha 255, grey images their grey in
// all three colours.
#pragma once

#include <cstdint>

class QonXLayerDisp;
class QonZScaleOffset;
class QonZTccb;

// No image (or an image of a pixel size that carries no colour).
constexpr int16_t QON_XPICK_ERR_NO_IMAGE = -10301;
// The point maps outside the image's rectangle.
constexpr int16_t QON_XPICK_ERR_OUTSIDE = -10302;

// 0 with out filled; a failure leaves out unchanged. A null display maps
// one window pixel to one image pixel.
int16_t PickDisplayedColor(const QonXLayerDisp* display, uint8_t out[4], int32_t x, int32_t y, QonZTccb* image);
int16_t PickDisplayedColor(const QonZScaleOffset& view, uint8_t out[4], int32_t x, int32_t y, QonZTccb* image);
