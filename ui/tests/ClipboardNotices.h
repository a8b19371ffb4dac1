// A window of the clipboard tests that writes every clipboard notice it
// hears into a shared log as "<name>:<notice>": draw (WM_DRAWCLIPBOARD,
// passed on to the next viewer as a viewer of the chain does), chain
// (WM_CHANGECBCHAIN, kept or passed on), destroy (WM_DESTROYCLIPBOARD) and
// update (WM_CLIPBOARDUPDATE). The in-process and X11 tests run the same
// exchange against the same expected log.
#pragma once

#include <string>
#include <vector>

#include "ui/Clipboard.h"
#include "ui/tests/WindowTestUtil.h"

namespace plat_test {

struct ClipboardWatcher : Probe {
  plat::WindowHandle next;  // the next viewer in the chain
  std::vector<std::string>* log = nullptr;
  std::string name;
  ClipboardWatcher() {
    handler = [this](Probe&, uint32_t m, plat::WParam w, plat::LParam l) -> std::optional<plat::LResult> {
      if (m == plat::kWmDrawClipboard) {
        log->push_back(name + ":draw");
        if (next) plat::SendMessage(next, m, w, l);
        return 0;
      }
      if (m == plat::kWmChangeCbChain) {
        log->push_back(name + ":chain");
        if (plat::WindowHandle{uint64_t(w)} == next) next = plat::WindowHandle{uint64_t(l)};
        else if (next) plat::SendMessage(next, m, w, l);
        return 0;
      }
      if (m == plat::kWmDestroyClipboard) log->push_back(name + ":destroy");
      if (m == plat::kWmClipboardUpdate) log->push_back(name + ":update");
      return std::nullopt;
    };
  }
};

// Viewers v1 then v2 joined the chain (v2 is its head); "owner" is a
// listener and puts data on the clipboard, its posted messages are
// dispatched, then another program takes the clipboard and the posted
// messages are dispatched again.
inline const std::vector<std::string> kOursThenAnotherProgramsNotices = {
    "v2:draw", "v1:draw", "owner:update",                     // our data
    "owner:destroy", "v2:draw", "v1:draw", "owner:update",  // theirs
};

}  // namespace plat_test
