// The main dialog without a screen: a BrelmonteMain over a headless window
// whose procedure routes the application messages back into the controller
// as the main dialog does, with scripted answers for the dialogs and
// recording sinks for what the controller asks of the window side.
#pragma once

#include <atomic>
#include <cstdio>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Brelmonte/BrelmonteMain.h"
#include "QonG/QonGDevelopParam.h"
#include "platform/MessageBox.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"

class BrelmonteMainHeadless : public BrelmonteMain {
public:
  // The dialog's window: routes kBrelmonteMessageBase + n to the owner.
  class DialogWindow : public plat::Window {
  public:
    explicit DialogWindow(BrelmonteMainHeadless* owner) : owner_(owner) {}
    plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
      if (message >= kBrelmonteMessageBase && message <= kBrelmonteMessageBase + 20)
        return owner_->Route(message - kBrelmonteMessageBase, w, l);
      return plat::Window::WindowProc(message, w, l);
    }

  private:
    BrelmonteMainHeadless* owner_;
  };

  // What a thread-side message carried when the dialog handled it.
  struct Routed {
    uint32_t n;
    int16_t code;
    bool withObject;
    int32_t headState;  // the render head's state as the message arrived (-1: none)
  };

  BrelmonteMainHeadless() : window(this) {
    window.Create(0, "main", plat::kWsPopup, plat::Rect{0, 0, 640, 480}, {});
    bitmap_ = plat::Bitmap::CreateSection(640, 480, 32);
    // Message boxes shown meanwhile go to this double's sink.
    previousShowing_ = Showing();
    Showing() = this;
    plat::SetMessageBoxHandler(&RecordMessageBox);
  }
  // The dialog's window destruction: the threads are asked to end first.
  ~BrelmonteMainHeadless() override {
    RequestExitThread();
    WaitForThreadsToEnd();
    window.DestroyWindow();
    Showing() = previousShowing_;
    if (previousShowing_ == nullptr) plat::SetMessageBoxHandler(nullptr);
  }

  // --- routing ----------------------------------------------------------------------------
  plat::LResult Route(uint32_t n, plat::WParam w, plat::LParam l) {
    int32_t headState = -1;
    if (n == 0) {
      auto q = GetRenderQueue();
      if (!q.empty()) headState = q.front().state;
    }
    {
      std::lock_guard<std::mutex> g(routedLock_);
      routed.push_back({n, int16_t(l), w != 0, headState});
    }
    switch (n) {
      case 0: {
        QonZObjRef holder(reinterpret_cast<QonZObjContents*>(w));
        if (onRenderDone) onRenderDone(holder.object, int16_t(l));
        ResumeThreadJob(&holder, int16_t(l));
        if (afterRenderDone) afterRenderDone();
        return 1;
      }
      case 1:
        ResumeAutoThreadJob(reinterpret_cast<BrelmonteFileData*>(w), int16_t(l));
        return 1;
      case 2: {
        BrelmonteFileData* r = GetFileData(int32_t(w));
        if (r == nullptr || r->RecordId != int32_t(l)) return -1;
        return RequestAutoResolve(int32_t(w));
      }
      case 3:
      case 5: {
        auto* s = reinterpret_cast<Shot*>(w);
        ResumeScreenThreadJob(s->copy, s->image, n == 3 ? int16_t(0) : int16_t(1000));
        return 1;
      }
      case 4:
        ResumeScreenThreadJob(reinterpret_cast<BrelmonteFileData*>(w), nullptr, int16_t(l));
        return 1;
      case 12:  // a function id and its argument, posted by window-side code
        Function(int32_t(w), 0, 0, int32_t(l));
        return 0;
      case 19:
        RequestScreennailThreadJob(true);
        return 0;
      case 20:  // nothing
      default:
        return 0;
    }
  }

  // Dispatches pending application messages 0..9 (the thread sends are
  // delivered by the waits themselves).
  void PumpThreadMessages() override {
    ++pumpCalls;
    if (!pumpEnabled) return;
    plat::Message m;
    while (plat::MessageQueue::Current().Peek(&m, window.Handle(), kBrelmonteMessageBase, kBrelmonteMessageBase + 9,
                                              plat::kPmRemove))
      plat::MessageQueue::Current().Dispatch(m);
  }
  // Delivers sent messages until ready() holds or the time runs out.
  bool PumpUntil(const std::function<bool()>& ready, int32_t timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) return false;
      plat::MessageQueue::Current().WaitDeliveringSent(ready, 10);
    }
    return true;
  }
  std::vector<Routed> GetRouted() {
    std::lock_guard<std::mutex> g(routedLock_);
    return routed;
  }

  // --- thread side ---------------------------------------------------------------------
  bool NotifyRenderItemDone(QonZObjContents* object, int16_t code) override {
    return plat::SendMessage(window.Handle(), kBrelmonteMessageBase + 0, plat::WParam(object),
                             plat::LParam(code)) != 0;
  }
  int32_t RequestAutoResolveAsync(int32_t index, int32_t recordId) override {
    return int32_t(plat::SendMessage(window.Handle(), kBrelmonteMessageBase + 2, plat::WParam(index),
                                     plat::LParam(recordId)));
  }
  bool NotifyAutoJobDone(BrelmonteFileData* copy, int16_t result) override {
    return plat::SendMessage(window.Handle(), kBrelmonteMessageBase + 1, plat::WParam(copy),
                             plat::LParam(result)) != 0;
  }
  bool NotifyScreennailJobDone(BrelmonteFileData* copy, QonZObjContents* image, int16_t code) override {
    if (code == 0 || code == 1000) {
      Shot s{copy, image};
      return plat::SendMessage(window.Handle(), kBrelmonteMessageBase + (code == 0 ? 3 : 5), plat::WParam(&s),
                               0) != 0;
    }
    return plat::SendMessage(window.Handle(), kBrelmonteMessageBase + 4, plat::WParam(copy), plat::LParam(code)) !=
           0;
  }
  // Kept for the test to take (it calls ResumeAutoResolveRequest itself).
  void PostAutoResolveRequest(int32_t index, int32_t recordId) override {
    autoResolvePosts.push_back({index, recordId});
  }
  void PostScreennailRequest() override {
    ++screennailPosts;
    plat::PostMessage(window.Handle(), kBrelmonteMessageBase + 19, 0, 0);
  }
  void OnAreaReady() override { plat::PostMessage(window.Handle(), kBrelmonteMessageBase + 10, 0, 0); }

  // --- window side -------------------------------------------------------------------
  plat::DeviceContext* GetDrawDC() override {
    dc_ = plat::DeviceContext::CreateMemory();
    dc_->SelectBitmap(bitmap_);
    ++drawDCs;
    return dc_.get();
  }
  void ReleaseDrawDC(plat::DeviceContext* dc) override {
    if (dc == dc_.get()) dc_.reset();
  }
  // What the drawing contexts lent draw into (640 x 480).
  const std::shared_ptr<plat::Bitmap>& DrawnBitmap() const { return bitmap_; }
  void InvalidateKoma(int32_t cell) override { invalidated.push_back(cell); }
  void UpdateDialogControls() override { ++controlUpdates; }
  int16_t GetApplicationFolder(int32_t kind, QonYPathSpecDirA* out) override {
    if (out == nullptr || kind < 0 || kind > 2) return -1;
    return out->SetText(folder.c_str());
  }
  int16_t ShowDevelopSaveDialog(QonYPathSpecA* out, BrelmonteFileData*, const QonGEnvironment*, const QonYPathSpecA*,
                                const char*, int32_t) override {
    if (out == nullptr) return -1;
    if (saveAnswer.empty()) {
      out->Clear();
      return 1;
    }
    return out->SetPath(saveAnswer.c_str());
  }
  bool QueryPanel() override { return panelQuery; }
  void ClearPanelParam() override { ++panelClears; }
  int16_t SaveDevelopParamFile(QonGDevelopParam*) override { return 0; }
  int16_t LoadDevelopParamFile(QonGDevelopParam*) override { return 0; }
  bool IsFolderWritable(const QonYPathSpecDirA& f) override {
    return std::string(f.GetFolderText()).rfind(folder, 0) == 0;
  }
  void ShowHelp() override {}
  void UpdateZoomText() override { ++zoomTextUpdates; }
  bool ShowDevelopSettingDialog() override { return settingsAnswer; }
  int16_t ShowOpenFileDialog(std::vector<QonYPathSpecA>* out, const BrelmonteFileKindList& kinds) override {
    offeredKinds = int32_t(kinds.size());
    if (out == nullptr) return -1;
    out->clear();
    for (const std::string& p : openAnswer) {
      QonYPathSpecA path;
      path.SetPath(p.c_str());
      out->push_back(path);
    }
    return out->empty() ? int16_t(1) : int16_t(0);
  }
  int16_t ShowOpenFolderDialog(QonYPathSpecDirA* out, int32_t* depth) override {
    if (out == nullptr || folderAnswer.empty()) return 1;
    if (depth != nullptr) *depth = folderDepthAnswer;
    return out->SetFolderText(folderAnswer.c_str());
  }
  void LoadPanelRegister() override { ++panelHandOffs; }
  void RestartTimer() override { ++timerRestarts; }
  int32_t DragLoopLeft(int32_t, int32_t) override { return 0; }
  int32_t DragLoopRight(int32_t, int32_t) override { return 0; }
  void ToggleToneCurveWindow() override {}
  void ToggleHistogramWindow() override {}
  void SetDevelopParamToPanel(QonGDevelopParam*) override { ++panelHandOffs; }
  int16_t ShowParamCopyDialog(QonGDevelopParam*, uint32_t* groups) override {
    if (groups) *groups = copyGroupsAnswer;
    return copyGroupsAnswer != 0 ? int16_t(0) : int16_t(1);
  }
  int16_t CopyMoveMarkedFiles(bool, int32_t) override { return 0; }
  plat::WindowHandle GetWindowHandle() override { return window.Handle(); }
  QonGDevelopParam* GetPanelDevelopParam() override { return panelParam.get(); }
  void SetExposureText(QonGDevelopParam*) override { ++exposureTexts; }
  void SetFileInfoToPanel(QonGDevelopParam*, BrelmonteFileData*) override { ++panelHandOffs; }

  // A progress object the tests can cancel.
  struct Progress : QonZProgress {
    std::atomic<bool> cancel{false};
    bool IsCancelled() override { return cancel.load(); }
  };

  DialogWindow window;
  std::string folder = "/tmp";
  std::string saveAnswer;
  std::vector<std::string> openAnswer;
  std::string folderAnswer;
  int32_t folderDepthAnswer = 0;
  bool settingsAnswer = true;
  bool panelQuery = false;
  uint32_t copyGroupsAnswer = 0;
  std::unique_ptr<QonGDevelopParam> panelParam;
  Progress progress;
  std::vector<int32_t> invalidated;
  std::vector<std::string> messageBoxes;
  int32_t offeredKinds = 0;
  int32_t controlUpdates = 0;
  int32_t zoomTextUpdates = 0;
  int32_t panelClears = 0;
  int32_t panelHandOffs = 0;
  int32_t timerRestarts = 0;
  int32_t exposureTexts = 0;
  int32_t drawDCs = 0;
  int32_t screennailPosts = 0;
  std::vector<std::pair<int32_t, int32_t>> autoResolvePosts;
  std::atomic<int32_t> pumpCalls{0};
  // Off: PumpThreadMessages does nothing, so only the controller's own
  // waits deliver the threads' sends.
  bool pumpEnabled = true;
  std::vector<Routed> routed;
  // Sees each render report before the controller takes it.
  std::function<void(QonZObjContents* object, int16_t code)> onRenderDone;
  // Runs inside the render thread's send, after the head was taken.
  std::function<void()> afterRenderDone;

