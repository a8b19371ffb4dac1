// The layer display of the develop preview.
#include "QonG/ui/QonGLayerDisp.h"

#include <cmath>
#include <new>

#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSMask.h"
#include "QonBasicLibs/drawing/QonZBSPreviewBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonE/preview/QonEBSPreview.h"
#include "ui/MessageQueue.h"

namespace {

// Shared by all displays in the process and not reset between passes, so a step begins at
// whichever tile the count has reached.
std::atomic<uint32_t> g_tileCounter{0};

// The cast is unchecked, so the holder must contain a layer or be empty; an empty one gives null.
QonZLayer* LayerOf(const QonZObjRef& ref) { return static_cast<QonZLayer*>(ref.object); }

// A new copy of the layer in a holder (empty when it cannot be made).
QonZObjRef DuplicateLayer(QonZLayer* layer) {
  QonZObjRef ref;
  QonZLayer* copy = layer ? layer->Clone() : nullptr;
  if (copy) ref.SetLocked(static_cast<QonZObjContents*>(copy));
  return ref;
}

// The table must finish with kTableEnd, or the loop reads past it. Factor 0.0 is a real step, so
// the end mark has to lie below it.
int32_t TableLength(const double* table) {
  int32_t n = 0;
  while (table[n] > QonGLayerDisp::kTableEnd) ++n;
  return n;
}

// Every rectangle of list replaced by its pieces inside the rectangles of
// keep.
void IntersectWith(QonZRectList* list, QonZRectList* keep) {
  // Pieces are gathered apart because list is still being read. A rectangle from 0 to 10 against a
  // keep rectangle from 5 to 20 leaves 5 to 10, and an empty keep leaves nothing.
  QonZRectList result;
  int32_t n = list->GetCount();
  int32_t k = keep->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    QonZRect r = list->GetAt(i);
    for (int32_t j = 0; j < k; ++j) {
      QonZRect c = r;
      c.Intersect(keep->GetAt(j));
      if (!c.IsEmpty()) result.AddRect(c);
    }
  }
  list->Clear();
  list->MoveAllFrom(&result);
}

// This changes the layer's own elements and the setting outlasts the call, so Draw sets it
// explicitly for both ways of drawing previews.
void SetPreviewsThreaded(QonZLayer* layer, bool on) {
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    if (QonZBSPreviewBase* p = QonGLayerDisp::AsPreview(layer->GetElement(i))) p->SetCacheOnly(on ? 1 : 0);
  }
}

// The factor is written into the layer's own previews, so callers pass a copy wherever the
// original must keep its factor.
void SetPreviewsReduction(QonZLayer* layer, double factor) {
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    if (QonZBSPreviewBase* p = QonGLayerDisp::AsPreview(layer->GetElement(i))) {
      QonGLayerDisp::SetElementReduction(p, factor);
    }
  }
}

bool HasPreviews(QonZLayer* layer) {
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    if (QonGLayerDisp::AsPreview(layer->GetElement(i))) return true;
  }
  return false;
}

}  // namespace

// The order from coarse to fine matters: DrawCacheArea lets later entries win over earlier ones,
// and RunPass renders them in this order. The last real step is the one whose areas count as
// finished.
const double QonGLayerDisp::kCoarseSteps[] = {33.9999, 7.999, 1.999, 0.0, kTableEnd};
// Used when neither the view nor the picture has changed, so the coarsest step is left out.
const double QonGLayerDisp::kRefineSteps[] = {7.999, 1.999, 0.0, kTableEnd};

// Notify calls this from the rendering thread. A posted message returns at once, while a sent one
// holds that thread until the window has handled it, which is why StopAndJoin keeps delivering
// sent messages as it waits.
void QonGLayerDispWindowCallBack::OnAreaReady() {
  if (posting_.load()) {
    plat::PostMessage(window_, kQonGAreaReadyMessage, 0, 0);
  } else {
    plat::SendMessage(window_, kQonGAreaReadyMessage, 0, 0);
  }
}

QonGLayerDispRedrawArea::~QonGLayerDispRedrawArea() {
  areas.Clear();
  layer.SetLocked(nullptr);
}

// A stop or a discard cancels at once, but a new request cancels inside a tile only after one step
// of the pass is complete. Until then the current tile is finished and RunPass ends the pass after
// it, so frequent redraws still let some tiles through.
bool QonGLayerDispProgress::IsCancelled() {
  QonGLayerDisp* d = display_;
  return d->stopRequest_.load() || d->discard_.load() || (d->newRequest_.load() && d->stepDone_.load());
}

