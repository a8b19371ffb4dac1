// Base of the drawing objects drawn with the graphics device interface.
#include "QonBasicLibs/drawing/QonZBSGDI.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"

using qon_bs::GetF64;
using qon_bs::GetI32;
using qon_bs::GetU32;
using qon_bs::PutF64;
using qon_bs::PutI32;
using qon_bs::PutU32;

namespace {

// Holds the geometry and options of a drawing object and moves them to and from a stream, while
// the inherited code does the rendering. The two rectangles are owned heap copies in which null
// means not set, and GetRect prefers the override. The record is a head that locates a fixed-size
// body, followed by the base class's records; WriteTo and ReadFrom have to agree on every byte
// offset in that body.
QonZRect* CopyRect(const QonZRect* r) { return r ? new (std::nothrow) QonZRect(*r) : nullptr; }

void PutRect(uint8_t* p, const QonZRect* r) {
  // A missing rectangle leaves its 16 bytes at the zeros of the cleared body, which TakeRect turns
  // back into null.
  if (!r) return;
  PutI32(p, r->left);
  PutI32(p + 4, r->top);
  PutI32(p + 8, r->right);
  PutI32(p + 12, r->bottom);
}

// A stored rectangle, or null when it is all 0 or empty.
QonZRect* TakeRect(const uint8_t* p, bool sw) {
  const QonZRect r(GetI32(p, sw), GetI32(p + 4, sw), GetI32(p + 8, sw), GetI32(p + 12, sw));
  // An empty or inverted rectangle also becomes null, so an empty override that is saved does not
  // hide the primary rectangle after loading.
  if (r.right <= r.left || r.bottom <= r.top) return nullptr;
  return CopyRect(&r);
}

}  // namespace

QonZBSGDI::QonZBSGDI(QonZTccb* cache) : QonZBSCachedObject(cache) {}

// The rectangles are duplicated because each object deletes its own.
QonZBSGDI::QonZBSGDI(const QonZBSGDI& o)
    : QonZBSCachedObject(o),
      keyMode_(o.keyMode_),
      optionA_(o.optionA_),
      optionB_(o.optionB_),
      angle_(o.angle_),
      primaryRect_(CopyRect(o.primaryRect_)),
      overrideRect_(CopyRect(o.overrideRect_)),
      reference_(o.reference_),
      referenceFlag_(o.referenceFlag_) {
  std::memcpy(keyColour_, o.keyColour_, 4);
}

QonZBSGDI::~QonZBSGDI() {
  delete primaryRect_;
  delete overrideRect_;
}

QonZBSBase* QonZBSGDI::Clone() { return new (std::nothrow) QonZBSGDI(*this); }

void QonZBSGDI::GetRect(QonZRect* out) {
  *out = overrideRect_ ? *overrideRect_ : primaryRect_ ? *primaryRect_ : QonZRect();
}

// Returns 0, so Render goes on to record the area as painted although no pixel was touched.
int16_t QonZBSGDI::PaintToTccb(QonZTccb*, const QonZRect&, const QonZScaleOffset&) { return 0; }

uint32_t QonZBSGDI::SetKeyColor(uint32_t colour) {
  // The low byte goes first: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) keyColour_[i] = uint8_t(colour >> (8 * i));
  return colour;
}

void QonZBSGDI::GetKeyColor(uint8_t out[4]) { std::memcpy(out, keyColour_, 4); }

int16_t QonZBSGDI::SetAngle(double degrees) {
  // Compared exactly and without wrapping, so 360 and -90 are refused as well.
  if (degrees != 0.0 && degrees != 90.0 && degrees != 180.0 && degrees != 270.0) return -10002;
  angle_ = degrees;
  return 0;
}

int16_t QonZBSGDI::SetPrimaryRect(const QonZRect* r) {
  delete primaryRect_;
  primaryRect_ = CopyRect(r);
  return 0;
}

int16_t QonZBSGDI::SetOverrideRect(const QonZRect* r, int32_t refWidth, int32_t refHeight, uint8_t refFlag) {
  delete overrideRect_;
  // Null removes the override and GetRect falls back to the primary rectangle, but the reference
  // size and flag are still replaced.
  overrideRect_ = CopyRect(r);
  reference_ = {refWidth, refHeight};
  referenceFlag_ = refFlag;
  return 0;
}

namespace {

// The rectangle moved to the origin; the placement to its corner.
void PlaceAt(QonZBSBase* o, QonZRect** slot, const QonZRect& r, const QonZScaleOffset* reference) {
  // For example (10,20,110,70) is kept as (0,0,100,50) and placed at (10,20). The placement is set
  // with scale 1, so an earlier scale is lost.
  const QonZRect atOrigin(0, 0, r.Width(), r.Height());
  *slot = CopyRect(&atOrigin);
  o->SetPlacement(QonZScaleOffset(1.0, QonZPoint(r.left, r.top)), reference);
}

}  // namespace

