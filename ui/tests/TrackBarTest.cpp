// Tests of TrackBar: the trackbar (slider) control of the window layer.
#include "ui/TrackBar.h"

#include <gtest/gtest.h>

#include "ui/Bitmap.h"
#include "ui/ControlMessages.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

// One scroll message. pos is what the message says and now is read back from the control at the
// same instant, so a test can tell whether the bar had moved before it told its parent.
struct Scroll {
  uint32_t code;
  int32_t pos;  // the high word of wParam
  int32_t now;  // the trackbar's position when the parent heard it
};

// Members go down in reverse order: the bar before its parent, and both before scope. The handler
// captures this, so a BarSetup has to stay where it was built.
struct BarSetup {
  LayerScope scope;
  Probe parent;
  TrackBar bar;
  std::vector<Scroll> scrolls;
  explicit BarSetup(uint32_t tbs = kTbsHorz, Rect r = Rect{10, 10, 210, 40}) {
    parent.handler = [this](Probe&, uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
      if (m == kWmHScroll || m == kWmVScroll) {
        EXPECT_EQ(WindowHandle::FromLParam(l), bar.Handle());
        // The high word has 16 bits, so the cast gives a negative position its sign back: 0xFFCE
        // reads as -50, not 65486.
        scrolls.push_back(Scroll{LoWord(w), int16_t(HiWord(w)), int32_t(bar.GetPos())});
      }
      return std::nullopt;
    };
    EXPECT_TRUE(parent.Create(0, "p", kWsVisible, Rect{0, 0, 400, 300}, {}));
    EXPECT_TRUE(bar.Create(kWsChild | kWsVisible | tbs, r, parent.Handle(), 42));
    LayerScope::Drain();
  }
  Point Screen(int32_t x, int32_t y) { return bar.ClientToScreen({x, y}); }
  // Injected input waits in the queue, so tests call this before they check what it did.
  void Step() { MessageQueue::Current().DispatchPending(); }
};

TEST(TrackBar, MessagesKeepTheStateInRange) {
  BarSetup s;
  TrackBar& b = s.bar;
  EXPECT_EQ(b.SendMessage(kTbmGetRangeMin), 0);
  EXPECT_EQ(b.SendMessage(kTbmGetRangeMax), 100);
  EXPECT_EQ(b.SendMessage(kTbmGetPageSize), 20);
  EXPECT_EQ(b.SendMessage(kTbmGetLineSize), 1);
  // The rows run in order on one bar, each from the state the row before left. Position 0 still
  // fits the new range -50..50; -80 is then held at -50, and raising the minimum to -10 pulls the
  // position up to -10.
  struct Case {
    uint32_t msg;
    WParam w;
    LParam l;
    int32_t pos, min, max;
  } cases[] = {
      {kTbmSetPos, 1, 40, 40, 0, 100},
      {kTbmSetPos, 1, 500, 100, 0, 100},
      {kTbmSetPos, 0, -3, 0, 0, 100},
      {kTbmSetRange, 1, MakeLParam(uint32_t(-50), 50), 0, -50, 50},
      {kTbmSetPos, 1, -80, -50, -50, 50},
      {kTbmSetRangeMin, 1, -10, -10, -10, 50},
      {kTbmSetRangeMax, 1, -20, -10, -10, -20},  // an upside-down range holds the minimum
  };
  for (const Case& c : cases) {
    b.SendMessage(c.msg, c.w, c.l);
    EXPECT_EQ(b.SendMessage(kTbmGetPos), c.pos);
    EXPECT_EQ(b.SendMessage(kTbmGetRangeMin), c.min);
    EXPECT_EQ(b.SendMessage(kTbmGetRangeMax), c.max);
  }
  // The answer is the size in force before the call. None was set so far, so it follows the range:
  // (-20 - -10) / 5 is -2, which is raised to 1.
  EXPECT_EQ(b.SendMessage(kTbmSetPageSize, 0, 7), 1);  // (max - min) / 5, at least 1
  EXPECT_EQ(b.SendMessage(kTbmGetPageSize), 7);
  EXPECT_EQ(b.SendMessage(kTbmSetLineSize, 0, 3), 1);
}

