// Cache node: keeps what its source produced in a tile image, with the list
// of rectangles the image holds, so that later pulls of the same area come
// from the tile image instead of the upstream chain. The develop-chain
// manager invalidates caches when parameters change and hands a cache's
// content to the matching cache of a rebuilt chain (TakeOverFrom).
//
// The first read fills the whole image (the source's bounds). Later reads
// compute only the missing rectangles of a cheap source, or the whole area
// in one pass of a costly one. A change of the source's pixel size empties
// the cache at the next read.
//
// Threads: the busy byte serialises ReadRect ... ReleaseTccb, Invalidate and
// TakeOverFrom (a display thread pulling while another thread invalidates
// after a parameter change). Pulls read a copy-on-write duplicate of the
// cache image, so they read their lines without the lock. Invalidate
// refuses (0xFFFF) rather than waits while the cache is busy.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonE/server/QonEImageServerFilter.h"

class QonEImageServerFilterCache : public QonEImageServerFilter {
public:
  static constexpr int32_t kClassId = 0x13E;

  QonEImageServerFilterCache() = default;
  ~QonEImageServerFilterCache() override;

  int32_t GetClassId() override { return kClassId; }
  // ReadRect, then the pull reads a duplicate of the cache image.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The next line (a null buffer skips it); 1 when the user cancelled.
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;
  int16_t GetRequestedRect(QonZRect* out) override;

  // Brings the rectangle (and the source's bounds) into the cache image. On
  // success the busy lock stays held until ReleaseTccb.
  int16_t ReadRect(const QonZRect* rect, QonZProgress* progress) override;
  // The cache image (null when none), valid until ReleaseTccb.
  QonZTccb* GetTccb() override;
  // Releases the busy lock; the cache image stays. 0.
  int16_t ReleaseTccb() override;
  bool IsCostlySource() override { return false; }
  // Takes over a duplicate of an old cache node's image and rectangles (its
  // class id must be 0x13E, else 0xFFFF); noWait non-zero tries the locks
  // once (0xFFFF when busy). An empty old cache empties this one.
  int16_t TakeOverFrom(QonEImageServer* oldNode, int32_t noWait) override;

  // Forgets a rectangle (null: everything); 0xFFFF while busy.
  virtual int16_t Invalidate(const QonZRect* rect);
  // Invalidate for each rectangle (null list: everything). 0.
  virtual int16_t InvalidateList(QonZRectList* list);
  virtual bool HasCachedData();

private:
  // Fills a rectangle of the cache image from the source.
  int16_t Fill(const QonZRect& rect, int32_t pixelSize, QonZProgress* progress);
  QonZTccb* CacheImage();
  void TakeOverLocked(QonEImageServerFilterCache* old);

  QonZRectList cached_;
  QonZObjRef cacheImage_;
  int32_t cachedPixelSize_ = 0;
  QonZTccbLineAccess lineReader_;
  QonZObjRef pullImage_;
  int32_t pullRow_ = 0;
  QonZRect pullRect_;
  QonZBuffer<uint8_t> skipLine_;
  uint8_t busy_ = 0;
};
