// The rendering shared by drawing objects that paint their content into a
// private cache image (polygons and GDI drawings).
#include "QonBasicLibs/drawing/QonZBSCachedObject.h"

#include <algorithm>

#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

namespace {

// Renders an object by painting its visible part into a private image and adding that image to the
// result list. Render maps the update into cache pixels, rounds it out to 128-pixel cells, paints
// those missing from valid_ and lets the elements below fill the rest. valid_ and cacheTransform_
// describe the pixels of image_, so they have to be kept in step under guard_. A render that
// paints sets rendering_, which blocks disposal until EndRender clears it. Locks are taken in the
// order guard_, then the image's; the discard callback arrives holding the image's and only tries
// guard_.
int32_t FloorCell(int32_t v) {
  return static_cast<int32_t>(QonZFloorDiv(v, QonZBSCachedObject::kCell) * QonZBSCachedObject::kCell);
}

int32_t CeilCell(int32_t v) {
  // Rounds up by negating around the floor division, so 129 gives 256. Inputs above 2147483520
  // would round to 2^31, which int32_t cannot hold, hence the 64-bit arithmetic and the cap.
  const int64_t c = -QonZFloorDiv(-static_cast<int64_t>(v), QonZBSCachedObject::kCell) * QonZBSCachedObject::kCell;
  return static_cast<int32_t>(std::min<int64_t>(c, INT32_MAX));
}

// Deletes an image through its section under its own lock (which ends with it).
void DeleteImage(QonZTccb* t) {
  if (!t) return;
  t->GetLock()->Lock();
  QonZTccbSection* s = t->GetSection();
  // A successful delete takes the lock away with the image, so it is released here only when the
  // image still exists.
  if (!s || s->DeleteTccb(t) != 0) t->GetLock()->Unlock();
}

}  // namespace

QonZBSCachedObject::QonZBSCachedObject(QonZTccb* cache) {
  Adopt(cache);
  EnableCache();
}

QonZBSCachedObject::QonZBSCachedObject(const QonZBSCachedObject& other) : QonZBSBase(other) {
  auto& src = const_cast<QonZBSCachedObject&>(other);
  // Held over the whole copy so that rectangles, transform and pixels all come from the same state
  // of the source.
  std::lock_guard<std::recursive_mutex> lock(src.guard_);
  QonZRectList copy;
  src.GetValidRects(&copy);
  valid_.MoveAllFrom(&copy);
  cacheTransform_ = src.cacheTransform_;
  if (src.image_) {
    QonZRecursiveLockGuard imageLock(src.image_->GetLock());
    QonZTccbSection* s = src.image_->GetSection();
    // Adopt registers the copy, not the source, as the duplicate's owner. Without a section the
    // copy has no image, and its Render then only passes calls down.
    Adopt(s ? s->DuplicateTccb(src.image_, -1, 0, nullptr) : nullptr);
  }
  rendering_.store(src.rendering_.load());
}

QonZBSCachedObject::~QonZBSCachedObject() {
  std::lock_guard<std::recursive_mutex> lock(guard_);
  DeleteImage(image_);
  image_ = nullptr;
  valid_.Clear();
}

void QonZBSCachedObject::Adopt(QonZTccb* tccb) {
  image_ = tccb;
  if (!tccb) return;
  tccb->SetDiscardCallback(&QonZBSCachedObject::DisposeRequestFunc, this);
  tccb->TakeNextSerial();
}

QonZTccb* QonZBSCachedObject::GetCache() {
  std::lock_guard<std::recursive_mutex> lock(guard_);
  return image_;
}

QonZScaleOffset QonZBSCachedObject::GetCacheTransform() {
  std::lock_guard<std::recursive_mutex> lock(guard_);
  return cacheTransform_;
}

// Takes no lock itself; the copy constructor calls it with the source's guard_ held. It appends,
// so rectangles already in out stay.
void QonZBSCachedObject::GetValidRects(QonZRectList* out) {
  const int32_t n = valid_.GetCount();
  for (int32_t i = 0; i < n; ++i) out->AddTail(valid_.GetAt(i));
}

int QonZBSCachedObject::DisposeRequestFunc(void* owner, QonZTccb* tccb) {
  auto* o = static_cast<QonZBSCachedObject*>(owner);
  // The caller holds the image's lock; a render holding ours may be waiting
  // for it, so ours is only tried: a busy object refuses.
  if (!o || !o->guard_.try_lock()) return 1;
  // An image that is not the owner's current cache is refused, so a request for it cannot empty
  // the current one.
  const int result = tccb == o->image_ ? o->DisposeLocked() : 1;
  o->guard_.unlock();
  return result;
}

