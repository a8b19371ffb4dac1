// Tests of QonYDiscardInputMessages: drops queued input of one window.
#include "QonBasicLibs/QonY/ui/QonYDiscardInputMessages.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "ui/KeyState.h"
#include "ui/MessageQueue.h"

namespace {

using namespace plat;

// Checks which queued messages DiscardInputMessages drops for one window and which it leaves. The
// tests fill the thread's queue with posted messages and input, call the function, then drain the
// queue with Queued and compare what is left, order included. The queue is shared by all windows
// of the thread, so it has to be emptied after windows are created and before messages are
// counted.
Message Msg(WindowHandle w, uint32_t n) {
  Message m;
  m.window = w;
  m.message = n;
  return m;
}

// Empties the queue and returns window and message number in the order they came out.
std::vector<std::tuple<WindowHandle, uint32_t>> Queued() {
  std::vector<std::tuple<WindowHandle, uint32_t>> out;
  Message m;
  auto& q = MessageQueue::Current();
  while (q.Peek(&m, {}, 0, 0, kPmRemove)) {
    // A paint message is not used up by removing it: it comes back until the window's region is
    // validated, so without this step the loop would not end. Paints are left out of the result.
    if (m.message == kWmPaint) {
      if (Window* w = Window::FromHandle(m.window)) w->ValidateRect(nullptr);
      continue;
    }
    out.emplace_back(m.window, m.message);
  }
  return out;
}

TEST(QonYDiscardInputMessages, RemovesOnlyThatWindowsMovesAndKeys) {
  ResetKeyStates();
  Window a, b;
  ASSERT_TRUE(a.Create(0, "a", kWsPopup | kWsVisible, Rect{0, 0, 50, 50}, {}));
  ASSERT_TRUE(b.Create(0, "b", kWsPopup | kWsVisible, Rect{100, 0, 150, 50}, {}));
  // Drops what creating two visible windows has queued.
  Queued();
  auto& q = MessageQueue::Current();
  // Every key message number of the range, for both windows, between
  // mouse input and posted messages that must stay.
  auto queue = [&](WindowHandle w) {
    Message m;
    m.window = w;
    for (uint32_t n : {kWmMouseMove, kWmLButtonDown, kWmMouseMove, kWmLButtonUp, kWmMouseWheel}) {
      m.message = n;
      q.PostInput(m);
    }
    for (uint32_t n = 0x100; n <= 0x109; ++n) {
      m.message = n;
      q.PostInput(m);
    }
    q.Post(Msg(w, kWmUser + 1));
    q.Post(Msg(w, kWmMouseMove));  // a posted move is queued input all the same
  };
  queue(a.Handle());
  queue(b.Handle());
  DiscardInputMessages(a.Handle());
  // Posted messages come out before input, whatever order they were queued in. Window a loses its
  // moves, the posted one included, and keys 0x100 to 0x108, while 0x109, the buttons, the wheel
  // and kWmUser + 1 stay.
  std::vector<std::tuple<WindowHandle, uint32_t>> expect = {
      {a.Handle(), kWmUser + 1},    {b.Handle(), kWmUser + 1},    {b.Handle(), kWmMouseMove},
      {a.Handle(), kWmLButtonDown}, {a.Handle(), kWmLButtonUp},   {a.Handle(), kWmMouseWheel},
      {a.Handle(), 0x109},          {b.Handle(), kWmMouseMove},   {b.Handle(), kWmLButtonDown},
      {b.Handle(), kWmMouseMove},   {b.Handle(), kWmLButtonUp},   {b.Handle(), kWmMouseWheel},
  };
  // All ten key numbers of b stay, which makes 12 + 10 = 22 entries.
  for (uint32_t n = 0x100; n <= 0x109; ++n) expect.emplace_back(b.Handle(), n);
  EXPECT_EQ(Queued(), expect);
}

TEST(QonYDiscardInputMessages, NoWindowDropsNothing) {
  Window a;
  ASSERT_TRUE(a.Create(0, "a", kWsPopup, Rect{0, 0, 5, 5}, {}));
  auto& q = MessageQueue::Current();
  q.PostInput(Msg(a.Handle(), kWmKeyDown));
  // An empty handle must not act as a wildcard for every window.
  DiscardInputMessages({});
  auto left = Queued();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(std::get<1>(left[0]), kWmKeyDown);
}

}  // namespace
