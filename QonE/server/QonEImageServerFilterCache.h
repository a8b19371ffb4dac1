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
// A pull asked to fill while it reads (SetFillWhileRead) fills an empty
// cache as its lines pass instead: it takes each line from the source,
// writes it into the cache image and hands it on, so that the source and
// the reader work side by side. The cache counts as filled once the last
// line has passed; a pull that ends before that leaves it empty.
//
// Threads: the busy byte serialises ReadRect ... ReleaseTccb, Invalidate and
// TakeOverFrom (a display thread pulling while another thread invalidates
// after a parameter change), and a pull that fills while it reads from its
// BeginRect until its last line or EndRect, as long as a fill would hold
// it. Other pulls read a copy-on-write duplicate of the cache image, so they
// read their lines without the lock. Invalidate refuses (0xFFFF) rather
// than waits while the cache is busy.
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
  // The next pull, when the cache is empty, fills the cache while it reads
  // (above): the source's bounds and the pull's rectangle, row by row, the
  // rows outside the pull's before its first line and after its last one;
  // a cache that holds data serves the pull as usual. Applies to that one
  // BeginRect. The puller must not open another read of this cache before
  // its EndRect.
  void SetFillWhileRead(bool on) { fillWhileRead_ = on; }

private:
  // Fills a rectangle of the cache image from the source.
  int16_t Fill(const QonZRect& rect, int32_t pixelSize, QonZProgress* progress);
  QonZTccb* CacheImage();
  void TakeOverLocked(QonEImageServerFilterCache* old);
  // BeginRect of a pull that fills while it reads, with the busy byte held;
  // the byte is released when it fails.
  int16_t BeginFillingPull(const QonZRect& area, const QonZRect& pull, int32_t pixelSize, QonZProgress* progress);
  // The next line of such a pull: from the source into line and the image.
  int16_t ReadFillingLine(void* line);
  // Ends such a pull's fill (the pull itself stays open until EndRect): the
  // image counts as filled when complete, else it is dropped; releases the
  // busy byte. The writer's or the source's EndRect status.
  int16_t EndFillingPull(bool complete);

  QonZRectList cached_;
  QonZObjRef cacheImage_;
  int32_t cachedPixelSize_ = 0;
  QonZTccbLineAccess lineReader_;
  QonZObjRef pullImage_;
  int32_t pullRow_ = 0;
  QonZRect pullRect_;
  QonZBuffer<uint8_t> skipLine_;
  uint8_t busy_ = 0;
  bool fillWhileRead_ = false;
  // A pull that fills while it reads: its writer into the cache image, the
  // area it fills (the pull's rectangle and the source's bounds), the
  // source's next row and its line.
  enum class FillingPull : uint8_t { kNone, kOpen, kDone };
  FillingPull filling_ = FillingPull::kNone;
  QonZTccbLineAccess fillWriter_;
  QonZRect fillArea_;
  int32_t fillRow_ = 0;
  QonZBuffer<uint8_t> fillLine_;
  int32_t fillPixelSize_ = 0;
};
