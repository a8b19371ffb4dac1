// Tests of Window: windows of the window layer.
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/Cursor.h"
#include "ui/KeyState.h"
#include "ui/SystemColors.h"
#include "ui/MessageQueue.h"
#include "ui/WindowInternal.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;
using plat_test::Seen;

// Two private numbers, so that a posted and a sent message can be told apart in one recorded
// order.
constexpr uint32_t kPosted = kWmUser + 1;
constexpr uint32_t kSent = kWmUser + 2;

// The list of sent messages is filled by another thread, so it is read under the queue's own
// mutex. The answer is a snapshot: a caller that needs the message to be there has to ask again
// until it is.
bool SentPending(MessageQueue& q) {
  auto& st = q.Internal();
  std::lock_guard<std::mutex> lock(st.mu);
  return !st.sent.empty();
}

TEST(MessageQueue, TakesSentPostedInputPaintTimersInThatOrder) {
  LayerScope scope;
  Probe w;
  ASSERT_TRUE(w.Create(0, "w", kWsPopup | kWsVisible, Rect{10, 10, 110, 60}, {}));
  LayerScope::Drain();
  auto& q = MessageQueue::Current();
  // The five sources are made ready in the reverse of the expected order: timer, paint, mouse,
  // posted, sent. An order that merely followed arrival would therefore fail. Advancing by the
  // full 10 makes the timer just due.
  w.SetTimer(7, 10);
  scope.clock.Advance(10);
  w.InvalidateRect(nullptr);
  InjectMouseMove({20, 20});
  ASSERT_TRUE(w.PostMessage(kPosted, 1, 2));
  // The send comes from a second thread because it waits for this thread to handle it. The join
  // must stay after the loop: joining before the first Get would leave both threads waiting.
  std::thread sender([&] { SendMessage(w.Handle(), kSent, 3, 4); });
  while (!SentPending(q)) std::this_thread::yield();
  std::vector<uint32_t> order;
  Message m;
  // Four rounds cover five messages, since the sent one goes straight to the window and is not
  // returned by Get. The count is tested first, so no fifth Get is tried on a drained queue.
  for (int i = 0; i < 4 && q.Get(&m); ++i) {
    if (i == 0) order = w.Numbers({kSent});  // delivered inside the first Get
    order.push_back(m.message);
    q.Dispatch(m);
  }
  sender.join();
  EXPECT_EQ(order, (std::vector<uint32_t>{kSent, kPosted, kWmMouseMove, kWmPaint, kWmTimer}));
  const auto* mm = w.Last(kWmMouseMove);
  ASSERT_NE(mm, nullptr);
  // Mouse positions arrive in client coordinates: screen 20 less the window's left and top of 10
  // gives 10. The popup has no border to subtract.
  EXPECT_EQ(XFromLParam(mm->l), 10);
  EXPECT_EQ(YFromLParam(mm->l), 10);
}

TEST(WindowMessages, PackingFollowsThePublishedDefinitions) {
  EXPECT_EQ(kWmUser + 201, 1225u);
  EXPECT_EQ(kWheelDelta, 120);
  struct Case {
    int32_t lo, hi;
  } cases[] = {{0, 0}, {5, 7}, {-5, -7}, {32767, -32768}, {-1, 1}};
  // The negative cases check sign extension. For example -5 is packed as the 16 bits 0xFFFB and
  // has to come back as -5, not as 65531.
  for (const Case& c : cases) {
    LParam l = MakeLParam(uint32_t(c.lo), uint32_t(c.hi));
    EXPECT_EQ(XFromLParam(l), c.lo);
    EXPECT_EQ(YFromLParam(l), c.hi);
    // The high word is read as signed for the wheel, while the low word with the key flags must
    // not be disturbed by a negative delta beside it.
    WParam w = MakeWParam(kMkShift, uint32_t(c.hi));
    EXPECT_EQ(LoWord(w), kMkShift);
    EXPECT_EQ(WheelDeltaFromWParam(w), c.hi);
  }
  // A handle survives the trip through a message parameter.
  WindowHandle h{0x1234567800000009ull};
  // The handle has bits set in its upper 32 bits, so a conversion through a 32-bit value would
  // lose them and fail here.
  EXPECT_EQ(WindowHandle::FromLParam(h.ToLParam()), h);
}

