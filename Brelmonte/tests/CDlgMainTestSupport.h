// What the main dialog's tests share: a recording host for the frame and
// the view, a dialog with scripted scroll answers, menu choices, trimming
// drags and display images, and a plain top-level window that hosts it.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Brelmonte/CDlgMain.h"
#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "platform/MessageBox.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"

namespace cdlgtest {

// Ends the program when the scope has not been left in time: a deadlock
// must fail the run, not hang it.
class Watchdog {
public:
  // The thread starts with the object and looks at the flag every 2 ms, so leaving the scope in
  // time costs hardly any delay.
  explicit Watchdog(int32_t seconds)
      : thread_([this, seconds] {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
          while (!done_.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          // Asked once more after the loop, so a scope left right at the deadline does not end the
          // program.
          if (!done_.load()) {
            std::fprintf(stderr, "no return within %d s\n", seconds);
            std::abort();
          }
        }) {}
  // The flag is set before the join. The other way round the join would wait out the deadline and
  // the thread would abort the run.
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }

private:
  // Declared before thread_, because members are initialised in this order and the thread reads
  // the flag at once.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Keeps what the dialog tells the frame in plain lists and counters, for tests to compare or clear
// between steps.
struct RecordingHost : CDlgMainHost {
  void SetStatusText(int32_t pane, const std::string& text) override { status.emplace_back(pane, text); }
  void SetPixelStatus(const std::string& text, uint32_t, bool) override { pixelStatus.push_back(text); }
  void UpdateStatusIcons() override { ++iconUpdates; }
  std::string GetBaseTitle() override { return "Brelmonte"; }
  void SetTitle(const std::string& t) override { title = t; }
  void RebuildMenuKeyTexts() override { ++menuRebuilds; }
  void PostOpenCollectedNames() override { ++openPosts; }
  // Bits and mask are written even when the answer is false, so a caller that ignores the answer
  // would pick up markBits and markMask.
  bool AskMarks(int32_t* bits, int32_t* mask) override {
    *bits = markBits;
    *mask = markMask;
    return markAnswer;
  }
  // Pane number and text in the order of the calls, repeated panes included.
  std::vector<std::pair<int32_t, std::string>> status;
  std::vector<std::string> pixelStatus;
  std::string title;
  int32_t iconUpdates = 0;
  int32_t menuRebuilds = 0;
  int32_t openPosts = 0;
  bool markAnswer = false;
  int32_t markBits = 0, markMask = 0;
};

// One menu item as the dialog built it.
struct ShownItem {
  int32_t id;
  bool checked;
  bool greyed;
  std::string text;
};

// The real dialog with its outside inputs replaced. A hook left empty has a plain fallback: scroll
// asks CDlgMain, drag reports the button as released, and displayImage reports failure.
class TestDialog : public CDlgMain {
public:
  ~TestDialog() override {
    // The threads end while this class's overrides are still there.
    if (IsAlive()) DestroyWindow();
  }
  int16_t QueryScrollInfo(int16_t out[6], bool both) override {
    if (!scroll) return CDlgMain::QueryScrollInfo(out, both);
    return scroll(out, both);
  }
  // Nothing pops up: the items are recorded and menuChoice is returned as the user's pick. shown
  // describes the latest menu, while menusShown counts them all.
  int32_t TrackContextMenu(const plat::MenuPtr& menu, int32_t, int32_t) override {
    ++menusShown;
    shown.clear();
    Collect(*menu);
    return menuChoice;
  }
  // Cell -1 stands for all cells and is counted; every call still reaches the base class.
  void InvalidateKoma(int32_t cell) override {
    if (cell == -1) ++invalidatedAll;
    CDlgMain::InvalidateKoma(cell);
  }
  bool IsDragButtonHeld() override { return drag ? drag() : false; }
  // Returns at once, so a drag loop runs at the pace of the drag script and not of a real pointer.
  void WaitForPointer() override { ++pointerWaits; }
  // Without a script the answer is -1 and the holder is left as it was.
  int16_t GetRecordDisplayImage(BrelmonteFileData*, QonZObjRef* holder, const QonZRect*) override {
    if (!displayImage) return -1;
    holder->SetLocked(displayImage());
    return 0;
  }
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
    // Both ends belong to the range, which makes 21 message numbers.
    if (message >= kBrelmonteMessageBase && message <= kBrelmonteMessageBase + 20) {
      ++appMessages;
      // Hosted sets gone just before it destroys the dialog, so this counts messages that arrive
      // during or after the teardown.
      if (gone.load()) ++afterDestroy;
    }
    return CDlgMain::WindowProc(message, w, l);
  }
  bool HasItem(int32_t id) const { return Find(id) != nullptr; }
  // The pointer leads into shown and is valid until the next menu is recorded.
  const ShownItem* Find(int32_t id) const {
    for (const ShownItem& s : shown)
      if (s.id == id) return &s;
    return nullptr;
  }
  using CDlgMain::TrackTrimmingHandle;

