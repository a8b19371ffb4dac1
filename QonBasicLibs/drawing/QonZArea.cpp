// Areas: bounds, scan-line crossings with the vertex rules, and records.
#include "QonBasicLibs/drawing/QonZArea.h"

#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"

namespace {
constexpr int16_t kShortRead = -10707;

void PutDouble(uint8_t* p, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(u >> (8 * i));
}
double GetDouble(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t(p[i]) << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
int16_t WriteRect(QonZFileFormat* s, const QonZRectD& r) {
  uint8_t b[32];
  PutDouble(b, r.x1);
  PutDouble(b + 8, r.y1);
  PutDouble(b + 16, r.x2);
  PutDouble(b + 24, r.y2);
  return s->WriteData(b, 32);
}
int16_t ReadRect(QonZFileFormat* s, QonZRectD* r) {
  uint8_t b[32];
  int16_t st = s->ReadData(b, 32);
  if (st != 0) return st;
  *r = QonZRectD(GetDouble(b), GetDouble(b + 8), GetDouble(b + 16), GetDouble(b + 24));
  return 0;
}
// Inserts x after equal values and before the first greater one.
void InsertSorted(double* xs, int32_t& n, double x) {
  int32_t i = n;
  while (i > 0 && xs[i - 1] > x) {
    xs[i] = xs[i - 1];
    --i;
  }
  xs[i] = x;
  ++n;
}
}  // namespace

void QonZArea::CopyFields(const QonZArea& o) {
  tag_ = o.tag_;
  rect_ = o.rect_;
  attached_ = nullptr;
  placement_ = o.placement_;
  version_ = o.version_;
  storedVersion_ = o.storedVersion_;
}

QonZRectD QonZArea::GetBounds() const {
  QonZRectD r = rect_;
  if (attached_) r = attached_->InverseTransformRectD(r);
  return placement_.TransformRectD(r);
}

int32_t QonZArea::GetCrossings(double y, double* xs, int32_t capacity) const {
  if (!(y >= rect_.y1 && y <= rect_.y2)) return 0;
  if (capacity < 2 || !xs) return -1;
  xs[0] = rect_.x1;
  xs[1] = rect_.x2;
  return 2;
}

QonZArea* QonZArea::Clone() const { return new (std::nothrow) QonZArea(*this); }

QonZArea QonZArea::Assign(const QonZArea& o) {
  const QonZScaleOffset* keep = attached_;
  CopyFields(o);
  attached_ = keep;
  return QonZArea(*this);
}

bool QonZArea::IsEqual(const QonZArea& o) const {
  return rect_.x1 == o.rect_.x1 && rect_.y1 == o.rect_.y1 && rect_.x2 == o.rect_.x2 && rect_.y2 == o.rect_.y2 &&
         !(placement_ != o.placement_);
}

bool QonZArea::ReleaseTransform(bool release) {
  if (release) attached_ = nullptr;
  return false;
}

int16_t QonZArea::SetScaleOffset(const QonZScaleOffset& t, const QonZScaleOffset* relative) {
  const QonZScaleOffset next = relative ? t.RelativeTo(*relative) : t;
  const bool changed = next != placement_;
  placement_ = next;
  if (changed) OnChanged();
  return 0;
}

QonZScaleOffset QonZArea::GetScaleOffset(const QonZScaleOffset* other) const {
  return other ? placement_.Compose(*other) : placement_;
}

int16_t QonZArea::WriteBody(QonZFileFormat* s) {
  if (storedVersion_ != 0) {
    int16_t st = placement_.WriteTo(s);
    if (st != 0) return st;
  }
  return WriteRect(s, rect_);
}

int16_t QonZArea::ReadBody(QonZFileFormat* s) {
  if (storedVersion_ != 0) {
    int16_t st = placement_.ReadFrom(s);
    if (st != 0) return st;
  }
  return ReadRect(s, &rect_);
}

int16_t QonZArea::WriteTo(QonZFileFormat* s, bool withHeader) {
  if (!withHeader) {
    storedVersion_ = 0;
    return WriteBody(s);
  }
  int64_t p0 = 0;
  int16_t st = s->Tell(&p0);
  if (st != 0) return st;
  storedVersion_ = version_;
  uint8_t h[8];
  QonZFileFormat::PutUInt32(h, uint32_t(version_));
  QonZFileFormat::PutUInt32(h + 4, 8);
  if ((st = s->WriteData(h, 8)) != 0) return st;
  if ((st = WriteBody(s)) != 0) return st;
  int64_t p1 = 0;
  if ((st = s->Tell(&p1)) != 0) return st;
  QonZFileFormat::PutUInt32(h + 4, uint32_t(p1 - p0));
  if ((st = s->Seek(p0)) != 0) return st;
  if ((st = s->WriteData(h, 8)) != 0) return st;
  return s->Seek(p1);
}

int16_t QonZArea::ReadFrom(QonZFileFormat* s, bool withHeader) {
  tag_ = 0;
  if (!withHeader) {
    storedVersion_ = 0;
    return ReadBody(s);
  }
  int64_t p0 = 0;
  int16_t st = s->Tell(&p0);
  if (st != 0) return st;
  uint8_t h[8];
  if ((st = s->ReadData(h, 8)) != 0) return st;
  const uint32_t version = s->GetUInt32(h);
  const uint32_t length = s->GetUInt32(h + 4);
  // A length that cannot hold the header or runs past the chunk is refused
  // before the body allocates anything.
  const int64_t end = s->GetChunkEnd();
  if (length < 8 || (end >= 0 && int64_t(length) > end - p0)) return kShortRead;
  storedVersion_ = int32_t(version);
  if ((st = ReadBody(s)) != 0) return st;
  st = s->Seek(p0 + length);
  OnChanged();
  return st;
}

void QonZAreaRectRotate::SetRect(const QonZRectD& r) {
  QonZArea::SetRect(r);
  SetAngle(0.0);
}

void QonZAreaRectRotate::SetAngle(double a) {
  angle_ = a;
  const QonZRectD r = QonZArea::GetBounds();
  outline_.RemoveAll();
  if (!IsRotated()) {
    bounds_ = r;
    const QonZVector2 c[4] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
    const int start = a == 0.0 ? 0 : 2;
    for (int i = 0; i < 4; ++i) outline_.AddPoint(c[(start + i) & 3]);
    return;
  }
  const QonZVector2 centre = r.GetCenter();
  const double t = a * 0.017453292519943295;
  const double cs = std::cos(t), sn = std::sin(t);
  const QonZVector2 c[4] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
  QonZVector2 p[4];
  for (int i = 0; i < 4; ++i) {
    const QonZVector2 v = c[i] - centre;
    p[i] = centre + QonZVector2(v.x * cs - v.y * sn, v.x * sn + v.y * cs);
    outline_.AddPoint(p[i]);
  }
  bounds_ = QonZRectD(p[0].x, p[0].y, p[0].x, p[0].y);
  for (int i = 1; i < 4; ++i) {
    if (p[i].x < bounds_.x1) bounds_.x1 = p[i].x;
    if (p[i].y < bounds_.y1) bounds_.y1 = p[i].y;
    if (p[i].x > bounds_.x2) bounds_.x2 = p[i].x;
    if (p[i].y > bounds_.y2) bounds_.y2 = p[i].y;
  }
}

int32_t QonZAreaRectRotate::GetCrossings(double y, double* xs, int32_t capacity) const {
  if (!IsRotated()) return QonZArea::GetCrossings(y, xs, capacity);
  if (capacity <= 0 || !xs) return 0;
  const int32_t count = outline_.GetCount();
  if (count < 2) return 0;
  int32_t n = 0;
  QonZVector2 last = outline_.GetPoint(count - 1);
  QonZVector2 first = outline_.GetPoint(0);
  double prevDy = first.y - last.y;
  for (int32_t e = 0; e < count && n < capacity; ++e) {
    const QonZVector2 pa = outline_.GetPoint(e);
    const QonZVector2 pb = outline_.GetPoint((e + 1) % count);
    double dy = pb.y - pa.y;
    if (y == pa.y) {
      if (dy == 0) {
        InsertSorted(xs, n, pa.x);
        dy = -prevDy;
      } else if ((dy < 0 && prevDy < 0) || (dy > 0 && prevDy > 0)) {
        InsertSorted(xs, n, pa.x);
      }
    } else if (y == pb.y) {
      // That vertex belongs to the next edge.
    } else if ((y > pa.y && y < pb.y) || (y < pa.y && y > pb.y)) {
      InsertSorted(xs, n, pb.x + (pa.x - pb.x) * (y - pb.y) / (pa.y - pb.y));
    }
    prevDy = dy;
  }
  return n;
}

QonZArea* QonZAreaRectRotate::Clone() const {
  auto* c = new (std::nothrow) QonZAreaRectRotate();
  if (!c) return nullptr;
  c->QonZArea::Assign(*this);
  c->angle_ = angle_;
  for (int32_t i = 0; i < outline_.GetCount(); ++i) c->outline_.AddPoint(outline_.GetPoint(i));
  c->bounds_ = bounds_;
  return c;
}

QonZArea QonZAreaRectRotate::Assign(const QonZArea& other) {
  if (const auto* r = dynamic_cast<const QonZAreaRectRotate*>(&other)) angle_ = r->angle_;
  return QonZArea::Assign(other);
}

int16_t QonZAreaRectRotate::WriteBody(QonZFileFormat* s) {
  int16_t st = QonZArea::WriteBody(s);
  if (st != 0) return st;
  uint8_t b[8];
  PutDouble(b, angle_);
  if ((st = s->WriteData(b, 8)) != 0) return st;
  if ((st = outline_.Write(s)) != 0) return st;
  return WriteRect(s, bounds_);
}

int16_t QonZAreaRectRotate::ReadBody(QonZFileFormat* s) {
  int16_t st = QonZArea::ReadBody(s);
  if (st != 0) return st;
  uint8_t b[8];
  if ((st = s->ReadData(b, 8)) != 0) return st;
  angle_ = GetDouble(b);
  if ((st = outline_.Read(s)) != 0) return st;
  return ReadRect(s, &bounds_);
}

QonZPolygon2* QonZAreaRectRotate::GetOutline() const {
  auto* p = new (std::nothrow) QonZPolygon2();
  if (!p) return nullptr;
  for (int32_t i = 0; i < outline_.GetCount(); ++i) p->AddPoint(outline_.GetPoint(i));
  return p;
}