TEST(TrackBar, ThumbRunsAlongTheChannel) {
  for (uint32_t tbs : {kTbsHorz, kTbsVert}) {
    SCOPED_TRACE(tbs);
    bool v = tbs == kTbsVert;
    // The bar is 200 long and 30 thick in both directions, so the same numbers serve below with
    // the axes swapped.
    BarSetup s(tbs, v ? Rect{10, 10, 40, 210} : Rect{10, 10, 210, 40});
    Rect ch;
    s.bar.SendMessage(kTbmGetChannelRect, 0, LParam(&ch));
    Rect expectCh{TrackBar::kChannelInset, TrackBar::kChannelTop, 200 - TrackBar::kChannelInset,
                  TrackBar::kChannelTop + TrackBar::kChannelThickness};
    if (v) expectCh = Rect{expectCh.top, expectCh.left, expectCh.bottom, expectCh.right};
    EXPECT_EQ(ch, expectCh);
    auto along = [&](const Rect& r) { return v ? r.top : r.left; };
    auto length = [&](const Rect& r) { return v ? r.Height() : r.Width(); };
    for (int32_t pos : {0, 25, 100}) {
      s.bar.SendMessage(kTbmSetPos, 1, pos);
      Rect t;
      s.bar.SendMessage(kTbmGetThumbRect, 0, LParam(&t));
      EXPECT_EQ(length(t), TrackBar::kThumbLength);
      // How far the thumb's leading edge can travel: the channel less the thumb itself. At
      // position 100 the thumb's far end just meets the end of the channel.
      int32_t usable = 200 - 2 * TrackBar::kChannelInset - TrackBar::kThumbLength;
      EXPECT_NEAR(along(t), TrackBar::kChannelInset + pos * usable / 100.0, 0.5);
    }
  }
}

// Without its thumb (kTbsNoThumb) a trackbar shows no position: it looks
// the same wherever the position is, and the thumb comes back with it.
TEST(TrackBar, WithoutItsThumbItShowsNoPosition) {
  BarSetup s;
  // Moves the bar, paints parent and bar, and returns a copy, so that a later painting cannot
  // change a picture taken earlier.
  const auto shownAt = [&](int32_t pos) {
    s.bar.SendMessage(kTbmSetPos, 1, pos);
    s.parent.UpdateWindow();
    s.bar.UpdateWindow();
    std::shared_ptr<Bitmap> img = s.parent.Compose();
    return img ? img->Copy() : nullptr;
  };
  // A null picture counts as different, which would satisfy an EXPECT_FALSE; the first two
  // pictures are therefore asserted before they are compared.
  const auto same = [](const std::shared_ptr<Bitmap>& a, const std::shared_ptr<Bitmap>& b) {
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return false;
    for (int32_t y = 0; y < a->Height(); ++y)
      for (int32_t x = 0; x < a->Width(); ++x)
        if (a->GetPixel(x, y) != b->GetPixel(x, y)) return false;
    return true;
  };
  // The initializers run left to right, so the bar is left at 80, the position the later checks
  // build on.
  const auto thumbAt20 = shownAt(20), thumbAt80 = shownAt(80);
  ASSERT_TRUE(thumbAt20 && thumbAt80);
  // Shows that the comparison can see a thumb move at all; without this the equality of the
  // thumbless pictures would prove little.
  EXPECT_FALSE(same(thumbAt20, thumbAt80));
  s.bar.ShowThumb(false);
  EXPECT_FALSE(s.bar.ThumbShown());
  EXPECT_TRUE((s.bar.Style() & kTbsNoThumb) != 0);
  const auto noneAt20 = shownAt(20), noneAt80 = shownAt(80);
  EXPECT_TRUE(same(noneAt20, noneAt80)) << "the hidden thumb still shows where it is";
  EXPECT_FALSE(same(noneAt80, thumbAt80));
  EXPECT_EQ(s.bar.GetPos(), 80);  // the position is kept
  s.bar.ShowThumb(true);
  EXPECT_TRUE(same(shownAt(80), thumbAt80));
}

