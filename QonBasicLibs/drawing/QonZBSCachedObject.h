// The rendering shared by drawing objects that paint their content into a
// private cache image (polygons and GDI drawings): the cache grows in
// 128-pixel cells as parts of the object come into view, stays while the
// scale stays, and is given up when the tile store asks for memory and no
// rendering is using it.
//
// The view placement of Render is the void* argument of QonZBSBase::Render,
// read as a const QonZScaleOffset* (null: none).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"

class QonZTccb;

class QonZBSCachedObject : public QonZBSBase {
public:
  static constexpr int32_t kCell = 128;

  // Adopts the cache image (4 bytes a pixel, made by the caller in a section
  // of the tile store) and sets the cache flag.
  explicit QonZBSCachedObject(QonZTccb* cache);
  // Copies the valid list and cache transform; the cache is a duplicate
  // sharing the source's pixels.
  QonZBSCachedObject(const QonZBSCachedObject& other);
  ~QonZBSCachedObject() override;

  // 1 (refused) while a rendering uses the cache or when it holds no
  // pixels; else the cache is replaced by an empty one and 0.
  int16_t DisposeCache() override;
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override;
  int16_t EndRender() override;
  int16_t ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) override;
  int16_t HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                       const QonZScaleOffset* outer, const QonZRect* margins) override;
  // GetRect mapped through the placement (composed with the outer one).
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override;

  // Paints the content for rect (cache pixels) with q (object coordinates to
  // cache pixels); the other pixels are left alone.
  virtual int16_t PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) = 0;

  // Registered with every cache image: the owner's DisposeCache when the
  // image is its cache, else 1. Called by the tile store's discard walk.
  static int DisposeRequestFunc(void* owner, QonZTccb* tccb);

  QonZTccb* GetCache();
  QonZScaleOffset GetCacheTransform();
  // A copy of the valid rectangles, in order.
  void GetValidRects(QonZRectList* out);
  bool IsRenderingCache() const { return rendering_.load(std::memory_order_acquire) != 0; }

protected:
  // Whether the object has content to render at all (polygon: a non-empty
  // rectangle; GDI drawings: always).
  virtual bool HasContent() = 0;
  // Whether a rendering shows the whole placed rectangle instead of only
  // its visible part.
  virtual bool RendersWholeRect() { return false; }
  // The cache-to-destination scale k for the placed rectangle d at
  // resolution s under the size limit: 1 / s, or what keeps the cache
  // within the limit.
  virtual double CacheFactor(const QonZRect& d, double s, QonZBSSize limit);
  // Whether mode 0 keeps the cache's resolution only when it holds pixels
  // (else it renders as the other modes do).
  virtual bool ModeZeroNeedsPixels() { return false; }
  // Pixels added on each side of every rectangle handed to PaintToTccb.
  virtual int32_t PaintMargin() { return 0; }

private:
  // Registers this object with the image and takes a new serial.
  void Adopt(QonZTccb* tccb);
  // DisposeCache with the object's lock held.
  int16_t DisposeLocked();
  int16_t PassDown(QonZList* results, const QonZRect& update, void* display, int32_t mode);
  // Whether the cache's pixels at rect are up to date for q.
  bool CacheHolds(const QonZRect& rect, const QonZScaleOffset& q);
  // Whether the cache image has pixels (a non-empty valid rectangle).
  bool HoldsPixels();
  QonZRect Grown(const QonZRect& r);

  QonZRectList valid_;
  QonZScaleOffset cacheTransform_;
  std::atomic<uint8_t> rendering_{0};
  QonZTccb* image_ = nullptr;
  // Guards image_, cacheTransform_ and the test-and-set of rendering_; the
  // discard walk only tries it, since it already holds the image's lock.
  std::recursive_mutex guard_;
};

// The owner callback of the tiled images of text, GDI and polygon objects,
// under the name the base library gives it: the same function.
inline constexpr int (*QonZBSImageOwnerCallback)(void*, QonZTccb*) = &QonZBSCachedObject::DisposeRequestFunc;
