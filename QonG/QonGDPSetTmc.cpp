// The green-balance group.
#include "QonG/QonGDPSetTmc.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPGroupText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

// Reads decimal text into 32-bit integers and carries the two green-balance factors between INI
// text, presets and the raw decoder. The factors are kept as a pair: reading, setting and copying
// take both or neither. ReadIni makes sure preset 0 is valid, and SetToRawReadParam hands over the
// preset of the selected method.
int16_t ParseIntText(const char* text, int32_t* out) {
  if (!text || !out) return -1;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  // A digit must follow the sign directly, so "-" and "+ 5" fail here; strtoll alone would return
  // 0 for them.
  const char* digits = p + (*p == '+' || *p == '-' ? 1 : 0);
  if (*digits < '0' || *digits > '9') return -1;
  // strtoll sets errno on overflow but does not clear it, so an older ERANGE would spoil the test
  // below.
  errno = 0;
  long long v = strtoll(p, nullptr, 10);
  // "3000000000" fits 64 bits and becomes INT32_MAX; for a number beyond 64 bits the sign picks
  // the bound.
  if (errno == ERANGE || v > INT32_MAX) v = (*p == '-') ? INT32_MIN : INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = static_cast<int32_t>(v);
  return 0;
}

namespace {
bool InRange(int32_t a, int32_t b) { return a >= 0 && a <= QonGDPTmc::kMax && b >= 0 && b <= QonGDPTmc::kMax; }
}  // namespace

int16_t QonGDPTmc::SetValues(int32_t a, int32_t b) {
  if (!InRange(a, b)) return -1;
  FactGrB = a;
  FactGbR = b;
  return 0;
}

QonGDPTmc::QonGDPTmc(const QonGDPTmc& o) : QonGDPBase(o) { SetValues(o.FactGrB, o.FactGbR); }

QonGDPTmc& QonGDPTmc::operator=(const QonGDPTmc& o) {
  QonGDPBase::operator=(o);
  SetValues(o.FactGrB, o.FactGbR);
  return *this;
}

int16_t QonGDPTmc::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t r = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &r);
  if (!s) return r;
  int32_t a = 0, b = 0;
  bool both = s->GetIntArray("FactGrB", &a, 1) == 1 && s->GetIntArray("FactGbR", &b, 1) == 1;
  // One bad factor clears both: 500 with 1000 gives 0 and 0, and the preset still becomes valid.
  if (!both || !InRange(a, b)) a = b = 0;
  FactGrB = a;
  FactGbR = b;
  valid = 1;
  return 0;
}

int16_t QonGDPTmc::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  if (!valid) return 0;
  if (!ini) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetInt("FactGrB", FactGrB, -1);
  if (r == 0) r = s.SetInt("FactGbR", FactGbR, -1);
  if (r == 0) r = ini->AddSection(&s, -1, true);
  return r;
}

const QonZIniEnumName QonGDPSetTmc::kMethodNames[] = {
    {"NONE", 0}, {"DEFAULT", 1}, {"CAMERA", 2}, {"SET", 3}, {nullptr, 0}};

int16_t QonGDPSetTmc::ReadIni(QonZIniFileIO* ini) {
  int16_t r = QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_TMC], kMethodNames);
  if (!GetAt(0)->valid) {
    QonGDPTmc* p = presets.GetAtForWrite(0);
    p->SetValues(0, 0);
    p->valid = 1;
  }
  return r;
}

int16_t QonGDPSetTmc::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_TMC], kMethodNames);
}

// The record is not used, so method 2 reads its own preset just as 1 and 3 do.
int16_t QonGDPSetTmc::SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo*) const {
  if (!param) return -1;
  int32_t m = method;
  if (m >= 1 && m <= 3) {
    const QonGDPTmc* p = GetAt(m);
    int32_t kind = 4;
    return param->SetTmcParam(2, &kind, &p->FactGrB, &p->FactGbR);
  }
  return param->SetTmcParam(0, nullptr, nullptr, nullptr);
}
