// Cache node over a tile image and its list of cached rectangles.
#include "QonE/server/QonEImageServerFilterCache.h"

#include <cstring>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEEngineObjects.h"

// Keeps the source's pixels in a tile image, with cached_ listing which rectangles of it are
// valid, and serves lines from there. BeginRect goes one of two ways: ReadRect fills what is
// missing and the pull reads a duplicate of the image, or, when fillWhileRead_ is set and nothing
// usable is cached, rows are stored and handed to the caller in the same pass. The busy byte
// guards image and list and is held across calls: from ReadRect's success to ReleaseTccb, and from
// BeginFillingPull to EndFillingPull. The destructor ends an open filling pull first, which closes
// the source and releases that byte.
QonEImageServerFilterCache::~QonEImageServerFilterCache() {
  if (filling_ == FillingPull::kOpen) EndFillingPull(false);
  pullImage_.SetLocked(nullptr);
  lineReader_.Close();
  cacheImage_.SetLocked(nullptr);
  cached_.Clear();
}

// The holder's lock covers only the read of the pointer and no reference is added here, so a
// caller that uses the image must hold the busy byte.
QonZTccb* QonEImageServerFilterCache::CacheImage() {
  QonZSpinLockGuard g(&cacheImage_.lock);
  return static_cast<QonZTccb*>(cacheImage_.object);
}

int16_t QonEImageServerFilterCache::GetRequestedRect(QonZRect* out) {
  if (out == nullptr) return kFail;
  *out = pullRect_;
  return 0;
}

// Runs with the busy byte held. The callers list the rectangle in cached_ only on success, so rows
// written before a failure do not count as cached.
int16_t QonEImageServerFilterCache::Fill(const QonZRect& rect, int32_t pixelSize, QonZProgress* progress) {
  QonZTccb* image = CacheImage();
  if (image == nullptr) {
    image = CreateEngineTccb(pixelSize);
    if (image == nullptr) return kFail;
    cacheImage_.SetLocked(image);
  } else if (image->GetBytesPerPixel() != pixelSize) {
    return kFail;
  }
  int16_t st = QonEImageServerFilter::BeginRect(&rect, progress);
  if (st != 0) return st;
  {
    QonZTccbLineAccess access;
    st = access.Open(image, 1, true, &rect);
    if (st == 0) {
      QonZBuffer<uint8_t> line;
      const int64_t bytes = int64_t{access.GetLineLength()} * pixelSize;
      if (bytes < 1 || bytes > INT32_MAX || line.Alloc(static_cast<int32_t>(bytes), true) == nullptr) st = kFail;
      for (int32_t y = rect.top; st == 0 && y < rect.bottom; ++y) {
        st = QonEImageServerFilter::ReadLine(line.GetData());
        if (st == 0) st = access.WriteLine(line.GetData());
      }
      access.Close();
    }
  }
  // Reached after a failed read or write too, since the source was opened above; the earlier
  // failure is the one returned.
  const int16_t ended = QonEImageServerFilter::EndRect();
  return st != 0 ? st : ended;
}

