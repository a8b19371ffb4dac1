// The drawing object of an image that is expensive to compute (the develop
// preview). It holds no pixels of its own: it keeps ready renderings of its
// image for the three most recently used placements, each a tiled image with
// the placement it was made for and the rectangles already valid in it, and
// has the derived class draw only the missing 128-pixel cells (with 8-pixel
// margins) through RenderSource.
//
// The cache pair is shared between copies of a preview and used from more
// than one thread: every lookup and change of the three caches runs under the
// pair's one-byte spin lock. GetRendering holds that lock while it draws;
// PrepareRendering draws into a copy outside the lock and swaps it in, so
// renderings already handed out never change under their readers.
//
// Rendering images handed out in results are held until EndRender (at most
// 64 per rendering); when all 64 holders are taken, a request is rendered by
// the element below rather than handing out an image nobody holds.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"

class QonZProgress;
class QonZTccb;

// One ready rendering: the image (held through its QonZObjContents part;
// empty = no rendering), the key placement it was made for, and the
// rectangles of the image that are valid, in rendering pixels.
class QonZBSPreviewBaseCache : public QonZObjContents {
public:
  QonZBSPreviewBaseCache() = default;
  ~QonZBSPreviewBaseCache() override = default;
  QonZBSPreviewBaseCache(const QonZBSPreviewBaseCache&) = delete;
  QonZBSPreviewBaseCache& operator=(const QonZBSPreviewBaseCache&) = delete;

  QonZTccb* GetRendering() const;
  bool HasRendering() const { return rendering.object != nullptr; }
  // Holds the image (null: drops the rendering).
  void SetRendering(QonZTccb* image);

  QonZObjRef rendering;
  QonZScaleOffset placement;
  QonZRectList valid;
};

// Three caches ordered from the most recently used to the least, under a lock
// byte of their own. A new pair holds three new, empty caches.
class QonZBSPreviewBaseCachePair : public QonZObjContents {
public:
  static constexpr int32_t kCaches = 3;

  QonZBSPreviewBaseCachePair();
  ~QonZBSPreviewBaseCachePair() override = default;
  QonZBSPreviewBaseCachePair(const QonZBSPreviewBaseCachePair&) = delete;
  QonZBSPreviewBaseCachePair& operator=(const QonZBSPreviewBaseCachePair&) = delete;

  QonZBSPreviewBaseCache* Get(int32_t index) const {
    return static_cast<QonZBSPreviewBaseCache*>(caches[index].object);
  }

  uint8_t pairLock = 0;
  QonZObjRef caches[kCaches];
};

class QonZBSPreviewBase : public QonZBSBase {
public:
  static constexpr int32_t kType = 100;
  static constexpr int32_t kMaxHeld = 64;
  // Cells are aligned to this many rendering pixels ...
  static constexpr int32_t kCell = 128;
  // ... and drawn with this margin on every side.
  static constexpr int32_t kMargin = 8;

  QonZBSPreviewBase();
  // Shares the other's cache pair; held images start empty.
  QonZBSPreviewBase(const QonZBSPreviewBase& other);
  QonZBSPreviewBase& operator=(const QonZBSPreviewBase&) = delete;
  ~QonZBSPreviewBase() override;

