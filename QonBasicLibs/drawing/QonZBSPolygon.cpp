// A drawing object that fills an area with one colour at one opacity, painted
// into its cache when a rendering needs it.
#include "QonBasicLibs/drawing/QonZBSPolygon.h"

#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "QonBasicLibs/drawing/QonZBSRecordHead.h"
#include "QonBasicLibs/drawing/TccbPaint.h"

using qon_bs::GetU32;
using qon_bs::PutU32;

QonZBSPolygon::QonZBSPolygon(QonZTccb* cache) : QonZBSCachedObject(cache) {}

// The area is cloned, not shared, because each polygon deletes its own area_ in the destructor.
QonZBSPolygon::QonZBSPolygon(const QonZBSPolygon& other)
    : QonZBSCachedObject(other),
      area_(other.area_ ? other.area_->Clone() : nullptr),
      opacity_(other.opacity_),
      alphaOnly_(other.alphaOnly_) {
  std::memcpy(colour_, other.colour_, 3);
}

QonZBSPolygon::~QonZBSPolygon() { delete area_; }

QonZBSBase* QonZBSPolygon::Clone() { return new (std::nothrow) QonZBSPolygon(*this); }

// Emptiness is judged by the area's bounding rectangle, so a missing area counts as no content.
bool QonZBSPolygon::HasContent() {
  QonZRect r;
  GetRect(&r);
  return !r.IsEmpty();
}

void QonZBSPolygon::GetRect(QonZRect* out) {
  *out = area_ ? area_->GetBounds().GetBoundingRect() : QonZRect();
}

// The argument stays the caller's, since only a clone is kept. Null leaves the polygon without an
// area.
int16_t QonZBSPolygon::SetArea(const QonZArea* area) {
  delete area_;
  area_ = area ? area->Clone() : nullptr;
  DisposeCache();
  return 0;
}

int16_t QonZBSPolygon::SetColor(uint32_t colour) {
  // Setting the current colour again returns early and so keeps the painted cache.
  if (colour == GetColor()) return 0;
  // For 0x80FF0000 the colour bytes become 0, 0, 255 and the opacity 128.
  colour_[0] = uint8_t(colour);
  colour_[1] = uint8_t(colour >> 8);
  colour_[2] = uint8_t(colour >> 16);
  opacity_ = uint8_t(colour >> 24);
  DisposeCache();
  return 0;
}

uint32_t QonZBSPolygon::GetColor() {
  // Each byte is widened before shifting, as an opacity of 128 or more shifted by 24 would not fit
  // a signed int.
  return uint32_t{colour_[0]} | uint32_t{colour_[1]} << 8 | uint32_t{colour_[2]} << 16 | uint32_t{opacity_} << 24;
}

int16_t QonZBSPolygon::PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) {
  if (!area_) return 0;
  const QonZScaleOffset t = QonZScaleOffset().RelativeTo(q);
  area_->AttachTransform(&t);
  // When the release reports true the painter gets no placement, otherwise it gets t explicitly.
  const QonZScaleOffset* placement = area_->ReleaseTransform(true) ? nullptr : &t;
  // The painter's failure is passed on: an unpainted cache must not count
  // as valid.
  const int16_t st = PaintAreaToTccb(tccb, area_, placement, alphaOnly_ ? nullptr : colour_, &opacity_, &rect, true,
                                     nullptr, 1);
  // t is a local, so it is detached before returning, also after a failed paint.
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
  // The callback patches head by reference. Without an area, bytes 8 to 15 stay zero, which
  // ReadFrom takes as no area.
  return qon_bs::WriteHeadedRecord(stream, head, kHeadSize, this, kind, a, b, c, storeNumber, [&](uint32_t at) {
    if (!area_) return int16_t(0);
    PutU32(head + 8, at);
    PutU32(head + 12, area_->GetClassCode());
    return area_->WriteTo(stream, false);
  });
}

int16_t QonZBSPolygon::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  uint8_t head[kHeadSize];
  int64_t p0 = 0;
  int16_t st = qon_bs::ReadHeadedRecord(stream, head, kHeadSize, 1, this, a, b, restoreNumber, &p0);
  if (st != 0) return st;
  const bool sw = stream->IsByteSwapped();
  const uint32_t areaOffset = GetU32(head + 8, sw);
  const uint32_t classCode = GetU32(head + 12, sw);
  // These fields bypass SetColor, but each path below ends in SetArea, which empties the cache.
  std::memcpy(colour_, head + 16, 3);
  opacity_ = head[19];
  alphaOnly_ = head[20];
  if (areaOffset == 0) return SetArea(nullptr);
  QonZObject* made = QonZCallHook(classCode);
  auto* area = dynamic_cast<QonZArea*>(made);
  // A class code that yields no area object is not an error: the polygon loads without an area and
  // 0 is returned.
  if (!area) {
    delete made;
    return SetArea(nullptr);
  }
  // The stored offset counts from the record's start: with p0 1000 and offset 200 the area is read
  // at 1200.
  st = stream->Seek(p0 + areaOffset);
  if (st == 0) st = area->ReadFrom(stream, false);
  // A failed read leaves no area but still returns its status. SetArea cloned the object, so the
  // one read is deleted here.
  SetArea(st == 0 ? area : nullptr);
  delete area;
  return st;
}
