// The common resource layer and its lookups.
#include "Brelmonte/TccbResMgr.h"

#include <cstring>

#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"

TccbResMgr::~TccbResMgr() { TccbResMgr::Clear(); }

int32_t TccbResMgr::FindIndex(const QonZStringEx2& name) {
  if (!m_layer || !name.GetString()) return -1;
  for (int32_t i = 0, n = m_layer->GetCount(); i < n; ++i) {
    QonZBSBase* e = m_layer->GetElement(i);
    const char* own = e ? e->GetName() : nullptr;
    if (own && std::strcmp(own, name.GetString()) == 0) return i;
  }
  return -1;
}

QonZBSBase* TccbResMgr::GetElement(int32_t index) {
  if (!m_layer || index < 0 || index >= m_layer->GetCount()) return nullptr;
  return m_layer->GetElement(index);
}

int16_t TccbResMgr::Register(QonZLayer* layer) {
  if (!layer) return kNoLayer;
  QonZLayer* copy = layer->Clone();
  if (!copy) return kNoLayer;
  Clear();
  m_layer = copy;
  return 0;
}

QonZTccb* TccbResMgr::FindTile(const QonZStringEx2& name) {
  QonZBSBase* e = GetElement(FindIndex(name));
  if (!e || e->GetObjectType() != QonZBSBitmap::kType) return nullptr;
  return static_cast<QonZBSBitmap*>(e)->GetTccb(-1);
}

void TccbResMgr::Clear() {
  delete m_layer;
  m_layer = nullptr;
}

int32_t TccbResMgr::GetCount() { return m_layer ? m_layer->GetCount() : 0; }

QonZLayer* TccbResMgr::GetImage(const QonZStringEx2&) { return nullptr; }
