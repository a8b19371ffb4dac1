// Shared images of the bitmap surfaces.
#include "QonBasicLibs/drawing/QonZTccbElement.h"

#include <new>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

QonZTccbElement::QonZTccbElement(QonZTccb* tccb) { tccb_.SetLocked(tccb); }

QonZTccbElement* QonZTccbElement::Create(QonZTccb* tccb) {
  if (!tccb) return nullptr;
  return new (std::nothrow) QonZTccbElement(tccb);
}

void QonZTccbElement::Release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

QonZTccb* QonZTccbElement::GetData() const { return static_cast<QonZTccb*>(tccb_.object); }

void QonZTccbElement::GetRect(QonZRect* out) const {
  if (QonZTccb* t = GetData()) {
    t->GetRect(out);
    return;
  }
  *out = QonZRect(0, 0, 0, 0);
}

QonZTccb* QonZTccbElement::GetFiltered(const QonZRect& /*rect*/) const { return GetData(); }

int16_t QonZTccbElement::InvalidateFiltered(const QonZRect* /*rect*/) { return 1; }

bool QonZTccbElement::IsSameContent(const QonZTccbElement* other) const {
  return other && other->GetData() == GetData();
}

QonZTccb* QonZTccbElement::MakeWritable(QonZTccbElement** slot) {
  QonZTccbElement* e = slot ? *slot : nullptr;
  if (!e) return nullptr;
  if (e->GetCount() <= 1) return e->GetData();
  QonZTccb* src = e->GetData();
  QonZTccb* copy = nullptr;
  {
    QonZRecursiveLockGuard g(src->GetLock());
    copy = src->GetSection()->DuplicateTccb(src, -1, 0, nullptr);
  }
  if (!copy) return nullptr;
  QonZTccbElement* own = Create(copy);
  if (!own) {
    copy->GetSection()->DeleteTccb(copy);
    return nullptr;
  }
  own->filter_ = e->filter_;
  *slot = own;
  e->Release();
  return copy;
}