// The develop preview keeps its reduction factor as its level threshold:
// the factor it renders with and looks its caches up at.
double QonGLayerDisp::GetElementReduction(QonZBSPreviewBase* element) {
  // Other kinds of preview answer -1.0. SetElementReduction ignores those same kinds, so saving
  // and restoring the factor in GetCachedSteps does them no harm.
  auto* preview = dynamic_cast<QonEBSPreview*>(element);
  return preview ? preview->GetLevelThreshold() : -1.0;
}

void QonGLayerDisp::SetElementReduction(QonZBSPreviewBase* element, double factor) {
  if (auto* preview = dynamic_cast<QonEBSPreview*>(element)) preview->SetLevelThreshold(factor);
}

// Null and other object types give null, so callers can pass GetElement's result straight in.
QonZBSPreviewBase* QonGLayerDisp::AsPreview(QonZBSBase* object) {
  if (!object || object->GetObjectType() != kPreviewType) return nullptr;
  return dynamic_cast<QonZBSPreviewBase*>(object);
}

// Above 1 a tile grows with the factor and stays near 256 reduced pixels a side: 7.999 gives 2047
// and 1.999 gives 511. The full step, factor 0.0, uses 1024.
int32_t QonGLayerDisp::TileSize(double factor) {
  return factor > 1.0 ? static_cast<int32_t>(factor * 256.0) : 1024;
}

uint32_t QonGLayerDisp::GetRenderTileCounter() { return g_tileCounter.load(); }

QonGLayerDisp::QonGLayerDisp(QonXTccbDisp* painter) : QonXLayerDisp(painter) {
  // The progress object points back at this display, so it may not be used after the display is
  // gone.
  auto* progress = new QonGLayerDispProgress(this);
  progress_.SetLocked(progress);
}

QonGLayerDisp::~QonGLayerDisp() {
  // The thread goes first, because its loop uses the request, queue, progress and callback
  // released below.
  StopAndJoin();
  threadMode_.store(false);
  request_.SetLocked(nullptr);
  discard_.store(true);
  ClearRequests();
  reRender_.store(true);
  progress_.SetLocked(nullptr);
  callback_.SetLocked(nullptr);
}

void QonGLayerDisp::SetRenderArea(const QonZRect& area) {
  std::lock_guard<std::mutex> g(snapshotLock_);
  renderArea_ = area;
}

QonZRect QonGLayerDisp::GetRenderArea() const {
  std::lock_guard<std::mutex> g(snapshotLock_);
  return renderArea_;
}

// The rendering thread reads this copy instead of GetView(), which belongs to the drawing side.
// Draw must call it before it places a request.
void QonGLayerDisp::PublishView() {
  std::lock_guard<std::mutex> g(snapshotLock_);
  threadView_ = GetView();
}

void QonGLayerDisp::TakeSnapshot(QonZScaleOffset* view, QonZRect* area) {
  std::lock_guard<std::mutex> g(snapshotLock_);
  *view = threadView_;
  *area = renderArea_;
}

int32_t QonGLayerDisp::GetQueuedCount() {
  QonZSpinLockGuard g(&queueLock_);
  return queue_.GetCount();
}

// Both threads may call this. Each item is deleted after the spin lock is released, so the other
// thread does not spin while a layer is let go.
void QonGLayerDisp::ClearRequests() {
  for (;;) {
    QonZListElement* e;
    {
      QonZSpinLockGuard g(&queueLock_);
      e = queue_.RemoveHead();
    }
    if (!e) return;
    delete static_cast<QonGLayerDispRedrawArea*>(e);
  }
}

int16_t QonGLayerDisp::DrawLayer(plat::DeviceContext* dc, const QonZRect& rect, QonZLayer* layer) {
  QonZRectList region(rect);
  return Draw(dc, &region, layer);
}