int16_t QonZBSGDI::SetPrimaryRectAt(const QonZRect* r, const QonZScaleOffset* reference) {
  delete primaryRect_;
  primaryRect_ = nullptr;
  // Null only drops the rectangle; the placement stays as it was.
  if (r) PlaceAt(this, &primaryRect_, *r, reference);
  return 0;
}

int16_t QonZBSGDI::SetOverrideRectAt(const QonZRect* r, const QonZScaleOffset* reference, int32_t refWidth,
                                     int32_t refHeight, uint8_t refFlag) {
  delete overrideRect_;
  overrideRect_ = nullptr;
  // Unlike SetOverrideRect, null leaves the reference size and flag alone here.
  if (!r) return 0;
  PlaceAt(this, &overrideRect_, *r, reference);
  reference_ = {refWidth, refHeight};
  referenceFlag_ = refFlag;
  return 0;
}

int16_t QonZBSGDI::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
                           bool storeNumber) {
  uint8_t head[kHeadSize] = {};
  PutU32(head, 2);
  PutU32(head + 4, kHeadSize);
  // Cleared first, so the gap after the option bytes and everything past byte 64 is written as
  // zeros.
  uint8_t body[kBodySize] = {};
  PutI32(body, keyMode_);
  std::memcpy(body + 4, keyColour_, 4);
  body[8] = optionA_;
  body[9] = optionB_;
  PutF64(body + 16, angle_);
  PutRect(body + 24, primaryRect_);
  PutRect(body + 40, overrideRect_);
  PutI32(body + 56, reference_.width);
  PutI32(body + 60, reference_.height);
  body[64] = referenceFlag_;
  int64_t p0 = 0, p1 = 0, p2 = 0;
  int16_t st = stream->Tell(&p0);
  // The head goes out first to reserve its place; the body's offset is known only once the
  // position after it has been read.
  if (st || (st = stream->WriteData(head, kHeadSize)) != 0 || (st = stream->Tell(&p1)) != 0) return st;
  PutU32(head + 8, uint32_t(p1 - p0));
  PutU32(head + 12, kBodySize);
  if ((st = stream->WriteData(body, kBodySize)) != 0 || (st = stream->Tell(&p2)) != 0) return st;
  // Goes back to write the completed head over the first one, then returns to the end of the body,
  // where the base records have to start.
  if ((st = stream->Seek(p0)) != 0 || (st = stream->WriteData(head, kHeadSize)) != 0 ||
      (st = stream->Seek(p2)) != 0)
    return st;
  return QonZBSBase::WriteTo(stream, kind, a, b, c, storeNumber);
}

// The fields are replaced only after the whole body has been read; otherwise they keep their
// values. The returned status is that of the base records.
int16_t QonZBSGDI::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  uint8_t head[kHeadSize];
  int64_t p0 = 0;
  if (stream->Tell(&p0) == 0 && stream->ReadData(head, kHeadSize) == 0) {
    const bool sw = stream->IsByteSwapped();
    const uint32_t offset = GetU32(head + 8, sw);
    const uint32_t length = GetU32(head + 12, sw);
    // A body shorter than its fields is refused; of a longer one only the
    // fields are read, and the base records follow the whole body.
    uint8_t body[kBodySize];
    // The offset counts from the start of the head, not from the start of the stream.
    if (GetU32(head, sw) == 2 && offset != 0 && length >= uint32_t(kBodySize) &&
        stream->Seek(p0 + offset) == 0 && stream->ReadData(body, kBodySize) == 0) {
      keyMode_ = GetI32(body, sw);
      // Copied as bytes, so the colour is not affected by byte swapping.
      std::memcpy(keyColour_, body + 4, 4);
      optionA_ = body[8];
      optionB_ = body[9];
      angle_ = GetF64(body + 16, sw);
      delete primaryRect_;
      primaryRect_ = TakeRect(body + 24, sw);
      delete overrideRect_;
      overrideRect_ = TakeRect(body + 40, sw);
      reference_ = {GetI32(body + 56, sw), GetI32(body + 60, sw)};
      referenceFlag_ = body[64];
      // With a length of 200, 136 bytes are read and this moves past the other 64.
      if (length > uint32_t(kBodySize)) stream->Seek(p0 + offset + length);
    }
  }
  return QonZBSBase::ReadFrom(stream, a, b, restoreNumber);
}
