// Bilinear demosaic with the optional clip mode.
#include "QonE/demosaic/QonEISDevelopDemosaicBL.h"

#include <algorithm>
#include <cmath>

namespace {

// The sums of one site: its own sample, the four direct neighbours (north,
// south, west, east) and the four diagonal ones.
struct Neighbours {
  uint32_t c, n, s, w, e, nw, ne, sw, se;
};

inline Neighbours Gather(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t x) {
  return {mid[x], up[x], down[x], mid[x - 1], mid[x + 1], up[x - 1], up[x + 1], down[x - 1], down[x + 1]};
}

inline uint32_t Max2(uint32_t a, uint32_t b) { return a > b ? a : b; }

inline _QONZPIXEL48 Interpolate(const Neighbours& v, int32_t phase) {
  const uint16_t cross = static_cast<uint16_t>((v.n + v.s + v.w + v.e) >> 2);
  const uint16_t diag = static_cast<uint16_t>((v.nw + v.ne + v.sw + v.se) >> 2);
  const uint16_t ns = static_cast<uint16_t>((v.n + v.s) >> 1);
  const uint16_t we = static_cast<uint16_t>((v.w + v.e) >> 1);
  const uint16_t c = static_cast<uint16_t>(v.c);
  switch (phase) {
    case 0: return {diag, cross, c};
    case 1: return {ns, c, we};
    case 2: return {we, c, ns};
    default: return {c, cross, diag};
  }
}

// True when every sample the phase uses lies below the level of its colour
// (levels blue, green, red).
inline bool BelowLevels(const Neighbours& v, int32_t phase, const uint16_t* level) {
  const uint32_t cross = Max2(Max2(v.n, v.s), Max2(v.w, v.e));
  const uint32_t diag = Max2(Max2(v.nw, v.ne), Max2(v.sw, v.se));
  const uint32_t ns = Max2(v.n, v.s), we = Max2(v.w, v.e);
  switch (phase) {
    case 0: return v.c < level[2] && cross < level[1] && diag < level[0];
    case 1: return v.c < level[1] && ns < level[0] && we < level[2];
    case 2: return v.c < level[1] && ns < level[2] && we < level[0];
    default: return v.c < level[0] && cross < level[1] && diag < level[2];
  }
}

}  // namespace

int16_t QonEISDevelopDemosaicBL::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 1;
  *vertical = 1;
  if (clip_ != 0) {
    uint16_t white[4] = {0, 0, 0, 0};
    if (this->source_ != nullptr) this->source_->GetMaxPixel(white);
    for (int32_t c = 0; c < 3; ++c) {
      const double level = std::floor(white[c] * clipScale_ + 1e-10);
      clipLevel_[c] = static_cast<uint16_t>(std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 65535.0));
    }
  }
  return 0;
}

int32_t QonEISDevelopDemosaicBL::GetLinesPerJob(int32_t width) {
  // The output line and the window's line.
  return BlockLinesFor(int64_t{width} * static_cast<int64_t>(sizeof(_QONZPIXEL48) + sizeof(uint16_t)));
}

int16_t QonEISDevelopDemosaicBL::DevelopLine(_QONZPIXEL48* output, const uint16_t* const* table, int32_t width,
                                             int32_t phase, uint32_t*, int32_t part, int32_t threadCount) {
  // A line split over the threads: part 0 takes all of it.
  if (threadCount > 1 && part != 0) return 0;
  const uint16_t* up = table[-1];
  const uint16_t* mid = table[0];
  const uint16_t* down = table[1];
  // Other sensor layouts: black, as the plain and nearest-neighbour stages.
  if (phase < 0 || phase > 3) {
    for (int32_t x = 0; x < width; ++x) output[x] = {0, 0, 0};
    return 0;
  }
  const int32_t p[2] = {phase, phase ^ 1};
  if (clip_ == 0) {
    for (int32_t x = 0; x < width; ++x) output[x] = Interpolate(Gather(up, mid, down, x), p[x & 1]);
    return 0;
  }
  const _QONZPIXEL48 replacement = {clipColour_[0], clipColour_[1], clipColour_[2]};
  for (int32_t x = 0; x < width; ++x) {
    const Neighbours v = Gather(up, mid, down, x);
    output[x] = BelowLevels(v, p[x & 1], clipLevel_) ? Interpolate(v, p[x & 1]) : replacement;
  }
  return 0;
}

int16_t QonEISDevelopDemosaicBL::SetClipMode(const uint16_t* colour, double scale) {
  if (colour == nullptr) {
    clip_ = 0;
    return 0;
  }
  clip_ = 1;
  clipColour_[0] = colour[0];
  clipColour_[1] = colour[1];
  clipColour_[2] = colour[2];
  clipScale_ = scale;
  return 0;
}