int16_t QonGLayerDisp::Draw(plat::DeviceContext* dc, QonZRectList* region, QonZLayer* layer) {
  QonYDebugLog::Instance().Trace("QonGLayerDisp::Draw()", " Enterd.", __FILE__, __LINE__);
  int16_t status = 0;
  if (!layer) {
    status = QonXLayerDisp::Draw(dc, region, layer);
  } else if (!threadMode_.load() && !cacheOnly_.load()) {
    SetPreviewsThreaded(layer, false);
    status = QonXLayerDisp::Draw(dc, region, layer);
  } else if (!HasPreviews(layer)) {
    status = QonXLayerDisp::Draw(dc, region, layer);
  } else {
    // Raised before any drawing, so a pass under way ends after its current tile. RunInternal
    // lowers it again when it wakes for the next request.
    newRequest_.store(true);
    SetPreviewsThreaded(layer, true);
    bool changed = reRender_.load();
    if (!changed) changed = GetView() != lastDrawn_;
    // The result is kept in the flag so that areas arriving later are also drawn with the coarse
    // table, until RedrawFromThread clears it.
    reRender_.store(changed);
    QonZRectList cached;
    status = DrawCacheArea(dc, region, layer, changed, true, &cached);
    // Excluding what was just painted at the finest step keeps a finished area of lower quality
    // from going over it.
    if (status == 0) status = RedrawAreaFromThread(dc, &cached, changed);
    if (status == 0) {
      QonZRectList missing;
      missing.CopyFrom(region);
      // The missing part only decides whether a request is needed; the pass itself renders the
      // whole render area. With a region 0 to 1000 wide and 0 to 600 finished, 600 to 1000 is
      // missing and a request is placed.
      missing.ExcludeList(&cached);
      QonZRectList nonEmpty;
      for (int32_t i = 0; i < missing.GetCount(); ++i) {
        QonZRect r = missing.GetAt(i);
        if (!r.IsEmpty()) nonEmpty.AddTail(r);
      }
      // One of the two flags is set on this path, so the test passes when the thread is on. A
      // display that only shows its caches places no request.
      if (nonEmpty.GetCount() > 0 && (threadMode_.load() || !cacheOnly_.load())) {
        QonZObjRef copy = DuplicateLayer(layer);
        if (copy.object) {
          // The table and the view first: the thread may take the request
          // before the release below.
          PublishView();
          coarseRequest_.store(changed);
          // Counted before the request can be seen, so the pass that takes it reads a number at
          // least as high as its own.
          placedRequests_.fetch_add(1);
          // A request not yet taken is replaced, so the newest one is rendered. The surplus
          // wake-up then finds the holder empty and is passed over.
          request_.Assign(copy);
          wake_.Release();
        }
      }
    }
  }
  if (status == 0) {
    // Updated after a successful draw only, so a view that failed to draw still counts as changed
    // next time.
    lastDrawn_ = GetView();
    QonZRect area;
    bool any = false;
    if (layer) {
      for (int32_t i = 0; i < layer->GetCount(); ++i) {
        QonZBSPreviewBase* p = AsPreview(layer->GetElement(i));
        if (!p) continue;
        QonZRect r;
        p->GetPlacedRect(&r, &lastDrawn_);
        // The first rectangle is taken as it is, so the default rectangle does not enter the
        // union.
        if (!any) {
          area = r;
          any = true;
        } else {
          area.UnionRect(r);
        }
      }
    }
    // RedrawAreaFromThread clips to this area, so without previews it paints nothing.
    previewArea_ = any ? area : QonZRect();
  }
  QonYDebugLog::Instance().Trace("QonGLayerDisp::Draw()", " Exit.", __FILE__, __LINE__);
  return status;
}