TEST(MessageQueue, PeekHonoursWindowAndRange) {
  LayerScope scope;
  Probe a, b;
  ASSERT_TRUE(a.Create(0, "a", kWsPopup, Rect{0, 0, 10, 10}, {}));
  ASSERT_TRUE(b.Create(0, "b", kWsPopup, Rect{0, 0, 10, 10}, {}));
  a.PostMessage(kWmUser + 5);
  b.PostMessage(kWmUser + 6);
  a.PostMessage(kWmUser + 7);
  auto& q = MessageQueue::Current();
  Message m;
  // Both filters have to hold: +5 is for a but below the range, +6 is in the range but for b, so
  // +7 is found. kPmNoRemove leaves it in the queue.
  ASSERT_TRUE(q.Peek(&m, a.Handle(), kWmUser + 6, kWmUser + 9, kPmNoRemove));
  EXPECT_EQ(m.message, kWmUser + 7);
  // A range of 0 to 0 sets no limit on the message number.
  ASSERT_TRUE(q.Peek(&m, b.Handle(), 0, 0, kPmRemove));
  EXPECT_EQ(m.message, kWmUser + 6);
  EXPECT_FALSE(q.Peek(&m, b.Handle(), 0, 0, kPmRemove));
  // An empty handle accepts both windows. The earlier peeks skipped +5 without removing it, so it
  // is still ahead of +7.
  ASSERT_TRUE(q.Peek(&m, {}, 0, 0, kPmRemove));
  EXPECT_EQ(m.message, kWmUser + 5);
}

TEST(Window, HandlesOutliveNoWindow) {
  LayerScope scope;
  WindowHandle old;
  {
    Probe w;
    ASSERT_TRUE(w.Create(0, "w", kWsPopup, Rect{0, 0, 10, 10}, {}));
    old = w.Handle();
    EXPECT_TRUE(IsWindow(old));
    EXPECT_EQ(w.Numbers({kWmCreate}).size(), 1u);
    // Only the window ends here. The Probe object lives until the end of the block, so its record
    // can still be read for the two destroy messages.
    ASSERT_TRUE(w.DestroyWindow());
    EXPECT_EQ(w.Numbers({kWmDestroy, kWmNcDestroy}), (std::vector<uint32_t>{kWmDestroy, kWmNcDestroy}));
  }
  EXPECT_FALSE(IsWindow(old));
  // A dead handle is harmless to use: a send answers 0 at once and a post reports false.
  EXPECT_EQ(SendMessage(old, kSent), 0);
  EXPECT_FALSE(PostMessage(old, kPosted));
  Probe reuse;
  ASSERT_TRUE(reuse.Create(0, "r", kWsPopup, Rect{0, 0, 10, 10}, {}));
  // The new window is made after the old one is gone, when its place could be used again. The
  // handles must still differ, or a stale handle would reach the wrong window.
  EXPECT_NE(reuse.Handle(), old);
  EXPECT_FALSE(IsWindow(old));
}

TEST(Window, CreateAnsweredMinusOneFails) {
  LayerScope scope;
  Probe w;
  // The handler has to be set before Create, because kWmCreate is sent while Create is still
  // running.
  w.handler = [](Probe&, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m == kWmCreate) return -1;
    return std::nullopt;
  };
  EXPECT_FALSE(w.Create(0, "w", kWsPopup, Rect{0, 0, 10, 10}, {}));
  EXPECT_FALSE(w.IsAlive());
  Probe child;
  EXPECT_FALSE(child.Create(0, "c", kWsChild, Rect{0, 0, 5, 5}, {}));  // a child needs a parent
}

// What WM_WINDOWPOSCHANGING's handler does to the record, and what comes of it.
struct PosCase {
  const char* name;
  uint32_t flags;
  // Null leaves the record as SetWindowPos filled it in.
  std::function<void(WindowPos&)> change;
  Rect expect;  // screen
  bool size;    // WM_SIZE sent
  bool move;    // WM_MOVE sent
};

