// Point list operations of the polygon.
#include "QonBasicLibs/core/QonZPolygon2.h"

#include <cmath>
#include <cstring>

#include "QonBasicLibs/core/QonZFileFormat.h"

// Edits, searches and serialises a list of points. Indexed access goes through the list's pointer
// lookup, where null means no such point: reads then give (0, 0) and writes do nothing. Write and
// Read mirror each other, with each coordinate as eight bytes, lowest first, and both stop at the
// first stream status other than 0.
QonZVector2 QonZPolygon2::GetPoint(int32_t index) {
  const QonZVector2* p = list_.GetValueAt(index);
  return p ? *p : QonZVector2();
}

void QonZPolygon2::SetPoint(int32_t index, const QonZVector2& p) {
  if (QonZVector2* q = list_.GetValueAt(index)) *q = p;
}

QonZVector2 QonZPolygon2::RemoveHead() {
  QonZPolygon2Element* e = list_.RemoveHead();
  if (!e) return QonZVector2();
  // Copied out first because the element is deleted before the return.
  const QonZVector2 p = e->value;
  delete e;
  return p;
}

void QonZPolygon2::RemoveAll() {
  for (int32_t n = list_.GetCount(); n > 0; --n) RemoveHead();
}

namespace {
void PutDouble(uint8_t* p, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  // Shifting makes the byte order independent of the machine; 1.0 is stored as 00 00 00 00 00 00
  // F0 3F.
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(u >> (8 * i));
}
double GetDouble(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t(p[i]) << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
}  // namespace

int16_t QonZPolygon2::Write(QonZFileFormat* stream) {
  uint8_t n[4];
  QonZFileFormat::PutUInt32(n, uint32_t(GetCount()));
  int16_t st = stream->WriteData(n, 4);
  if (st != 0) return st;
  for (int32_t i = 0; i < GetCount(); ++i) {
    QonZVector2 p = GetPoint(i);
    uint8_t b[16];
    PutDouble(b, p.x);
    PutDouble(b + 8, p.y);
    if ((st = stream->WriteData(b, 16)) != 0) return st;
  }
  return 0;
}

int16_t QonZPolygon2::Read(QonZFileFormat* stream) {
  RemoveAll();
  uint8_t n[4];
  int16_t st = stream->ReadData(n, 4);
  if (st != 0) return st;
  const uint32_t count = stream->GetUInt32(n);
  const int64_t end = stream->GetChunkEnd();
  int64_t pos = 0;
  if ((st = stream->Tell(&pos)) != 0) return st;
  if (count > 0x7FFFFFFFu) return -10707;
  // Each point takes 16 bytes, so a count of 3 needs 48 left in the chunk. The 64-bit product
  // cannot overflow, and a negative end skips the test.
  if (end >= 0 && int64_t(count) * 16 > end - pos) return -10707;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b[16];
    // On failure here the points already read stay in the list.
    if ((st = stream->ReadData(b, 16)) != 0) return st;
    AddPoint(QonZVector2(GetDouble(b), GetDouble(b + 8)));
  }
  return 0;
}

int32_t QonZPolygon2::FindPointNear(const QonZVector2& p, double tolX, double tolY, int32_t first, int32_t last) {
  const int32_t n = GetCount();
  if (n <= 0) return -1;
  if (first < 0) first = 0;
  // With 5 points, a last of -1 or 9 becomes 4; a first beyond last skips the loop and gives -1.
  if (last < 0 || last >= n) last = n - 1;
  for (int32_t i = first; i <= last; ++i) {
    const QonZVector2 q = GetPoint(i);
    if (std::fabs(q.x - p.x) <= tolX && std::fabs(q.y - p.y) <= tolY) return i;
  }
  return -1;
}