// Paints each part of the region from the finest step that has it cached. If the finest step holds
// 0 to 100, the middle one 0 to 300 and the coarsest 0 to 500, they paint 0 to 100, 100 to 300 and
// 300 to 500. The output receives the finest step's part.
int16_t QonGLayerDisp::DrawCacheArea(plat::DeviceContext* dc, QonZRectList* region, QonZLayer* layer, bool coarse,
                                     bool whole, QonZRectList* output) {
  const double* table = coarse ? kCoarseSteps : kRefineSteps;
  int32_t n = TableLength(table);
  QonZRectList* lists = new (std::nothrow) QonZRectList[n];
  if (!lists) return -1;
  QonZRect area = GetRenderArea();
  QonZScaleOffset view = GetView();
  for (int32_t i = 0; i < n; ++i) {
    GetCachedSteps(&lists[i], view, layer, area, whole, table[i]);
    QonZRectList pieces;
    pieces.CopyFrom(region);
    IntersectWith(&pieces, &lists[i]);
    lists[i].Clear();
    lists[i].MoveAllFrom(&pieces);
  }
  // After a change the coarsest step takes the whole region, so places that no step has cached are
  // drawn too and not left with old content.
  if (coarse && whole) {
    lists[0].Clear();
    lists[0].CopyFrom(region);
  }
  // Going upwards, each list is reduced by finer lists that are still complete. The reverse order
  // would subtract lists already cut down, and areas would be painted twice.
  for (int32_t i = 0; i + 1 < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) lists[i].ExcludeList(&lists[j]);
  }
  int16_t status = 0;
  for (int32_t i = 0; i < n; ++i) {
    QonZRectList paint;
    for (int32_t k = 0; k < lists[i].GetCount(); ++k) {
      QonZRect r = lists[i].GetAt(k);
      if (!r.IsEmpty()) paint.AddTail(r);
    }
    if (paint.GetCount() < 1) continue;
    // The step's factor is written into a copy, so the caller's layer keeps its own. A failed copy
    // skips this step alone.
    QonZObjRef copy = DuplicateLayer(layer);
    if (!copy.object) continue;
    SetPreviewsReduction(LayerOf(copy), table[i]);
    status = QonXLayerDisp::Draw(dc, &paint, LayerOf(copy));
    if (status != 0) break;
  }
  if (output) {
    output->Clear();
    output->CopyFrom(&lists[n - 1]);
  }
  delete[] lists;
  return status;
}

// Finds where the layer can be shown at this factor without rendering. Output starts as the full
// area and each preview narrows it: valid parts 0 to 600 and 400 to 1000 leave 400 to 600. With
// whole set, places under no preview count as ready too.
void QonGLayerDisp::GetCachedSteps(QonZRectList* output, const QonZScaleOffset& view, QonZLayer* layer,
                                   const QonZRect& area, bool whole, double factor) {
  output->Clear();
  output->AddTail(area);
  QonZRectList uncovered;
  if (whole) uncovered.AddTail(area);
  for (int32_t i = 0; layer && i < layer->GetCount(); ++i) {
    QonZBSBase* object = layer->GetElement(i);
    if (QonZBSPreviewBase* p = AsPreview(object)) {
      QonZRectList cached;
      if (factor >= 0.0) {
        // A preview looks its cache up at its current factor, so the factor is changed for the
        // query and put back straight after.
        double saved = GetElementReduction(p);
        SetElementReduction(p, factor);
        p->GetValidRects(&cached, &view);
        SetElementReduction(p, saved);
      } else {
        p->GetValidRects(&cached, &view);
      }
      IntersectWith(output, &cached);
      if (whole) {
        QonZRect r;
        p->GetPlacedRect(&r, &view);
        uncovered.ExcludeRect(r);
      }
    } else if (object && object->GetObjectType() == kMaskType && !object->IsTransparent()) {
      // What lies outside a mask that is not transparent counts as ready, whatever the previews
      // before it have cached. It leaves uncovered below so that it is not added a second time.
      QonZRect maskRect;
      object->GetPlacedRect(&maskRect, &view);
      QonZRectList outside(area);
      outside.ExcludeRect(maskRect);
      for (int32_t k = 0; k < outside.GetCount(); ++k) {
        QonZRect r = outside.GetAt(k);
        if (!r.IsEmpty()) output->AddRect(r);
      }
      if (whole) uncovered.ExcludeList(&outside);
    }
  }
  if (whole) {
    for (int32_t k = 0; k < uncovered.GetCount(); ++k) {
      QonZRect r = uncovered.GetAt(k);
      if (!r.IsEmpty()) output->AddRect(r);
    }
  }
  QonZRectList merged = output->GetMerged();
  output->Clear();
  output->MoveAllFrom(&merged);
}