private:
  // The double whose sink takes the message boxes (the newest one alive).
  static BrelmonteMainHeadless*& Showing() {
    static BrelmonteMainHeadless* showing = nullptr;
    return showing;
  }
  static int32_t RecordMessageBox(const char* text, const char*, plat::MessageIcon, int32_t answer) {
    if (BrelmonteMainHeadless* h = Showing()) h->messageBoxes.push_back(text ? text : "");
    return answer;
  }

  BrelmonteMainHeadless* previousShowing_ = nullptr;
  struct Shot {
    BrelmonteFileData* copy;
    QonZObjContents* image;
  };
  std::mutex routedLock_;
  std::shared_ptr<plat::Bitmap> bitmap_;
  std::unique_ptr<plat::DeviceContext> dc_;
};

// n frames named f000, f001, ... (no files) added to the controller, in
// list order = file order; marks (may be shorter) are their user marks.
inline void AddFrames(BrelmonteMain& m, int32_t n, const std::vector<int32_t>& marks = {}) {
  for (int32_t i = 0; i < n; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/nonexistent/brelmonte-frames/f%03d.jpg", i);
    QonYPathSpecA p;
    p.SetPath(name);
    auto* r = new BrelmonteFileData(&p, 1, 0);
    if (size_t(i) < marks.size()) r->SetUserMark(marks[size_t(i)]);
    m.AddFileData(r);
  }
  m.SortItem();
}
