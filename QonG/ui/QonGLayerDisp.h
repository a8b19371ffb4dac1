// The layer display of the develop preview. The window thread's Draw paints
// at once what the develop-preview elements (object type 110) hold in their
// caches, each part at the finest reduction that has it, and hands a copy of
// the layer to a render thread. That thread renders the render area in
// square tiles, coarse reductions first, into the elements' caches, queues
// every finished area and notifies the owner, whose window thread then
// draws the queued areas (RedrawFromThread).
//
// Sharing between the threads: the flags are atomics; the render area and
// the view transform the thread uses are snapshots taken under a lock; the
// request, callback and progress holders use their own lock bytes; the
// redraw queue has a one-byte spin lock around every append, removal and
// count. The window thread joins the render thread with a wait that keeps
// delivering messages sent to it, so a callback that sends to the window
// cannot deadlock the join.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "QonBasicLibs/QonY/QonYThreadBase.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZSuspendSemaphore.h"
#include "display/ui/QonXLayerDisp.h"
#include "ui/Window.h"

class QonGLayerDisp;
class QonZBSBase;
class QonZBSPreviewBase;
class QonZLayer;

// The application message of a ready area (both parameters 0).
constexpr uint32_t kQonGAreaReadyMessage = 0x8000 + 10;

// Told on the render thread after each queued area.
class QonGLayerDispThreadCallBack : public QonZObjContents {
public:
  ~QonGLayerDispThreadCallBack() override = default;
  virtual void OnAreaReady() = 0;
};

// The window's form of the callback: posts kQonGAreaReadyMessage to the
// window, or sends it while posting is off.
class QonGLayerDispWindowCallBack : public QonGLayerDispThreadCallBack {
public:
  explicit QonGLayerDispWindowCallBack(plat::WindowHandle window) : window_(window) {}
  void OnAreaReady() override;
  void SetPosting(bool on) { posting_.store(on); }

private:
  plat::WindowHandle window_;
  std::atomic<bool> posting_{true};
};

// One rendered area waiting for the window thread: the layer it was
// rendered with (held) and its rectangles in that layer's image coordinates.
class QonGLayerDispRedrawArea : public QonZListElement {
public:
  ~QonGLayerDispRedrawArea() override;
  QonZObjRef layer;
  QonZRectList areas;
};

// Handed to the elements while they render: cancelled when the thread is
// to stop, work was dropped, or a new request came after a finished step.
class QonGLayerDispProgress : public QonZProgress, public QonZObjContents {
public:
  explicit QonGLayerDispProgress(QonGLayerDisp* display) : display_(display) {}
  ~QonGLayerDispProgress() override = default;
  bool IsCancelled() override;

private:
  QonGLayerDisp* display_;
};

class QonGLayerDisp : public QonXLayerDisp, public QonYThreadBase {
public:
  static constexpr int32_t kPreviewType = 110;
  static constexpr int32_t kMaskType = 32;
  static constexpr int32_t kStepTotal = 1000;
  // Factors of the step tables, each ended by kTableEnd.
  static constexpr double kTableEnd = -2.0;
  static const double kCoarseSteps[];
  static const double kRefineSteps[];

  // The reduction factor of a develop-preview element (-1 for one that is
  // not a develop preview; setting it there does nothing).
  static double GetElementReduction(QonZBSPreviewBase* element);
  static void SetElementReduction(QonZBSPreviewBase* element, double factor);
  // The develop-preview element of a drawable, or null.
  static QonZBSPreviewBase* AsPreview(QonZBSBase* object);
  // Window pixels of a tile at a factor: factor x 256 truncated above 1,
  // else 1024.
  static int32_t TileSize(double factor);
  // The process-wide tile counter (incremented before every tile).
  static uint32_t GetRenderTileCounter();

  explicit QonGLayerDisp(QonXTccbDisp* painter);
  // Stops and joins the render thread and drops all pending work.
  ~QonGLayerDisp() override;

  int16_t Draw(plat::DeviceContext* dc, QonZRectList* region, QonZLayer* layer) override;
  int16_t DrawLayer(plat::DeviceContext* dc, const QonZRect& rect, QonZLayer* layer) override;

