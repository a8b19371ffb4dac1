// The main dialog's side of the worker threads: their reports as
// application messages handled on the user-interface thread, the layer
// display's redraw notification, the shared drawing context, the pumping
// while the user-interface thread waits, and the rubber band that is hidden
// and restored around every redraw the display thread asks for.
#include <mutex>

#include "Brelmonte/CDlgMain.h"
#include "QonG/ui/QonGLayerDisp.h"
#include "ui/DeviceContext.h"
#include "ui/MessageQueue.h"

namespace {

// The rubber band's suspension, per form (0 rectangle, 1 line): suspended
// and the visible flag saved at suspension. User-interface thread only.
int32_t gBandSuspended[2] = {0, 0};
int32_t gBandSavedVisible[2] = {0, 0};

plat::WindowHandle Target(const std::atomic<uint64_t>& t) { return plat::WindowHandle{t.load()}; }

// Counts a send from before the window is read until the send returned.
class InFlight {
public:
  explicit InFlight(std::atomic<int32_t>& n) : n_(n) { n_.fetch_add(1); }
  ~InFlight() { n_.fetch_sub(1); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

private:
  std::atomic<int32_t>& n_;
};

}  // namespace

// ---- thread side ----------------------------------------------------------------------------

bool CDlgMain::SendToDialog(uint32_t n, plat::WParam w, plat::LParam l, plat::LResult* result) {
  InFlight counted(sendsInFlight_);
  const plat::WindowHandle h = Target(target_);
  if (!h) return false;
  const plat::LResult r = plat::SendMessage(h, kBrelmonteMessageBase + n, w, l);
  if (result) *result = r;
  return r != 0;
}

bool CDlgMain::NotifyRenderItemDone(QonZObjContents* object, int16_t code) {
  return SendToDialog(0, plat::WParam(object), plat::LParam(int32_t(code)), nullptr);
}

bool CDlgMain::NotifyAutoJobDone(BrelmonteFileData* copy, int16_t result) {
  return SendToDialog(1, plat::WParam(copy), plat::LParam(int32_t(result)), nullptr);
}

int32_t CDlgMain::RequestAutoResolveAsync(int32_t index, int32_t recordId) {
  InFlight counted(sendsInFlight_);
  const plat::WindowHandle h = Target(target_);
  if (!h) return -1;
  return int32_t(plat::SendMessage(h, kBrelmonteMessageBase + 2, plat::WParam(intptr_t(index)),
                                   plat::LParam(recordId)));
}

bool CDlgMain::NotifyScreennailJobDone(BrelmonteFileData* copy, QonZObjContents* image, int16_t code) {
  if (code == 0) return SendToDialog(3, plat::WParam(copy), plat::LParam(image), nullptr);
  if (code == 1000) return SendToDialog(5, plat::WParam(copy), plat::LParam(image), nullptr);
  return SendToDialog(4, plat::WParam(copy), plat::LParam(int32_t(code)), nullptr);
}

void CDlgMain::PostScreennailRequest() {
  const plat::WindowHandle h = Target(target_);
  if (h) plat::PostMessage(h, kBrelmonteMessageBase + 19, 0, 0);
}

void CDlgMain::PostAutoResolveRequest(int32_t index, int32_t recordId) {
  const plat::WindowHandle h = Target(target_);
  if (h) plat::PostMessage(h, kBrelmonteMessageBase + kAutoResolveLater, plat::WParam(intptr_t(index)),
                           plat::LParam(recordId));
}

void CDlgMain::OnAreaReady() {
  InFlight counted(sendsInFlight_);
  const plat::WindowHandle h = Target(target_);
  if (!h) return;
  if (postCallbacks_.load()) {
    plat::PostMessage(h, kQonGAreaReadyMessage, 0, 0);
    return;
  }
  callbackBeingSent_.store(true);
  plat::SendMessage(h, kQonGAreaReadyMessage, 0, 0);
  callbackBeingSent_.store(false);
}

bool CDlgMain::PostFunction(int32_t id, int32_t argument) {
  if (id < 0 || id >= kFunctionCount || !IsAlive()) return false;
  uint64_t token;
  {
    std::lock_guard<std::mutex> g(functionLock_);
    token = (functionSeed_ ^ (++functionCounter_ * 0x9E3779B97F4A7C15ull)) | 1;
    pendingFunctions_[token] = {id, argument};
  }
  if (plat::PostMessage(Handle(), kBrelmonteMessageBase + 12, plat::WParam(token), 0)) return true;
  std::lock_guard<std::mutex> g(functionLock_);
  pendingFunctions_.erase(token);
  return false;
}

// ---- user-interface thread -----------------------------------------------------------------

plat::LResult CDlgMain::OnApplicationMessage(uint32_t n, plat::WParam w, plat::LParam l) {
  switch (n) {
    case 0: return OnRenderItemDone(w, l);
    case 1: return OnAutoJobDone(w, l);
    case 2: return OnRequestAutoResolve(w, l);
    case 3: return OnScreennailDone(w, l);
    case 4: return OnScreennailFailed(w, l);
    case 5: return OnScreennailCode1000(w, l);
    case 10:
      OnLayerAreaRendered();
      return 0;
    case 12: return OnExecuteFunction(w, l);
    case 14: return OnDeferredKomaRedraw(w, l);
    case kAutoResolveLater:
      ResumeAutoResolveRequest(int32_t(intptr_t(w)), int32_t(l));
      return 0;
    case 19: return OnScreennailRequest(w, l);
    default:
      // 20 and the unused numbers: consumed, nothing done.
      return 0;
  }
}

plat::LResult CDlgMain::OnRenderItemDone(plat::WParam w, plat::LParam l) {
  // The item stays alive for the call whatever the controller does.
  QonZObjRef holder(reinterpret_cast<QonZObjContents*>(w));
  ResumeThreadJob(&holder, int16_t(l));
  return 1;
}

plat::LResult CDlgMain::OnAutoJobDone(plat::WParam w, plat::LParam l) {
  ResumeAutoThreadJob(reinterpret_cast<BrelmonteFileData*>(w), int16_t(l));
  return 1;
}

plat::LResult CDlgMain::OnRequestAutoResolve(plat::WParam w, plat::LParam l) {
  BrelmonteFileData* r = GetFileData(int32_t(intptr_t(w)));
  if (r == nullptr || r->RecordId != int32_t(l)) return -1;
  return plat::LResult(int16_t(RequestAutoResolve(int32_t(intptr_t(w)))));
}

plat::LResult CDlgMain::OnScreennailDone(plat::WParam w, plat::LParam l) {
  ResumeScreenThreadJob(reinterpret_cast<BrelmonteFileData*>(w), reinterpret_cast<QonZObjContents*>(l), 0);
  return 1;
}

plat::LResult CDlgMain::OnScreennailFailed(plat::WParam w, plat::LParam l) {
  ResumeScreenThreadJob(reinterpret_cast<BrelmonteFileData*>(w), nullptr, int16_t(l));
  return 1;
}

plat::LResult CDlgMain::OnScreennailCode1000(plat::WParam w, plat::LParam l) {
  ResumeScreenThreadJob(reinterpret_cast<BrelmonteFileData*>(w), reinterpret_cast<QonZObjContents*>(l), 1000);
  return 1;
}

plat::LResult CDlgMain::OnExecuteFunction(plat::WParam w, plat::LParam) {
  // Only a request this dialog queued itself runs, and only for an id
  // of the dispatcher; any other message with this number does nothing.
  std::pair<int32_t, int32_t> request;
  {
    std::lock_guard<std::mutex> g(functionLock_);
    auto it = pendingFunctions_.find(uint64_t(w));
    if (it == pendingFunctions_.end()) return 0;
    request = it->second;
    pendingFunctions_.erase(it);
  }
  if (request.first >= 0 && request.first < kFunctionCount) Function(request.first, 0, 0, request.second);
  return 0;
}

plat::LResult CDlgMain::OnDeferredKomaRedraw(plat::WParam, plat::LParam) {
  plat::DeviceContext* dc = GetDrawDC();
  if (dc != nullptr) {
    PaintClient(dc, nullptr);
    ReleaseDrawDC(dc);
  }
  return 0;
}

plat::LResult CDlgMain::OnScreennailRequest(plat::WParam, plat::LParam) {
  RequestScreennailThreadJob(true);
  return 0;
}

void CDlgMain::OnLayerAreaRendered() {
  if (GetDisplayType() != 1 || GetPreviewLayer() == nullptr) return;
  if (!BeginAreaDraw()) {
    // A drawing runs further up this thread's stack: draw this one later.
    plat::PostMessage(Handle(), kQonGAreaReadyMessage, 0, 0);
    ++areaReposts;
    return;
  }
  host_->UpdateStatusIcons();
  const bool line = toolRadio_ == 14;
  DragFeedback(kBandSuspend, nullptr, 0, 0, 0, 0, line);
  DrawThreadRenderingArea();
  DragFeedback(kBandRestore, nullptr, 0, 0, 0, 0, line);
  EndAreaDraw();
  ++areaDraws;
}

void CDlgMain::SetLayerDispActive(bool on) {
  postCallbacks_.store(true);
  if (callbackBeingSent_.load()) {
    // The display thread waits in its send: looking at the queue delivers
    // it now. A posted one taken out goes to the end of the queue again.
    plat::Message m;
    if (plat::MessageQueue::Current().PeekQueued(&m, Handle(), kQonGAreaReadyMessage, kQonGAreaReadyMessage,
                                                 plat::kPmRemove))
      plat::PostMessage(Handle(), kQonGAreaReadyMessage, 0, 0);
  }
  BrelmonteMain::SetLayerDispActive(on);
  postCallbacks_.store(false);
}

void CDlgMain::PumpThreadMessages() {
  plat::MessageQueue& q = plat::MessageQueue::Current();
  plat::Message m;
  // Looking at the queue delivers the messages the threads are sending;
  // the posted reports 0..9 are handled one by one.
  while (q.PeekQueued(&m, Handle(), kBrelmonteMessageBase, kBrelmonteMessageBase + 9, plat::kPmRemove))
    q.Dispatch(m);
}

// ---- shared drawing context --------------------------------------------------------------------

plat::DeviceContext* CDlgMain::GetDrawDC() { return TakeDrawDC(nullptr); }

plat::DeviceContext* CDlgMain::GetCellDrawDC(const QonZRect& area) { return TakeDrawDC(&area); }

plat::DeviceContext* CDlgMain::TakeDrawDC(const QonZRect* area) {
  const plat::Rect part = area != nullptr ? plat::Rect{area->left, area->top, area->right, area->bottom} : plat::Rect{};
  if (!drawDc_) {
    if (!IsAlive()) return nullptr;
    drawDc_ = area != nullptr ? GetDC(part) : GetDC();
    if (!drawDc_) return nullptr;
    drawDcWhole_ = false;
    drawDcArea_ = plat::Region();
  }
  if (area == nullptr)
    drawDcWhole_ = true;
  else
    drawDcArea_.Union(part);
  ++drawDcCount_;
  return drawDc_.get();
}

void CDlgMain::ReleaseDrawDC(plat::DeviceContext* dc) {
  if (dc == nullptr || dc != drawDc_.get()) return;
  if (--drawDcCount_ > 0) return;
  drawDcCount_ = 0;
  if (drawDcWhole_)
    ReleaseDC(std::move(drawDc_));
  else
    ReleaseDC(std::move(drawDc_), drawDcArea_);
  drawDcArea_ = plat::Region();
}

// ---- rubber band -------------------------------------------------------------------------------

void CDlgMain::DragFeedback(int32_t mode, plat::DeviceContext* dc, int32_t a, int32_t b, int32_t c, int32_t d,
                            bool line) {
  const int32_t form = line ? 1 : 0;
  if (gBandSuspended[form] != 0 && mode != kBandRestore) return;
  if (mode == kBandSuspend) {
    gBandSuspended[form] = 1;
    gBandSavedVisible[form] = bandVisible_;
  }
  plat::DeviceContext* borrowed = nullptr;
  if ((mode == kBandSuspend || mode == kBandRestore) && dc == nullptr) dc = borrowed = GetDrawDC();
  auto draw = [&] {
    if (dc == nullptr) return;
    const int32_t rop = dc->SetROP2(plat::kR2XorPen);
    const plat::Pen pen = dc->SelectPen(plat::SolidPen(0xC0C0C0, 3));
    const plat::Brush brush = dc->SelectBrush(plat::NullBrush());
    if (line) {
      dc->MoveTo(band_[0], band_[1]);
      dc->LineTo(band_[2], band_[3]);
    } else {
      dc->Rectangle(band_[0], band_[1], band_[2], band_[3]);
    }
    dc->SetROP2(rop);
    dc->SelectPen(pen);
    dc->SelectBrush(brush);
    plat::GdiFlush();
  };
  if (bandVisible_ != 0 && mode != kBandRestore) {
    draw();
    bandVisible_ = 0;
  }
  if (mode == kBandMove) {
    if (line) {
      band_[0] = a, band_[1] = b, band_[2] = c, band_[3] = d;
    } else {
      band_[0] = std::min(a, c), band_[1] = std::min(b, d), band_[2] = std::max(a, c), band_[3] = std::max(b, d);
    }
    draw();
    bandVisible_ = 1;
  } else if (mode == kBandRestore) {
    if (gBandSavedVisible[form] != 0) {
      // Hidden at suspension: drawn again. Visible meanwhile cannot be (a
      // move while suspended draws nothing).
      if (bandVisible_ == 0) draw();
      bandVisible_ = 1;
    }
    gBandSuspended[form] = 0;
    gBandSavedVisible[form] = 0;
  }
  if (borrowed != nullptr) ReleaseDrawDC(borrowed);
}
