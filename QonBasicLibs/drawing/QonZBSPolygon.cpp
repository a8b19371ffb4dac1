#include "QonBasicLibs/drawing/QonZBSPolygon.h"

#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "QonBasicLibs/drawing/TccbPaint.h"

using qon_bs::GetU32;
using qon_bs::PutU32;

QonZBSPolygon::QonZBSPolygon(QonZTccb* cache) : QonZBSCachedObject(cache) {}

QonZBSPolygon::QonZBSPolygon(const QonZBSPolygon& other)
    : QonZBSCachedObject(other),
      area_(other.area_ ? other.area_->Clone() : nullptr),
      opacity_(other.opacity_),
      alphaOnly_(other.alphaOnly_) {
  std::memcpy(colour_, other.colour_, 3);
}

QonZBSPolygon::~QonZBSPolygon() { delete area_; }

QonZBSBase* QonZBSPolygon::Clone() { return new (std::nothrow) QonZBSPolygon(*this); }

bool QonZBSPolygon::HasContent() {
  QonZRect r;
  GetRect(&r);
  return !r.IsEmpty();
}

void QonZBSPolygon::GetRect(QonZRect* out) {
  *out = area_ ? area_->GetBounds().GetBoundingRect() : QonZRect();
}

int16_t QonZBSPolygon::SetArea(const QonZArea* area) {
  delete area_;
  area_ = area ? area->Clone() : nullptr;
  DisposeCache();
  return 0;
}

int16_t QonZBSPolygon::SetColor(uint32_t colour) {
  if (colour == GetColor()) return 0;
  colour_[0] = uint8_t(colour);
  colour_[1] = uint8_t(colour >> 8);
  colour_[2] = uint8_t(colour >> 16);
  opacity_ = uint8_t(colour >> 24);
  DisposeCache();
  return 0;
}

uint32_t QonZBSPolygon::GetColor() {
  return uint32_t{colour_[0]} | uint32_t{colour_[1]} << 8 | uint32_t{colour_[2]} << 16 | uint32_t{opacity_} << 24;
}

int16_t QonZBSPolygon::PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) {
  if (!area_) return 0;
  const QonZScaleOffset t = QonZScaleOffset().RelativeTo(q);
  area_->AttachTransform(&t);
  const QonZScaleOffset* placement = area_->ReleaseTransform(true) ? nullptr : &t;
  // The painter's failure is passed on: an unpainted cache must not count
  // as valid.
  const int16_t st = PaintAreaToTccb(tccb, area_, placement, alphaOnly_ ? nullptr : colour_, &opacity_, &rect, true,
                                     nullptr, 1);
  area_->AttachTransform(nullptr);
  return st;
}

int16_t QonZBSPolygon::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
                               bool storeNumber) {
  uint8_t head[kHeadSize] = {};
  PutU32(head, 1);
  PutU32(head + 4, kHeadSize);
  std::memcpy(head + 16, colour_, 3);
  head[19] = opacity_;
  head[20] = alphaOnly_;
  int64_t p0 = 0, p1 = 0, end = 0;
  int16_t st = stream->Tell(&p0);
  if (st || (st = stream->WriteData(head, kHeadSize)) != 0) return st;
  if ((st = QonZBSBase::WriteTo(stream, kind, a, b, c, storeNumber)) != 0) return st;
  if ((st = stream->Tell(&p1)) != 0) return st;
  if (area_) {
    PutU32(head + 8, uint32_t(p1 - p0));
    PutU32(head + 12, area_->GetClassCode());
    if ((st = area_->WriteTo(stream, false)) != 0) return st;
  }
  if ((st = stream->Tell(&end)) != 0 || (st = stream->Seek(p0)) != 0) return st;
  if ((st = stream->WriteData(head, kHeadSize)) != 0) return st;
  return stream->Seek(end);
}

int16_t QonZBSPolygon::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  uint8_t head[kHeadSize];
  int64_t p0 = 0;
  int16_t st = stream->Tell(&p0);
  if (st || (st = stream->ReadData(head, kHeadSize)) != 0) return st;
  const bool sw = stream->IsByteSwapped();
  if (GetU32(head, sw) != 1) return -10708;
  const uint32_t headLength = GetU32(head + 4, sw);
  const uint32_t areaOffset = GetU32(head + 8, sw);
  const uint32_t classCode = GetU32(head + 12, sw);
  std::memcpy(colour_, head + 16, 3);
  opacity_ = head[19];
  alphaOnly_ = head[20];
  if ((st = stream->Seek(p0 + headLength)) != 0) return st;
  if ((st = QonZBSBase::ReadFrom(stream, a, b, restoreNumber)) != 0) return st;
  if (areaOffset == 0) return SetArea(nullptr);
  QonZObject* made = QonZCallHook(classCode);
  auto* area = dynamic_cast<QonZArea*>(made);
  if (!area) {
    delete made;
    return SetArea(nullptr);
  }
  st = stream->Seek(p0 + areaOffset);
  if (st == 0) st = area->ReadFrom(stream, false);
  SetArea(st == 0 ? area : nullptr);
  delete area;
  return st;
}
