// Message queues of the window layer: one per thread, made on first use.
//
// A queue holds messages sent from other threads, posted messages and
// input; paint and timer messages are generated when asked for. Peek and
// Get take them in this order: sent messages (handled at once, never
// returned), posted, input, WM_PAINT for a window with an update region,
// WM_TIMER for a due timer.
//
// Every wait of a thread that has a queue keeps delivering messages sent
// to it, so a UI thread waiting for a worker that sends to it goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/Window.h"
#include "ui/WindowMessages.h"

namespace plat {

struct Message {
  WindowHandle window;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  uint32_t time = 0;  // the message clock's milliseconds when queued
  Point pt;           // cursor position when queued (screen)
  // The character (a Unicode code point) a key-down types, 0 for none;
  // TranslateMessage makes WM_CHAR or WM_SYSCHAR of it.
  uint32_t character = 0;
  // Input only: the modifiers and mouse buttons as they were when it was
  // made (what GetKeyState answers once it is taken).
  uint32_t keys = 0;
};

// Composes what changed in the calling thread's visible top-level windows
// and hands those rectangles to the back end. Runs when a Peek finds
// nothing, before Get waits, in GdiFlush and before SleepMs sleeps.
void PresentWindows();

// For a WM_KEYDOWN or WM_SYSKEYDOWN that types a character: posts its
// UTF-16 code units (two for a character outside the BMP) as WM_CHAR
// (WM_SYSCHAR while Alt is down) to the key's window, with the key's lParam
// (repeat count, previous-state bit 30). Answers whether it posted.
// Dispatch calls it after the pre-translation hooks, so a key a hook takes
// types nothing.
bool TranslateMessage(const Message& m);

// The character a key types on the layer's keyboard (US layout): letters
// by Shift, Control with a letter its control code, digits and the OEM
// keys with their shifted signs, the keypad's digits and operators,
// Space, Enter, Escape, Tab and Backspace. 0 for keys that type nothing.
uint32_t CharacterOfKey(int32_t vk, bool shift, bool control);

// TrackMouseEvent: kTmeLeave posts WM_MOUSELEAVE once the pointer leaves
// the window (at once when it is not over it), kTmeHover posts
// WM_MOUSEHOVER (client point in lParam) once it has rested within the
// hover box (kSmCxMouseHoverWidth) for hoverTime ms (kHoverDefault: 400)
// of the message clock; each ends its tracking. kTmeCancel ends them.
struct TrackMouseRequest {
  uint32_t flags = 0;
  WindowHandle window;
  uint32_t hoverTime = kHoverDefault;
};
bool TrackMouseEvent(const TrackMouseRequest& request);

// The double-click time (the message clock's milliseconds, 500 unless set)
// and box (kSmCxDoubleClk x kSmCyDoubleClk, 4 x 4 pixels).
void SetDoubleClickTime(uint32_t ms);
uint32_t GetDoubleClickTime();

// Milliseconds for timers and message times. The default follows the
// system's monotonic clock; tests install a ManualClock.
class MessageClock {
public:
  virtual ~MessageClock() = default;
  virtual uint64_t NowMs() = 0;
};
// A clock that moves only when told. Advance wakes every queue so waiting
// threads see timers fall due.
class ManualClock : public MessageClock {
public:
  explicit ManualClock(uint64_t startMs = 0) : now_(startMs) {}
  uint64_t NowMs() override;
  void Advance(uint64_t ms);

private:
  std::atomic<uint64_t> now_;
};
// Installs a clock for the whole process (null: the system's clock again).
// The caller keeps it alive while installed.
void SetMessageClock(MessageClock* clock);
uint64_t MessageClockNowMs();

// How a back end waits for its own events beside the queue (an X11 back end
// polls its connection and an eventfd). Installed per thread.
class QueueWaiter {
public:
  virtual ~QueueWaiter() = default;
  // Waits up to timeoutMs (-1: no limit) for an event or a Wake; turns
  // pending events into queued input. Must return soon after Wake.
  virtual void Wait(int32_t timeoutMs) = 0;
  // Any thread: ends a Wait in progress, or the next one at once.
  virtual void Wake() = 0;
  // Turns pending events into queued input without waiting.
  virtual void Poll() {}
};

class MessageQueue {
public:
  // The calling thread's queue, made on first use, alive until the thread
  // ends.
  static MessageQueue& Current();
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Queues a posted message (any thread); false when the window is dead.
  // A message for no window is a thread message.
  bool Post(const Message& m);
  // Queues input (any thread): mouse messages by screen point, key
  // messages for the focus window. See the Inject functions below.
  void PostInput(const Message& m);
  // WM_QUIT with the exit code; Get answers false once it comes out.
  void PostQuit(int32_t exitCode);