TEST(Window, WindowPosChangingRecordIsApplied) {
  // Each case starts from a window at 0, 0 of 100 by 50 and asks for 30, 40 with size 50 by 20. As
  // asked, that gives right 30 + 50 = 80 and bottom 40 + 20 = 60; with kSwpNoSize the old size
  // stays, giving 130 and 90.
  const PosCase cases[] = {
      {"as asked", kSwpNoZOrder, nullptr, Rect{30, 40, 80, 60}, true, true},
      {"handler resizes", kSwpNoZOrder, [](WindowPos& p) { p.cx = 200, p.cy = 100; }, Rect{30, 40, 230, 140}, true, true},
      {"handler moves", kSwpNoZOrder, [](WindowPos& p) { p.x = 5, p.y = 6; }, Rect{5, 6, 55, 26}, true, true},
      {"no size kept", kSwpNoZOrder | kSwpNoSize, nullptr, Rect{30, 40, 130, 90}, false, true},
      {"no move kept", kSwpNoZOrder | kSwpNoMove, nullptr, Rect{0, 0, 50, 20}, true, false},
      {"handler clears no-size and no-move", kSwpNoZOrder | kSwpNoSize | kSwpNoMove,
       [](WindowPos& p) {
         // Clearing the flags makes the numbers in the record count again, so all four are set as
         // well: 1 + 3 = 4 and 2 + 4 = 6 are the right and bottom expected.
         p.flags &= ~(kSwpNoSize | kSwpNoMove);
         p.x = 1, p.y = 2, p.cx = 3, p.cy = 4;
       },
       Rect{1, 2, 4, 6}, true, true},
      {"handler forbids the move", kSwpNoZOrder, [](WindowPos& p) { p.flags |= kSwpNoMove; }, Rect{0, 0, 50, 20}, true,
       false},
  };
  for (const PosCase& c : cases) {
    SCOPED_TRACE(c.name);
    LayerScope scope;
    Probe w;
    w.handler = [&](Probe&, uint32_t m, WParam, LParam l) -> std::optional<LResult> {
      // The message parameter carries the address of the record itself, so a change made here is
      // seen by SetWindowPos when the handler returns.
      if (m == kWmWindowPosChanging && c.change) c.change(*reinterpret_cast<WindowPos*>(l));
      return std::nullopt;
    };
    ASSERT_TRUE(w.Create(0, "w", kWsPopup, Rect{0, 0, 100, 50}, {}));
    // Creation sends messages of its own. They are dropped so that the order and the size and move
    // checks see only what SetWindowPos caused.
    w.seen.clear();
    ASSERT_TRUE(w.SetWindowPos({}, 30, 40, 50, 20, c.flags));
    EXPECT_EQ(w.GetWindowRect(), c.expect);
    auto order = w.Numbers({kWmWindowPosChanging, kWmWindowPosChanged, kWmMove, kWmSize});
    // Guards the two index reads that follow; kWmSize and kWmMove may both be absent from the
    // list.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], kWmWindowPosChanging);
    EXPECT_EQ(order[1], kWmWindowPosChanged);
    EXPECT_EQ(w.Last(kWmSize) != nullptr, c.size);
    EXPECT_EQ(w.Last(kWmMove) != nullptr, c.move);
    if (const Seen* s = w.Last(kWmSize)) {
      // kWmSize carries the client size and kWmMove the client origin. They equal the window
      // rectangle here only because this popup has no border.
      EXPECT_EQ(LoWord(uintptr_t(s->l)), uint32_t(c.expect.Width()));
      EXPECT_EQ(HiWord(uintptr_t(s->l)), uint32_t(c.expect.Height()));
    }
    if (const Seen* s = w.Last(kWmMove)) {
      EXPECT_EQ(XFromLParam(s->l), c.expect.left);
      EXPECT_EQ(YFromLParam(s->l), c.expect.top);
    }
  }
}

