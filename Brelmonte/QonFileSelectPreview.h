// The file dialogs' preview: the requests they hand to a thumbnail worker,
// the list of requests in front of the worker that decides when a replaced
// request may be freed, and the painting of the preview area.
//
// Hand-over: a request carries a reference count, one reference for the
// dialog and one for the worker from queueing on. The dialog drops its own
// when it replaces or abandons the request; the worker's is dropped on the
// dialog's thread once the worker neither queues nor works on the request,
// and the memory is freed only after every notification the worker posted
// naming it has been handled (a sweep message posted behind them). So a
// notification never names freed memory, nor an address reused by a newer
// request, and the dialog takes only notifications naming its current one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "browser/QonNFileData.h"
#include "browser/QonNThumbThread4.h"
#include "ui/DeviceContext.h"
#include "ui/Window.h"

class QonXLayerDisp;
class QonZTccb;

class QonPreviewRequest : public QonNFileData {
public:
  std::atomic<int32_t> references{1};
  // Live requests in the process (tests).
  static int32_t Alive() { return s_alive.load(); }
  QonPreviewRequest() { s_alive.fetch_add(1); }
  ~QonPreviewRequest() override { s_alive.fetch_sub(1); }

private:
  static std::atomic<int32_t> s_alive;
};

// What the dialog asks of its worker beyond the worker's own operations.
class QonPreviewWorkerAccess {
public:
  virtual ~QonPreviewWorkerAccess() = default;
  // Whether the worker queues or works on the request.
  virtual bool Holds(const QonNFileData* request) = 0;
  // f runs under the lock the worker writes its records' results under.
  virtual void WithRecordsLocked(const std::function<void()>& f) = 0;
  // The access of a worker made as a QonPreviewWorker (null otherwise).
  static QonPreviewWorkerAccess* Of(QonNThumbThread4& worker) {
    return dynamic_cast<QonPreviewWorkerAccess*>(&worker);
  }
  // A worker of another make is taken to hold everything: its requests
  // are freed only after its thread has ended.
  static bool HoldsOf(QonNThumbThread4& worker, const QonNFileData* request) {
    QonPreviewWorkerAccess* a = Of(worker);
    return !a || a->Holds(request);
  }
};

// A worker (QonNThumbThread4 or one derived from it) that answers whether
// it queues or works on a request.
template <class Worker>
class QonPreviewWorker : public Worker, public QonPreviewWorkerAccess {
public:
  // The thread ends before this class's part goes: its last virtual call
  // must not meet the object half destroyed. (A class deriving further
  // ends it in its own destructor for the same reason.)
  ~QonPreviewWorker() override { this->EndThread(); }
  // The queue before the current one: a record leaves the queue only after
  // (or while) it has become current, and never comes back.
  bool Holds(const QonNFileData* request) override {
    for (QonNFileData* q : this->QueuedRequests())
      if (q == request) return true;
    QonZSpinLockGuard g(this->WorkerLock());
    return this->CurrentRequest() == request;
  }
  void WithRecordsLocked(const std::function<void()>& f) override {
    QonZSpinLockGuard g(this->WorkerLock());
    f();
  }
};

// The dialog's requests in front of a worker (all calls on the dialog's
// thread). The notification code of the sweep it posts to the owner.
class QonPreviewRequestList {
public:
  static constexpr uint32_t kSweepCode = 0x7E51;
  using HoldsFn = bool (*)(QonNThumbThread4&, const QonNFileData*);
  explicit QonPreviewRequestList(HoldsFn holds) : holds_(holds) {}

  // A new request for the path, queued at the worker (which is woken); the
  // dialog's current request.
  QonPreviewRequest* Submit(QonNThumbThread4& worker, const std::string& path);
  // Empties the worker's queue of this list's requests (a queued one is
  // taken out, a running one is asked to stop) and drops the dialog's
  // reference of the current one (null: none current). True when the
  // worker may still hold one of them.
  bool DropRequests(QonNThumbThread4& worker);
  // Looks which retired requests the worker has let go of and posts a sweep
  // for them to the owner; on the sweep, frees them.
  void Check(QonNThumbThread4& worker, plat::WindowHandle owner);
  void OnSweep(uint64_t batch);
  // After the worker's thread has ended: frees everything.
  void FreeAll();
  ~QonPreviewRequestList() { FreeAll(); }

  QonPreviewRequest* Current() const { return current_; }
  size_t Retired() const { return retired_.size(); }

private:
  struct Entry {
    QonPreviewRequest* request;
    uint64_t batch;  // 0 while the worker may hold it
  };
  static void Release(QonPreviewRequest* request);
  HoldsFn holds_;
  QonPreviewRequest* current_ = nullptr;
  std::vector<Entry> retired_;
  uint64_t nextBatch_ = 1;
  int32_t serial_ = 1;
};

// What the preview area shows.
struct QonPreviewState {
  QonZTccb* thumbnail = nullptr;  // the dialog's copy, or null
  QonZRect delivered;             // the image rectangle reported with it
  bool wanted = false;
  bool failed = false;
  bool fullErasePending = true;
};

// The state icons' size.
constexpr int32_t kQonPreviewIconWidth = 64;
constexpr int32_t kQonPreviewIconHeight = 48;

// Where valid rectangle r of a thumbnail goes in the area p: scaled by
// scale and moved by (offsetX, offsetY) it covers destination (empty when
// there is nothing to draw). The fit keeps the aspect with the scale
// limited to 0..16; an unreduced image narrower than its fit (delivered
// equal to r) keeps its own size. Either is centred.
struct QonPreviewPlacement {
  plat::Rect destination;
  double scale = 1.0;
  int32_t offsetX = 0, offsetY = 0;
};
QonPreviewPlacement QonPreviewPlace(const plat::Rect& p, const QonZRect& r, const QonZRect& delivered);
inline plat::Rect QonPreviewDestination(const plat::Rect& p, const QonZRect& r, const QonZRect& delivered) {
  return QonPreviewPlace(p, r, delivered).destination;
}

// Paints the area p: the thumbnail placed by QonPreviewPlace, the rest of
// p in the face colour; without a thumbnail the state icon centred while a
// preview is wanted, else the face colour. Clears fullErasePending. With a
// layer display the thumbnail is drawn through a temporary layer holding a
// bitmap surface over a copy of it; without one, or when the display
// cannot paint (its painter not set up), the pixels are copied directly.
void QonDrawPreview(plat::DeviceContext& dc, const plat::Rect& p, QonPreviewState& state,
                    QonXLayerDisp* display = nullptr);