TEST(TrackBar, DraggingTheThumbTracksAndHoldsTheCapture) {
  BarSetup s;
  Rect t = s.bar.GetThumbRect();
  // The thumb is held 5 pixels from its corner, and the moves below are given relative to this
  // point, so their x distance is the thumb's own travel.
  Point grab = s.Screen(t.left + 5, t.top + 5);
  InjectMouseButton(grab, kVkLButton, true);
  s.Step();
  EXPECT_TRUE(s.bar.IsDragging());
  EXPECT_EQ(GetCapture(), s.bar.Handle());
  EXPECT_EQ(GetFocus(), s.bar.Handle());
  // Half the usable length to the right, then far outside the window.
  int32_t usable = 200 - 2 * TrackBar::kChannelInset - TrackBar::kThumbLength;
  // 300 pixels down is well outside the bar, which is 30 high, so this move arrives through the
  // capture. The tolerance of 1 covers halving and rounding.
  InjectMouseMove({grab.x + usable / 2, grab.y + 300});
  s.Step();
  EXPECT_NEAR(s.bar.GetPos(), 50, 1);
  InjectMouseMove({grab.x + 1000, grab.y});
  s.Step();
  EXPECT_EQ(s.bar.GetPos(), 100);
  InjectMouseButton({grab.x + 1000, grab.y}, kVkLButton, false);
  s.Step();
  EXPECT_FALSE(s.bar.IsDragging());
  EXPECT_FALSE(GetCapture());
  // The press alone tells the parent nothing: the two moves give one message each, and the release
  // gives the final position and then the end.
  ASSERT_EQ(s.scrolls.size(), 4u);
  EXPECT_EQ(s.scrolls[0].code, kTbThumbTrack);
  EXPECT_EQ(s.scrolls[1].code, kTbThumbTrack);
  EXPECT_EQ(s.scrolls[1].pos, 100);
  EXPECT_EQ(s.scrolls[2].code, kTbThumbPosition);
  EXPECT_EQ(s.scrolls[2].pos, 100);
  EXPECT_EQ(s.scrolls[3].code, kTbEndTrack);
}

TEST(TrackBar, KeysWheelAndChannelClicksStep) {
  BarSetup s;
  // The keys need the focus, and so does the wheel here: it is turned at (0, 0), outside the bar,
  // which starts at (10, 10).
  SetFocus(s.bar.Handle());
  s.bar.SetPos(50);
  // Positions run on from row to row: 50, 51, 50, 70, 0, 100, 99, 100, 100, 99, 79. Two notches
  // back from 99 would give 101 and stop at 100. Half a notch is saved up until the other half
  // makes a whole step.
  struct Case {
    const char* name;
    std::function<void()> act;
    int32_t pos;
    // The first code expected; kTbEndTrack in this place means that no message may come.
    uint32_t code;
  } cases[] = {
      {"right arrow", [] { InjectKey(kVkRight, true); }, 51, kTbLineDown},
      {"up arrow", [] { InjectKey(kVkUp, true); }, 50, kTbLineUp},
      {"page down", [] { InjectKey(kVkNext, true); }, 70, kTbPageDown},
      {"home", [] { InjectKey(kVkHome, true); }, 0, kTbTop},
      {"end", [] { InjectKey(kVkEnd, true); }, 100, kTbBottom},
      {"one notch away", [] { InjectMouseWheel({0, 0}, kWheelDelta); }, 99, kTbLineUp},
      {"two notches back", [] { InjectMouseWheel({0, 0}, -2 * kWheelDelta); }, 100, kTbLineDown},
      {"half a notch", [] { InjectMouseWheel({0, 0}, kWheelDelta / 2); }, 100, kTbEndTrack},
      {"other half", [] { InjectMouseWheel({0, 0}, kWheelDelta / 2); }, 99, kTbLineUp},
      {"click left of the thumb", [&] {
         Point p = s.Screen(TrackBar::kChannelInset + 1, TrackBar::kChannelTop + 1);
         InjectMouseButton(p, kVkLButton, true);
         InjectMouseButton(p, kVkLButton, false);
       }, 79, kTbPageUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.scrolls.clear();
    c.act();
    s.Step();
    EXPECT_EQ(s.bar.GetPos(), c.pos);
    if (c.code == kTbEndTrack) {
      EXPECT_TRUE(s.scrolls.empty());
    } else {
      // A step is reported by its own code and then kTbEndTrack, for keys too, although no key is
      // released here.
      ASSERT_EQ(s.scrolls.size(), 2u);
      EXPECT_EQ(s.scrolls[0].code, c.code);
      EXPECT_EQ(s.scrolls[0].now, c.pos);
      EXPECT_EQ(s.scrolls[1].code, kTbEndTrack);
    }
  }
}

TEST(TrackBar, ADerivedControlMayTakeTheWheelAway) {
  // The subclassing a program's slider does: it sees the wheel first and
  // hands other messages to the trackbar.
  struct Slider : TrackBar {
    int32_t turns = 0;
    LResult WindowProc(uint32_t m, WParam w, LParam l) override {
      if (m == kWmMouseWheel) {
        // The turn is summed and not passed on, so the base class never steps for it.
        turns += WheelDeltaFromWParam(w);
        return 0;
      }
      return TrackBar::WindowProc(m, w, l);
    }
  };
  LayerScope scope;
  Probe parent;
  ASSERT_TRUE(parent.Create(0, "p", kWsVisible, Rect{0, 0, 300, 100}, {}));
  Slider sl;
  ASSERT_TRUE(sl.Create(kWsChild | kWsVisible, Rect{0, 0, 200, 30}, parent.Handle(), 1));
  sl.SetPos(10);
  SetFocus(sl.Handle());
  // Had the trackbar seen this turn as well, it would have gone to 11 and the arrow key to 12.
  InjectMouseWheel({5, 5}, -kWheelDelta);
  InjectKey(kVkRight, true);
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(sl.turns, -kWheelDelta);
  EXPECT_EQ(sl.GetPos(), 11);
}

}  // namespace