TEST(Window, ChildGeometryAndConversions) {
  LayerScope scope;
  Probe top, child;
  ASSERT_TRUE(top.Create(0, "t", kWsPopup | kWsBorder, Rect{100, 200, 300, 400}, {}));
  ASSERT_TRUE(child.Create(0, "c", kWsChild | kWsBorder, Rect{10, 20, 60, 50}, top.Handle(), 5));
  // A border takes one pixel on each side: 200 - 2 = 198.
  EXPECT_EQ(top.GetClientRect(), (Rect{0, 0, 198, 198}));
  // A child is placed from its parent's client origin, which is 101, 201 inside the border. So
  // left is 101 + 10 = 111 and top 201 + 20 = 221, and the size stays 50 by 30.
  EXPECT_EQ(child.GetWindowRect(), (Rect{111, 221, 161, 251}));
  // The child's own border adds one more pixel, giving 112, 222. The reverse conversion subtracts
  // the same origin: 100 - 112 = -12.
  EXPECT_EQ(child.ClientToScreen({0, 0}), (Point{112, 222}));
  EXPECT_EQ(child.ScreenToClient({100, 200}), (Point{-12, -22}));
  EXPECT_EQ(child.GetTopLevel(), &top);
  EXPECT_EQ(child.GetParent(), top.Handle());
  EXPECT_FALSE(child.GetOwner());
  // Neither window was created visible, and the hit tests below need both to be shown.
  top.ShowWindow(kSwShowNA);
  child.ShowWindow(kSwShowNA);
  EXPECT_EQ(WindowFromPoint({115, 225}), child.Handle());
  EXPECT_EQ(WindowFromPoint({105, 205}), top.Handle());
  EXPECT_FALSE(WindowFromPoint({5, 5}));
  // Destroying the parent takes the child with it.
  WindowHandle c = child.Handle();
  // The child's handle was copied beforehand, so it can be tested once the window behind it is
  // gone.
  top.DestroyWindow();
  EXPECT_FALSE(IsWindow(c));
}

TEST(Window, CaptureTakesInputOutsideTheWindow) {
  LayerScope scope;
  Probe w, other;
  ASSERT_TRUE(w.Create(0, "w", kWsPopup | kWsVisible, Rect{100, 100, 200, 200}, {}));
  ASSERT_TRUE(other.Create(0, "o", kWsPopup | kWsVisible, Rect{0, 0, 50, 50}, {}));
  LayerScope::Drain();
  auto& q = MessageQueue::Current();
  Message m;
  InjectMouseMove({20, 30});  // over the other window
  ASSERT_TRUE(q.Peek(&m, {}, kWmMouseFirst, kWmMouseLast, kPmRemove));
  EXPECT_EQ(m.window, other.Handle());
  // SetCapture returns the previous holder, which is empty as nothing was captured yet.
  EXPECT_FALSE(SetCapture(w.Handle()));
  EXPECT_EQ(GetCapture(), w.Handle());
  InjectMouseMove({20, 30});
  InjectMouseButton({20, 30}, kVkLButton, true);
  ASSERT_TRUE(q.Peek(&m, {}, kWmMouseFirst, kWmMouseLast, kPmRemove));
  EXPECT_EQ(m.window, w.Handle());
  EXPECT_EQ(m.message, kWmMouseMove);
  // The pointer is over the other window, yet the position is relative to the capture holder: 20 -
  // 100 = -80 and 30 - 100 = -70. Client coordinates can thus be negative and must be read as
  // signed.
  EXPECT_EQ(XFromLParam(m.lParam), -80);
  EXPECT_EQ(YFromLParam(m.lParam), -70);
  ASSERT_TRUE(q.Peek(&m, {}, kWmMouseFirst, kWmMouseLast, kPmRemove));
  EXPECT_EQ(m.message, kWmLButtonDown);
  EXPECT_EQ(m.window, w.Handle());
  EXPECT_EQ(m.wParam & kMkLButton, kMkLButton);
  InjectMouseButton({20, 30}, kVkLButton, false);
  LayerScope::Drain();
  // A new holder: the old one hears of it, by the new handle.
  EXPECT_EQ(SetCapture(other.Handle()), w.Handle());
  const Seen* cc = w.Last(kWmCaptureChanged);
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(WindowHandle::FromLParam(cc->l), other.Handle());
  // A holder that dies leaves no capture behind.
  other.DestroyWindow();
  EXPECT_FALSE(GetCapture());
  SetCapture(w.Handle());
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_FALSE(GetCapture());
}

