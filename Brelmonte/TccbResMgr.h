// Base of the resource managers: one common layer of named drawing objects,
// kept as a private clone of what was registered.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"

class QonZBSBase;
class QonZLayer;
class QonZTccb;

class TccbResMgr {
public:
  static constexpr int16_t kNoLayer = -10007;

  TccbResMgr() = default;
  TccbResMgr(const TccbResMgr&) = delete;
  TccbResMgr& operator=(const TccbResMgr&) = delete;
  virtual ~TccbResMgr();

  // Index of the first element whose name equals name exactly, or -1.
  virtual int32_t FindIndex(const QonZStringEx2& name);
  // The element at index of the held layer, or null.
  virtual QonZBSBase* GetElement(int32_t index);
  // Deletes the layer held so far and keeps a clone of the given one; 0, or
  // kNoLayer for null (the old layer is kept then).
  virtual int16_t Register(QonZLayer* layer);
  // The tiled image of the bitmap element with that name, or null.
  virtual QonZTccb* FindTile(const QonZStringEx2& name);
  // Deletes the held layer.
  virtual void Clear();
  virtual int32_t GetCount();
  bool IsLoaded() const { return m_layer != nullptr; }
  // A named image of a derived manager; none in the base.
  virtual QonZLayer* GetImage(const QonZStringEx2& name);

protected:
  QonZLayer* m_layer = nullptr;
};
