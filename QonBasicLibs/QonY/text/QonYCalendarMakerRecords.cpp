// The stored forms of the page maker's records, field by field at their
// offsets; padding is written as zeros and ignored when read.
#include <cstring>

#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"
#include "platform/CodePage.h"

namespace {

// Low byte first whatever the machine's own order: 0x12345678 is stored as 78 56 34 12.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Each byte is widened to unsigned before the shift; as a plain int, a high byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutI32(uint8_t* p, int32_t v) { Put32(p, uint32_t(v)); }
int32_t GetI32(const uint8_t* p) { return int32_t(Get32(p)); }
// Stores the bit pattern, low half first, so the value comes back exactly, without rounding
// through text.
void PutF64(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  Put32(p, uint32_t(v)), Put32(p + 4, uint32_t(v >> 32));
}
double GetF64(const uint8_t* p) {
  const uint64_t v = uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}
void PutRect(uint8_t* p, const QonZRect& r) {
  PutI32(p, r.left), PutI32(p + 4, r.top), PutI32(p + 8, r.right), PutI32(p + 12, r.bottom);
}
QonZRect GetRect(const uint8_t* p) { return QonZRect(GetI32(p), GetI32(p + 4), GetI32(p + 8), GetI32(p + 12)); }
// A stored text field: its bytes up to the first zero, the last byte always
// made the zero byte.
void GetText(char* field, size_t size, const uint8_t* p) {
  // Reads size bytes from p whatever the text's length. The tail after the first zero is cleared
  // because the writers copy whole fields, and leftover bytes would otherwise travel into the next
  // stored record.
  std::memcpy(field, p, size);
  field[size - 1] = 0;
  const size_t n = strnlen(field, size);
  std::memset(field + n, 0, size - n);
}

// Takes 60 bytes: five integers, eight single bytes and 32 for the face name. In a part the font
// starts at 20, which puts rcInner at 80.
void PutFont(uint8_t* p, const TextLogFont& f) {
  PutI32(p, f.height), PutI32(p + 4, f.width), PutI32(p + 8, f.escapement), PutI32(p + 12, f.orientation);
  PutI32(p + 16, f.weight);
  const uint8_t bytes[8] = {f.italic,  f.underline,     f.strikeOut, f.charSet, f.outPrecision,
                            f.clipPrecision, f.quality, f.pitchAndFamily};
  std::memcpy(p + 20, bytes, 8);
  std::memcpy(p + 28, f.faceName, 32);
}
// Mirror of PutFont; the face name goes through GetText so that it ends in a zero byte even if the
// stored one does not.
void GetFont(const uint8_t* p, TextLogFont* f) {
  f->height = GetI32(p), f->width = GetI32(p + 4), f->escapement = GetI32(p + 8), f->orientation = GetI32(p + 12);
  f->weight = GetI32(p + 16);
  f->italic = p[20], f->underline = p[21], f->strikeOut = p[22], f->charSet = p[23];
  f->outPrecision = p[24], f->clipPrecision = p[25], f->quality = p[26], f->pitchAndFamily = p[27];
  GetText(f->faceName, sizeof f->faceName, p + 28);
}

using Picture = tagQONYCALENDARMAKER_ELEMENT_PICTURE;
using Part = tagQONYCALENDARMAKER_ELEMENT_PART;
using Days = tagQONYCALENDARMAKER_ELEMENT_DAYS;

// Checks no length itself: the caller must have made sure that the full record is there. The area
// ends at 284 and the angle starts at 288, so four padding bytes are passed over.
void ReadPicture(const uint8_t* p, Picture* o) {
  GetText(o->szPath, sizeof o->szPath, p);
  o->nFileSize = Get32(p + 260);
  o->nAlign = GetI32(p + 264);
  o->rcArea = GetRect(p + 268);
  o->dAngle = GetF64(p + 288);
  o->bOpacity = p[296];
}
// The two pictures take 304 bytes each, from 120 and 424, so a part ends at 728. Offsets here and
// in QonYWriteCalendarPart must change together.
void ReadPart(const uint8_t* p, Part* o) {
  o->rcArea = GetRect(p);
  o->colour = Get32(p + 16);
  GetFont(p + 20, &o->font);
  o->rcInner = GetRect(p + 80);
  o->nAlign = GetI32(p + 96);
  o->nLabelType = GetI32(p + 100);
  o->dAngle = GetF64(p + 104);
  o->bOpacity = p[112];
  ReadPicture(p + 120, &o->picture1);
  ReadPicture(p + 424, &o->picture2);
}
// Three parts of 728 bytes follow the rectangle: 16, 744 and 1472, ending at 2200. The reserved
// field lies between month and day, so the date is not three adjacent values.
void ReadDays(const uint8_t* p, Days* o) {
  o->rcArea = GetRect(p);
  ReadPart(p + 16, &o->number);
  ReadPart(p + 744, &o->holiday);
  ReadPart(p + 1472, &o->schedule);
  o->nDayAreaType = GetI32(p + 2200);
  o->nYear = GetI32(p + 2204);
  o->nMonth = GetI32(p + 2208);
  o->nReserved = GetI32(p + 2212);
  o->nDay = GetI32(p + 2216);
}

}  // namespace

// The buffer must hold kStoredSize bytes. Clearing it first is what makes the padding zero; the
// last path byte is then forced to zero, so the stored path is terminated even if the field in
// memory is full.
void QonYWriteCalendarPicture(const Picture& in, uint8_t* p) {
  std::memset(p, 0, Picture::kStoredSize);
  std::memcpy(p, in.szPath, sizeof in.szPath);
  p[259] = 0;
  Put32(p + 260, in.nFileSize);
  PutI32(p + 264, in.nAlign);
  PutRect(p + 268, in.rcArea);
  PutF64(p + 288, in.dAngle);
  p[296] = in.bOpacity;
}