  int32_t GetObjectType() override { return kType; }
  // The result of GetSourceRect.
  void GetRect(QonZRect* out) override;
  // The own rectangle through the placement (and the outer one when given).
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override;
  // A new pair of three empty caches replaces the shared one: 1 when all
  // three old caches were empty, else 0.
  int16_t DisposeCache() override;
  // Previews are not streamed: -1.
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;
  // The top-left corner of GetRect through the placement.
  QonZVector2 GetOffset() override;
  // Moves the placement so that the corner lands on offset.
  int16_t SetOffset(const QonZVector2& offset) override;
  // Changes the scale about the corner.
  int16_t SetScale(double scale) override;
  // display: the outer placement (const QonZScaleOffset*) or null.
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override;
  // Releases the held images; DisposeCache when the cache flag is clear.
  int16_t EndRender() override;
  // Unless transparent, removes the placed rectangle from the list; then
  // passes the call to the element above.
  int16_t ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) override;
  // Hit by its placed rectangle (grown by the margins); tests no pixels.
  int16_t HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                       const QonZScaleOffset* outer, const QonZRect* margins) override;

  // Cache-only mode: renderings are looked up, never made. 0.
  virtual int16_t SetCacheOnly(uint8_t on);
  virtual uint8_t IsCacheOnly();
  // In cache-only mode, makes the rendering for the outer placement valid
  // over the region ahead of display, drawing outside the pair's lock; out
  // (when given) receives what was drawn, in the coordinates of the
  // object's layer (its own placement, not the outer one). -1 when not in
  // cache-only mode; 0 without drawing when the region is valid already.
  // progress (or null) goes to RenderSource: a drawing it cancels fails,
  // and then nothing of this call is kept, not even cells drawn before it.
  // mode is not used here.
  virtual int16_t PrepareRendering(QonZRectList* region, const QonZScaleOffset* outer, QonZRectList* out,
                                   QonZProgress* progress, int32_t mode);
  // The valid rectangles of the rendering that matches the outer placement,
  // in outer coordinates and clipped to the placed rectangle; empty when no
  // cache matches. 0.
  virtual int16_t GetValidRects(QonZRectList* out, const QonZScaleOffset* outer);
  // The full rectangle of the image in the object's own coordinates.
  virtual QonZRect* GetSourceRect(QonZRect* out) = 0;
  // Finds or makes a rendering for the placement (in: where the object is
  // drawn; out: rendering pixels to destination) over the region. out
  // receives the rendering image, or stays empty.
  virtual int16_t GetRendering(QonZObjRef* out, QonZScaleOffset* placement, QonZRectList* region, int32_t mode);
  // The placement at which a rendering may be looked up: -1 here.
  virtual int16_t GetLookupKey(const QonZScaleOffset& placement, QonZScaleOffset* key);
  // The placement at which a rendering is made (rendering pixels to the
  // object's own coordinates): -1 here.
  virtual int16_t GetRenderKey(const QonZScaleOffset& placement, QonZScaleOffset* key);
  // Draws the image over rect (rendering pixels) into a tiled image whose
  // pixel coordinates are rendering pixels, and sets out to the part that
  // holds the drawing. The image stays the derived class's; null here, and
  // null when progress (null: none) cancels the drawing.
  virtual QonZTccb* RenderSource(const QonZRect& rect, QonZRect* out, QonZProgress* progress);
  // Told when a rendering or a preparation is over: -1 here (not used).
  virtual int16_t OnRenderingDone();

  // The number of rendering images held for the open rendering.
  int32_t GetHeldCount() const { return heldCount_; }
  // Two placements match when their rounded offsets and 16.16 scales agree.
  static bool SamePlacement(const QonZScaleOffset& a, const QonZScaleOffset& b) { return !(a != b); }

private:
  // Makes the rendering in holder valid over the region (see the source);
  // with lacking given only asks whether any cell lacks valid pixels.
  int16_t MakeValid(QonZObjRef* holder, const QonZScaleOffset& placement, const QonZScaleOffset& key,
                    QonZRectList* region, uint8_t* lacking, QonZRectList* drawn, QonZProgress* progress);
  // Holds the image for the open rendering; false when all holders are in
  // use and it is not held yet.
  bool Hold(QonZTccb* image);
  void ReleaseHeld();
  // The pair, with a reference added under the object's lock byte (the
  // caller releases it).
  QonZBSPreviewBaseCachePair* TakePair();
  // Renders the request through the element below, or records a result.
  int16_t PassDown(QonZList* results, const QonZRect& rect, void* display, int32_t mode);

  uint8_t cacheOnly_ = 0;
  QonZObjRef held_[kMaxHeld];
  int32_t heldCount_ = 0;
  uint8_t lock_ = 0;
  QonZBSPreviewBaseCachePair* pair_ = nullptr;
};
