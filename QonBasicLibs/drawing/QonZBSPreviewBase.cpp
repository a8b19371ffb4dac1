// Preview drawing object: rendering from three cached renderings, the walk
// that makes the missing cells of one valid, preparation ahead of display.
#include "QonBasicLibs/drawing/QonZBSPreviewBase.h"

#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/QonZBSCornerPlacement.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"

namespace {

int32_t FloorTo(int32_t v, int32_t step) { return int32_t(QonZFloorDiv(v, step) * step); }
int32_t CeilTo(int32_t v, int32_t step) { return int32_t(-QonZFloorDiv(-int64_t(v), step) * step); }

QonZRect Grow(const QonZRect& r, int32_t by) { return QonZRect(r.left - by, r.top - by, r.right + by, r.bottom + by); }

std::vector<QonZRect> RectsOf(QonZRectList* list) {
  std::vector<QonZRect> v;
  for (int32_t i = 0, n = list->GetCount(); i < n; ++i) v.push_back(list->GetAt(i));
  return v;
}

// Replaces the list by its merged copy.
void MergeInPlace(QonZRectList* list) {
  QonZRectList merged = list->GetMerged();
  list->Clear();
  list->MoveAllFrom(&merged);
}

// Reorderings of the pair's three holders, under the pair's lock. The
// holders' objects move between slots without count changes.

// The cache at i comes to the front; the ones before it move back by one.
void MoveToFront(QonZBSPreviewBaseCachePair* pair, int32_t i) {
  QonZObjContents* c = pair->caches[i].object;
  for (int32_t k = i; k > 0; --k) pair->caches[k].object = pair->caches[k - 1].object;
  pair->caches[0].object = c;
}

// The cache at drop goes; the ones before it move back by one and the new
// cache (the caller's reference is taken over) takes the front.
void InsertFront(QonZBSPreviewBaseCachePair* pair, QonZObjContents* cache, int32_t drop) {
  QonZObjContents* gone = pair->caches[drop].object;
  for (int32_t k = drop; k > 0; --k) pair->caches[k].object = pair->caches[k - 1].object;
  pair->caches[0].object = cache;
  if (gone) qon::RefDrop(gone, true);
}

// The first cache with a rendering at the key; -1 when none.
int32_t FindAt(QonZBSPreviewBaseCachePair* pair, const QonZScaleOffset& key) {
  for (int32_t i = 0; i < QonZBSPreviewBaseCachePair::kCaches; ++i) {
    QonZBSPreviewBaseCache* c = pair->Get(i);
    if (c && c->HasRendering() && QonZBSPreviewBase::SamePlacement(c->placement, key)) return i;
  }
  return -1;
}

// Takes a reference for a holder slot that is written directly.
QonZObjContents* Referenced(QonZObjContents* obj) {
  qon::RefAdd(obj, true);
  return obj;
}

class PairLock {
public:
  explicit PairLock(QonZBSPreviewBaseCachePair* pair) : guard_(&pair->pairLock) {}

private:
  QonZSpinLockGuard guard_;
};

}  // namespace

// ---- caches ----

QonZTccb* QonZBSPreviewBaseCache::GetRendering() const { return static_cast<QonZTccb*>(rendering.object); }

void QonZBSPreviewBaseCache::SetRendering(QonZTccb* image) { rendering.SetLocked(image); }

QonZBSPreviewBaseCachePair::QonZBSPreviewBaseCachePair() {
  for (QonZObjRef& c : caches) c.SetLocked(new QonZBSPreviewBaseCache);
}

// ---- life ----

QonZBSPreviewBase::QonZBSPreviewBase() : pair_(new QonZBSPreviewBaseCachePair) {
  qon::RefAdd(pair_, true);
  EnableCache();
}

QonZBSPreviewBase::QonZBSPreviewBase(const QonZBSPreviewBase& other)
    : QonZBSBase(other), cacheOnly_(other.cacheOnly_), pair_(const_cast<QonZBSPreviewBase&>(other).TakePair()) {}

QonZBSPreviewBase::~QonZBSPreviewBase() {
  if (pair_) qon::RefDrop(pair_, true);
  pair_ = nullptr;
  ReleaseHeld();
}

QonZBSPreviewBaseCachePair* QonZBSPreviewBase::TakePair() {
  QonZSpinLockGuard g(&lock_);
  qon::RefAdd(pair_, true);
  return pair_;
}