namespace {

// A control that steps under the pointer, inside a parent that scrolls.
struct Stepper : TrackBar {
  bool TakesWheelUnderPointer() const override { return true; }
};

}  // namespace

TEST(TrackBar, ArrowsReachTheFocusedThumbAndAStepperTakesTheWheelFromAScrollingParent) {
  LayerScope scope;
  // The top-level window takes every key first, as a program's frame with
  // its key table does, and scrolls.
  struct Frame : Probe {
    int32_t keys = 0;
    // Returning true ends the key here. Key releases are let through uncounted.
    bool PreTranslateMessage(Message& m) override {
      if (m.message != kWmKeyDown) return false;
      ++keys;
      return true;
    }
  } parent;
  ASSERT_TRUE(parent.Create(0, "p", kWsVisible | kWsVScroll, Rect{0, 0, 300, 200}, {}));
  TrackBar plain;
  ASSERT_TRUE(plain.Create(kWsChild | kWsVisible, Rect{0, 0, 200, 30}, parent.Handle(), 1));
  Stepper stepper;
  ASSERT_TRUE(stepper.Create(kWsChild | kWsVisible, Rect{0, 100, 200, 130}, parent.Handle(), 2));
  plain.SetPos(50);
  stepper.SetPos(50);
  SetFocus(plain.Handle());
  // 50 and two steps on and one back make 51, and the frame must not have been offered these keys,
  // or it would have eaten them.
  for (int32_t vk : {kVkRight, kVkRight, kVkUp}) InjectKey(vk, true);
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(plain.GetPos(), 51);
  EXPECT_EQ(parent.keys, 0);
  // Ctrl with an arrow is the frame's.
  for (auto [vk, down] : {std::pair{kVkControl, true}, std::pair{kVkRight, true}, std::pair{kVkControl, false}}) {
    InjectKey(vk, down);
    MessageQueue::Current().DispatchPending();
  }
  EXPECT_EQ(plain.GetPos(), 51);
  // Ctrl and the arrow going down; the release of Ctrl is no kWmKeyDown.
  EXPECT_EQ(parent.keys, 2);
  // A turn over the plain trackbar, which has no focus now, scrolls the
  // parent; over the stepper it steps the stepper.
  SetFocus(parent.Handle());
  // Emptied before each turn, so that Last finds a wheel message of that turn alone.
  parent.seen.clear();
  InjectMouseWheel(parent.ClientToScreen({20, 10}), -kWheelDelta);
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(plain.GetPos(), 51);
  EXPECT_NE(parent.Last(kWmMouseWheel), nullptr);
  parent.seen.clear();
  InjectMouseWheel(parent.ClientToScreen({20, 110}), -kWheelDelta);
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(stepper.GetPos(), 51);
  EXPECT_EQ(parent.Last(kWmMouseWheel), nullptr);
  // Not while it is disabled.
  stepper.EnableWindow(false);
  InjectMouseWheel(parent.ClientToScreen({20, 110}), -kWheelDelta);
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(stepper.GetPos(), 51);
}