int16_t QonGLayerDisp::RedrawAreaFromThread(plat::DeviceContext* dc, QonZRectList* exclusion, bool coarse) {
  QonYDebugLog::Instance().Trace("QonGLayerDisp::RedrawAreaFromThread()", " Enterd.", __FILE__, __LINE__);
  QonZScaleOffset view = GetView();
  QonZRect renderArea = GetRenderArea();
  int16_t status = 0;
  for (;;) {
    QonZListElement* e;
    {
      QonZSpinLockGuard g(&queueLock_);
      e = queue_.RemoveHead();
    }
    if (!e) break;
    auto* item = static_cast<QonGLayerDispRedrawArea*>(e);
    QonZRectList a;
    // The stored areas are converted with the present view, so a tile finished before a scroll or
    // zoom lands where the picture is now.
    for (int32_t i = 0; i < item->areas.GetCount(); ++i) a.AddRect(view.WindowRectCovering(item->areas.GetAt(i)));
    if (a.GetCount() > 0) {
      // The count is fixed beforehand because the loop appends to the list it reads. A rectangle
      // from 100 to 200 also adds one from 96 to 204.
      int32_t n = a.GetCount();
      for (int32_t i = 0; i < n; ++i) {
        QonZRect grown = a.GetAt(i);
        grown.Inflate(4, 4);
        a.AddRect(grown);
      }
      // Clipping follows the growing, so the added margin cannot spill over the render area or the
      // previews.
      a.ClipToRect(renderArea);
      a.ClipToRect(previewArea_);
      if (exclusion) a.ExcludeList(exclusion);
      QonZRectList paint;
      for (int32_t i = 0; i < a.GetCount(); ++i) {
        QonZRect r = a.GetAt(i);
        if (!r.IsEmpty()) paint.AddTail(r);
      }
      if (paint.GetCount() > 0) status = DrawCacheArea(dc, &paint, LayerOf(item->layer), coarse, false, nullptr);
    }
    delete item;
  }
  QonYDebugLog::Instance().Trace("QonGLayerDisp::RedrawAreaFromThread()", " Exit.", __FILE__, __LINE__);
  return status;
}

int16_t QonGLayerDisp::RedrawFromThread(plat::DeviceContext* dc) {
  // The flag is read for the table choice before it is cleared; later areas then use the refine
  // steps until the next change.
  int16_t status = RedrawAreaFromThread(dc, nullptr, reRender_.load());
  reRender_.store(false);
  return status;
}

int16_t QonGLayerDisp::EnableThread(bool on) {
  if (on == threadMode_.load()) return 0;
  if (!on) {
    threadMode_.store(false);
    StopAndJoin();
    request_.SetLocked(nullptr);
    discard_.store(true);
    ClearRequests();
    reRender_.store(true);
    return 0;
  }
  threadMode_.store(true);
  // Cleared before Start, since the new thread sets it on ending and a later clear could wipe that
  // out, leaving StopAndJoin waiting.
  runEnded_.store(false);
  int16_t status = Start(0);
  if (status != 0) {
    runEnded_.store(true);
    threadMode_.store(false);
  }
  return status;
}

void QonGLayerDisp::StopAndJoin() {
  if (!IsRunning()) return;
  plat::MessageQueue& queue = plat::MessageQueue::Current();
  // Stored before the stop is requested, so Run finds a queue to wake as it ends.
  joinQueue_.store(&queue);
  stopRequest_.store(true);
  // The thread may be asleep in wake_.Wait and would not see the stop flag without this.
  wake_.Release();
  // The thread may be inside SendMessage to a window of this thread. A plain wait would then hold
  // both for good, so sent messages are delivered until Run reports its end.
  queue.WaitDeliveringSent([this] { return runEnded_.load(); });
  joinQueue_.store(nullptr);
  // The body has returned; the wrapper gives the run back at once.
  Wait(0xFFFFFFFFu);
  // Lowered once the thread has ended; earlier, its loop could miss the stop and go back to sleep.
  stopRequest_.store(false);
}

// Finished areas still waiting to be painted count as work, so the display is not idle until the
// window has taken them.
bool QonGLayerDisp::IsIdle() {
  if (!threadMode_.load()) return true;
  if (passRunning_.load()) return false;
  return GetQueuedCount() < 1;
}

int16_t QonGLayerDisp::CancelRendering() {
  // The waiting request is dropped, then discard_ ends the pass under way and makes it throw its
  // results out. Setting reRender_ makes the next Draw start from the coarse steps.
  request_.SetLocked(nullptr);
  discard_.store(true);
  ClearRequests();
  reRender_.store(true);
  return 0;
}

int16_t QonGLayerDisp::SetCallBack(QonZObjRef* holder) {
  if (!holder) {
    callback_.SetLocked(nullptr);
  } else {
    callback_.Assign(*holder);
  }
  return 0;
}