TEST(Window, ActivationHandedBackByThePopup) {
  LayerScope scope;
  Probe main, popup;
  ASSERT_TRUE(main.Create(0, "main", kWsOverlapped | kWsVisible, Rect{0, 0, 300, 300}, {}));
  EXPECT_EQ(GetActiveWindow(), main.Handle());
  EXPECT_EQ(GetFocus(), main.Handle());
  popup.handler = [](Probe&, uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
    WindowHandle other = WindowHandle::FromLParam(l);
    // The inactive case must pass through: SetActiveWindow sends this popup a second, nested
    // kWmActivate with kWaInactive, and answering that one too would ask for the activation again.
    // The handle is tested because there may be no other window to give it to.
    if (m == kWmActivate && LoWord(w) != kWaInactive && other) {
      SetActiveWindow(other);
      return 0;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(popup.Create(0, "popup", kWsPopup, Rect{10, 10, 50, 50}, main.Handle()));
  main.seen.clear();
  // Shown without kSwpNoActivate: activated, then it gives the activation back.
  popup.SetWindowPos(kHwndTopmost, 10, 10, 40, 40, kSwpShowWindow);
  EXPECT_EQ(GetActiveWindow(), main.Handle());
  EXPECT_EQ(GetFocus(), main.Handle());
  std::vector<std::pair<uint32_t, WindowHandle>> mainActs, popupActs;
  for (const Seen& s : main.seen)
    if (s.message == kWmActivate) mainActs.emplace_back(LoWord(s.w), WindowHandle::FromLParam(s.l));
  for (const Seen& s : popup.seen)
    if (s.message == kWmActivate) popupActs.emplace_back(LoWord(s.w), WindowHandle::FromLParam(s.l));
  // Both messages to main name the popup: first as the window taking the activation, then as the
  // one handing it back. The popup sees the mirror image, naming main twice.
  EXPECT_EQ(mainActs, (std::vector<std::pair<uint32_t, WindowHandle>>{{kWaInactive, popup.Handle()},
                                                                      {kWaActive, popup.Handle()}}));
  EXPECT_EQ(popupActs, (std::vector<std::pair<uint32_t, WindowHandle>>{{kWaActive, main.Handle()},
                                                                       {kWaInactive, main.Handle()}}));
  // The activation was returned before the popup was given the focus, so main is the only one to
  // hold it.
  EXPECT_TRUE(popup.Numbers({kWmSetFocus}).empty());
  // With kSwpNoActivate nothing is activated at all.
  popup.ShowWindow(kSwHide);
  main.seen.clear();
  popup.seen.clear();
  // The zeros for position and size are ignored because of kSwpNoMove and kSwpNoSize.
  popup.SetWindowPos(kHwndTopmost, 0, 0, 0, 0, kSwpShowWindow | kSwpNoActivate | kSwpNoMove | kSwpNoSize);
  EXPECT_TRUE(popup.IsVisible());
  EXPECT_TRUE(main.Numbers({kWmActivate}).empty());
  EXPECT_TRUE(popup.Numbers({kWmActivate}).empty());
  // A click on a kWsExNoActivate window does not activate it either.
  Probe tip;
  ASSERT_TRUE(tip.Create(kWsExNoActivate | kWsExTopmost, "tip", kWsPopup, Rect{200, 200, 250, 220}, main.Handle()));
  tip.SetWindowPos(kHwndTopmost, 0, 0, 0, 0, kSwpShowWindow | kSwpNoActivate | kSwpNoMove | kSwpNoSize);
  // 210, 210 lies inside the tip, which spans 200 to 250 across and 200 to 220 down, so the click
  // does reach it.
  InjectMouseButton({210, 210}, kVkLButton, true);
  InjectMouseButton({210, 210}, kVkLButton, false);
  EXPECT_EQ(GetActiveWindow(), main.Handle());
}

TEST(Window, FocusMovesWithMessages) {
  LayerScope scope;
  Probe top, a, b;
  ASSERT_TRUE(top.Create(0, "t", kWsVisible, Rect{0, 0, 100, 100}, {}));
  ASSERT_TRUE(a.Create(0, "a", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, top.Handle()));
  ASSERT_TRUE(b.Create(0, "b", kWsChild | kWsVisible, Rect{20, 0, 30, 10}, top.Handle()));
  // SetFocus returns the window that had the focus before; top got it when it was created visible.
  EXPECT_EQ(SetFocus(a.Handle()), top.Handle());
  EXPECT_EQ(SetFocus(b.Handle()), a.Handle());
  const Seen* killed = a.Last(kWmKillFocus);
  const Seen* set = b.Last(kWmSetFocus);
  ASSERT_TRUE(killed && set);
  // Each message names the other side: the loser is told who gains the focus, the gainer who lost
  // it.
  EXPECT_EQ(killed->w, WParam(b.Handle().value));
  EXPECT_EQ(set->w, WParam(a.Handle().value));
  // Hiding the focus window leaves no focus at all; it is not passed to the parent or the sibling.
  b.ShowWindow(kSwHide);
  EXPECT_FALSE(GetFocus());
}

TEST(Window, TimersFollowTheTestClock) {
  LayerScope scope;
  Probe w;
  ASSERT_TRUE(w.Create(0, "w", kWsPopup, Rect{0, 0, 10, 10}, {}));
  auto& q = MessageQueue::Current();
  // Collects the ids of the timers due now, in the order the queue gives them. The messages are
  // removed but not dispatched, so the window does not see them.
  auto fired = [&] {
    std::vector<uintptr_t> ids;
    Message m;
    while (q.Peek(&m, {}, kWmTimer, kWmTimer, kPmRemove)) ids.push_back(m.wParam);
    return ids;
  };
  w.SetTimer(1, 100);
  w.SetTimer(2, 50);
  scope.clock.Advance(49);
  EXPECT_TRUE(fired().empty());
  scope.clock.Advance(1);
  EXPECT_EQ(fired(), (std::vector<uintptr_t>{2}));
  // The clock is at 90, ten short of timer 1's first due time of 100. Setting it again moves that
  // to 190, so at 110 only timer 2 is due.
  scope.clock.Advance(40);
  w.SetTimer(1, 100);  // the same id starts again from now
  scope.clock.Advance(20);
  EXPECT_EQ(fired(), (std::vector<uintptr_t>{2}));
  scope.clock.Advance(80);
  // At 190 both are due. Timer 2 reports once, and after timer 1 although its time came earlier,
  // so the order is not that of the due times.
  EXPECT_EQ(fired(), (std::vector<uintptr_t>{1, 2}));
  EXPECT_TRUE(w.KillTimer(2));
  EXPECT_FALSE(w.KillTimer(2));
  scope.clock.Advance(100);
  EXPECT_EQ(fired(), (std::vector<uintptr_t>{1}));
  // A timer of a destroyed window is gone with it.
  w.DestroyWindow();
  scope.clock.Advance(1000);
  EXPECT_TRUE(fired().empty());
}

TEST(Window, PaintIsClippedToTheUpdateRegion) {
  LayerScope scope;
  Probe w;
  // Blue appears in none of the expected pixels, so an area the handler failed to paint would
  // show.
  w.SetBackgroundColor(Rgb(0, 0, 255));
  w.handler = [](Probe& self, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m != kWmPaint) return std::nullopt;
    PaintContext pc(self);
    pc.Dc().FillRect(self.GetClientRect(), SolidBrush(Rgb(255, 0, 0)));
    return 0;
  };
  ASSERT_TRUE(w.Create(0, "w", kWsPopup | kWsVisible | kWsBorder, Rect{0, 0, 22, 22}, {}));
  MessageQueue::Current().DispatchPending();
  auto img = w.Compose();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->GetPixel(0, 0), GetSysColor(kColorWindowFrame));
  EXPECT_EQ(img->GetPixel(5, 5), Rgb(255, 0, 0));
  // Repaint of a part only: the red window turns green inside that part.
  w.handler = [](Probe& self, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m != kWmPaint) return std::nullopt;
    PaintContext pc(self);
    // The fill covers the whole client area again. Only the clip of the PaintContext keeps the
    // rest red.
    pc.Dc().FillRect(self.GetClientRect(), SolidBrush(Rgb(0, 255, 0)));
    return 0;
  };
  Rect part{0, 0, 5, 5};
  w.InvalidateRect(&part, false);
  Rect u;
  EXPECT_TRUE(w.GetUpdateRect(&u));
  EXPECT_EQ(u, part);
  MessageQueue::Current().DispatchPending();
  EXPECT_FALSE(w.GetUpdateRect(nullptr));
  img = w.Compose();
  EXPECT_EQ(img->GetPixel(1, 1), Rgb(0, 255, 0));
  EXPECT_EQ(img->GetPixel(5, 5), Rgb(0, 255, 0));  // client (4, 4) behind the border
  // Window pixel 6 is client pixel 5, the first one outside the part, whose right and bottom edges
  // are exclusive.
  EXPECT_EQ(img->GetPixel(6, 6), Rgb(255, 0, 0));
}

