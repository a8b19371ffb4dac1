// The 3-D colour map stage.
#include "QonE/develop/QonEISFilter3DCM.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QonBasicLibs/colour/QonZColor3DMapping.h"

namespace {

using Defs = QonZColor3DTypeDefine;

// Trilinear interpolation of one pixel in the grid, the mapping's own
// integer arithmetic: 8-bit weights along r, then g, then b, and the
// result scaled from the grid's full scale to the level.
inline void MapPixel(const QonZColor3DNode* grid, const uint16_t* axis, uint32_t scale, uint16_t* px) {
  constexpr int32_t kG = Defs::kNodesPerAxis, kB = Defs::kNodesPerAxis * Defs::kNodesPerAxis;
  const uint32_t pr = axis[px[0]], pg = axis[px[1]], pb = axis[px[2]];
  const uint32_t fr = pr & 255, fg = pg & 255, fb = pb & 255;
  const uint32_t gr = 256 - fr, gg = 256 - fg, gb = 256 - fb;
  const QonZColor3DNode* n = grid + ((pb >> 8) * kB + (pg >> 8) * kG + (pr >> 8));
  const QonZColor3DNode* m = n + kB;
  for (int c = 0; c < 3; ++c) {
    const uint32_t a00 = n[0].value[c] * gr + n[1].value[c] * fr;
    const uint32_t a01 = n[kG].value[c] * gr + n[kG + 1].value[c] * fr;
    const uint32_t a10 = m[0].value[c] * gr + m[1].value[c] * fr;
    const uint32_t a11 = m[kG].value[c] * gr + m[kG + 1].value[c] * fr;
    const uint32_t b0 = (gg * a00 + fg * a01) >> 16;
    const uint32_t b1 = (gg * a10 + fg * a11) >> 16;
    const uint32_t t = (gb * b0 + fb * b1) >> 8;
    px[c] = static_cast<uint16_t>(std::min<uint32_t>(scale * t / Defs::kFullScale, 65535));
  }
}

int32_t RoundFixed(double x) {
  const double r = std::floor(x + 0.5);
  if (!(r >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

bool NearUnit(double a, double b, double c, int axis) {
  const double v[3] = {a, b, c};
  double norm = 0, diff = 0;
  for (int i = 0; i < 3; ++i) {
    norm += v[i] * v[i];
    const double d = v[i] - (i == axis ? 1.0 : 0.0);
    diff += d * d;
  }
  return std::sqrt(diff) <= 1e-10 * std::sqrt(norm);
}

}  // namespace

QonEISFilter3DCM::QonEISFilter3DCM() = default;

QonEISFilter3DCM::~QonEISFilter3DCM() { mapping_.SetLocked(nullptr); }

int16_t QonEISFilter3DCM::SetMatrix(const double m[9]) {
  std::copy(m, m + 9, matrix_);
  const bool identity = NearUnit(m[0], m[1], m[2], 0) && NearUnit(m[3], m[4], m[5], 1) && NearUnit(m[6], m[7], m[8], 2);
  matrixOn_ = identity ? 0 : 1;
  if (matrixOn_) {
    // Each row's middle coefficient takes the rounding remainder, so a row
    // sums to its rounded sum and greys stay grey when rows sum to 1.
    for (int row = 0; row < 3; ++row) {
      const double b = m[row], g = m[row + 3], r = m[row + 6];
      const int32_t first = RoundFixed(1024 * b), last = RoundFixed(1024 * r);
      const int64_t middle = int64_t(RoundFixed(1024 * (b + g + r))) - first - last;
      fixed_[row * 3] = first;
      fixed_[row * 3 + 1] = static_cast<int32_t>(
          std::clamp<int64_t>(middle, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
      fixed_[row * 3 + 2] = last;
    }
  }
  return 0;
}

int16_t QonEISFilter3DCM::SetMapping(QonZColor3DMapping* mapping) {
  mapping_.SetLocked(mapping);
  return 0;
}

int16_t QonEISFilter3DCM::SetLevel(int32_t level) {
  levelSetting_ = level;
  return 0;
}

int32_t QonEISFilter3DCM::Level() {
  if (levelSetting_ >= 1) return levelSetting_;
  uint16_t m[4] = {0, 0, 0, 0};
  QonEImageServerFilter::GetMaxPixel(m);
  return std::min({m[0], m[1], m[2]});
}

int16_t QonEISFilter3DCM::GetMaxPixel(uint16_t out[4]) {
  const uint16_t l = static_cast<uint16_t>(std::min(Level(), 65535));
  for (int i = 0; i < 4; ++i) out[i] = l;
  return 0;
}

int16_t QonEISFilter3DCM::SetSource(QonEImageServer* source) {
  if (source == nullptr) return 0;
  if (source->GetPixelFormat() != kFormatRGB48) return -1;
  return QonEImageServerFilter::SetSource(source);
}

int16_t QonEISFilter3DCM::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (GetPixelFormat() != kFormatRGB48) return -1;
  return QonEImageServerFilter::BeginRect(rect, progress);
}

const uint16_t* QonEISFilter3DCM::AxisPositions(int32_t level) {
  if (axisLevel_ != level) {
    // floor(kDivisions * 256 * v / level): the grid cell in the high byte,
    // the weight of the next node in the low byte (cell 50 at full scale).
    axis_.resize(size_t(level) + 1);
    for (int32_t v = 0; v <= level; ++v)
      axis_[v] = static_cast<uint16_t>(uint64_t(Defs::kDivisions) * 256 * uint32_t(v) / uint32_t(level));
    axisLevel_ = level;
  }
  return axis_.data();
}

int16_t QonEISFilter3DCM::ReadLine(void* line) {
  const int16_t st = QonEImageServerFilter::ReadLine(line);
  if (st != 0 || line == nullptr) return st;
  const int32_t width = requestedRect_.right - requestedRect_.left;
  const int32_t level = std::min(Level(), 65535);
  // A reference of the line's own, so a mapping replaced meanwhile stays alive.
  QonZObjRef held(mapping_);
  const QonZColor3DLut* lut =
      held.object && level > 0 ? static_cast<QonZColor3DMapping*>(held.object)->GetTable() : nullptr;
  const bool map = lut && lut->IsLoaded();
  // Every word is within 0..level after the matrix or the limit, so the
  // mapping's own clipping at its scale (the level) changes nothing.
  const QonZColor3DNode* grid = map ? &lut->NodeAt(0, 0, 0) : nullptr;
  const uint16_t* axis = map ? AxisPositions(level) : nullptr;
  const uint32_t scale = static_cast<uint32_t>(level);
  uint16_t* px = static_cast<uint16_t*>(line);
  if (!matrixOn_) {
    const uint16_t l = static_cast<uint16_t>(std::max(level, 0));
    for (int32_t i = 0; i < width * 3; ++i) px[i] = std::min(px[i], l);
    if (map)
      for (int32_t x = 0; x < width; ++x) MapPixel(grid, axis, scale, px + 3 * x);
  } else {
    const int32_t* a = fixed_;
    for (int32_t x = 0; x < width; ++x, px += 3) {
      const int64_t b = px[0], g = px[1], r = px[2];
      for (int c = 0; c < 3; ++c) {
        // 64-bit sums: strong user matrices overflow 32 bits. Below zero
        // the floor and the truncated quotient both limit to 0.
        const int64_t v = (a[c * 3] * b + a[c * 3 + 1] * g + a[c * 3 + 2] * r) >> 10;
        px[c] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, level));
      }
      if (map) MapPixel(grid, axis, scale, px);
    }
  }
  return 0;
}
