// Modal loops: the thread's stack of running loops and the owner chain
// disabled around each.
#include "ui/ModalLoop.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "ui/MessageQueue.h"
#include "ui/WindowBackend.h"

namespace plat {
namespace {

struct Loop {
  WindowHandle window;
  bool done = false;
  int32_t result = -1;
};

thread_local std::vector<Loop*> t_loops;
std::atomic<ModalStartHook> g_startHook{nullptr};

bool IsMouseOrKey(uint32_t m) {
  return (m >= kWmKeyFirst && m <= kWmKeyLast) || (m >= kWmMouseFirst && m <= kWmMouseLast) || m == kWmNcMouseMove;
}

// Whether h is window or inside it.
bool IsWithin(WindowHandle h, WindowHandle window) {
  for (Window* w = Window::FromHandle(h); w; w = w->IsChild() ? Window::FromHandle(w->GetParent()) : nullptr)
    if (w->Handle() == window) return true;
  return false;
}

// The top-level owners of a window, nearest first.
std::vector<WindowHandle> OwnerChain(Window& w) {
  std::vector<WindowHandle> chain;
  Window* top = w.GetTopLevel();
  Window* o = top ? Window::FromHandle(top->GetOwner()) : nullptr;
  while (o) {
    Window* t = o->GetTopLevel();
    if (!t || std::find(chain.begin(), chain.end(), t->Handle()) != chain.end()) break;
    chain.push_back(t->Handle());
    o = Window::FromHandle(t->GetOwner());
  }
  return chain;
}

}  // namespace

int32_t RunModalLoop(WindowHandle window, uint32_t flags) {
  Window* w = Window::FromHandle(window);
  if (!w) return -1;
  MessageQueue& q = MessageQueue::Current();
  std::vector<WindowHandle> owners = OwnerChain(*w);
  std::vector<WindowHandle> disabled;
  if (flags & kModalDisableOwners)
    for (WindowHandle o : owners)
      if (IsWindowEnabled(o)) {
        EnableWindow(o, false);
        disabled.push_back(o);
      }
  if (flags & kModalDisableOwners)
    if (ModalStartHook hook = g_startHook.load()) hook(window);
  w = Window::FromHandle(window);
  if (w && !w->IsChild())
    if (WindowBackend* b = GetWindowBackend()) b->TopLevelModalChanged(*w, true);
  if (w && (flags & kModalShowWindow) && !w->IsVisible()) w->ShowWindow(kSwShow);
  Loop loop{window};
  t_loops.push_back(&loop);
  bool quit = false;
  int32_t quitCode = 0;
  Message m;
  while (!loop.done && IsWindow(window)) {
    if (!q.Get(&m)) {
      quit = true;
      quitCode = int32_t(m.wParam);
      break;
    }
    if ((flags & kModalOnlyThisWindow) && IsMouseOrKey(m.message) && !IsWithin(m.window, window)) continue;
    q.Dispatch(m);
  }
  t_loops.erase(std::find(t_loops.begin(), t_loops.end(), &loop));
  if (Window* still = Window::FromHandle(window); still && !still->IsChild())
    if (WindowBackend* b = GetWindowBackend()) b->TopLevelModalChanged(*still, false);
  // Owners come back before the window goes, so activation returns to them.
  for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
    if (IsWindow(*it)) EnableWindow(*it, true);
  if (!owners.empty() && IsWindow(owners.front()) && (flags & kModalDisableOwners)) {
    Window* o = Window::FromHandle(owners.front());
    if (o && o->IsVisible()) SetActiveWindow(owners.front());
  }
  // The quit belongs to the loops outside.
  if (quit) q.PostQuit(quitCode);
  return loop.done ? loop.result : -1;
}

bool EndModalLoop(WindowHandle window, int32_t result) {
  for (auto it = t_loops.rbegin(); it != t_loops.rend(); ++it)
    if ((*it)->window == window && !(*it)->done) {
      (*it)->done = true;
      (*it)->result = result;
      // Get returns on a message only: a null message lets the loop see it.
      PostMessage(window, kWmNull);
      return true;
    }
  return false;
}

bool IsInModalLoop(WindowHandle window) {
  return std::any_of(t_loops.begin(), t_loops.end(), [&](const Loop* l) { return l->window == window && !l->done; });
}

int32_t ModalLoopDepth() { return int32_t(t_loops.size()); }

void SetModalStartHook(ModalStartHook hook) { g_startHook.store(hook); }

}  // namespace plat
