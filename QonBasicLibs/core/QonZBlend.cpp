// Weighted blending of 32-bit pixels channel by channel.
#include "QonBasicLibs/core/QonZBlend.h"

namespace {
// Mixes source pixels into destination pixels, one byte channel at a time. The mask selects
// channels by any non-zero byte, and the weight's top byte scales the weights of the three lower
// channels.
uint32_t Byte(uint32_t v, int c) { return (v >> (8 * c)) & 0xFF; }
bool Selected(uint32_t mask, int c) { return Byte(mask, c) != 0; }
uint32_t Mix(uint32_t d, uint32_t s, uint32_t w) { return ((255 - w) * d + w * s) / 255; }
}  // namespace

uint32_t QonZBlendPixel(uint32_t source, uint32_t destination, uint32_t weight, uint32_t mask) {
  const uint32_t a = Byte(weight, 3);
  uint32_t out = destination;
  for (int c = 0; c < 4; ++c) {
    if (!Selected(mask, c)) continue;
    // Weights of 128 and 128 give 16384 / 255, cut to 64. Channel 3 uses its own weight unscaled.
    const uint32_t w = c == 3 ? a : Byte(weight, c) * a / 255;
    const uint32_t v = Mix(Byte(destination, c), Byte(source, c), w);
    out = (out & ~(0xFFu << (8 * c))) | (v << (8 * c));
  }
  return out;
}

bool QonZBlendRow(const uint32_t* sources, uint32_t* destinations, const uint32_t* weights, int32_t count,
                  uint32_t mask) {
  if (count < 1 || !sources || !destinations || !weights) return false;
  for (int32_t i = 0; i < count; ++i)
    destinations[i] = QonZBlendPixel(sources[i], destinations[i], weights[i], mask);
  return true;
}

bool QonZBlendHasEffect(uint32_t weight, uint32_t mask) {
  const uint32_t a = Byte(weight, 3);
  if (a == 0) return false;
  if (Selected(mask, 3)) return true;
  // A product below 255 is cut to weight 0 in QonZBlendPixel: 15 * 16 has no effect, 15 * 17 gives
  // weight 1.
  for (int c = 0; c < 3; ++c)
    if (Selected(mask, c) && Byte(weight, c) * a >= 255) return true;
  return false;
}