// Success returns with the busy byte still taken, and the caller must give it back with
// ReleaseTccb once it is done with the image. On failure it is already released.
int16_t QonEImageServerFilterCache::ReadRect(const QonZRect* rect, QonZProgress* progress) {
  QonZSpinLockTake(&busy_);
  QonZRect r;
  ResolveRect(&r, rect, false);
  QonZRect bounds;
  GetBounds(&bounds);
  // A request for a small corner still asks for the whole bounds, and one that reaches beyond them
  // widens the area.
  const QonZRect area = bounds.GetUnionRect(r);
  const int32_t pixelSize = GetBytesPerPixel();
  int16_t st = 0;

  if (pixelSize == cachedPixelSize_ && CacheImage() != nullptr) {
    QonZRectList missing(area);
    missing.ExcludeList(&cached_);
    if (missing.GetCount() > 0) {
      // The source's cost decides, not the cache's own (reading it is cheap).
      if (!QonEImageServerFilter::IsCostlySource()) {
        QonZRectList merged = missing.GetMerged();
        const int32_t n = merged.GetCount();
        for (int32_t i = 0; i < n && st == 0; ++i) {
          const QonZRect m = merged.GetAt(i);
          st = Fill(m, pixelSize, progress);
          if (st == 0) {
            // Only the part not yet listed is added, so these pieces bring no overlaps into
            // cached_.
            QonZRectList piece(m);
            piece.ExcludeList(&cached_);
            cached_.MoveAllFrom(&piece);
          }
        }
        QonZRectList tidy = cached_.GetMerged();
        cached_.Clear();
        cached_.MoveAllFrom(&tidy);
      } else {
        st = Fill(area, pixelSize, progress);
        if (st == 0) cached_.AddRect(area);
      }
    }
  } else {
    // First use, or the source's pixel size changed: start afresh.
    cached_.Clear();
    cacheImage_.SetLocked(nullptr);
    // Stays 0 when the fill fails, so a later call with a positive pixel size does not match and
    // starts afresh again.
    cachedPixelSize_ = 0;
    st = pixelSize > 0 ? Fill(area, pixelSize, progress) : kFail;
    if (st == 0) {
      cached_.AddTail(area);
      cachedPixelSize_ = pixelSize;
    }
  }
  if (st != 0) QonZSpinLockRelease(&busy_);
  return st;
}

QonZTccb* QonEImageServerFilterCache::GetTccb() { return CacheImage(); }

int16_t QonEImageServerFilterCache::ReleaseTccb() {
  QonZSpinLockRelease(&busy_);
  return 0;
}

// Entered with the busy byte taken. Success keeps it until EndFillingPull; each failure path
// releases it, the last one through EndFillingPull.
int16_t QonEImageServerFilterCache::BeginFillingPull(const QonZRect& area, const QonZRect& pull, int32_t pixelSize,
                                                     QonZProgress* progress) {
  cached_.Clear();
  cacheImage_.SetLocked(nullptr);
  cachedPixelSize_ = 0;
  QonZTccb* image = CreateEngineTccb(pixelSize);
  if (image == nullptr) {
    QonZSpinLockRelease(&busy_);
    return kFail;
  }
  cacheImage_.SetLocked(image);
  int16_t st = QonEImageServerFilter::BeginRect(&area, progress);
  if (st != 0) {
    cacheImage_.SetLocked(nullptr);
    QonZSpinLockRelease(&busy_);
    return st;
  }
  // Set only once the source is open, because EndFillingPull closes it.
  filling_ = FillingPull::kOpen;
  fillArea_ = area;
  fillPixelSize_ = pixelSize;
  // An image row, while pullRow_ counts from the pull's top.
  fillRow_ = area.top;
  pullRect_ = pull;
  pullRow_ = 0;
  st = fillWriter_.Open(image, 1, true, &area);
  const int64_t bytes = int64_t{fillWriter_.GetLineLength()} * pixelSize;
  if (st == 0 && (bytes < 1 || bytes > INT32_MAX || fillLine_.Alloc(static_cast<int32_t>(bytes), true) == nullptr))
    st = kFail;
  if (st != 0) {
    EndFillingPull(false);
    return st;
  }
  return 0;
}

int16_t QonEImageServerFilterCache::ReadFillingLine(void* line) {
  // The source's rows up to the pull's next one go into the image; after
  // the pull's last row, the rest of the area as well.
  const int32_t wanted = pullRow_ + pullRect_.top;
  // With an area of rows 0 to 99 and a pull of rows 40 to 59, the first call reads rows 0 to 40
  // and delivers row 40; the twentieth reads rows 59 to 99 and delivers row 59.
  const int32_t last = wanted + 1 == pullRect_.bottom ? fillArea_.bottom : wanted + 1;
  uint8_t* row = fillLine_.GetData();
  int16_t st = 0;
  while (st == 0 && fillRow_ < last) {
    st = QonEImageServerFilter::ReadLine(row);
    if (st == 0) st = fillWriter_.WriteLine(row);
    if (st == 0 && fillRow_ == wanted && line)
      std::memcpy(line, row + size_t(pullRect_.left - fillArea_.left) * size_t(fillPixelSize_),
                  size_t(pullRect_.Width()) * size_t(fillPixelSize_));
    ++fillRow_;
  }
  if (st != 0) {
    EndFillingPull(false);
    return st;
  }
  ++pullRow_;
  // The area becomes cached with the pull's last line, not at EndRect, and a failure to close
  // shows up as that line's status.
  if (fillRow_ == fillArea_.bottom) return EndFillingPull(true);
  return 0;
}