  // The first message of the window (null: any window or thread message)
  // with a number in [first, last] (0, 0: any), removed with kPmRemove.
  // Sent messages are delivered first. False when none; then what the
  // thread drew is presented first (PresentWindows), so a polling loop's
  // drawing reaches the screen.
  bool Peek(Message* out, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove);
  // Peek without the present.
  bool PeekQueued(Message* out, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove);
  // Waits for a message (see Peek). False for WM_QUIT.
  bool Get(Message* out, WindowHandle window = {}, uint32_t first = 0, uint32_t last = 0);
  // Window::PreTranslateMessage of the message's window and its parents,
  // then the pre-translation hooks (true from either: the message is
  // consumed), then TranslateMessage, then the window's procedure. Answers the procedure's
  // result (0 when consumed or the window is dead).
  LResult Dispatch(const Message& m);
  // How many key presses other than Alt's Dispatch has been given so far,
  // consumed by a pre-translation or not (a menu bar opens on Alt alone:
  // no key went down while Alt was held, whoever took it).
  uint64_t KeyPressesDispatched() const;
  // Runs Get / Dispatch until WM_QUIT; answers its exit code.
  int32_t Run();
  // Dispatches everything that is ready now (sent, posted, input, paint,
  // due timers), without waiting.
  void DispatchPending();

  // Hooks that see each message before its window: the message may be
  // changed; true consumes it. Several may be added.
  using PreTranslateHook = std::function<bool(Message&)>;
  int32_t AddPreTranslateHook(PreTranslateHook hook);
  // The same, run ahead of every hook added before (a frame's accelerator
  // table goes ahead of the dialog and pre-translate chains).
  int32_t AddPreTranslateHookFirst(PreTranslateHook hook);
  void RemovePreTranslateHook(int32_t id);

  // Waits until ready() holds, delivering messages sent to this thread
  // meanwhile (never posted or input ones). Whoever makes ready() true
  // calls Wake. Answers false when timeoutMs (-1: none) ran out.
  bool WaitDeliveringSent(const std::function<bool()>& ready, int32_t timeoutMs = -1);
  // Any thread: ends a wait of this queue's thread so it re-checks.
  void Wake();

  // Whether the queue holds posted or input messages.
  bool HasQueued() const;

  void SetWaiter(std::unique_ptr<QueueWaiter> waiter);
  QueueWaiter* Waiter() const;

  struct State;
  State& Internal() { return *state_; }

private:
  MessageQueue();
  std::unique_ptr<State> state_;
};

// Input as a user gives it, in screen coordinates: the key bits and the
// cursor position change now, the messages go to the queue of the window
// that takes them (the capture window, else the window under the point;
// keys and characters to the focus window, wheel turns to the focus window,
// else to the window under the point). A press on an inactive top-level
// window activates it unless it has kWsExNoActivate. Mouse messages carry
// client coordinates, wheel messages screen coordinates. Use them on the
// thread that owns the windows.
// WM_SETCURSOR (wParam: the window, lParam: WM_NCHITTEST's code and the
// mouse message) goes to the window under the pointer when the move or
// press comes out of the queue.
void InjectMouseMove(Point screen);
// The pointer left every window of ours (a back end's leave event).
void InjectMouseLeave();
// button: kVkLButton, kVkRButton or kVkMButton. A second press of the same
// button on the same window within the double-click time and box is a
// double click (WM_LBUTTONDBLCLK...) for a window whose class has
// kCsDblClks; the press after it starts again.
void InjectMouseButton(Point screen, int32_t button, bool down);
// The same with the source's own time of the event in milliseconds (a
// window system's server time, wrapping at 2^32), which double clicks are
// judged by when both presses carry one; null for none.
void InjectMouseButtonAt(Point screen, int32_t button, bool down, const uint32_t* eventMs);
// delta in wheel units (kWheelDelta per notch, positive away from the user).
// The turn goes to the first window from the one under the pointer up that
// has the focus or scrolls (a scroll-bar style or a shown scroll-bar
// child), else to the focus.
void InjectMouseWheel(Point screen, int32_t delta);
// WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is down),
// lParam: repeat count 1, bit 29 Alt, bit 30 the key was down before (a
// repeat), bit 31 a release. A key-down carries CharacterOfKey of the key
// and the Shift and Control state.
void InjectKey(int32_t vk, bool down);
// The same with the character a back end's keyboard gave (0: none).
void InjectKeyCharacter(int32_t vk, bool down, uint32_t character);
// Types UTF-8 text: each character a kVkPacket key-down carrying it and its
// key-up. Bytes that are not UTF-8 are skipped.
void InjectText(const char* utf8);
// WM_CHAR with a character code, queued as it stands (no key).
void InjectChar(uint32_t ch);

}  // namespace plat