// Reports a failure once, and only for the newest request: if request 7 failed and 8 has been
// placed since, the answer is false. Zero means no failure, and the exchange leaves a failure
// stored in the meantime untouched.
bool QonGLayerDisp::TakeRenderFailure() {
  uint32_t failed = failedRequest_.load();
  return failed != 0 && failed == placedRequests_.load() && failedRequest_.compare_exchange_strong(failed, 0);
}

void QonGLayerDisp::Notify() {
  // The local reference keeps the callback for the length of the call, even if SetCallBack
  // replaces the member.
  QonZObjRef local(callback_);
  if (auto* cb = static_cast<QonGLayerDispThreadCallBack*>(local.object)) cb->OnAreaReady();
}

void QonGLayerDisp::Run() {
  QonYDebugLog& log = QonYDebugLog::Instance();
  if (!log.IsFrozen()) {
    log.RunGuardedVoid("QonGLayerDisp::Run()", __FILE__, __LINE__, [this] { RunInternal(); });
  }
  // Set on both paths, also when the body was skipped, because StopAndJoin waits for it. The wake
  // comes after it so that the waiter finds it set.
  runEnded_.store(true);
  if (plat::MessageQueue* q = joinQueue_.load()) q->Wake();
}

void QonGLayerDisp::RunInternal() {
  QonYDebugLog& log = QonYDebugLog::Instance();
  log.Trace("QonGLayerDisp::RunInternal()", " Enterd.", __FILE__, __LINE__);
  for (;;) {
    wake_.Wait();
    if (stopRequest_.load()) break;
    // Both flags are lowered before the request is taken, so a Draw or a cancel from here on
    // raises them again and ends the pass about to start.
    newRequest_.store(false);
    discard_.store(false);
    // Taken out in one step under the holder's lock, so a request placed
    // meanwhile is never cleared unseen.
    QonZObjRef request;
    {
      QonZSpinLockGuard g(&request_.lock);
      request.object = request_.object;
      request_.object = nullptr;
    }
    // An earlier wake-up may have taken a newer request already, or a cancel may have emptied the
    // holder.
    if (!request.object) continue;
    // Taken after the request: a request placed since sets newRequest_,
    // which keeps this pass from telling a failure under the newer count.
    const uint32_t placed = placedRequests_.load();
    log.Trace("QonGLayerDisp::RunInternal() StartRendering", " Enterd.", __FILE__, __LINE__);
    RunPass(request, placed);
    log.Trace("QonGLayerDisp::RunInternal() StartRendering", " Exit.", __FILE__, __LINE__);
    if (stopRequest_.load()) break;
  }
  log.Trace("QonGLayerDisp::RunInternal()", " Exit.", __FILE__, __LINE__);
}

