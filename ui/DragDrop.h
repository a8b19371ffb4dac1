// Drag and drop of the window layer: drop targets registered per window,
// DoDragDrop as a modal loop, and the same sequence whether the drag is
// between windows of the program (the direct path), from the program onto
// another program, or from another program onto one of ours (both through
// the installed back end; XDND on X11).
//
// Key states are the mouse-key flags (kMkLButton, kMkRButton, kMkMButton,
// kMkShift, kMkControl, kMkAlt); points are screen coordinates; effects are
// the kDropEffect values of DataObject.h.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/DataObject.h"
#include "ui/DrawingTypes.h"
#include "ui/Window.h"

namespace plat {

// Auto-scroll near a target window's edge: a point within the inset of
// the client edge, held there for the delay, scrolls a window that has
// kWsVScroll or kWsHScroll by one line (WM_VSCROLL / WM_HSCROLL with
// kSbLineUp / kSbLineDown) every interval.
constexpr int32_t kDragScrollInset = 11;
constexpr uint32_t kDragScrollDelayMs = 50;
constexpr uint32_t kDragScrollIntervalMs = 50;

// The standard answer to keys: Shift and Control together link, Shift
// alone moves, Control alone copies; without either, copy, else move,
// else link, whichever the source allows first. None when the chosen one
// is not allowed.
uint32_t DropEffectFromKeys(uint32_t keyState, uint32_t allowed);

// What a window does with drags over it. Each answer is the effect the
// drop would have at the point (at most one of copy, move and link), with
// kDropEffectScroll added while the target scrolls.
class DropTarget {
public:
  virtual ~DropTarget() = default;
  virtual uint32_t DragEnter(WindowHandle window, const DataObject& data, uint32_t keyState, Point screen,
                             uint32_t allowed) = 0;
  virtual uint32_t DragOver(WindowHandle window, uint32_t keyState, Point screen, uint32_t allowed) = 0;
  virtual void DragLeave(WindowHandle window) = 0;
  // The effect carried out (none for a refused drop).
  virtual uint32_t Drop(WindowHandle window, const DataObject& data, uint32_t keyState, Point screen,
                        uint32_t allowed) = 0;
  // Called before each DragOver; the default is the auto-scroll above.
  // Answers whether it scrolled.
  virtual bool DragScroll(WindowHandle window, Point screen);

private:
  WindowHandle scrollWindow_;
  uint64_t scrollDueMs_ = 0;
};

// One target per window (the caller keeps it alive while registered); a
// drag over a window goes to the nearest registered window among it and
// its parents. Destroying the window revokes it. False for a window that
// is not one of the calling thread's.
bool RegisterDragDrop(WindowHandle window, DropTarget* target);
bool RevokeDragDrop(WindowHandle window);

// How a drag goes on; the default answers Escape with cancel, a press of
// another mouse button with cancel and the release of the button that
// started the drag with drop.
enum class DragContinue { Continue, Drop, Cancel };
class DropSource {
public:
  virtual ~DropSource() = default;
  virtual DragContinue QueryContinueDrag(bool escapePressed, uint32_t keyState);
  // The effect a target answered: the default shows the no-drop cursor for
  // none and the arrow otherwise.
  virtual void GiveFeedback(uint32_t effect);
  // The mouse button that started the drag (kMkLButton or kMkRButton).
  uint32_t button = kMkLButton;
};

// Runs the drag as a modal loop on the calling thread, with the mouse
// button of source (the left one by default) held down: nothing happens
// until the pointer leaves startRect (screen coordinates; null: the
// kSmCxDrag x kSmCyDrag box around the pointer), a release before that
// ends it with none. Then every move asks the target under the pointer,
// every change of Shift, Control or Alt asks it again, and the drop or
// the cancel ends it. Answers the effect carried out (none when
// cancelled or refused). Posted messages, timers and paints go on during
// the loop; keys and mouse input belong to the drag.
uint32_t DoDragDrop(const DataObject& data, uint32_t allowed, const Rect* startRect = nullptr,
                    DropSource* source = nullptr);
// Whether a DoDragDrop runs on the calling thread.
bool InDragDrop();

// --- For back ends --------------------------------------------------------

// Another program's windows, as the drag loop sees them.
class DragDropBackend {
public:
  virtual ~DragDropBackend() = default;
  // Whether the window under the point belongs to another program (ours
  // are found by WindowFromPoint).
  virtual bool ForeignWindowAt(Point screen) = 0;
  // The drag is over that program's window at the point: the effect it
  // answered last (none before it answered).
  virtual uint32_t ForeignDragOver(const DataObject& data, Point screen, uint32_t keyState, uint32_t allowed) = 0;
  virtual void ForeignDragLeave() = 0;
  // Drops there and waits (bounded) for the answer: the effect carried out.
  virtual uint32_t ForeignDrop(const DataObject& data, Point screen, uint32_t keyState, uint32_t allowed) = 0;
  // The drag loop ended (dropped, cancelled or refused).
  virtual void DragEnded() {}
};
// Null removes it; the caller keeps it alive while installed.
void SetDragDropBackend(DragDropBackend* backend);

// Another program's drag over our windows, on the UI thread: the first
// call after a leave or a drop enters with data (kept until then).
uint32_t ExternalDragOver(std::shared_ptr<const DataObject> data, Point screen, uint32_t keyState,
                          uint32_t allowed);
void ExternalDragLeave();
uint32_t ExternalDrop(Point screen, uint32_t keyState, uint32_t allowed);

}  // namespace plat