TEST(KeyState, PressBitIsTakenByTheFirstQuery) {
  LayerScope scope;
  Probe w;
  ASSERT_TRUE(w.Create(0, "w", kWsVisible, Rect{0, 0, 10, 10}, {}));
  InjectKey(kVkEscape, true);
  int16_t down = 0;
  // Asking from another thread shows that the key state is shared: that query uses up the press
  // bit, and the next one on this thread no longer finds it.
  std::thread([&] { down = GetAsyncKeyState(kVkEscape); }).join();
  // 0x8000 means the key is down now, and 1 that it was pressed since the last query.
  EXPECT_EQ(uint16_t(down), 0x8001u);
  EXPECT_EQ(uint16_t(GetAsyncKeyState(kVkEscape)), 0x8000u);
  InjectKey(kVkEscape, false);
  EXPECT_EQ(GetAsyncKeyState(kVkEscape), 0);
  InjectKey(kVkLShift, true);
  EXPECT_TRUE(GetKeyState(kVkShift) & 0x8000);
  InjectKey(kVkRShift, true);
  InjectKey(kVkLShift, false);
  EXPECT_TRUE(GetKeyState(kVkShift) & 0x8000);  // the right one still holds it
  InjectKey(kVkRShift, false);
  EXPECT_FALSE(GetKeyState(kVkShift) & 0x8000);
  // Buttons are keys too.
  InjectMouseButton({1, 1}, kVkRButton, true);
  InjectMouseButton({1, 1}, kVkRButton, false);
  // Pressed and released with no query between: the key is up, so only the press bit is left, and
  // reading it clears it.
  EXPECT_EQ(GetAsyncKeyState(kVkRButton), 1);
  EXPECT_EQ(GetAsyncKeyState(kVkRButton), 0);
  // Key codes outside 0 to 255 answer 0; these two are the nearest on either side.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(256), 0);
  // The key messages wait in the queue for the focus window, with the
  // previous-state and release bits.
  auto& q = MessageQueue::Current();
  Message m;
  ASSERT_TRUE(q.Peek(&m, w.Handle(), kWmKeyDown, kWmKeyDown, kPmRemove));
  EXPECT_EQ(m.wParam, WParam(kVkEscape));
  EXPECT_EQ(uint32_t(m.lParam), 1u);
  ASSERT_TRUE(q.Peek(&m, w.Handle(), kWmKeyUp, kWmKeyUp, kPmRemove));
  // Bit 0 is a repeat count of 1, bit 30 says the key was down before, and bit 31 marks the
  // release. The key-down message above has only the count.
  EXPECT_EQ(uint32_t(m.lParam), 1u | 1u << 30 | 1u << 31);
}

