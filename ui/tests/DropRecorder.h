// A drop target of the drag-and-drop tests: it logs enter, over (once in a
// row), leave and "drop <effect>", answers the standard effect of the keys
// and keeps the file lists it was shown. kDragCases: the drags between two
// of our windows that the direct path (headless) and XDND's machinery (X11)
// both run, each with the recorder's whole log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/DragDrop.h"

namespace plat_test {

struct DropRecorder : plat::DropTarget {
  std::vector<std::string> log;
  std::optional<std::vector<std::string>> entered;  // the file list at enter
  std::optional<std::vector<std::string>> dropped;  // the file list of the drop

  uint32_t DragEnter(plat::WindowHandle, const plat::DataObject& d, uint32_t keys, plat::Point,
                     uint32_t allowed) override {
    log.push_back("enter");
    entered = d.GetFileList();
    return plat::DropEffectFromKeys(keys, allowed);
  }
  uint32_t DragOver(plat::WindowHandle, uint32_t keys, plat::Point, uint32_t allowed) override {
    if (log.back() != "over") log.push_back("over");
    return plat::DropEffectFromKeys(keys, allowed);
  }
  void DragLeave(plat::WindowHandle) override { log.push_back("leave"); }
  uint32_t Drop(plat::WindowHandle, const plat::DataObject& d, uint32_t keys, plat::Point, uint32_t allowed) override {
    uint32_t e = plat::DropEffectFromKeys(keys, allowed);
    log.push_back("drop " + std::to_string(e));
    dropped = d.GetFileList();
    return e;
  }
};

// A drag from one of our windows onto another holding the button, keys
// held throughout, ended by releasing the button, by Escape or by the
// right button; the effect DoDragDrop answers and the target's log.
struct DragCase {
  const char* what;
  bool shift, control;
  const char* ending;  // "up", "escape", "right"
  uint32_t effect;
  std::vector<std::string> log;
};

inline const std::vector<DragCase> kDragCases = {
    {"no key", false, false, "up", plat::kDropEffectCopy, {"enter", "over", "drop 1"}},
    {"Shift", true, false, "up", plat::kDropEffectMove, {"enter", "over", "drop 2"}},
    {"Control", false, true, "up", plat::kDropEffectCopy, {"enter", "over", "drop 1"}},
    {"both", true, true, "up", plat::kDropEffectLink, {"enter", "over", "drop 4"}},
    {"Escape", false, false, "escape", plat::kDropEffectNone, {"enter", "over", "leave"}},
    {"right button", false, false, "right", plat::kDropEffectNone, {"enter", "over", "leave"}},
};

}  // namespace plat_test
