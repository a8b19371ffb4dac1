// Input methods: the thread's composition and its messages.
#include "ui/InputMethod.h"

#include <algorithm>

#include "ui/Edit.h"
#include "ui/MessageQueue.h"

namespace plat {
namespace {

thread_local Composition t_composition;

// Through the input queue to the focus window, in order with keys.
void ToFocus(uint32_t message, LParam l) {
  WindowHandle focus = GetFocus();
  if (!focus) return;
  Message m;
  m.window = focus;
  m.message = message;
  m.lParam = l;
  MessageQueue::Current().PostInput(m);
}

}  // namespace

Composition GetCompositionString() { return t_composition; }

void ImeStartComposition() {
  if (t_composition.active) return;
  t_composition = Composition{true, {}, 0};
  ToFocus(kWmImeStartComposition, 0);
}

void ImeUpdateComposition(std::u32string_view text, int32_t caret) {
  ImeStartComposition();
  t_composition.text.assign(text);
  t_composition.caret = std::clamp<int32_t>(caret, 0, int32_t(text.size()));
  ToFocus(kWmImeComposition, LParam(kGcsCompStr | kGcsCursorPos));
}

void ImeEndComposition() {
  if (!t_composition.active) return;
  t_composition = Composition{};
  ToFocus(kWmImeEndComposition, 0);
}

void ImeCommit(std::string_view utf8) {
  ImeEndComposition();
  InjectText(std::string(utf8).c_str());
}

bool CaretPosition(WindowHandle* topLevel, Rect* inTopLevel) {
  WindowHandle edit;
  Rect caret;
  if (!GetCaretRect(&edit, &caret)) return false;
  Window* w = Window::FromHandle(edit);
  Window* top = w ? w->GetTopLevel() : nullptr;
  if (!top) return false;
  Point p = w->ClientToScreen(Point{caret.left, caret.top});
  Rect tr = top->GetWindowRect();
  if (topLevel) *topLevel = top->Handle();
  if (inTopLevel)
    *inTopLevel = Rect{p.x - tr.left, p.y - tr.top, p.x - tr.left + caret.Width(), p.y - tr.top + caret.Height()};
  return true;
}

}  // namespace plat
