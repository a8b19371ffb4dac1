// Point list operations of the polygon.
#include "QonBasicLibs/core/QonZPolygon2.h"

QonZVector2 QonZPolygon2::GetPoint(int32_t index) {
  const QonZVector2* p = list_.GetValueAt(index);
  return p ? *p : QonZVector2();
}

QonZVector2 QonZPolygon2::RemoveHead() {
  QonZPolygon2Element* e = list_.RemoveHead();
  if (!e) return QonZVector2();
  const QonZVector2 p = e->value;
  delete e;
  return p;
}

void QonZPolygon2::RemoveAll() {
  for (int32_t n = list_.GetCount(); n > 0; --n) RemoveHead();
}