// kDone makes further ReadLine calls fail until EndRect resets the state. Image and list are
// settled before the busy byte is released, so the next holder finds either the whole area or an
// empty cache.
int16_t QonEImageServerFilterCache::EndFillingPull(bool complete) {
  filling_ = FillingPull::kDone;
  const int16_t closed = fillWriter_.Close();
  const int16_t ended = QonEImageServerFilter::EndRect();
  if (complete && closed == 0 && ended == 0) {
    cached_.AddTail(fillArea_);
    cachedPixelSize_ = fillPixelSize_;
  } else {
    cached_.Clear();
    cacheImage_.SetLocked(nullptr);
  }
  QonZSpinLockRelease(&busy_);
  return closed != 0 ? closed : ended;
}

int16_t QonEImageServerFilterCache::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  QonZRect r;
  ResolveRect(&r, rect, false);
  // A pull opened again before its EndRect ends the one before.
  if (filling_ != FillingPull::kNone) EndRect();
  // The flag serves one pull only. The test for an empty cache is made under the busy byte, which
  // BeginFillingPull then takes over.
  if (fillWhileRead_) {
    fillWhileRead_ = false;
    QonZSpinLockTake(&busy_);
    QonZRect bounds;
    GetBounds(&bounds);
    const int32_t pixelSize = GetBytesPerPixel();
    const bool empty = cached_.GetCount() == 0 || CacheImage() == nullptr || pixelSize != cachedPixelSize_;
    lineReader_.Close();
    pullImage_.SetLocked(nullptr);
    if (empty && pixelSize > 0 && !r.IsEmpty()) return BeginFillingPull(bounds.GetUnionRect(r), r, pixelSize, progress);
    // ReadRect takes the busy byte itself, so it must be free before the call below.
    QonZSpinLockRelease(&busy_);
  }
  int16_t st = ReadRect(&r, progress);
  if (st != 0) return st;
  // The pull reads its own duplicate, so the busy byte can be released here and is not held until
  // EndRect.
  if (QonZTccb* image = GetTccb()) pullImage_.SetLocked(image->Clone(-1, 0, nullptr));
  ReleaseTccb();
  pullRect_ = r;
  lineReader_.Close();
  auto* pull = static_cast<QonZTccb*>(pullImage_.object);
  st = lineReader_.Open(pull, 1, false, &r);
  if (st == 0) {
    // The duplicate's pixel size: the cache's own may change once the busy
    // lock is released.
    const int64_t bytes = int64_t{lineReader_.GetLineLength()} * pull->GetBytesPerPixel();
    if (bytes < 1 || bytes > INT32_MAX || skipLine_.Alloc(static_cast<int32_t>(bytes), true) == nullptr) st = kFail;
  }
  if (st != 0) {
    lineReader_.Close();
    pullImage_.SetLocked(nullptr);
    return st;
  }
  SetProgress(progress, r.Height());
  pullRow_ = 0;
  return 0;
}

int16_t QonEImageServerFilterCache::ReadLine(void* line) {
  if (filling_ == FillingPull::kOpen) return ReadFillingLine(line);
  // Past the last line, or after a failed one.
  if (filling_ == FillingPull::kDone) return kFail;
  const int16_t st = lineReader_.ReadLine(line ? line : skipLine_.GetData());
  if (st != 0) return st;
  // The pixels are already in the buffer when the progress step decides the returned status.
  return StepProgress(pullRow_++);
}