int16_t QonZBSCachedObject::DisposeCache() {
  std::lock_guard<std::recursive_mutex> lock(guard_);
  return DisposeLocked();
}

// The caller holds guard_. Through the discard callback the image's lock is already held too, so
// the Lock below nests.
int16_t QonZBSCachedObject::DisposeLocked() {
  if (!image_) return 1;
  QonZTccb* old = image_;
  old->GetLock()->Lock();
  if (rendering_.load(std::memory_order_acquire)) {
    old->GetLock()->Unlock();
    return 1;
  }
  // Cleared before the clone is tried: if that fails, the old image stays but counts as unpainted,
  // and later renders paint it again.
  valid_.Clear();
  QonZRect vr;
  old->GetRect(&vr);
  // The replacement is made before the old image is deleted, so a failure leaves image_ usable.
  QonZTccb* fresh = vr.IsEmpty() ? nullptr : old->CloneEmpty(-1, 0, nullptr);
  if (!fresh) {
    old->GetLock()->Unlock();
    return 1;
  }
  QonZTccbSection* s = old->GetSection();
  if (!s || s->DeleteTccb(old) != 0) old->GetLock()->Unlock();
  Adopt(fresh);
  return 0;
}

void QonZBSCachedObject::GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) {
  QonZRect r;
  GetRect(&r);
  QonZScaleOffset p;
  GetPlacement(&p, outer);
  *out = r.IsEmpty() ? r : p.TransformRect(r);
}

int16_t QonZBSCachedObject::PassDown(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  if (QonZBSBase* below = GetPrevElement()) return below->Render(results, update, display, mode);
  return QonZBSBase::Render(results, update, display, mode);
}

