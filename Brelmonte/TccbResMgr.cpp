// The resource layer and its lookups.
#include "Brelmonte/TccbResMgr.h"

#include <cstring>

#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"

// Owns a single cloned layer and answers lookups in it by name or position. SetResourceLayer
// replaces the layer, FindElement turns a name into an index, and GetElement turns an index or a
// special position into the element. Returned elements belong to the layer and die when it is
// replaced or released.
TccbResMgr::~TccbResMgr() {
  delete m_layer;
  m_layer = nullptr;
}

int32_t TccbResMgr::FindElement(const QonZStringEx2& name) {
  if (!m_layer) return -1;
  const char* want = name.GetString();
  const size_t wantLength = want ? std::strlen(want) : 0;
  for (int32_t i = 0, n = m_layer->GetCount(); i < n; ++i) {
    QonZBSBase* e = m_layer->GetElement(i);
    if (!e) continue;
    const char* own = e->GetName();
    if (!own || !*own) {
      if (wantLength == 0) return i;
      continue;
    }
    if (want && std::strlen(own) == wantLength && std::memcmp(own, want, wantLength) == 0) return i;
  }
  return -1;
}

QonZBSBase* TccbResMgr::GetElement(int32_t position) {
  if (!m_layer) return nullptr;
  const int32_t n = m_layer->GetCount(), current = m_layer->GetCurrentIndex();
  int32_t i = position;
  if (position == kCurrent) i = current;
  else if (position == kLast) i = n - 1;
  else if (position == kAfterCurrent) i = current >= 0 ? current + 1 : -1;
  else if (position < 0) return nullptr;
  return i >= 0 && i < n ? m_layer->GetElement(i) : nullptr;
}

int16_t TccbResMgr::SetResourceLayer(QonZLayer* source) {
  if (!source) return kNoLayer;
  // Cloning comes before the delete, so a failed copy keeps the old layer, and the held layer
  // itself may be passed as source.
  QonZLayer* copy = source->Clone();
  if (!copy) return kCopyFailed;
  delete m_layer;
  m_layer = copy;
  return 0;
}

QonZTccb* TccbResMgr::GetElementImage(const QonZStringEx2& name) {
  const int32_t i = FindElement(name);
  if (i < 0) return nullptr;
  QonZBSBase* e = GetElement(i);
  // The type check is what makes the cast below valid, since a layer can hold other kinds of
  // drawing objects.
  if (!e || e->GetObjectType() != QonZBSBitmap::kType) return nullptr;
  return static_cast<QonZBSBitmap*>(e)->GetTccb(-1);
}

void TccbResMgr::ReleaseResourceLayer() {
  delete m_layer;
  m_layer = nullptr;
}

int32_t TccbResMgr::GetElementCount() { return m_layer ? m_layer->GetCount() : 0; }

bool TccbResMgr::HasResourceLayer() { return m_layer != nullptr; }

QonZLayer* TccbResMgr::GetResourceLayer(const QonZStringEx2&) { return nullptr; }