int16_t QonEImageServerFilterCache::EndRect() {
  // A pull read to its last line is already kDone and keeps its cached area; only one still open
  // is thrown away.
  if (filling_ != FillingPull::kNone) {
    // A pull that ends early: what its source gave so far is not kept.
    const int16_t st = filling_ == FillingPull::kOpen ? EndFillingPull(false) : 0;
    filling_ = FillingPull::kNone;
    fillLine_.Alloc(0, true);
    return st;
  }
  const int16_t closed = lineReader_.Close();
  const int16_t st = EndProgress();
  pullImage_.SetLocked(nullptr);
  skipLine_.Alloc(0, true);
  return closed != 0 ? closed : st;
}

// Does not wait: while a read or a filling pull holds the busy byte it fails with nothing removed,
// and the caller has to ask again.
int16_t QonEImageServerFilterCache::Invalidate(const QonZRect* rect) {
  if (!QonZSpinLockTry(&busy_)) return kFail;
  if (rect) {
    // The image stays while any rectangle is left. Old pixels of the removed part remain in it,
    // but are written over once ReadRect finds that part missing.
    cached_.ExcludeRect(*rect);
    if (cached_.GetCount() == 0) cacheImage_.SetLocked(nullptr);
  } else {
    cached_.Clear();
    cacheImage_.SetLocked(nullptr);
  }
  QonZSpinLockRelease(&busy_);
  return 0;
}

// Each rectangle takes the busy byte for itself, so a reader may come in between two of them.
int16_t QonEImageServerFilterCache::InvalidateList(QonZRectList* list) {
  if (list == nullptr) return Invalidate(nullptr);
  const int32_t n = list->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    const QonZRect r = list->GetAt(i);
    Invalidate(&r);
  }
  return 0;
}

bool QonEImageServerFilterCache::HasCachedData() { return cached_.GetCount() > 0 && CacheImage() != nullptr; }

// Both busy bytes must be held. The old node keeps its content, and the pixel size comes along
// because ReadRect starts afresh when it differs.
void QonEImageServerFilterCache::TakeOverLocked(QonEImageServerFilterCache* old) {
  cached_.Clear();
  if (old->HasCachedData()) {
    QonZTccb* image = old->CacheImage();
    cacheImage_.SetLocked(image->Clone(-1, 0, nullptr));
    const int32_t n = old->cached_.GetCount();
    for (int32_t i = 0; i < n; ++i) cached_.AddTail(old->cached_.GetAt(i));
    cachedPixelSize_ = old->cachedPixelSize_;
    // A rectangle must not be listed without an image behind it, so a failed duplicate empties the
    // list.
    if (cacheImage_.object == nullptr) cached_.Clear();
  } else {
    cacheImage_.SetLocked(nullptr);
  }
}

int16_t QonEImageServerFilterCache::TakeOverFrom(QonEImageServer* oldNode, int32_t noWait) {
  // By its class, not its class id alone: a gate in front of a cache answers
  // the cache's id.
  auto* old = oldNode && oldNode->GetClassId() == kClassId ? dynamic_cast<QonEImageServerFilterCache*>(oldNode)
                                                           : nullptr;
  if (old == nullptr) return kFail;
  // Must come before the locking: with noWait the second try would find this node's own byte
  // already taken.
  if (old == this) return 0;
  // This node's busy byte as well as the old one's: a display thread may be
  // reading this cache while the chain manager hands the old content over.
  if (noWait) {
    if (!QonZSpinLockTry(&old->busy_)) return kFail;
    if (!QonZSpinLockTry(&busy_)) {
      QonZSpinLockRelease(&old->busy_);
      return kFail;
    }
  } else {
    // Two takeovers in opposite directions that each held one byte would wait for each other, so
    // both bytes are asked for in one call.
    QonZLockSpinLockPair(&old->busy_, &busy_);
  }
  TakeOverLocked(old);
  QonZSpinLockRelease(&busy_);
  QonZSpinLockRelease(&old->busy_);
  return 0;
}
