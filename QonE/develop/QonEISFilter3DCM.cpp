// The 3-D colour map stage.
#include "QonE/develop/QonEISFilter3DCM.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QonBasicLibs/colour/QonZColor3DMapping.h"

namespace {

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

int16_t QonEISFilter3DCM::ReadLine(void* line) {
  const int16_t st = QonEImageServerFilter::ReadLine(line);
  if (st != 0 || line == nullptr) return st;
  const int32_t width = requestedRect_.right - requestedRect_.left;
  const int32_t level = std::min(Level(), 65535);
  uint16_t* px = static_cast<uint16_t*>(line);
  if (!matrixOn_) {
    const uint16_t l = static_cast<uint16_t>(std::max(level, 0));
    for (int32_t i = 0; i < width * 3; ++i) px[i] = std::min(px[i], l);
  } else {
    const int32_t* a = fixed_;
    for (int32_t x = 0; x < width; ++x, px += 3) {
      const int64_t b = px[0], g = px[1], r = px[2];
      for (int c = 0; c < 3; ++c) {
        // 64-bit sums: strong user matrices overflow 32 bits.
        const int64_t v = (a[c * 3] * b + a[c * 3 + 1] * g + a[c * 3 + 2] * r) / 1024;
        px[c] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, level));
      }
    }
  }
  // A reference of the line's own, so a mapping replaced meanwhile stays alive.
  QonZObjRef held(mapping_);
  if (held.object && level > 0) {
    auto* mapping = static_cast<QonZColor3DMapping*>(held.object);
    uint16_t* p = static_cast<uint16_t*>(line);
    mapping->ApplyWithScale(p, p, width, static_cast<uint32_t>(level));
  }
  return 0;
}
