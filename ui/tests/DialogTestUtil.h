// Helpers of the dialog and control tests: a dialog that records its
// commands and notifications, keys and clicks as a user gives them, the
// trace lines of the layer, and the composed picture of a window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/ControlMessages.h"
#include "ui/DataExchange.h"
#include "ui/Dialog.h"
#include "ui/Font.h"
#include "ui/KeyState.h"
#include "ui/LayerTrace.h"
#include "ui/MessageQueue.h"
#include "ui/tests/WindowTestUtil.h"

namespace plat_test {

struct Command {
  int32_t id;
  uint32_t code;
};

// Records WM_COMMAND (after its default handling) and, in order, the
// messages a test names; handler may answer a message first.
class RecordingDialog : public plat::Dialog {
public:
  std::vector<Command> commands;
  std::vector<uint32_t> watch;
  std::vector<Seen> seen;
  std::function<std::optional<plat::LResult>(uint32_t, plat::WParam, plat::LParam)> handler;
  std::function<void(plat::DataExchange&)> exchange;
  // Steps run one by one on timers while a modal loop runs (each after the
  // input before it has been handled).
  std::vector<std::function<void()>> steps;
  bool initResult = true;

  // The ids of the BN_CLICKED commands.
  std::vector<int32_t> Clicks() const {
    std::vector<int32_t> out;
    for (const Command& c : commands)
      if (c.code == plat::kBnClicked) out.push_back(c.id);
    return out;
  }
  std::vector<uint32_t> Codes(int32_t id) const {
    std::vector<uint32_t> out;
    for (const Command& c : commands)
      if (c.id == id) out.push_back(c.code);
    return out;
  }

protected:
  static constexpr uintptr_t kStepTimer = 0x5151;
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    for (uint32_t x : watch)
      if (x == m) seen.push_back(Seen{m, w, l});
    if (handler)
      if (auto r = handler(m, w, l)) return *r;
    if (m == plat::kWmCommand) commands.push_back(Command{int32_t(plat::LoWord(w)), plat::HiWord(w)});
    if (m == plat::kWmTimer && w == kStepTimer) {
      KillTimer(kStepTimer);
      if (next_ < steps.size()) {
        auto step = steps[next_++];
        step();
        if (IsAlive()) SetTimer(kStepTimer, 0);
      }
      return 0;
    }
    return plat::Dialog::WindowProc(m, w, l);
  }
  bool OnInitDialog() override {
    plat::Dialog::OnInitDialog();
    if (!steps.empty()) SetTimer(kStepTimer, 0);
    return initResult;
  }
  void DoDataExchange(plat::DataExchange& dx) override {
    if (exchange) exchange(dx);
  }

private:
  size_t next_ = 0;
};

// The layer scope, the program's font aliases and the trace kept.
class DialogScope {
public:
  DialogScope() {
    plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
    old_ = plat::SetLayerTraceHandler([this](std::string_view line) { trace.emplace_back(line); });
  }
  ~DialogScope() { plat::SetLayerTraceHandler(old_); }
  LayerScope layer;
  std::vector<std::string> trace;

private:
  plat::LayerTraceHandler old_;
};

inline void Pump() { plat::MessageQueue::Current().DispatchPending(); }

// A key pressed and released, each handled before the next.
inline void Press(int32_t vk) {
  plat::InjectKey(vk, true);
  Pump();
  plat::InjectKey(vk, false);
  Pump();
}
// A key with a modifier held (kVkShift, kVkControl, kVkMenu).
inline void PressWith(int32_t modifier, int32_t vk) {
  plat::InjectKey(modifier, true);
  Pump();
  Press(vk);
  plat::InjectKey(modifier, false);
  Pump();
}
inline void Type(const char* utf8) {
  plat::InjectText(utf8);
  Pump();
}
// A left click at a client point of a window.
inline void ClickAt(plat::Window& w, int32_t x, int32_t y) {
  plat::Point p = w.ClientToScreen({x, y});
  plat::InjectMouseMove(p);
  plat::InjectMouseButton(p, plat::kVkLButton, true);
  Pump();
  plat::InjectMouseButton(p, plat::kVkLButton, false);
  Pump();
}

inline plat::Window* Item(plat::Dialog& d, int32_t id) { return plat::Window::FromHandle(d.GetDlgItem(id)); }

// Everything painted, then the composed picture of the top-level window.
inline std::shared_ptr<plat::Bitmap> Picture(plat::Window& top) {
  Pump();
  top.RecomposeAll();
  return top.Compose();
}

}  // namespace plat_test