int16_t QonZBSCachedObject::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  const auto* w = static_cast<const QonZScaleOffset*>(display);
  const int32_t chosen = ResolveMode(mode);
  const bool secondary = !forcedPrimary_ && secondaryRequested_;
  const double s = secondary ? secondary_.resolution : primary_.resolution;
  QonZBSSize limit;
  GetSizeOfBSObject(&limit);

  if (!HasContent() || !display_) return PassDown(results, update, display, mode);
  QonZRect d;
  GetPlacedRect(&d, w);
  const QonZRect v = RendersWholeRect() ? d : d & update;
  if (v.IsEmpty()) return PassDown(results, update, display, mode);

  QonZScaleOffset p;
  GetPlacement(&p, w);
  double k = CacheFactor(d, s, limit);

  std::unique_lock<std::recursive_mutex> lock(guard_);
  // Mode 0 keeps the cache's resolution (for some objects only when there
  // is a cache to keep).
  const bool keep = chosen == 0 && (!ModeZeroNeedsPixels() || HoldsPixels());
  // Makes q below come out at the cache's own scale: with placement scale 3 and cache scale 1.5, k
  // is 2 and q is 3 / 2 = 1.5.
  if (keep) k = p.GetScale() / cacheTransform_.GetScale();
  // The placement is split in two: q takes object coordinates to cache pixels without an offset, t
  // takes cache pixels to the destination. Moving the object therefore changes only t and the
  // painted pixels stay usable.
  QonZScaleOffset t;
  if (t.Set(k, p.GetOffset()) != 0) t = QonZScaleOffset();
  QonZScaleOffset q;
  if (q.SetXY(p.GetScale() / t.GetScale(), 0, 0) != 0) q = QonZScaleOffset();

  const QonZRect nv = t.InverseTransformRect(v);
  // Whole cells are painted so that small scrolls find their pixels ready: 100 to 300 becomes 0 to
  // 384. The next step cuts the cells back to the object's own area.
  QonZRect n(FloorCell(nv.left), FloorCell(nv.top), CeilCell(nv.right), CeilCell(nv.bottom));
  n = n & t.InverseTransformRect(d);

  if (!image_) return PassDown(results, update, display, mode);
  bool addN = true;
  if (!(cacheTransform_ != q)) {
    if (keep) {
      // Mode 0 shows what the cache holds: nothing painted joins the list.
      addN = false;
    } else {
      // Only what valid_ lacks is painted: if 0 to 384 is wanted and 0 to 256 is held, just 256 to
      // 384 is.
      QonZRectList missing(n);
      missing.ExcludeList(&valid_);
      rendering_.store(1, std::memory_order_release);
      while (missing.GetCount() > 0) {
        const QonZRect r = missing.RemoveHead();
        if (r.IsEmpty()) continue;
        const int16_t st = PaintToTccb(image_, Grown(r), q);
        // Leaves before n joins valid_, so an area whose painting failed is painted again next
        // time.
        if (st != 0) return st;
      }
    }
  } else {
    // The old rectangles were painted with another transform; they go even
    // when a rendering in progress keeps the image itself.
    if (DisposeLocked() != 0) valid_.Clear();
    // Set after DisposeLocked, which would refuse while the flag is up.
    rendering_.store(1, std::memory_order_release);
    const int16_t st = PaintToTccb(image_, Grown(n), q);
    if (st != 0) return st;
  }
  image_->TakeNextSerial();
  // Records n without the paint margin; the margin's pixels are not counted as valid.
  if (addN) valid_.AddRect(n);
  cacheTransform_ = q;
  QonZTccb* const image = image_;
  // The elements below are rendered without guard_ held, so the results use the image pointer
  // saved above.
  lock.unlock();

  // The parts of the update outside d, as up to four disjoint strips. For u (0,0,100,100) and d
  // (20,30,60,70) they are (0,0,100,30) above, (0,30,20,70) left, (60,30,100,70) right and
  // (0,70,100,100) below.
  QonZRect pieces[4];
  int np = 0;
  const QonZRect& u = update;
  if (QonZRect::Intersects(u, d)) {
    if (u.top < d.top && d.top < u.bottom) pieces[np++] = QonZRect(u.left, u.top, u.right, d.top);
    const int32_t top = std::max(u.top, d.top), bottom = std::min(u.bottom, d.bottom);
    if (u.left < d.left && d.left < u.right) pieces[np++] = QonZRect(u.left, top, d.left, bottom);
    if (u.left < d.right && d.right < u.right) pieces[np++] = QonZRect(d.right, top, u.right, bottom);
    if (u.top < d.bottom && d.bottom < u.bottom) pieces[np++] = QonZRect(u.left, d.bottom, u.right, u.bottom);
  } else {
    pieces[np++] = u;
  }

  int16_t status = 0;
  // A transparent object has the area rendered from below first and lays its image over each
  // result; an opaque one adds its own result and never asks the elements below for v.
  if (IsTransparent()) {
    QonZList below;
    status = PassDown(&below, v, display, mode);
    if (status == 0) {
      while (QonZListElement* e = below.RemoveHead()) {
        auto* el = static_cast<QonZBSRenderingResultElement*>(e);
        // A result with no free record is still handed on, without this image.
        if (el->count < QonZBSRenderingResultElement::kMaxRecords)
          el->AppendRecord(t, image, chosen, GetObjectType(), GetLookUpTableHolder());
        results->AddTail(el);
      }
    }
    below.DeleteAll();
  } else {
    AddRenderingResult(results, v, t, image, chosen, GetObjectType(), nullptr);
  }
  for (int i = 0; i < np && status == 0; ++i) status = PassDown(results, pieces[i], display, mode);
  return status;
}

double QonZBSCachedObject::CacheFactor(const QonZRect& d, double s, QonZBSSize limit) {
  const double ws = double(d.Width()) * s, hs = double(d.Height()) * s;
  // With s = 1, a 4000 x 1000 rectangle and a 2000 x 2000 limit, k is max(2, 0.5) = 2, giving a
  // 2000 x 500 cache. A limit with a zero or negative side is ignored.
  if (limit.width > 0 && limit.height > 0 && (ws > limit.width || hs > limit.height))
    return std::max(ws / limit.width, hs / limit.height);
  return 1.0 / s;
}

bool QonZBSCachedObject::HoldsPixels() {
  if (!image_) return false;
  QonZRect r;
  image_->GetRect(&r);
  return !r.IsEmpty();
}

QonZRect QonZBSCachedObject::Grown(const QonZRect& r) {
  const int32_t m = PaintMargin();
  return m == 0 ? r : QonZRect(r.left - m, r.top - m, r.right + m, r.bottom + m);
}

int16_t QonZBSCachedObject::EndRender() {
  // Has to come before DisposeCache, which refuses while the flag is set. Objects without the
  // cache flag give up their pixels here after each rendering.
  rendering_.store(0, std::memory_order_release);
  if (!GetCacheFlag()) DisposeCache();
  return QonZBSBase::EndRender();
}

int16_t QonZBSCachedObject::ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) {
  if (!IsTransparent()) {
    QonZRect r;
    GetPlacedRect(&r, outer);
    list->ExcludeRect(r);
  }
  if (QonZBSBase* above = GetNextElement()) return above->ExcludeCoveredAreas(list, outer);
  return 0;
}