  // Draws and deletes every queued area (minus exclusion when given);
  // status of the last DrawCacheArea (0 when none ran).
  int16_t RedrawAreaFromThread(plat::DeviceContext* dc, QonZRectList* exclusion, bool coarse);
  // RedrawAreaFromThread with the re-render flag as coarse flag, then
  // clears re-render.
  int16_t RedrawFromThread(plat::DeviceContext* dc);
  // Paints region from the caches, each part at the finest step holding
  // it; output (when given) receives the part the final step holds. -1
  // when the step lists cannot be made.
  int16_t DrawCacheArea(plat::DeviceContext* dc, QonZRectList* region, QonZLayer* layer, bool coarse, bool whole,
                        QonZRectList* output);
  // The parts of area that the layer's caches hold at factor (see the
  // source), merged.
  void GetCachedSteps(QonZRectList* output, const QonZScaleOffset& view, QonZLayer* layer, const QonZRect& area,
                      bool whole, double factor);

  // 0, or the start failure (thread mode stays off).
  int16_t EnableThread(bool on);
  bool IsThreadEnabled() const { return threadMode_.load(); }
  // The owner's switch of the render thread: true starts it; false asks it
  // to stop and drops the pending requests. 0, or the start failure.
  int16_t SetActive(bool on) { return EnableThread(on); }
  bool IsActive() const { return IsThreadEnabled(); }
  bool IsIdle();
  // Drops the request and the queue; the next Draw starts coarse. 0.
  int16_t CancelRendering();
  // Null empties the callback; otherwise the callback takes the holder's
  // object. 0.
  int16_t SetCallBack(QonZObjRef* holder);

  // Renders the develop-preview elements of the layer over tile into their
  // caches; output receives the rendered areas. 16-bit status.
  int16_t ThreadRendering(QonZObjRef layer, const QonZScaleOffset& view, const QonZRect& tile, QonZRectList* output,
                          QonZProgress* progress);

  // The render thread's body.
  void Run() override;

  // The window rectangle the render thread covers with tiles (the owner
  // writes its client rectangle here).
  void SetRenderArea(const QonZRect& area);
  QonZRect GetRenderArea() const;
  const QonZRect& GetPreviewArea() const { return previewArea_; }
  const QonZScaleOffset& GetLastDrawnView() const { return lastDrawn_; }
  int32_t GetQueuedCount();
  bool IsReRender() const { return reRender_.load(); }
  bool IsCoarseRequest() const { return coarseRequest_.load(); }
  bool IsPassRunning() const { return passRunning_.load(); }
  // Passes the render thread has ended (for diagnosis).
  uint32_t GetFinishedPasses() const { return finishedPasses_.load(); }
  // Whether the rendering of the last request placed failed (an element
  // whose picture cannot be made: a raw whose data are damaged), not for a
  // stop, a drop or a newer request; told once. The render thread ends such
  // a pass at its first failed tile and notifies the owner.
  bool TakeRenderFailure();

  void SetCacheOnly(bool on) { cacheOnly_.store(on); }

  // The owner's grid-off option (1 from construction): the owner sets it
  // before each draw to the opposite of its grid switch.
  uint8_t gridOff = 1;
  bool IsCacheOnly() const { return cacheOnly_.load(); }

private:
  friend class QonGLayerDispProgress;

  void RunInternal();
  // One pass over the request's layer; placed is the count of requests
  // placed when it was taken (what a failure of the pass is told under).
  void RunPass(QonZObjRef& request, uint32_t placed);
  void ClearRequests();
  // Stops the thread (when started or running) and joins it while
  // delivering sent messages.
  void StopAndJoin();
  void Notify();
  // The view and render area the thread is to use, under the lock.
  void TakeSnapshot(QonZScaleOffset* view, QonZRect* area);
  void PublishView();

  QonZScaleOffset lastDrawn_;
  QonZRect previewArea_;

  mutable std::mutex snapshotLock_;
  QonZRect renderArea_;
  QonZScaleOffset threadView_;

  std::atomic<bool> threadMode_{false};
  std::atomic<bool> reRender_{true};
  std::atomic<bool> coarseRequest_{true};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> newRequest_{false};
  std::atomic<bool> discard_{false};
  std::atomic<bool> passRunning_{false};
  std::atomic<bool> stepDone_{false};
  std::atomic<bool> cacheOnly_{false};
  std::atomic<uint32_t> finishedPasses_{0};
  // Requests placed so far, and the count at the request whose rendering
  // failed (0: none), so a failure is told only of the request it met.
  std::atomic<uint32_t> placedRequests_{0};
  std::atomic<uint32_t> failedRequest_{0};
  // Set by the body when it returns, so the joining window thread can wait
  // for it while delivering sent messages.
  std::atomic<bool> runEnded_{true};
  std::atomic<plat::MessageQueue*> joinQueue_{nullptr};

  uint8_t queueLock_ = 0;
  QonZList queue_;
  QonZObjRef request_;
  QonZObjRef callback_;
  QonZObjRef progress_;
  QonZSuspendSemaphore wake_;
};