int16_t QonZBSPreviewBase::DisposeCache() {
  auto* fresh = new QonZBSPreviewBaseCachePair;
  qon::RefAdd(fresh, true);
  QonZBSPreviewBaseCachePair* old;
  {
    QonZSpinLockGuard g(&lock_);
    old = pair_;
    pair_ = fresh;
  }
  bool allEmpty = true;
  {
    PairLock g(old);
    for (int32_t i = 0; i < QonZBSPreviewBaseCachePair::kCaches; ++i) {
      if (old->Get(i) && old->Get(i)->HasRendering()) allEmpty = false;
    }
  }
  qon::RefDrop(old, true);
  return allEmpty ? 1 : 0;
}

// ---- geometry ----

void QonZBSPreviewBase::GetRect(QonZRect* out) { GetSourceRect(out); }

void QonZBSPreviewBase::GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) {
  GetRect(out);
  if (out->IsEmpty()) {
    *out = QonZRect();
    return;
  }
  QonZScaleOffset t;
  GetPlacement(&t, outer);
  *out = t.TransformRect(*out);
}

QonZVector2 QonZBSPreviewBase::GetOffset() {
  QonZRect r;
  GetRect(&r);
  return QonZBSCornerOffset(placement_, r);
}

int16_t QonZBSPreviewBase::SetOffset(const QonZVector2& p) {
  QonZRect r;
  GetRect(&r);
  return QonZBSMoveCorner(&placement_, r, p);
}

int16_t QonZBSPreviewBase::SetScale(double scale) {
  QonZRect r;
  GetRect(&r);
  return QonZBSScaleAboutCorner(&placement_, r, scale);
}

int16_t QonZBSPreviewBase::ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) {
  return QonZBSExcludePlacedRect(this, list, outer);
}

int16_t QonZBSPreviewBase::ReadFrom(QonZFileFormat*, int32_t, int32_t, bool) { return -1; }

int16_t QonZBSPreviewBase::WriteTo(QonZFileFormat*, int32_t, int32_t, int32_t, int32_t, bool) { return -1; }

// ---- the derived class's part ----

int16_t QonZBSPreviewBase::SetCacheOnly(uint8_t on) {
  cacheOnly_ = on;
  return 0;
}

uint8_t QonZBSPreviewBase::IsCacheOnly() { return cacheOnly_; }

int16_t QonZBSPreviewBase::GetLookupKey(const QonZScaleOffset&, QonZScaleOffset*) { return -1; }

int16_t QonZBSPreviewBase::GetRenderKey(const QonZScaleOffset&, QonZScaleOffset*) { return -1; }

QonZTccb* QonZBSPreviewBase::RenderSource(const QonZRect&, QonZRect*, QonZProgress*) { return nullptr; }

int16_t QonZBSPreviewBase::OnRenderingDone() { return -1; }

// ---- the walk ----