bool QonZBSCachedObject::CacheHolds(const QonZRect& rect, const QonZScaleOffset& q) {
  if (cacheTransform_ != q) return false;
  const int32_t n = valid_.GetCount();
  // Overlap with one valid rectangle is enough, not full coverage; HitTestRects asks only about
  // the area of a single query pixel.
  for (int32_t i = 0; i < n; ++i)
    if (QonZRect::Intersects(valid_.GetAt(i), rect)) return true;
  return false;
}

// Writes this element's index at indices[0] and hands indices + 1 down, so the array needs room
// for every hit. count is added to, not set.
int16_t QonZBSCachedObject::HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                                         const QonZScaleOffset* outer, const QonZRect* margins) {
  if (!query || query->GetCount() == 0) return 0;
  QonZBSBase* below = GetPrevElement();
  if (!HasContent() || !display_) {
    if (below) return below->HitTestRects(indices, count, query, precise, outer, margins);
    return QonZBSBase::HitTestRects(indices, count, query, precise, outer, margins);
  }
  QonZRect placed;
  GetPlacedRect(&placed, outer);
  QonZRect d = placed;
  if (margins) d = QonZRect(d.left - margins->left, d.top - margins->top, d.right + margins->right,
                            d.bottom + margins->bottom);
  bool hit = false;
  const int32_t nq = query->GetCount();
  for (int32_t i = 0; i < nq && !hit; ++i) hit = QonZRect::Intersects(query->GetAt(i), d);

  // Pixels are looked at only when the query comes down to a single 1 x 1 piece; otherwise the
  // rectangle hit stands.
  if (hit && GetCacheFlag() && precise && IsTransparent()) {
    QonZRect one;
    int32_t kept = 0;
    for (int32_t i = 0; i < nq; ++i) {
      const QonZRect c = query->GetAt(i) & d;
      if (!c.IsEmpty()) {
        one = c;
        ++kept;
      }
    }
    std::lock_guard<std::recursive_mutex> lock(guard_);
    if (kept == 1 && one.Width() == 1 && one.Height() == 1 && image_) {
      QonZScaleOffset p;
      GetPlacement(&p, outer);
      // At scale 1 a cache pixel is one destination unit, so the cache serves only if it was
      // painted at the placement's own scale.
      QonZScaleOffset t(1.0, p.GetOffset());
      QonZScaleOffset q(p.GetScale(), QonZVector2(0, 0));
      const QonZRect px = t.InverseTransformRect(one);
      QonZTccb* probe = nullptr;
      bool usable = true;
      if (!CacheHolds(px, q)) {
        // Painted into a throwaway image so that the cache keeps its pixels and transform. If the
        // clone or the painting fails, the rectangle hit stands.
        probe = image_->CloneEmpty(-1, 0, nullptr);
        const QonZRect grown(px.left - 10, px.top - 10, px.right + 10, px.bottom + 10);
        if (!probe || PaintToTccb(probe, grown, q) != 0) usable = false;
      }
      QonZTccb* source = probe ? probe : image_;
      if (usable && source->GetBytesPerPixel() == 4) {
        bool any = false;
        for (int32_t y = px.top; y < px.bottom && !any; ++y)
          for (int32_t x = px.left; x < px.right && !any; ++x) {
            uint8_t pixel[4] = {};
            // One pixel with a non-zero fourth byte makes the hit; if all are zero, the object
            // counts as missed and the query goes below unchanged.
            if (source->GetPixel(x, y, pixel) == 0 && pixel[3] != 0) any = true;
          }
        hit = any;
      }
      if (probe) DeleteImage(probe);
      else image_->TakeNextSerial();
    }
  }

  if (!hit) {
    if (below) return below->HitTestRects(indices, count, query, precise, outer, margins);
    return QonZBSBase::HitTestRects(indices, count, query, precise, outer, margins);
  }
  indices[0] = GetElementIndex();
  *count += 1;
  if (!below) return 0;
  if (precise && IsTransparent()) return below->HitTestRects(indices + 1, count, query, precise, outer, margins);
  QonZRectList rest;
  for (int32_t i = 0; i < nq; ++i) {
    QonZRect parts[4];
    // Subtracts placed, not the widened d: margins make the object easier to hit but hide nothing.
    // With placed (0,0,100,100) and margins of 5, a query at (102,50,103,51) hits and is still
    // passed down whole.
    const int m = QonZRect::SubtractRect(parts, query->GetAt(i), placed);
    for (int j = 0; j < m; ++j) rest.AddTail(parts[j]);
  }
  return below->HitTestRects(indices + 1, count, &rest, precise, outer, margins);
}
