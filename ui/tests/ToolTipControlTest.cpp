// Tests of ToolTipControl: the tooltip control of the window layer.
#include "ui/ToolTipControl.h"

#include <gtest/gtest.h>

#include "ui/SystemColors.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

// A derived control as a program writes one: it sees the messages first.
class WatchedTip : public ToolTipControl {
public:
  std::vector<Point> asked;                   // TTM_WINDOWFROMPOINT points
  std::vector<WindowPos> changing;            // WM_WINDOWPOSCHANGING records
  std::function<void(WindowPos&)> resize;     // may change the record

protected:
  // Sees each message before the base class, which then always handles it. The resize hook runs
  // before the record is stored, so changing holds the values that the base class receives.
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kTtmWindowFromPoint) asked.push_back(*reinterpret_cast<const Point*>(l));
    if (m == kWmWindowPosChanging) {
      auto* wp = reinterpret_cast<WindowPos*>(l);
      if (resize) resize(*wp);
      changing.push_back(*wp);
    }
    return ToolTipControl::WindowProc(m, w, l);
  }
};

// A main window at 100, 100 that is a tool itself, with its title as the tip text, and a tooltip
// installed for the thread.
struct TipSetup {
  LayerScope scope;
  Probe main;
  // Not owned here: the thread holds the control from the constructor until the destructor takes
  // it back.
  WatchedTip* tip = nullptr;
  TipSetup(uint32_t tts = kTtsAlwaysTip | kTtsNoPrefix) {
    EXPECT_TRUE(main.Create(0, "", kWsVisible, Rect{100, 100, 400, 300}, {}));
    main.EnableToolTips(true);
    main.SetText("Hot & cold");
    auto t = std::make_unique<WatchedTip>();
    tip = t.get();
    EXPECT_TRUE(t->Create(main.Handle(), tts));
    // The exchange returns the tooltip installed before. None is expected, so one left over from
    // another test fails here.
    EXPECT_FALSE(ExchangeThreadToolTip(std::move(t)));
    // The automatic kind sets all three delays from one value: 100 gives 100 to show, ten times
    // that to pop and a fifth of it to show again.
    tip->SendMessage(kTtmSetDelayTime, kTtdtAutomatic, 100);
    LayerScope::Drain();
  }
  // The tip leaves the thread first, then goes before its owner window. The layer is a member, so
  // it is still there while this runs.
  ~TipSetup() {
    auto old = ExchangeThreadToolTip(nullptr);
    if (old) old->DestroyWindow();
    main.DestroyWindow();
  }
  // Moves the clock before dispatching, so timers that have just fallen due run in the same step.
  // With 0 it only delivers waiting input.
  void Step(uint64_t ms = 0) {
    if (ms) scope.clock.Advance(ms);
    MessageQueue::Current().DispatchPending();
  }
};

TEST(ToolTipControl, ShowsAfterTheInitialDelayAndPopsAfterTheAutoPopDelay) {
  TipSetup s;
  EXPECT_EQ(s.tip->DelayTime(kTtdtInitial), 100);
  EXPECT_EQ(s.tip->DelayTime(kTtdtAutoPop), 1000);
  EXPECT_EQ(s.tip->DelayTime(kTtdtReshow), 20);
  EXPECT_EQ(ThreadToolTip(), s.tip);
  InjectMouseMove({150, 150});
  s.Step();
  ASSERT_EQ(s.tip->asked.size(), 1u);
  EXPECT_EQ(s.tip->asked[0], (Point{150, 150}));
  EXPECT_EQ(s.tip->CurrentToolWindow(), s.main.Handle());
  // 99 ms must not be enough and the next one must, which pins the delay to exactly 100.
  s.Step(99);
  EXPECT_FALSE(s.tip->IsVisible());
  s.Step(1);
  ASSERT_TRUE(s.tip->IsVisible());
  EXPECT_EQ(s.tip->Text(), "Hot & cold");
  // Below the pointer, sized to the text and the margins; never activated.
  Rect r = s.tip->GetWindowRect();
  EXPECT_EQ(r.left, 150 + ToolTipControl::kOffsetX);
  EXPECT_EQ(r.top, 150 + ToolTipControl::kOffsetY);
  auto dc = DeviceContext::CreateMemory();
  // So large that the text is measured without wrapping. The checks below add both margins and one
  // pixel of frame on each side.
  Rect text{0, 0, 32767, 32767};
  dc->DrawText("Hot & cold", &text, kDtCalcRect | kDtNoPrefix | kDtExpandTabs);
  EXPECT_EQ(r.Width(), text.Width() + 2 * ToolTipControl::kMarginX + 2);
  EXPECT_EQ(r.Height(), text.Height() + 2 * ToolTipControl::kMarginY + 2);
  EXPECT_TRUE(s.tip->IsTopmost());
  EXPECT_EQ(GetActiveWindow(), s.main.Handle());
  ASSERT_FALSE(s.tip->changing.empty());
  // The latest record is the one that showed the tip, and it must not ask for activation.
  EXPECT_TRUE(s.tip->changing.back().flags & kSwpShowWindow);
  EXPECT_TRUE(s.tip->changing.back().flags & kSwpNoActivate);
  // Painted in the info colours.
  auto img = s.tip->Compose();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->GetPixel(0, 0), GetSysColor(kColorWindowFrame));
  EXPECT_EQ(img->GetPixel(1, 1), GetSysColor(kColorInfoBackground));
  int inked = 0;
  for (int32_t y = 1; y < img->Height() - 1; ++y)
    for (int32_t x = 1; x < img->Width() - 1; ++x) inked += img->GetPixel(x, y) != GetSysColor(kColorInfoBackground);
  // A low bound that proves text was drawn without depending on the exact glyph shapes.
  EXPECT_GT(inked, 20);
  s.Step(999);
  EXPECT_TRUE(s.tip->IsVisible());
  s.Step(1);
  EXPECT_FALSE(s.tip->IsVisible());
  // The hide went through SetWindowPos as well.
  EXPECT_TRUE(s.tip->changing.back().flags & kSwpHideWindow);
}

