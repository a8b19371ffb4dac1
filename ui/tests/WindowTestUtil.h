// Helpers of the window-layer tests: a window that records what it is sent
// and may react through a handler, and a scope that resets the layer's
// process-wide state.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ui/Cursor.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"

namespace plat_test {

struct Seen {
  uint32_t message;
  plat::WParam w;
  plat::LParam l;
};

class Probe : public plat::Window {
public:
  // Called first; an answer ends the handling, none passes the message on.
  std::function<std::optional<plat::LResult>(Probe&, uint32_t, plat::WParam, plat::LParam)> handler;
  std::vector<Seen> seen;

  std::vector<uint32_t> Numbers(std::initializer_list<uint32_t> only = {}) const {
    std::vector<uint32_t> out;
    for (const Seen& s : seen) {
      bool keep = only.size() == 0;
      for (uint32_t m : only) keep = keep || m == s.message;
      if (keep) out.push_back(s.message);
    }
    return out;
  }
  const Seen* Last(uint32_t message) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->message == message) return &*it;
    return nullptr;
  }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
    seen.push_back(Seen{message, w, l});
    if (handler)
      if (auto r = handler(*this, message, w, l)) return *r;
    return plat::Window::WindowProc(message, w, l);
  }
};

// Installs a manual clock and starts from no keys down, no pending input;
// puts the system clock back at the end.
class LayerScope {
public:
  LayerScope() {
    plat::SetMessageClock(&clock);
    plat::ResetKeyStates();
    plat::SetCursorPos({0, 0});
    Drain();
  }
  ~LayerScope() {
    Drain();
    plat::SetMessageClock(nullptr);
  }
  static void Drain() {
    plat::Message m;
    auto& q = plat::MessageQueue::Current();
    while (q.Peek(&m, {}, 0, 0, plat::kPmRemove)) {
      if (m.message == plat::kWmPaint)
        if (auto* w = plat::Window::FromHandle(m.window)) w->ValidateRect(nullptr);
    }
  }
  plat::ManualClock clock{1000};
};

}  // namespace plat_test