void QonGLayerDisp::RunPass(QonZObjRef& request, uint32_t placed) {
  QonZScaleOffset view;
  QonZRect area;
  TakeSnapshot(&view, &area);
  const double* table = coarseRequest_.load() ? kCoarseSteps : kRefineSteps;
  QonZObjRef progressRef(progress_);
  auto* progress = static_cast<QonGLayerDispProgress*>(progressRef.object);
  passRunning_.store(true);
  stepDone_.store(false);
  QonZRectList rendered;
  auto stopping = [this] { return newRequest_.load() || discard_.load() || stopRequest_.load(); };
  // Whether a tile failed, and whether any was made.
  bool anyFailed = false, anyMade = false;
  bool ended = false;
  for (int32_t s = 0; table[s] > kTableEnd; ++s) {
    double factor = table[s];
    QonZObjRef stepLayer;
    // Coarse steps put their factor into a copy, so the request's layer stays unchanged for the
    // steps after. The last step can use that layer itself.
    if (factor > 1.0) {
      stepLayer = DuplicateLayer(LayerOf(request));
      if (!stepLayer.object) break;
    } else {
      stepLayer = request;
    }
    int32_t size = TileSize(factor);
    if (factor >= 0.0) SetPreviewsReduction(LayerOf(stepLayer), factor);
    uint32_t columns = 0, rows = 0;
    if (!area.IsEmpty()) {
      // Rounded up so the tiles cover the area: a width of 1000 with tiles of 511 gives 2 columns.
      // An empty area leaves the total at 0, and the loop with its division by total does not run.
      columns = static_cast<uint32_t>((area.Width() + size - 1) / size);
      rows = static_cast<uint32_t>((area.Height() + size - 1) / size);
    }
    uint32_t total = columns * rows;
    bool endPass = false;
    for (uint32_t t = 0; t < total; ++t) {
      uint32_t counter = g_tileCounter.fetch_add(1) + 1;
      // With 6 tiles in 3 columns, count 10 gives index 4, which is column 1 of row 1. Six
      // successive counts reach six different tiles, wherever they start.
      uint32_t index = counter % total;
      int32_t column = static_cast<int32_t>(index % columns);
      int32_t row = static_cast<int32_t>(index / columns);
      QonZRect tile(area.left + column * size, area.top + row * size, area.left + column * size + size,
                    area.top + row * size + size);
      // Tiles of the last column and row may reach past the area and are cut to it.
      tile.Intersect(area);
      if (tile.IsEmpty()) continue;
      int16_t status = ThreadRendering(stepLayer, view, tile, &rendered, progress);
      if (stopRequest_.load()) {
        endPass = true;
        break;
      }
      // A tile that could not be made, with nothing asking the work to
      // stop (a small picture has none at the coarsest reductions).
      if (status != 0 && !stopping() && !(progress && progress->IsCancelled())) anyFailed = true;
      if (status == 0) anyMade = true;
      if (status == 0 && rendered.GetCount() > 0) {
        if (!discard_.load()) {
          // The window thread gets a copy of its own: the step layer stays
          // in use here, and layers are not shared between threads.
          auto* item = new (std::nothrow) QonGLayerDispRedrawArea;
          if (item) item->layer = DuplicateLayer(LayerOf(stepLayer));
          if (item && !item->layer.object) {
            delete item;
            item = nullptr;
          }
          if (item) {
            item->areas.CopyFrom(&rendered);
            QonZSpinLockGuard g(&queueLock_);
            queue_.AddTail(item);
          }
        }
        // Checked again after queueing: a cancel in between may have emptied the queue before this
        // item went in, so it is cleared here instead of being announced.
        if (!discard_.load()) {
          Notify();
        } else {
          ClearRequests();
        }
      }
      if (stopping()) {
        endPass = true;
        break;
      }
    }
    if (endPass || stopping()) {
      ended = true;
      break;
    }
    // From now on a new request may also cancel in the middle of a tile, as IsCancelled reads this
    // flag.
    stepDone_.store(true);
  }
  // No tile of any step could be made: the picture cannot be made (a raw
  // whose data are damaged), and the owner is told.
  if (anyFailed && !anyMade && !ended && !stopping()) {
    // Stored before the notice, so the owner finds it when it calls TakeRenderFailure in answer.
    failedRequest_.store(placed);
    Notify();
  }
  passRunning_.store(false);
  rendered.Clear();
  request.SetLocked(nullptr);
  finishedPasses_.fetch_add(1);
}

int16_t QonGLayerDisp::ThreadRendering(QonZObjRef layerRef, const QonZScaleOffset& view, const QonZRect& tile,
                                       QonZRectList* output, QonZProgress* progress) {
  QonYDebugLog::Instance().Trace("QonGLayerDisp::ThreadRendering()", " Enterd.", __FILE__, __LINE__);
  // RunPass reuses one list for all tiles, so the areas of the tile before must go first.
  if (output) output->Clear();
  QonZLayer* layer = LayerOf(layerRef);
  int16_t status = 0;
  int32_t count = layer ? layer->GetCount() : 0;
  QonZScaleOffset v = view;
  for (int32_t i = 0; i < count; ++i) {
    QonZBSPreviewBase* p = AsPreview(layer->GetElement(i));
    if (!p) continue;
    // Each preview starts from the full tile, and the element directly above takes out what it
    // covers, so hidden parts are not rendered.
    QonZRectList k(tile);
    if (QonZBSBase* above = layer->GetElement(i + 1)) {
      status = above->ExcludeCoveredAreas(&k, &v);
      if (status != 0) break;
    }
    QonZRectList r;
    // The progress object lets a stop, a discard or a new request interrupt this call. Areas
    // gathered from previews before a failure stay in output, and RunPass uses them only when the
    // status is 0.
    status = p->PrepareRendering(&k, &v, &r, progress, kStepTotal);
    if (status != 0) break;
    if (output) {
      for (int32_t j = 0; j < r.GetCount(); ++j) output->AddRect(r.GetAt(j));
    }
  }
  QonYDebugLog::Instance().Trace("QonGLayerDisp::ThreadRendering()", " Exit.", __FILE__, __LINE__);
  return status;
}
