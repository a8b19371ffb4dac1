// The control resource manager: one resource layer of named drawing objects
// (bitmaps), kept as the manager's own copy of what it was given, with
// lookups by name and by position.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"

class QonZBSBase;
class QonZLayer;
class QonZTccb;

class TccbResMgr {
public:
  static constexpr int16_t kNoLayer = -10007;
  // A copy of the source layer could not be made.
  static constexpr int16_t kCopyFailed = -10008;
  // Positions of GetElement besides 0 and above.
  static constexpr int32_t kCurrent = -1, kLast = -2, kAfterCurrent = -3;

  TccbResMgr() = default;
  TccbResMgr(const TccbResMgr&) = delete;
  TccbResMgr& operator=(const TccbResMgr&) = delete;
  virtual ~TccbResMgr();

  // Position of the first element whose name equals name byte for byte (an
  // element without a name matches only the empty name), or -1.
  virtual int32_t FindElement(const QonZStringEx2& name);
  // The element at position (kCurrent, kLast, kAfterCurrent or a 0-based
  // index), or null.
  virtual QonZBSBase* GetElement(int32_t position);
  // Keeps a copy of source (the caller keeps source) in place of the held
  // layer: 0; kNoLayer for null and kCopyFailed when no copy can be made,
  // both keeping the held layer.
  virtual int16_t SetResourceLayer(QonZLayer* source);
  // The tiled image of the bitmap element with that name, or null.
  virtual QonZTccb* GetElementImage(const QonZStringEx2& name);
  virtual void ReleaseResourceLayer();
  virtual int32_t GetElementCount();
  virtual bool HasResourceLayer();
  // A further resource layer of a derived manager by kind; none here.
  virtual QonZLayer* GetResourceLayer(const QonZStringEx2& kind);

  // Older names of the same operations.
  int32_t FindIndex(const QonZStringEx2& name) { return FindElement(name); }
  int16_t Register(QonZLayer* layer) { return SetResourceLayer(layer); }
  QonZTccb* FindTile(const QonZStringEx2& name) { return GetElementImage(name); }
  void Clear() { ReleaseResourceLayer(); }
  int32_t GetCount() { return GetElementCount(); }
  bool IsLoaded() { return HasResourceLayer(); }
  QonZLayer* GetImage(const QonZStringEx2& kind) { return GetResourceLayer(kind); }

protected:
  QonZLayer* m_layer = nullptr;
};