TEST(ToolTipControl, RecordChangesOfADerivedControlAreApplied) {
  TipSetup s;
  s.tip->resize = [](WindowPos& p) {
    // Leaves alone the records that do not set a size, such as a plain hide or move.
    if (!(p.flags & kSwpNoSize)) p.cx = 300, p.cy = 44;
  };
  InjectMouseMove({150, 150});
  s.Step();
  s.Step(100);
  ASSERT_TRUE(s.tip->IsVisible());
  EXPECT_EQ(s.tip->GetWindowRect().Width(), 300);
  EXPECT_EQ(s.tip->GetWindowRect().Height(), 44);
}

TEST(ToolTipControl, LeavingTheToolOrPressingHidesIt) {
  TipSetup s;
  InjectMouseMove({150, 150});
  s.Step();
  s.Step(100);
  ASSERT_TRUE(s.tip->IsVisible());
  // The press alone must hide the tip; the pointer has not left the tool.
  InjectMouseButton({150, 150}, kVkLButton, true);
  InjectMouseButton({150, 150}, kVkLButton, false);
  s.Step();
  EXPECT_FALSE(s.tip->IsVisible());
  // The same tool does not come back by itself.
  InjectMouseMove({151, 150});
  // Five times the initial delay, so a tip that was waiting again would have appeared.
  s.Step(500);
  EXPECT_FALSE(s.tip->IsVisible());
  // Over a window without tools: nothing waits.
  Probe plain;
  ASSERT_TRUE(plain.Create(0, "", kWsPopup, Rect{500, 500, 600, 600}, {}));
  plain.ShowWindow(kSwShowNA);
  InjectMouseMove({520, 520});
  s.Step();
  EXPECT_FALSE(s.tip->CurrentToolWindow());
}

TEST(ToolTipControl, WithoutAlwaysTipOnlyForTheActiveWindow) {
  TipSetup s(kTtsNoPrefix);
  Probe other;
  // Creating a second visible window takes the activation away from the main one, as the next
  // check confirms.
  ASSERT_TRUE(other.Create(0, "o", kWsVisible, Rect{600, 600, 700, 700}, {}));
  EXPECT_EQ(GetActiveWindow(), other.Handle());
  InjectMouseMove({150, 150});
  s.Step();
  s.Step(200);
  EXPECT_FALSE(s.tip->IsVisible());
  SetActiveWindow(s.main.Handle());
  // The point differs from the last one, so the tool is looked up again now that its window is
  // active.
  InjectMouseMove({152, 150});
  s.Step();
  s.Step(100);
  EXPECT_TRUE(s.tip->IsVisible());
}

TEST(ToolTipControl, DelayMessagesFollowTheirKinds) {
  TipSetup s;
  struct Case {
    uint32_t kind;
    int32_t value;
    // Expected delays after the row has been applied. Rows build on each other: the third changes
    // only the pop delay and keeps the 7 set by the second, while -1 with the automatic kind
    // restores the defaults.
    int32_t initial, autoPop, reshow;
  } cases[] = {
      {kTtdtAutomatic, 300, 300, 3000, 60},
      {kTtdtInitial, 7, 7, 3000, 60},
      {kTtdtAutoPop, 70, 7, 70, 60},
      {kTtdtReshow, 5, 7, 70, 5},
      {kTtdtAutomatic, -1, 500, 5000, 100},
  };
  for (const Case& c : cases) {
    // The value travels in the low word, so -1 arrives as 0xFFFF and has to be read as a signed
    // 16-bit number.
    s.tip->SendMessage(kTtmSetDelayTime, c.kind, MakeLParam(uint32_t(c.value), 0));
    EXPECT_EQ(s.tip->SendMessage(kTtmGetDelayTime, kTtdtInitial), c.initial);
    EXPECT_EQ(s.tip->SendMessage(kTtmGetDelayTime, kTtdtAutoPop), c.autoPop);
    EXPECT_EQ(s.tip->SendMessage(kTtmGetDelayTime, kTtdtReshow), c.reshow);
  }
}

}  // namespace