// The rectangles of the region are taken in order. Each becomes a cell of
// rendering pixels, aligned to 128 and clipped to the image. A cell is made
// valid in the cache of the holder when that cache is at the key and has a
// rendering: the missing parts are drawn with 8-pixel margins, and the drawn
// part without its margins is copied in.
// Otherwise the first cell drawn makes a new cache from a copy of the drawn
// image. That cache takes the key at once, so the later cells of the same
// walk add to it: one cache per key.
int16_t QonZBSPreviewBase::MakeValid(QonZObjRef* holder, const QonZScaleOffset& placement, const QonZScaleOffset& key,
                                     QonZRectList* region, uint8_t* lacking, QonZRectList* drawn,
                                     QonZProgress* progress) {
  if (lacking) *lacking = 0;
  if (drawn) drawn->Clear();
  QonZRect source;
  GetSourceRect(&source);
  const QonZRect s = key.InverseTransformRect(source);
  const QonZScaleOffset toDestination = key.Compose(placement);
  for (const QonZRect& r : RectsOf(region)) {
    QonZRect e = toDestination.CoveringSourceRect(r);
    e = QonZRect(FloorTo(e.left, kCell), FloorTo(e.top, kCell), CeilTo(e.right, kCell), CeilTo(e.bottom, kCell)) & s;
    if (e.IsEmpty()) continue;
    auto* cache = static_cast<QonZBSPreviewBaseCache*>(holder->object);
    if (cache && cache->HasRendering() && SamePlacement(cache->placement, key)) {
      QonZRectList missing(e);
      missing.ExcludeList(&cache->valid);
      if (lacking) {
        if (missing.GetCount() > 0) {
          *lacking = 1;
          return 0;
        }
        continue;
      }
      int16_t status = 0;
      while (missing.GetCount() > 0) {
        MergeInPlace(&missing);
        const QonZRect m = missing.GetAt(0);
        const QonZRect v = Grow(m, kMargin) & s;
        QonZRect d;
        QonZTccb* image = RenderSource(v, &d, progress);
        if (!image) {
          status = -1;
          break;
        }
        const QonZRect drawnRect = d;
        d = Grow(d, -kMargin);
        if (d.IsEmpty()) d = QonZRect();
        d.UnionRect(m);
        // Only the trimmed part goes in: the margins may be less exact and
        // must not overwrite pixels that are valid already.
        const QonZRect copied = d & drawnRect;
        if (!copied.IsEmpty()) TccbCopyRect(image, copied, cache->GetRendering(), copied.GetTopLeft());
        QonZRectList fresh(d);
        fresh.ExcludeList(&cache->valid);
        cache->valid.MoveAllFrom(&fresh);
        missing.ExcludeRect(d);
        if (drawn) drawn->AddRect(d);
      }
      MergeInPlace(&cache->valid);
      if (drawn) MergeInPlace(drawn);
      if (status != 0) return -1;
    } else {
      if (lacking) {
        *lacking = 1;
        return 0;
      }
      const QonZRect v = Grow(e, kMargin) & s;
      QonZRect d;
      QonZTccb* image = RenderSource(v, &d, progress);
      if (!image) return -1;
      d = Grow(d, -kMargin);
      if (d.IsEmpty()) d = QonZRect();
      d.UnionRect(e);
      QonZTccb* copy = image->Clone(-1, 0, nullptr);
      if (!copy) return -1;
      auto* made = new QonZBSPreviewBaseCache;
      made->SetRendering(copy);
      made->placement = key;
      made->valid.AddTail(d);
      if (drawn) drawn->AddRect(d);
      holder->SetLocked(made);
    }
  }
  if (!lacking) {
    if (auto* cache = static_cast<QonZBSPreviewBaseCache*>(holder->object)) cache->placement = key;
  }
  return 0;
}

// ---- rendering ----

int16_t QonZBSPreviewBase::GetRendering(QonZObjRef* out, QonZScaleOffset* placement, QonZRectList* region,
                                        int32_t mode) {
  out->SetLocked(nullptr);
  QonZBSPreviewBaseCachePair* pair = TakePair();
  int16_t status = 0;
  {
    PairLock g(pair);
    QonZScaleOffset key;
    if (!cacheOnly_) {
      status = GetRenderKey(*placement, &key);
      if (status == 0) {
        int32_t found = -1;
        for (int32_t i = 0; i < QonZBSPreviewBaseCachePair::kCaches && found < 0; ++i) {
          QonZBSPreviewBaseCache* c = pair->Get(i);
          if (c && c->HasRendering() && (mode == 0 || SamePlacement(c->placement, key))) found = i;
        }
        // The cache handed out: the found one, or the one the walk made.
        bool use = true;
        if (found >= 0) {
          MoveToFront(pair, found);
          if (mode != 0) status = MakeValid(&pair->caches[0], *placement, key, region, nullptr, nullptr, nullptr);
        } else if (mode != 0) {
          QonZObjRef made;
          status = MakeValid(&made, *placement, key, region, nullptr, nullptr, nullptr);
          use = made.object != nullptr;
          if (status == 0 && use) InsertFront(pair, Referenced(made.object), 2);
        } else {
          status = MakeValid(&pair->caches[0], *placement, key, region, nullptr, nullptr, nullptr);
        }
        QonZBSPreviewBaseCache* front = pair->Get(0);
        if (status == 0 && use && front && front->HasRendering()) {
          out->SetLocked(front->GetRendering());
          *placement = front->placement.Compose(*placement);
        }
      }
      OnRenderingDone();
      if (status == 0 && !out->object) status = -1;
    } else {
      status = GetLookupKey(*placement, &key);
      const int32_t found = status == 0 ? FindAt(pair, key) : -1;
      if (found >= 0) {
        MoveToFront(pair, found);
        QonZBSPreviewBaseCache* front = pair->Get(0);
        out->SetLocked(front->GetRendering());
        *placement = front->placement.Compose(*placement);
      }
    }
  }
  qon::RefDrop(pair, true);
  return status;
}

