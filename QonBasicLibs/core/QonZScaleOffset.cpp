// Scale-and-offset transform: setters and mappings in doubles and 16.16.
#include "QonBasicLibs/core/QonZScaleOffset.h"

#include <cstdint>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZFileFormat.h"

#include <cstring>

namespace {
// (v * f) >> 16 with a 64-bit product and an arithmetic (flooring) shift.
int64_t Mul(int64_t v, int32_t f) { return (v * f) >> 16; }
}  // namespace

QonZScaleOffset::QonZScaleOffset(double scale, const QonZPoint& offset) { SetIntOffset(scale, offset); }

QonZScaleOffset::QonZScaleOffset(double scale, const QonZVector2& offset) { Set(scale, offset); }

int16_t QonZScaleOffset::Set(double scale, const QonZVector2& offset) {
  // Written as a negation because every comparison with NaN is false. Testing before the first
  // assignment is what keeps a refused call from changing anything.
  if (!(scale > 0)) return QON_ZSCALEOFFSET_ERR_SCALE;
  scale_ = scale;
  offsetX_ = offset.x;
  offsetY_ = offset.y;
  // Both updates read the doubles, so they must follow the assignments above.
  UpdateFixedScale();
  UpdateRoundedOffset();
  return 0;
}

int16_t QonZScaleOffset::SetScaleAroundPoint(double scale, const QonZVector2* src, const QonZVector2* dst) {
  if (src == nullptr) return Set(scale, GetOffset());
  if (dst == nullptr) dst = src;
  // The ratio needs the old scale, so it is taken before Set overwrites it. Going from scale 1 and
  // offset 0 to scale 2 around (100, 50) gives k = 2 and offset (-100, -50), and 100 * 2 - 100 is
  // again 100.
  double k = scale / scale_;
  QonZVector2 off(dst->x - (src->x - offsetX_) * k, dst->y - (src->y - offsetY_) * k);
  return Set(scale, off);
}

int16_t QonZScaleOffset::SetScaleAround(double scale, const QonZPoint* src, const QonZPoint* dst) {
  if (src == nullptr) return SetScaleAroundPoint(scale, nullptr, nullptr);
  QonZVector2 s = src->ToVector2();
  QonZVector2 d = (dst ? dst : src)->ToVector2();
  return SetScaleAroundPoint(scale, &s, &d);
}

void QonZScaleOffset::UpdateFixedScale() {
  // Scale 0.5 becomes 32768 with inverse 131072. The two are rounded separately, so a round trip
  // may miss: at scale 3 the inverse is 21845, source 1 maps to 3, and 3 * 21845 >> 16 gives 0.
  fixedScale_ = QonZRoundToInt(scale_ * 65536.0);
  fixedInverse_ = QonZRoundToInt(65536.0 / scale_);
}

void QonZScaleOffset::UpdateRoundedOffset() {
  intOffsetX_ = QonZRoundToInt(offsetX_);
  intOffsetY_ = QonZRoundToInt(offsetY_);
}

QonZVector2 QonZScaleOffset::InverseTransformPoint(const QonZVector2& p) const {
  double inv = 1.0 / scale_;
  return {(p.x - offsetX_) * inv, (p.y - offsetY_) * inv};
}

QonZPoint QonZScaleOffset::InverseTransformPoint(const QonZPoint& p) const {
  // The offset comes off in 64 bits before scaling, so the difference cannot overflow. The shift
  // floors negatives too: -1 with inverse 32768 gives -1, not 0.
  return {int32_t(Mul(int64_t(p.x) - intOffsetX_, fixedInverse_)), int32_t(Mul(int64_t(p.y) - intOffsetY_, fixedInverse_))};
}

QonZRectD QonZScaleOffset::TransformRectD(const QonZRectD& r) const {
  // The scale is positive, so the corners keep their order.
  return {r.x1 * scale_ + offsetX_, r.y1 * scale_ + offsetY_, r.x2 * scale_ + offsetX_, r.y2 * scale_ + offsetY_};
}

QonZRectD QonZScaleOffset::InverseTransformRectD(const QonZRectD& r) const {
  double inv = 1.0 / scale_;
  return {(r.x1 - offsetX_) * inv, (r.y1 - offsetY_) * inv, (r.x2 - offsetX_) * inv, (r.y2 - offsetY_) * inv};
}

QonZRect QonZScaleOffset::TransformRect(const QonZRect& r) const {
  const int32_t f = fixedScale_;
  const int64_t ox = intOffsetX_, oy = intOffsetY_;
  // Sums in 64 bits; results outside the 32-bit range wrap.
  if (f <= 65536) {
    // At scale 0.5, columns 1 to 3 (exclusive) become 0 to 2: the last pixel, 2, maps to 1 and the
    // edge follows it. Scaling the edge 3 directly would give 1 and lose that pixel.
    return {int32_t(Mul(r.left, f) + ox), int32_t(Mul(r.top, f) + oy), int32_t(Mul(int64_t(r.right) - 1, f) + ox + 1),
            int32_t(Mul(int64_t(r.bottom) - 1, f) + oy + 1)};
  }
  // When enlarging, right edges use the same formula as left edges, so rectangles that touch in
  // the source still touch in the result.
  return {int32_t(Mul(r.left, f) + ox), int32_t(Mul(r.top, f) + oy), int32_t(Mul(r.right, f) + ox),
          int32_t(Mul(r.bottom, f) + oy)};
}