  std::function<int16_t(int16_t out[6], bool both)> scroll;
  std::function<bool()> drag;
  std::function<QonZObjContents*()> displayImage;
  int32_t invalidatedAll = 0;
  int32_t menuChoice = 0;
  int32_t menusShown = 0;
  int32_t pointerWaits = 0;
  std::vector<ShownItem> shown;
  std::atomic<int32_t> appMessages{0};
  std::atomic<int32_t> afterDestroy{0};
  std::atomic<bool> gone{false};

private:
  // Flattens the menu depth first. A submenu adds its items at its own place but no entry for its
  // caption, so tests can look up an id at any depth.
  void Collect(const plat::Menu& m) {
    for (const plat::MenuItem& it : m.Items()) {
      if (it.IsSeparator()) continue;
      if (it.IsPopup()) {
        Collect(*it.submenu);
        continue;
      }
      shown.push_back({int32_t(it.id), (it.flags & plat::kMfChecked) != 0, (it.flags & plat::kMfGrayed) != 0,
                       it.text});
    }
  }
};

// The dialog in a plain top-level window, its client area w x h.
class Hosted {
public:
  // The before function runs ahead of Create, so scripts set there already answer the calls made
  // during creation.
  Hosted(int32_t w = 800, int32_t h = 600, std::function<void(TestDialog&)> before = {}) {
    // The window is 2 larger each way than the client area asked for: 800 x 600 makes it 802 x
    // 602. Resize uses the same allowance.
    top.Create(0, "host", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, w + 2, h + 2}, {});
    if (before) before(dialog);
    created = dialog.Create(top.Handle(), &host);
    dialog.ShowWindow(plat::kSwShow);  // the view shows it
    Resize(w, h);
  }
  ~Hosted() {
    dialog.gone = true;
    // A test may already have destroyed the dialog itself.
    if (dialog.IsAlive()) dialog.DestroyWindow();
    top.DestroyWindow();
  }
  void Resize(int32_t w, int32_t h) {
    top.SetWindowPos({}, 0, 0, w + 2, h + 2, plat::kSwpNoZOrder);
    dialog.SetWindowPos({}, 0, 0, w + 2, h + 2, plat::kSwpNoZOrder);
  }
  void Pump() { plat::MessageQueue::Current().DispatchPending(); }
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0. Each turn serves sent messages, then thread messages, then the posted queue.
  bool PumpUntil(const std::function<bool()>& ready, int32_t timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) return false;
      plat::MessageQueue::Current().WaitDeliveringSent(ready, 2);
      dialog.PumpThreadMessages();
      Pump();
    }
    return true;
  }
  // Delivers only sent messages (posted ones wait) until ready holds.
  static bool DeliverSentUntil(const std::function<bool()>& ready, int32_t timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // No Pump follows, so another thread's send can complete while posted messages stay queued
      // for the test to examine.
      plat::MessageQueue::Current().WaitDeliveringSent(ready, 2);
    }
    return true;
  }
  plat::Window top;
  RecordingHost host;
  TestDialog dialog;
  bool created = false;
};

// n frames (no files) added to the controller in list order.
inline void AddFrames(BrelmonteMain& m, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    char name[64];
    // Three padded digits keep name order and index order the same up to 1000 frames; unpadded,
    // f10 would come before f2.
    std::snprintf(name, sizeof name, "/nonexistent/cdlgmain-frames/f%03d.jpg", i);
    QonYPathSpecA p;
    p.SetPath(name);
    // Not deleted here: the record is handed over to the controller.
    auto* r = new BrelmonteFileData(&p, 1, 0);
    r->NoWrite = 1;
    m.AddFileData(r);
  }
  // Sorted once, after the last frame has been added.
  m.SortItem();
}

// Message boxes shown meanwhile are recorded and answered by default.
class MessageBoxes {
public:
  // The list is shared by all tests in the program, so it is emptied before recording begins.
  // Scopes must not be nested, since the inner one's end removes the handler for the outer one
  // too.
  MessageBoxes() {
    Texts().clear();
    plat::SetMessageBoxHandler(&Record);
  }
  ~MessageBoxes() { plat::SetMessageBoxHandler(nullptr); }
  // Static because the handler is a plain function without an object. The texts stay readable
  // after the scope has ended, until the next one begins.
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> t;
    return t;
  }

private:
  // A null text is stored as an empty string, so the number of texts equals the number of boxes.
  static int32_t Record(const char* text, const char*, plat::MessageIcon, int32_t answer) {
    Texts().push_back(text ? text : "");
    return answer;
  }
};

}  // namespace cdlgtest