bool QonZBSPreviewBase::Hold(QonZTccb* image) {
  QonZObjContents* obj = image;
  for (int32_t i = 0; i < heldCount_; ++i) {
    if (held_[i].object == obj) return true;
  }
  if (heldCount_ >= kMaxHeld) return false;
  held_[heldCount_++].SetLocked(obj);
  return true;
}

void QonZBSPreviewBase::ReleaseHeld() {
  for (int32_t i = 0; i < heldCount_; ++i) held_[i].SetLocked(nullptr);
  heldCount_ = 0;
}

int16_t QonZBSPreviewBase::PassDown(QonZList* results, const QonZRect& rect, void* display, int32_t mode) {
  if (QonZBSBase* below = GetPrevElement()) return below->Render(results, rect, display, mode);
  return QonZBSBase::Render(results, rect, display, mode);
}

int16_t QonZBSPreviewBase::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  const int32_t resolved = ResolveMode(mode);
  const auto* outer = static_cast<const QonZScaleOffset*>(display);
  if (!GetDisplayFlag()) return PassDown(results, update, display, mode);
  QonZRect placed;
  GetPlacedRect(&placed, outer);
  const QonZRect area = placed & update;
  if (area.IsEmpty()) return PassDown(results, update, display, mode);
  QonZScaleOffset where;
  GetPlacement(&where, outer);

  QonZObjRef rendering;
  // With its draw flag set and a table set made, the preview is drawn
  // through its tables (the level warning, a selection's shading): it is
  // laid over what lies beneath, as a transparent one is, since only a
  // layer above another reaches the painter with its tables.
  LookUpTableHolder* tables = GetLookUpTableHolder();
  const bool throughTables = GetDrawFlag() != 0 && tables != nullptr && tables->GetSet() != nullptr;
  if (IsTransparent() || throughTables) {
    QonZList local;
    int16_t st = PassDown(&local, area, display, mode);
    if (st != 0) {
      while (QonZListElement* e = local.RemoveHead()) delete e;
      return st;
    }
    QonZRectList region;
    for (QonZListElement* e = local.GetHead(); e && e != local.End(); e = e->next)
      region.AddTail(static_cast<QonZBSRenderingResultElement*>(e)->rect);
    st = GetRendering(&rendering, &where, &region, resolved);
    auto* image = static_cast<QonZTccb*>(rendering.object);
    if (image && Hold(image)) {
      const int32_t type = GetObjectType();
      LookUpTableHolder* holder = GetLookUpTableHolder();
      for (QonZListElement* e = local.GetHead(); e && e != local.End(); e = e->next)
        static_cast<QonZBSRenderingResultElement*>(e)->AppendRecord(where, image, resolved, type, holder);
    }
    while (QonZListElement* e = local.RemoveHead()) results->AddTail(e);
    if (st != 0) return st;
  } else {
    QonZRectList region(area);
    const int16_t st = GetRendering(&rendering, &where, &region, resolved);
    if (st != 0) return st;
    auto* image = static_cast<QonZTccb*>(rendering.object);
    // Without a rendering, or with every holder of this rendering taken, the
    // element below renders the whole request: no result may show an image
    // that nothing holds until EndRender.
    if (!image || !Hold(image)) return PassDown(results, update, display, mode);
    results->AddTail(new QonZBSRenderingResultElement(area, where, image, resolved, GetObjectType(), nullptr));
  }
  QonZRect pieces[4];
  const int n = QonZRect::SubtractRect(pieces, update, area);
  for (int k = 0; k < n; ++k) {
    const int16_t st = PassDown(results, pieces[k], display, mode);
    if (st != 0) return st;
  }
  return 0;
}

int16_t QonZBSPreviewBase::EndRender() {
  ReleaseHeld();
  if (!GetCacheFlag()) DisposeCache();
  return QonZBSBase::EndRender();
}

// ---- preparation ahead of display ----