QonZRect QonZScaleOffset::InverseTransformRect(const QonZRect& r) const {
  const int32_t g = fixedInverse_;
  const int64_t ox = intOffsetX_, oy = intOffsetY_;
  // An inverse of at most 65536 means the way back shrinks, so here the last-pixel rule applies to
  // enlarged views. At scale 2 and offset 0, columns 3 to 6 come from 1 to 3.
  if (g <= 65536) {
    return {int32_t(Mul(r.left - ox, g)), int32_t(Mul(r.top - oy, g)), int32_t(Mul(r.right - ox - 1, g) + 1),
            int32_t(Mul(r.bottom - oy - 1, g) + 1)};
  }
  return {int32_t(Mul(r.left - ox, g)), int32_t(Mul(r.top - oy, g)), int32_t(Mul(r.right - ox, g)),
          int32_t(Mul(r.bottom - oy, g))};
}

namespace {
// Starts from start = toward(target) and widens it a pixel at a time on each
// side whose mapping back does not yet reach target's edge.
template <class Toward, class Back>
QonZRect WidenUntilCovering(const QonZRect& target, Toward toward, Back back) {
  QonZRect r = toward(target);
  // Each pass maps the current guess back and moves only the short sides. An edge at the 32-bit
  // limit stays put, and after 64 passes the guess is returned as it is.
  for (int step = 0; step < 64; ++step) {
    const QonZRect f = back(r);
    bool widened = false;
    if (f.left > target.left && r.left > INT32_MIN) --r.left, widened = true;
    if (f.top > target.top && r.top > INT32_MIN) --r.top, widened = true;
    if (f.right < target.right && r.right < INT32_MAX) ++r.right, widened = true;
    if (f.bottom < target.bottom && r.bottom < INT32_MAX) ++r.bottom, widened = true;
    if (!widened) break;
  }
  return r;
}
}  // namespace

// At scale 3 and offset 0, destination columns 3 to 4 first give source 0 to 1, which maps only to
// 0 to 3; one widening makes it 0 to 2, reaching 6.
QonZRect QonZScaleOffset::CoveringSourceRect(const QonZRect& destination) const {
  return WidenUntilCovering(
      destination, [this](const QonZRect& r) { return InverseTransformRect(r); },
      [this](const QonZRect& r) { return TransformRect(r); });
}

QonZRect QonZScaleOffset::WindowRectCovering(const QonZRect& image) const {
  return WidenUntilCovering(
      image, [this](const QonZRect& r) { return TransformRect(r); },
      [this](const QonZRect& r) { return InverseTransformRect(r); });
}

// Substituting one mapping into the other multiplies the scales and sends this offset through b.
// Scale 2, offset 3 followed by scale 4, offset 5 gives scale 8, offset 17.
QonZScaleOffset QonZScaleOffset::Compose(const QonZScaleOffset& b) const {
  return QonZScaleOffset(b.scale_ * scale_, GetOffset() * b.scale_ + b.GetOffset());
}

// Undoes Compose: scale 8, offset 17 relative to scale 4, offset 5 gives back scale 2, offset 3.
QonZScaleOffset QonZScaleOffset::RelativeTo(const QonZScaleOffset& b) const {
  double inv = 1.0 / b.scale_;
  return QonZScaleOffset(scale_ * inv, (GetOffset() - b.GetOffset()) * inv);
}

namespace {
void PutDoubleLE(uint8_t* p, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(u >> (8 * i));
}
double GetDoubleLE(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t(p[i]) << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
}  // namespace

int16_t QonZScaleOffset::WriteTo(QonZFileFormat* stream) const {
  int64_t start = 0;
  int16_t st = stream->Tell(&start);
  if (st != 0) return st;
  uint8_t h[8];
  QonZFileFormat::PutUInt32(h, 0);
  // A provisional length covering just the header; the real one is known only after the payload is
  // written.
  QonZFileFormat::PutUInt32(h + 4, 8);
  if ((st = stream->WriteData(h, 8)) != 0) return st;
  uint8_t b[24];
  PutDoubleLE(b, scale_);
  PutDoubleLE(b + 8, offsetX_);
  PutDoubleLE(b + 16, offsetY_);
  if ((st = stream->WriteData(b, 24)) != 0) return st;
  int64_t end = 0;
  if ((st = stream->Tell(&end)) != 0) return st;
  QonZFileFormat::PutUInt32(h + 4, uint32_t(end - start));
  // Goes back to rewrite the header with the measured length, then returns to the end so that
  // later writes follow the record instead of overwriting its payload.
  if ((st = stream->Seek(start)) != 0) return st;
  if ((st = stream->WriteData(h, 8)) != 0) return st;
  return stream->Seek(end);
}

int16_t QonZScaleOffset::ReadFrom(QonZFileFormat* stream) {
  int64_t start = 0;
  int16_t st = stream->Tell(&start);
  if (st != 0) return st;
  uint8_t h[8];
  if ((st = stream->ReadData(h, 8)) != 0) return st;
  const uint32_t version = stream->GetUInt32(h);
  const uint32_t length = stream->GetUInt32(h + 4);
  // A length that could not hold its own header, or runs past the chunk,
  // would send the reader backwards or out of the record.
  const int64_t end = stream->GetChunkEnd();
  // A negative chunk end sets no upper limit, leaving only the minimum of 8 to check.
  if (length < 8 || (end >= 0 && int64_t(length) > end - start)) return -10707;
  int16_t readStatus = 0;
  // Records of another version leave the transform alone and are skipped by their length.
  if (version == 0) {
    uint8_t b[24];
    readStatus = stream->ReadData(b, 24);
    if (readStatus == 0) Set(GetDoubleLE(b), QonZVector2(GetDoubleLE(b + 8), GetDoubleLE(b + 16)));
  }
  // The position comes from the stored length, not from the bytes consumed, so a longer record is
  // skipped whole, and the seek is made even after a failed payload read.
  st = stream->Seek(start + length);
  return readStatus != 0 ? readStatus : st;
}