void QonYWriteCalendarPart(const Part& in, uint8_t* p) {
  // Must come before the pictures are written, as it clears their range too.
  std::memset(p, 0, Part::kStoredSize);
  PutRect(p, in.rcArea);
  Put32(p + 16, in.colour);
  PutFont(p + 20, in.font);
  PutRect(p + 80, in.rcInner);
  PutI32(p + 96, in.nAlign);
  PutI32(p + 100, in.nLabelType);
  PutF64(p + 104, in.dAngle);
  p[112] = in.bOpacity;
  QonYWriteCalendarPicture(in.picture1, p + 120);
  QonYWriteCalendarPicture(in.picture2, p + 424);
}

void QonYWriteCalendarDays(const Days& in, uint8_t* p) {
  std::memset(p, 0, Days::kStoredSize);
  PutRect(p, in.rcArea);
  QonYWriteCalendarPart(in.number, p + 16);
  QonYWriteCalendarPart(in.holiday, p + 744);
  QonYWriteCalendarPart(in.schedule, p + 1472);
  PutI32(p + 2200, in.nDayAreaType);
  PutI32(p + 2204, in.nYear);
  PutI32(p + 2208, in.nMonth);
  PutI32(p + 2212, in.nReserved);
  PutI32(p + 2216, in.nDay);
}

// Two parts of 728 bytes put the default day at 1456, and its 2224 bytes lead to the colours at
// 3680. The flags end at 3705 and the page picture starts at 3712; the six bytes between stay
// zero.
void QonYWriteCalendarLayout(const QonYCalendarLayoutData& in, uint8_t* p) {
  std::memset(p, 0, QonYCalendarLayoutData::kStoredSize);
  QonYWriteCalendarPart(in.m_title, p);
  QonYWriteCalendarPart(in.m_week, p + 728);
  QonYWriteCalendarDays(in.m_defaultDay, p + 1456);
  Put32(p + 3680, in.m_crWeekday);
  Put32(p + 3684, in.m_crSaturday);
  Put32(p + 3688, in.m_crSunday);
  Put32(p + 3692, in.m_crHoliday);
  Put32(p + 3696, in.m_crSchedule);
  p[3700] = uint8_t(in.m_wAllAreaType), p[3701] = uint8_t(in.m_wAllAreaType >> 8);
  p[3702] = uint8_t(in.m_wLayoutMode), p[3703] = uint8_t(in.m_wLayoutMode >> 8);
  p[3704] = in.m_bFrame;
  p[3705] = in.m_bGrid;
  QonYWriteCalendarPicture(in.m_pagePicture, p + 3712);
}

// A longer buffer is accepted and its rest ignored. On failure out is untouched.
bool QonYReadCalendarPicture(const uint8_t* data, size_t size, Picture* out) {
  if (!data || !out || size < Picture::kStoredSize) return false;
  ReadPicture(data, out);
  return true;
}

bool QonYReadCalendarPart(const uint8_t* data, size_t size, Part* out) {
  if (!data || !out || size < Part::kStoredSize) return false;
  ReadPart(data, out);
  return true;
}

bool QonYReadCalendarDays(const uint8_t* data, size_t size, Days* out) {
  if (!data || !out || size < Days::kStoredSize) return false;
  ReadDays(data, out);
  return true;
}

bool QonYReadCalendarLayout(const uint8_t* data, size_t size, QonYCalendarLayoutData* out) {
  // This one test covers all the nested reads below, which check nothing themselves. The values
  // are taken as stored, without a range check.
  if (!data || !out || size < QonYCalendarLayoutData::kStoredSize) return false;
  const uint8_t* p = data;
  ReadPart(p, &out->m_title);
  ReadPart(p + 728, &out->m_week);
  ReadDays(p + 1456, &out->m_defaultDay);
  out->m_crWeekday = Get32(p + 3680);
  out->m_crSaturday = Get32(p + 3684);
  out->m_crSunday = Get32(p + 3688);
  out->m_crHoliday = Get32(p + 3692);
  out->m_crSchedule = Get32(p + 3696);
  out->m_wAllAreaType = uint16_t(p[3700] | p[3701] << 8);
  out->m_wLayoutMode = uint16_t(p[3702] | p[3703] << 8);
  out->m_bFrame = p[3704];
  out->m_bGrid = p[3705];
  ReadPicture(p + 3712, &out->m_pagePicture);
  return true;
}

// Cuts the text to the field at a character boundary and fills the rest with zeros, so the field
// is always terminated and equal texts give equal bytes. A null text clears the field. The text
// must not overlap the field, since it is copied with memcpy.
void QonYCopyCalendarText(char* field, size_t size, const char* text) {
  if (!field || size == 0) return;
  size_t keep = 0;
  if (text) {
    const size_t n = std::strlen(text);
    while (keep < n) {
      int len = plat::CharLength(text + keep, plat::kCodePageShiftJis);
      if (len < 1) len = 1;
      // One byte is kept for the terminator. Four double-byte characters into a field of 8 keep
      // three of them, 6 bytes: the fourth would need 8 with only 7 available, and half a
      // character is not stored.
      if (keep + size_t(len) > size - 1) break;
      keep += size_t(len);
    }
    std::memcpy(field, text, keep);
  }
  std::memset(field + keep, 0, size - keep);
}