// The hook is a plain function without a context argument, so what it records has to be static.
// The count is not reset between uses; compare it with a value taken earlier.
struct ShownCursor {
  static void Hook(CursorShape s) { last = s, ++calls; }
  static inline CursorShape last = CursorShape::Arrow;
  static inline int calls = 0;
};

TEST(Cursor, WaitCountShowsTheWaitShapeAndItsHotSpot) {
  using Seen = ShownCursor;
  SetCursorChangedHook(&Seen::Hook);
  SetCursor(CursorShape::Arrow);
  EXPECT_EQ(CurrentCursorHotSpot(), (Point{1, 1}));
  // The count is set, not added to, so a single call with 0 ends the wait shape.
  SetWaitCursorCount(2);
  EXPECT_EQ(CurrentCursor(), CursorShape::Wait);
  EXPECT_EQ(Seen::last, CursorShape::Wait);
  EXPECT_EQ(CurrentCursorHotSpot(), (Point{16, 16}));
  // Another shape asked for meanwhile shows once the count is back at 0.
  int before = Seen::calls;
  SetCursor(CursorShape::IBeam);
  EXPECT_EQ(Seen::calls, before);  // nothing shown changed
  SetWaitCursorCount(0);
  EXPECT_EQ(CurrentCursor(), CursorShape::IBeam);
  EXPECT_EQ(Seen::last, CursorShape::IBeam);
  // Shape and hook are shared by the whole process, so both are put back for the tests that run
  // later.
  SetCursor(CursorShape::Arrow);
  SetCursorChangedHook(nullptr);
}

}  // namespace