namespace {

// A parent whose children are tools: the text comes from TTN_NEEDTEXT.
TEST(ToolTipControl, TheDefaultHitTestFindsTheChildUnderThePointer) {
  TipSetup s;
  Probe child;
  ASSERT_TRUE(child.Create(0, "", kWsChild | kWsVisible, Rect{10, 10, 110, 40}, s.main.Handle(), 42));
  std::vector<uintptr_t> asked;
  s.main.handler = [&](Probe&, uint32_t m, WParam, LParam l) -> std::optional<LResult> {
    if (m != kWmNotify) return std::nullopt;
    auto* di = reinterpret_cast<ToolTipDispInfo*>(l);
    // Other notifications may carry a different record, so nothing but the header is read before
    // the code is known.
    if (di->hdr.code != kTtnNeedText) return std::nullopt;
    asked.push_back(di->hdr.idFrom);
    EXPECT_TRUE(di->flags & kTtfIdIsHwnd);
    di->text = "露出補正\n-2.0 .. +2.0";
    return 1;
  };
  Point over = child.ClientToScreen({5, 5});
  InjectMouseMove(over);
  s.Step();
  // The text was asked for once, on arrival and before the delay has run. The request names the
  // child by its window handle, while CurrentToolId gives its control id, 42.
  ASSERT_EQ(asked, std::vector<uintptr_t>{uintptr_t(child.Handle().value)});
  EXPECT_EQ(s.tip->CurrentToolId(), 42);
  s.Step(100);
  ASSERT_TRUE(s.tip->IsVisible());
  EXPECT_EQ(s.tip->Text(), "露出補正\n-2.0 .. +2.0");
  // Two lines: taller than one.
  auto dc = DeviceContext::CreateMemory();
  Rect one{0, 0, 32767, 32767};
  dc->DrawText("露出補正", &one, kDtCalcRect | kDtNoPrefix);
  EXPECT_GE(s.tip->GetWindowRect().Height(), 2 * one.Height());
  // Off the child, the window's own tool is back.
  InjectMouseMove(s.main.ClientToScreen({200, 150}));
  s.Step();
  s.Step(100);
  EXPECT_EQ(s.tip->Text(), "Hot & cold");
  // A child nobody names has no tip (not its parent's title).
  s.main.handler = nullptr;
  InjectMouseMove(over);
  s.Step();
  s.Step(100);
  EXPECT_EQ(s.tip->CurrentToolWindow(), WindowHandle{});
  EXPECT_FALSE(s.tip->IsVisible());
}

TEST(ToolTipControl, AddedToolsByHandleAndRectangleWithCallbacks) {
  TipSetup s;
  s.main.SetText("");
  // Without a title and with its own tips off, the main window offers no tool, so only the two
  // added below can answer.
  s.main.EnableToolTips(false);
  Probe button;
  ASSERT_TRUE(button.Create(0, "", kWsChild | kWsVisible, Rect{10, 10, 60, 30}, s.main.Handle(), 7));
  ToolInfo byHandle;
  byHandle.flags = kTtfIdIsHwnd | kTtfSubclass;
  byHandle.window = s.main.Handle();
  // With kTtfIdIsHwnd the id is a window handle and the tool covers that window, so no rectangle
  // is given.
  byHandle.id = uintptr_t(button.Handle().value);
  // The text is not stored: window is asked for it by kTtnGetDispInfo, which the handler below
  // answers.
  byHandle.textCallback = true;
  ToolInfo byRect;
  byRect.window = s.main.Handle();
  byRect.id = 9;
  // In client coordinates of the main window, so the point 120, 120 used below falls inside.
  byRect.rect = Rect{100, 100, 150, 150};
  byRect.text = "area";
  EXPECT_EQ(s.tip->SendMessage(kTtmAddTool, 0, LParam(&byHandle)), 1);
  EXPECT_EQ(s.tip->SendMessage(kTtmAddTool, 0, LParam(&byRect)), 1);
  EXPECT_EQ(s.tip->SendMessage(kTtmGetToolCount), 2);
  s.main.handler = [&](Probe&, uint32_t m, WParam, LParam l) -> std::optional<LResult> {
    if (m == kWmNotify && reinterpret_cast<NotifyHeader*>(l)->code == kTtnGetDispInfo) {
      reinterpret_cast<ToolTipDispInfo*>(l)->text = "button";
      return 1;
    }
    return std::nullopt;
  };
  InjectMouseMove(button.ClientToScreen({3, 3}));
  s.Step();
  s.Step(100);
  EXPECT_EQ(s.tip->Text(), "button");
  InjectMouseMove(s.main.ClientToScreen({120, 120}));
  s.Step();
  s.Step(100);
  EXPECT_EQ(s.tip->Text(), "area");
  EXPECT_EQ(s.tip->CurrentToolId(), 9);
  s.tip->SendMessage(kTtmDelTool, 0, LParam(&byRect));
  EXPECT_EQ(s.tip->SendMessage(kTtmGetToolCount), 1);
}

}  // namespace