int16_t QonZBSPreviewBase::PrepareRendering(QonZRectList* region, const QonZScaleOffset* outer, QonZRectList* out,
                                            QonZProgress* progress, int32_t /*mode*/) {
  if (!cacheOnly_) return -1;
  QonZRect placed;
  GetPlacedRect(&placed, outer);
  QonZRectList clipped;
  for (const QonZRect& r : RectsOf(region)) {
    const QonZRect c = r & placed;
    if (!c.IsEmpty()) clipped.AddTail(c);
  }
  QonZScaleOffset where;
  GetPlacement(&where, outer);
  if (out) out->Clear();
  if (clipped.GetCount() == 0) return 0;
  QonZScaleOffset key;
  int16_t status = GetRenderKey(where, &key);
  if (status != 0) return status;

  QonZBSPreviewBaseCachePair* pair = TakePair();
  QonZObjRef work;
  {
    PairLock g(pair);
    const int32_t found = FindAt(pair, key);
    if (found >= 0) {
      QonZBSPreviewBaseCache* c = pair->Get(found);
      QonZObjRef probe(c);
      uint8_t lacking = 0;
      if (MakeValid(&probe, where, key, &clipped, &lacking, nullptr, progress) == 0 && !lacking) {
        status = 1;  // nothing to draw
      } else if (QonZTccb* copy = c->GetRendering()->Clone(-1, 0, nullptr)) {
        auto* w = new QonZBSPreviewBaseCache;
        w->SetRendering(copy);
        w->placement = c->placement;
        for (const QonZRect& r : RectsOf(&c->valid)) w->valid.AddTail(r);
        work.SetLocked(w);
      } else {
        status = -1;
      }
    }
  }
  if (status == 0) status = MakeValid(&work, where, key, &clipped, nullptr, out, progress);
  if (status == 0) {
    PairLock g(pair);
    const int32_t found = FindAt(pair, key);
    if (work.object) InsertFront(pair, Referenced(work.object), found >= 0 ? found : 2);
  }
  qon::RefDrop(pair, true);
  OnRenderingDone();
  if (status == 1) return 0;
  // A failed or cancelled drawing keeps nothing, so nothing was drawn.
  if (status != 0 && out) out->Clear();
  if (status == 0 && out) {
    QonZScaleOffset own;
    GetPlacement(&own, nullptr);
    const QonZScaleOffset toLayer = key.Compose(own);
    std::vector<QonZRect> rects = RectsOf(out);
    out->Clear();
    for (const QonZRect& r : rects) out->AddTail(toLayer.TransformRect(r));
  }
  return status;
}

int16_t QonZBSPreviewBase::GetValidRects(QonZRectList* out, const QonZScaleOffset* outer) {
  out->Clear();
  QonZScaleOffset where;
  GetPlacement(&where, outer);
  QonZScaleOffset key;
  if (GetLookupKey(where, &key) != 0) return 0;
  const QonZScaleOffset toDestination = key.Compose(where);
  std::vector<QonZRect> rects;
  QonZBSPreviewBaseCachePair* pair = TakePair();
  {
    PairLock g(pair);
    const int32_t found = FindAt(pair, key);
    if (found >= 0) rects = RectsOf(&pair->Get(found)->valid);
  }
  qon::RefDrop(pair, true);
  QonZRect placed;
  GetPlacedRect(&placed, outer);
  for (const QonZRect& r : rects) {
    const QonZRect c = toDestination.TransformRect(r) & placed;
    if (!c.IsEmpty()) out->AddTail(c);
  }
  return 0;
}

// ---- hit tests ----

int16_t QonZBSPreviewBase::HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                                        const QonZScaleOffset* outer, const QonZRect* margins) {
  if (!query || query->GetCount() == 0) return 0;
  QonZBSBase* below = GetPrevElement();
  auto passOn = [&] {
    return below ? below->HitTestRects(indices, count, query, precise, outer, margins)
                 : QonZBSBase::HitTestRects(indices, count, query, precise, outer, margins);
  };
  if (!GetDisplayFlag()) return passOn();
  QonZRect placed;
  GetPlacedRect(&placed, outer);
  QonZRect area = placed;
  if (margins)
    area = QonZRect(placed.left - margins->left, placed.top - margins->top, placed.right + margins->right,
                    placed.bottom + margins->bottom);
  bool hit = false;
  for (const QonZRect& r : RectsOf(query)) {
    if (!(r & area).IsEmpty()) hit = true;
  }
  if (!hit) return passOn();
  indices[0] = GetElementIndex();
  ++*count;
  if (!below) return 0;
  if (precise && IsTransparent()) return below->HitTestRects(indices + 1, count, query, precise, outer, margins);
  QonZRectList rest;
  for (const QonZRect& r : RectsOf(query)) {
    QonZRect pieces[4];
    const int n = QonZRect::SubtractRect(pieces, r, placed);
    for (int k = 0; k < n; ++k) rest.AddTail(pieces[k]);
  }
  return below->HitTestRects(indices + 1, count, &rest, precise, outer, margins);
}
