// The in-place label editor of the list and tree views: an edit that ends
// on Enter (the text taken), Escape (cancelled) or losing the focus (the
// text taken), telling its owner through onEnd. It wants every key, so a
// dialog's Enter and Escape never reach the dialog while it edits.
#pragma once

#include <functional>

#include "ui/Edit.h"

namespace plat {

class LabelEdit : public Edit {
public:
  enum class End { Return, Escape, KillFocus };
  // Called on the edit's own thread, inside its handler: the owner may
  // destroy the window but keeps the object until the handler returned.
  std::function<void(End)> onEnd;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
};

}  // namespace plat
