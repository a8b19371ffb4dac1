// Level maps and level-map sets.
#include "QonBasicLibs/drawing/QonZLevelMap.h"

#include <algorithm>
#include <cmath>

// Maps channel values from one range to another and chains such maps over a pixel. Set derives the
// spans, the slope and, for a curve, a table, so that Evaluate needs no power function. A set owns
// its maps, and its setters create a missing one before use. Flags choose the steps, so a set with
// none switched on passes values through unchanged.
int16_t QonZLevelMap::Set(double exponent, double inLow, double inHigh, double outLow, double outHigh,
                          int32_t tableSize) {
  exponent_ = exponent;
  inLow_ = inLow;
  inHigh_ = inHigh;
  outLow_ = outLow;
  outHigh_ = outHigh;
  inSpan_ = inHigh - inLow;
  outSpan_ = outHigh - outLow;
  slope_ = outSpan_ / inSpan_;
  active_ = (inLow == outLow && inHigh == outHigh && exponent == 1.0) ? 0 : 1;
  if (exponent == 1.0) {
    table_.Alloc(0, true);
    tableSize_ = 0;
    tableScale_ = 0.0;
    tableStep_ = 0.0;
    return 0;
  }
  const int32_t n = std::max(tableSize, 2);
  // On failure the ranges are already stored and tableSize_ is 0, so Evaluate follows the straight
  // line instead of the curve.
  if (table_.Alloc(n, true) == nullptr) {
    tableSize_ = 0;
    return kLevelMapNoMemory;
  }
  tableSize_ = n;
  for (int32_t i = 0; i < n; ++i) {
    // With exponent 2 and n = 3, entry 1 is 0.25 x 65535 = 16383.75, stored as 16383.
    const double v = std::pow(double(i) / double(n - 1), exponent) * 65535.0;
    *table_.At(i) = v >= 65535.0 ? 65535 : v > 0.0 ? uint16_t(v) : 0;  // NaN gives 0
  }
  tableScale_ = double(n - 1) / inSpan_;
  tableStep_ = outSpan_ / 65535.0;
  return 0;
}

double QonZLevelMap::Evaluate(double x) const {
  if (!active_) {
    const double lo = std::min(outLow_, outHigh_), hi = std::max(outLow_, outHigh_);
    return x < lo ? lo : x > hi ? hi : x;
  }
  const double u = x - inLow_;
  // The negated test also catches a NaN, which must not reach the conversion to an index below.
  if (!(u > 0.0)) return outLow_;
  if (u >= inSpan_) return outHigh_;
  if (tableSize_ > 0) {
    // There is no interpolation: u picks the entry at or below it. An input range of 0 .. 65535
    // with 65536 entries has scale 1, so each whole value has its own entry.
    const int32_t i = std::min(int32_t(u * tableScale_), tableSize_ - 1);
    return outLow_ + *table_.At(i) * tableStep_;
  }
  return outLow_ + u * slope_;
}

QonZLevelMapSet::QonZLevelMapSet() = default;
QonZLevelMapSet::~QonZLevelMapSet() = default;

QonZLevelMapSet::QonZLevelMapSet(const QonZLevelMapSet& other) { CopyFrom(other); }

QonZLevelMapSet& QonZLevelMapSet::operator=(const QonZLevelMapSet& other) {
  if (&other != this) CopyFrom(other);
  return *this;
}

void QonZLevelMapSet::CopyFrom(const QonZLevelMapSet& o) {
  auto copy = [](const std::unique_ptr<QonZLevelMap>& m) {
    return m ? std::make_unique<QonZLevelMap>(*m) : std::unique_ptr<QonZLevelMap>();
  };
  firstOn_ = o.firstOn_;
  firstShared_ = o.firstShared_;
  secondOn_ = o.secondOn_;
  secondShared_ = o.secondShared_;
  for (int k = 0; k < 3; ++k) {
    first_[k] = copy(o.first_[k]);
    second_[k] = copy(o.second_[k]);
  }
  alphaOn_ = o.alphaOn_;
  alpha_ = copy(o.alpha_);
  matrixOn_ = o.matrixOn_;
  matrix_ = o.matrix_;
}

QonZLevelMap* QonZLevelMapSet::Need(std::unique_ptr<QonZLevelMap>& map) {
  if (!map) {
    map = std::make_unique<QonZLevelMap>();
    map->Set(1.0, 0.0, 65535.0, 0.0, 65535.0, 65536);
  }
  return map.get();
}

int16_t QonZLevelMapSet::SetFirstStage(double exponent, double inLow, double inHigh, double outLow,
                                       double outHigh) {
  firstOn_ = 1;
  // While shared, ApplyStage reads first_[0] for the three colours and ignores the other two.
  firstShared_ = 1;
  return Need(first_[0])->Set(exponent, inLow, inHigh, outLow, outHigh, 65536);
}

int16_t QonZLevelMapSet::SetAlpha(double inLow, double inHigh, double outLow, double outHigh) {
  alphaOn_ = 1;
  return Need(alpha_)->Set(1.0, inLow, inHigh, outLow, outHigh, 65536);
}

void QonZLevelMapSet::ApplyStage(const std::unique_ptr<QonZLevelMap>* maps, bool shared, double pixel[4]) {
  // maps are red, green, blue; pixel channels blue, green, red.
  for (int k = 0; k < 3; ++k) {
    const QonZLevelMap* m = shared ? maps[0].get() : maps[k].get();
    // A missing map leaves its channel as it is.
    if (m) pixel[2 - k] = m->Evaluate(pixel[2 - k]);
  }
}

void QonZLevelMapSet::Evaluate(double pixel[4]) const {
  if (firstOn_) ApplyStage(first_, firstShared_ != 0, pixel);
  if (matrixOn_) {
    double rgb[3] = {pixel[2], pixel[1], pixel[0]};
    // The same array is input and output, so MultiplyVector must cope with that.
    matrix_.MultiplyVector(rgb, rgb);
    pixel[2] = rgb[0];
    pixel[1] = rgb[1];
    pixel[0] = rgb[2];
  }
  if (secondOn_) ApplyStage(second_, secondShared_ != 0, pixel);
  if (alphaOn_ && alpha_) pixel[3] = alpha_->Evaluate(pixel[3]);
}

void QonZLevelMapSet::Convert64To32(uint8_t* out, const uint16_t* in, int32_t count) const {
  for (int32_t i = 0; i < count; ++i, in += 4, out += 4) {
    double p[4] = {double(in[0]), double(in[1]), double(in[2]), double(in[3])};
    Evaluate(p);
    // Nothing is rescaled here: the maps have to bring values down to 0 .. 255. Without them 300
    // and 65535 both become 255.
    for (int k = 0; k < 4; ++k) out[k] = !(p[k] > 0.0) ? 0 : p[k] > 255.0 ? 255 : uint8_t(p[k]);
  }
}
