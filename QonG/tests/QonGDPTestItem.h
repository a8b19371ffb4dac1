// A small preset item and set for the tests of the group frame: a real value
// "A" in 0..10 (default 1, reset 0.5) and an integer "B" in 0..100.
#pragma once

#include <stdexcept>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPGroupText.h"
#include "QonG/QonGDPSetTemplate.h"

namespace qon_test {

struct TestItem : QonGDPBase {
  // Copies throw once this many more copies have been made (-1: never).
  static inline int throwAfter = -1;

  TestItem() = default;
  TestItem(const TestItem& o) : QonGDPBase(o) {
    if (throwAfter >= 0 && throwAfter-- == 0) throw std::runtime_error("copy fails");
    SetValues(o.a, o.b);
  }
  TestItem& operator=(const TestItem& o) {
    QonGDPBase::operator=(o);
    SetValues(o.a, o.b);
    return *this;
  }
  int16_t SetValues(double na, int32_t nb) {
    if (!(na >= 0.0 && na <= 10.0) || nb < 0 || nb > 100) return -1;
    a = na;
    b = nb;
    return 0;
  }
  void ResetValues() {
    a = 0.5;
    b = 0;
  }
  int16_t ReadIni(QonZIniFileIO* ini, const char* sub) {
    int16_t r = 0;
    QonZIniFileIOSection* s = BeginReadPreset(ini, sub, &r);
    if (!s) return r;
    double na = 1.0;
    int32_t nb = 0;
    if (s->GetDoubleArray("A", &na, 1) < 1) na = 1.0;
    if (s->GetIntArray("B", &nb, 1) < 1) nb = 0;
    if (SetValues(na, nb) != 0) SetValues(1.0, 0);
    valid = 1;
    return 0;
  }
  int16_t WriteIni(QonZIniFileIO* ini, const char* sub) const {
    if (!valid) return 0;
    QonZIniFileIOSection s;
    s.SetName(sub);
    int16_t r = s.SetDouble("A", a, -1);
    if (r == 0) r = s.SetInt("B", b, -1);
    if (r == 0) r = ini->AddSection(&s, -1, true);
    return r;
  }

  double a = 1.0;
  int32_t b = 0;
};

// Four methods like the green-balance group; M = 1, method 2 automatic.
struct TestSet : QonGDPSetTemplate<TestItem, QonGDPTypeDefine::_TMC_METHOD, 4, 1> {
  bool IsAutoMethod(int32_t m) const override { return m == 2; }
  TestSet* Dup() const { return new (std::nothrow) TestSet(*this); }
};

inline const QonZIniEnumName kTestMethods[] = {
    {"NONE", 0}, {"DEFAULT", 1}, {"CAMERA", 2}, {"SET", 3}, {nullptr, 0}};

inline const QonGDPGroupInfo kTestGroup = {"TestItem", "TestSet", 4, 1, "TMC_DEFAULT", "TMC_METHOD", "TMC_", "METHOD", 2};

}  // namespace qon_test
