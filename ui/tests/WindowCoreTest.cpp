// The window core dialogs and controls stand on: enabling, window order and
// lookup, registered messages, notifications and their reflection, and the
// XOR pen modes.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/Threads.h"
#include "ui/DeviceContext.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"
#include "ui/WindowBackend.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

// Runs what is queued now.
void Pump() { MessageQueue::Current().DispatchPending(); }

// Counts by the length of the probe's filtered list, so clearing seen restarts the count.
size_t Count(const Probe& p, uint32_t message) { return p.Numbers({message}).size(); }

// Each case disables one window, clicks and types at the target, then enables the window again so
// that the next case starts clean. A disabled parent or top-level window blocks the child although
// the child itself was never disabled; a disabled sibling does not.
TEST(Window, DisabledWindowsAndTheirChildrenTakeNoClickOrKey) {
  LayerScope scope;
  Probe top, parent, child, sibling;
  ASSERT_TRUE(top.Create(0, "top", kWsVisible, Rect{0, 0, 300, 200}, {}));
  ASSERT_TRUE(parent.Create(0, "", kWsChild | kWsVisible, Rect{10, 10, 110, 110}, top.Handle()));
  ASSERT_TRUE(child.Create(0, "", kWsChild | kWsVisible, Rect{10, 10, 60, 60}, parent.Handle()));
  ASSERT_TRUE(sibling.Create(0, "", kWsChild | kWsVisible, Rect{150, 10, 250, 110}, top.Handle()));
  struct Case {
    const char* what;
    Probe* disabled;
    Probe* target;     // clicked and given the focus first
    bool takes;
  } cases[] = {
      {"nothing disabled", nullptr, &child, true},
      {"the window itself", &child, &child, false},
      {"its parent", &parent, &child, false},
      {"the top-level window", &top, &child, false},
      {"a sibling", &sibling, &child, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The focus is set while every window is still enabled, since disabling a window moves the
    // focus out of it and its children.
    SetFocus(c.target->Handle());
    if (c.disabled) {
      // EnableWindow returns whether the window was disabled before the call: false here, and true
      // when the case enables it again below.
      EXPECT_FALSE(c.disabled->EnableWindow(false));
      EXPECT_FALSE(c.disabled->IsWindowEnabled());
      const plat_test::Seen* e = c.disabled->Last(kWmEnable);
      ASSERT_TRUE(e);
      EXPECT_EQ(e->w, 0u);
    }
    // Drops the focus and enable messages, so the counts below come from the injected input alone.
    c.target->seen.clear();
    Point at = c.target->ClientToScreen({5, 5});
    InjectMouseButton(at, kVkLButton, true);
    InjectMouseButton(at, kVkLButton, false);
    InjectKey('A', true);
    InjectKey('A', false);
    Pump();
    EXPECT_EQ(Count(*c.target, kWmLButtonDown), c.takes ? 1u : 0u);
    EXPECT_EQ(Count(*c.target, kWmKeyDown), c.takes ? 1u : 0u);
    EXPECT_EQ(c.target->TakesInput(), c.takes);
    if (c.disabled) {
      EXPECT_TRUE(c.disabled->EnableWindow(true));
      EXPECT_EQ(c.disabled->Last(kWmEnable)->w, 1u);
      // The same state again sends nothing.
      size_t enables = Count(*c.disabled, kWmEnable);
      c.disabled->EnableWindow(true);
      EXPECT_EQ(Count(*c.disabled, kWmEnable), enables);
    }
  }
  // Disabling moves the focus out.
  SetFocus(child.Handle());
  // The focus is in the child, not in the window being disabled, so this covers the search up
  // through the parents.
  parent.EnableWindow(false);
  EXPECT_EQ(GetFocus(), WindowHandle{});
  parent.EnableWindow(true);
  // Input queued before the window was disabled is dropped too.
  SetFocus(child.Handle());
  child.seen.clear();
  InjectKey('B', true);
  // The key was queued while the child could still take it; what counts is that the child is
  // disabled by the time Pump runs.
  child.EnableWindow(false);
  Pump();
  EXPECT_EQ(Count(child, kWmKeyDown), 0u);
}

// Checks the sibling list after a chain of moves, then lookups that depend on the order those
// moves leave, and last that composition follows the same order.
TEST(Window, GetWindowFollowsInsertAfterOrder) {
  LayerScope scope;
  Probe top;
  Probe c[4];
  ASSERT_TRUE(top.Create(0, "top", 0, Rect{0, 0, 300, 200}, {}));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(c[i].Create(0, "", kWsChild, Rect{0, 0, 10, 10}, top.Handle(), 100 + i));
  auto order = [&] {
    std::vector<int32_t> ids;
    for (WindowHandle h = top.GetWindow(kGwChild); h; h = GetWindow(h, kGwHwndNext)) ids.push_back(GetDlgCtrlID(h));
    return ids;
  };
  // Walks from the last sibling back and puts each id in front, so the result equals order() only
  // when the previous and next links agree.
  auto backwards = [&] {
    std::vector<int32_t> ids;
    for (WindowHandle h = GetWindow(top.GetWindow(kGwChild), kGwHwndLast); h; h = GetWindow(h, kGwHwndPrev))
      ids.insert(ids.begin(), GetDlgCtrlID(h));
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<int32_t>{100, 101, 102, 103}));
  // The moves build on one another: each row starts from the order the row before it left. The
  // list runs from the bottom up, so kHwndBottom puts a window first and kHwndTop puts it last. In
  // the first row, moving 103 after 100 turns 100, 101, 102, 103 into 100, 103, 101, 102.
  struct Move {
    int moved;
    WindowHandle after;
    std::vector<int32_t> expect;
  } moves[] = {
      {3, c[0].Handle(), {100, 103, 101, 102}},
      {0, c[2].Handle(), {103, 101, 102, 100}},
      {2, kHwndBottom, {102, 103, 101, 100}},
      {2, kHwndTop, {103, 101, 100, 102}},
      {1, c[1].Handle(), {103, 101, 100, 102}},  // after itself: stays
  };
  for (const Move& m : moves) {
    c[m.moved].SetWindowPos(m.after, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
    EXPECT_EQ(order(), m.expect);
    EXPECT_EQ(backwards(), m.expect);
  }
  // Lookup by id, first and last, owner.
  EXPECT_EQ(top.GetDlgItem(102), c[2].Handle());
  EXPECT_EQ(GetDlgItem(top.Handle(), 999), WindowHandle{});
  // Setting an id returns the old one, and lookup has to use the new id at once.
  EXPECT_EQ(c[2].SetDlgCtrlID(7), 102);
  EXPECT_EQ(top.GetDlgItem(7), c[2].Handle());
  // The moves ended with 103, 101, 100, 102, so the first sibling is c[3] and the last is c[2].
  EXPECT_EQ(c[1].GetWindow(kGwHwndFirst), c[3].Handle());
  EXPECT_EQ(c[1].GetWindow(kGwHwndLast), c[2].Handle());
  Probe owned;
  // For a popup the window passed at creation becomes its owner, whereas the child windows checked
  // below have a parent but no owner.
  ASSERT_TRUE(owned.Create(0, "owned", kWsPopup, Rect{0, 0, 10, 10}, top.Handle()));
  EXPECT_EQ(owned.GetWindow(kGwOwner), top.Handle());
  EXPECT_EQ(c[0].GetWindow(kGwOwner), WindowHandle{});
  EXPECT_EQ(c[0].GetWindow(kGwChild), WindowHandle{});
  // Composition follows window order: the later child covers the earlier.
  top.ShowWindow(kSwShow);
  Probe a, b;
  // Both probes cover the same rectangle and fill it with their own background, so the colour at
  // (60, 60) tells which one was composed last.
  for (Probe* p : {&a, &b}) {
    ASSERT_TRUE(p->Create(0, "", kWsChild | kWsVisible, Rect{50, 50, 90, 90}, top.Handle()));
    p->handler = [](Probe& self, uint32_t m, WParam, LParam) -> std::optional<LResult> {
      if (m != kWmPaint) return std::nullopt;
      PaintContext pc(self);
      pc.Dc().FillRect(self.GetClientRect(), SolidBrush(self.BackgroundColor()));
      return 0;
    };
  }
  a.SetBackgroundColor(Rgb(255, 0, 0));
  b.SetBackgroundColor(Rgb(0, 0, 255));
  Pump();
  EXPECT_EQ(top.Compose()->GetPixel(60, 60), Rgb(0, 0, 255));
  // Moving b to the bottom puts it before a in the list, so a is now drawn over it and the pixel
  // turns from blue to red.
  b.SetWindowPos(kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
  Pump();
  EXPECT_EQ(top.Compose()->GetPixel(60, 60), Rgb(255, 0, 0));
}

TEST(Window, RegisteredMessagesAreOneNumberPerNameForTheProcess) {
  uint32_t a = RegisterWindowMessage("Brelmonte test message A");
  uint32_t b = RegisterWindowMessage("Brelmonte test message B");
  EXPECT_GE(a, uint32_t(kWmRegisteredFirst));
  EXPECT_LE(b, 0xFFFFu);
  EXPECT_NE(a, b);
  // An empty name gets no number; 0 reports the failure.
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  uint32_t fromThread = 0;
  // The thread is joined before fromThread is read, so the comparison needs no lock. Equal numbers
  // show that the names are not kept per thread.
  std::thread([&] { fromThread = RegisterWindowMessage("Brelmonte test message A"); }).join();
  EXPECT_EQ(fromThread, a);
  // The application range has to end below the registered one, or a kWmApp message could be taken
  // for a registered message.
  EXPECT_GT(uint32_t(kWmApp), uint32_t(kWmUser));
  EXPECT_LT(uint32_t(kWmApp), uint32_t(kWmRegisteredFirst));
}

// A control that handles its own selection change and colours.
class SelfNotifying : public Probe {
public:
  std::vector<uint32_t> reflected;
  // Returning true ends the delivery: the parent does not see the message, and the sender gets the
  // value in *result. On false the result is left unset and the message goes on to the parent. The
  // lParam is read as a NotifyHeader only after the message is known to be kWmNotify, because for
  // the colour message it holds a window handle.
  bool OnChildNotify(uint32_t message, WParam w, LParam l, LResult* result) override {
    (void)l;
    bool mine = (message == kWmCommand && HiWord(w) == 1) || message == kWmCtlColorStatic ||
                (message == kWmNotify && reinterpret_cast<const NotifyHeader*>(l)->code == 77);
    if (!mine) return false;
    reflected.push_back(message);
    *result = 42;
    return true;
  }
};

TEST(Window, NotificationsReflectToControlsThatAsk) {
  LayerScope scope;
  Probe parent, plain;
  SelfNotifying combo;
  ASSERT_TRUE(parent.Create(0, "", 0, Rect{0, 0, 100, 100}, {}));
  ASSERT_TRUE(combo.Create(0, "", kWsChild, Rect{0, 0, 10, 10}, parent.Handle(), 5));
  ASSERT_TRUE(plain.Create(0, "", kWsChild, Rect{0, 0, 10, 10}, parent.Handle(), 6));
  // The plain control sends the same code 77 that the combo takes, so only its lack of an override
  // makes the difference.
  NotifyHeader mine{combo.Handle(), 5, 77}, other{combo.Handle(), 5, 78}, plainHeader{plain.Handle(), 6, 77};
  struct Case {
    const char* what;
    std::function<LResult()> send;
    bool reflected;
  } cases[] = {
      {"selection change", [&] { return SendCommand(parent.Handle(), 5, 1, combo.Handle()); }, true},
      {"another command code", [&] { return SendCommand(parent.Handle(), 5, 2, combo.Handle()); }, false},
      {"static colour", [&] { return SendMessage(parent.Handle(), kWmCtlColorStatic, 0, combo.Handle().ToLParam()); }, true},
      {"notify it takes", [&] { return SendNotify(parent.Handle(), mine); }, true},
      {"notify it leaves", [&] { return SendNotify(parent.Handle(), other); }, false},
      {"a control that never asks", [&] { return SendNotify(parent.Handle(), plainHeader); }, false},
      {"a menu command", [&] { return SendCommand(parent.Handle(), 5, 1, {}); }, false},
  };
  // Exactly one side gets each message: either the combo records it and the parent sees nothing,
  // or the other way round. The menu command has the combo's id and code but an empty control
  // handle, so there is no control to reflect to and the parent gets it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    parent.seen.clear();
    combo.reflected.clear();
    LResult r = c.send();
    EXPECT_EQ(combo.reflected.size(), c.reflected ? 1u : 0u);
    EXPECT_EQ(parent.seen.size(), c.reflected ? 0u : 1u);
    if (c.reflected) {
      EXPECT_EQ(r, 42);
    }
  }
  // The parent sees the record as sent.
  SendNotify(parent.Handle(), other);
  // The probe keeps the raw lParam, which can be read here because the header it points to is
  // still in scope.
  const plat_test::Seen* n = parent.Last(kWmNotify);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->w, 5u);
  EXPECT_EQ(reinterpret_cast<const NotifyHeader*>(n->l)->code, 78u);
  // The wParam of a command packs the id in the low word and the code in the high word, with the
  // control's handle in the lParam.
  SendCommand(parent.Handle(), 6, 3, plain.Handle());
  const plat_test::Seen* cmd = parent.Last(kWmCommand);
  EXPECT_EQ(LoWord(cmd->w), 6);
  EXPECT_EQ(HiWord(cmd->w), 3);
  EXPECT_EQ(ControlOfLParam(cmd->l), plain.Handle());
}

struct KeyStep {
  int32_t vk;  // 0: the text below
  bool down;
};

// Each case queues its whole input, pumps once and compares the key messages in order. A character
// comes straight after the key-down that made it, ahead of input queued later, and a key-down
// taken by the hook makes no character.
TEST(MessageQueue, TranslateMessageMakesCharactersAfterPreTranslation) {
  LayerScope scope;
  Probe w;
  ASSERT_TRUE(w.Create(0, "keys", kWsVisible, Rect{0, 0, 50, 50}, {}));
  ASSERT_EQ(GetFocus(), w.Handle());
  auto& q = MessageQueue::Current();
  // A dialog-like hook takes Escape key-downs.
  bool takeEscape = false;
  // The hook reads takeEscape by reference, so each case can switch it without registering again.
  // It must be removed before the test ends, or the queue would keep a reference to a dead local.
  int32_t hook = q.AddPreTranslateHook(
      [&](Message& m) { return takeEscape && m.message == kWmKeyDown && m.wParam == WParam(kVkEscape); });
  using Seq = std::vector<std::pair<uint32_t, WParam>>;
  // Expected messages are pairs of number and wParam. With Control held, C gives 3, its place in
  // the alphabet. With Alt held, the letter's messages become the system kind, while Alt itself
  // still arrives as a plain key. A character outside the BMP comes as its two surrogates, 0xD83D
  // and 0xDE00, between one key-down and one key-up.
  struct Case {
    const char* what;
    std::vector<KeyStep> keys;
    const char* text;
    bool consume;
    Seq expect;
  } cases[] = {
      {"letter", {{'A', true}, {'A', false}}, nullptr, false, {{kWmKeyDown, 'A'}, {kWmChar, 'a'}, {kWmKeyUp, 'A'}}},
      {"shifted letter and digit",
       {{kVkShift, true}, {'A', true}, {'1', true}, {kVkShift, false}},
       nullptr,
       false,
       {{kWmKeyDown, kVkShift}, {kWmKeyDown, 'A'}, {kWmChar, 'A'}, {kWmKeyDown, '1'}, {kWmChar, '!'}, {kWmKeyUp, kVkShift}}},
      {"control letter",
       {{kVkControl, true}, {'C', true}, {kVkControl, false}},
       nullptr,
       false,
       {{kWmKeyDown, kVkControl}, {kWmKeyDown, 'C'}, {kWmChar, 3}, {kWmKeyUp, kVkControl}}},
      {"Alt letter is a system key",
       {{kVkMenu, true}, {'F', true}, {'F', false}, {kVkMenu, false}},
       nullptr,
       false,
       {{kWmKeyDown, kVkMenu}, {kWmSysKeyDown, 'F'}, {kWmSysChar, 'f'}, {kWmSysKeyUp, 'F'}, {kWmKeyUp, kVkMenu}}},
      {"Escape not consumed", {{kVkEscape, true}}, nullptr, false, {{kWmKeyDown, kVkEscape}, {kWmChar, 0x1B}}},
      {"Escape consumed", {{kVkEscape, true}}, nullptr, true, {}},
      {"function keys, arrows, Delete type nothing",
       {{kVkF1 + 23, true}, {kVkLeft, true}, {kVkDelete, true}},
       nullptr,
       false,
       {{kWmKeyDown, kVkF24}, {kWmKeyDown, kVkLeft}, {kWmKeyDown, kVkDelete}}},
      {"keypad and OEM keys",
       {{kVkNumpad0 + 7, true}, {kVkDivide, true}, {kVkOem2, true}, {kVkShift, true}, {kVkOem7, true}},
       nullptr,
       false,
       {{kWmKeyDown, kVkNumpad0 + 7}, {kWmChar, '7'}, {kWmKeyDown, kVkDivide}, {kWmChar, '/'}, {kWmKeyDown, kVkOem2},
        {kWmChar, '/'}, {kWmKeyDown, kVkShift}, {kWmKeyDown, kVkOem7}, {kWmChar, '"'}}},
      {"Japanese and outside the BMP as UTF-16 code units",
       {},
       "\xE3\x81\x82\xF0\x9F\x98\x80",
       false,
       {{kWmKeyDown, kVkPacket}, {kWmChar, 0x3042}, {kWmKeyUp, kVkPacket}, {kWmKeyDown, kVkPacket}, {kWmChar, 0xD83D},
        {kWmChar, 0xDE00}, {kWmKeyUp, kVkPacket}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Some cases end with Shift or other keys still down; without the reset the next case would
    // type shifted characters or see its presses as repeats.
    ResetKeyStates();
    takeEscape = c.consume;
    w.seen.clear();
    for (const KeyStep& k : c.keys) InjectKey(k.vk, k.down);
    if (c.text) InjectText(c.text);
    Pump();
    Seq got;
    // Keeps the keyboard range only, so paint, focus or other messages the window gets do not
    // upset the comparison.
    for (const plat_test::Seen& s : w.seen)
      if (s.message >= kWmKeyFirst && s.message <= kWmKeyLast) got.emplace_back(s.message, s.w);
    EXPECT_EQ(got, c.expect);
  }
  // A held key repeats: the character carries the key's count and bit 30.
  ResetKeyStates();
  w.seen.clear();
  InjectKey('Q', true);
  InjectKey('Q', true);
  Pump();
  std::vector<LParam> charBits;
  for (const plat_test::Seen& s : w.seen)
    if (s.message == kWmChar) charBits.push_back(s.l);
  // No release lies between the two presses, so the second is a repeat: bit 30 says the key was
  // already down. The count stays 1 in both because the presses are delivered one by one, not
  // merged.
  EXPECT_EQ(charBits, (std::vector<LParam>{1, 1 | (1 << 30)}));
  q.RemovePreTranslateHook(hook);
}

TEST(MessageQueue, DoubleClicksWithinTimeAndBoxForClassesThatAsk) {
  LayerScope scope;
  Probe w, plain;
  ASSERT_TRUE(w.Create(0, "dbl", kWsVisible, Rect{0, 0, 100, 100}, {}));
  ASSERT_TRUE(plain.Create(0, "plain", kWsVisible, Rect{200, 0, 300, 100}, {}));
  w.SetClassStyle(kCsDblClks);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  // The rows sit on the limits: 500 ms still counts and 501 does not, an offset of 2 pixels is
  // inside the box and 3 is outside.
  struct Case {
    const char* what;
    Probe* target;
    int32_t button;
    uint64_t waitMs;
    Point second;  // offset of the second press
    bool dbl;
  } cases[] = {
      {"within time and box", &w, kVkLButton, 500, {2, -2}, true},
      {"too late", &w, kVkLButton, 501, {0, 0}, false},
      {"outside the box", &w, kVkLButton, 10, {3, 0}, false},
      {"right button", &w, kVkRButton, 100, {0, 1}, true},
      {"middle button", &w, kVkMButton, 100, {0, 0}, true},
      {"a class that does not ask", &plain, kVkLButton, 10, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Point at = c.target->ClientToScreen({40, 40});
    // Far in time from the previous case.
    scope.clock.Advance(10000);
    InjectMouseButton(at, c.button, true);
    InjectMouseButton(at, c.button, false);
    // The first click is read only after the wait. Timed by reading, the two presses would be 0 ms
    // apart and the 501 ms row would pass as a double click, so the time has to be taken at
    // injection.
    scope.clock.Advance(c.waitMs);
    Point at2{at.x + c.second.x, at.y + c.second.y};
    Pump();
    c.target->seen.clear();
    InjectMouseButton(at2, c.button, true);
    InjectMouseButton(at2, c.button, false);
    Pump();
    // For each button the press, release and double-click messages have consecutive numbers, so
    // down + 1 is the release and down + 2 the double click.
    uint32_t down = c.button == kVkLButton ? kWmLButtonDown : c.button == kVkRButton ? kWmRButtonDown : kWmMButtonDown;
    std::vector<uint32_t> got = c.target->Numbers({down, down + 1, down + 2});
    // The double click replaces the second press instead of following it, and the release still
    // comes after it.
    EXPECT_EQ(got, (std::vector<uint32_t>{c.dbl ? down + 2 : down, down + 1}));
  }
  // The press after a double click starts again.
  Point at = w.ClientToScreen({10, 10});
  scope.clock.Advance(10000);
  w.seen.clear();
  // The clock stands still over the three clicks, so time alone would allow another double click;
  // the third is a plain press because the second used up the first.
  for (int i = 0; i < 3; ++i) {
    InjectMouseButton(at, kVkLButton, true);
    InjectMouseButton(at, kVkLButton, false);
  }
  Pump();
  EXPECT_EQ(w.Numbers({kWmLButtonDown, kWmLButtonDblClk}),
            (std::vector<uint32_t>{kWmLButtonDown, kWmLButtonDblClk, kWmLButtonDown}));
  // Presses timed by their source are judged by those times, however late
  // they are read (the source's clock wrapping between them too).
  struct Timed {
    const char* what;
    uint32_t first, second;
    uint64_t readApartMs;
    bool dbl;
  } timed[] = {
      {"80 ms apart, read 2 s apart", 1000, 1080, 2000, true},
      {"600 ms apart, read at once", 1000, 1600, 0, false},
      {"across the wrap", 0xFFFFFFC0u, 0x10u, 700, true},
  };
  // The layer's clock and the source's times are set to disagree, and the source's must win. The
  // first row has 2000 ms on the clock but 80 between the stamps. Across the wrap, 0x10 -
  // 0xFFFFFFC0 in 32-bit unsigned arithmetic is 0x50, again 80 ms, although the reads are 700 ms
  // apart.
  for (const Timed& c : timed) {
    SCOPED_TRACE(c.what);
    scope.clock.Advance(10000);
    InjectMouseButton(at, kVkLButton, true);  // an untimed press in between starts over
    InjectMouseButton(at, kVkLButton, false);
    scope.clock.Advance(10000);
    InjectMouseButtonAt(at, kVkLButton, true, &c.first);
    InjectMouseButtonAt(at, kVkLButton, false, &c.first);
    scope.clock.Advance(c.readApartMs);
    Pump();
    w.seen.clear();
    InjectMouseButtonAt(at, kVkLButton, true, &c.second);
    InjectMouseButtonAt(at, kVkLButton, false, &c.second);
    Pump();
    EXPECT_EQ(w.Numbers({kWmLButtonDown, kWmLButtonDblClk}),
              (std::vector<uint32_t>{c.dbl ? kWmLButtonDblClk : kWmLButtonDown}));
  }
}

// Drawing the same shape twice in an inverting mode must restore each pixel, which is what rubber
// bands and focus frames rely on.
TEST(DeviceContext, XorAndNotPensDrawnTwiceLeaveThePixels) {
  auto dc = DeviceContext::CreateMemory();
  auto bmp = Bitmap::CreateSection(40, -30, 32);
  dc->SelectBitmap(bmp);
  // The colour changes with both x and y, so a pixel written in the wrong place shows. The largest
  // values, 39 * 6 = 234 and 29 * 8 = 232, still fit a colour byte.
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) dc->SetPixel(x, y, Rgb(uint32_t(x * 6), uint32_t(y * 8), 77));
  std::vector<ColorRef> before;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) before.push_back(bmp->GetPixel(x, y));
  for (int32_t rop : {kR2XorPen, kR2Not}) {
    SCOPED_TRACE(rop);
    // SetROP2 returns the mode it replaces; it is kR2CopyPen in both rounds because the loop sets
    // it back at its end.
    EXPECT_EQ(dc->SetROP2(rop), kR2CopyPen);
    dc->SelectPen(Pen{kPenSolid, 1, Rgb(0x12, 0xF0, 0x0F)});
    // The null brush leaves the inside alone, which the check of (6, 10), one pixel in from the
    // left edge, depends on.
    dc->SelectBrush(Brush{kBrushNull, 0});
    dc->Rectangle(5, 4, 30, 22);
    // One pass changes the outline as the mode says.
    ColorRef p = bmp->GetPixel(5, 10), was = before[size_t(10 * 40 + 5)];
    ColorRef expect = rop == kR2XorPen ? (was ^ Rgb(0x12, 0xF0, 0x0F)) : (was ^ 0xFFFFFF);
    EXPECT_EQ(p, expect);
    EXPECT_EQ(bmp->GetPixel(6, 10), before[size_t(10 * 40 + 6)]);
    // The second rectangle undoes the first. The diagonal is then drawn twice from the same start,
    // with MoveTo repeated because LineTo leaves the position at the line's end.
    dc->Rectangle(5, 4, 30, 22);
    dc->MoveTo(0, 29);
    dc->LineTo(39, 0);
    dc->MoveTo(0, 29);
    dc->LineTo(39, 0);
    dc->SetROP2(kR2CopyPen);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(bmp->GetPixel(x, y), before[size_t(y * 40 + x)]) << x << "," << y;
  }
  // The focus frame: a checker of inverted edge pixels, gone after a second.
  Rect f{3, 3, 13, 9};
  // The right and bottom of f are exclusive, so the right edge is column 12. The inverted pixels
  // checked have an even x + y, (3, 3) and (12, 6); (4, 3) has an odd sum and stays, as does (6,
  // 6) inside the frame.
  dc->DrawFocusRect(f);
  EXPECT_EQ(bmp->GetPixel(3, 3), before[size_t(3 * 40 + 3)] ^ 0xFFFFFF);
  EXPECT_EQ(bmp->GetPixel(4, 3), before[size_t(3 * 40 + 4)]);
  EXPECT_EQ(bmp->GetPixel(12, 6), before[size_t(6 * 40 + 12)] ^ 0xFFFFFF);
  EXPECT_EQ(bmp->GetPixel(6, 6), before[size_t(6 * 40 + 6)]);
  dc->DrawFocusRect(f);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(bmp->GetPixel(x, y), before[size_t(y * 40 + x)]) << x << "," << y;
  // An unknown mode is refused with 0, which is not the previous mode.
  EXPECT_EQ(dc->SetROP2(99), 0);
}

}  // namespace

namespace {

using namespace plat;

// A back end that keeps what was presented.
class PresentRecorder : public WindowBackend {
public:
  std::vector<Rect> rects;
  // Keeps one rectangle per presentation, so the tests see how many there were as well as what
  // each covered.
  void TopLevelPresented(Window&, const Bitmap&, const Rect& dirty) override { rects.push_back(dirty); }
};

// The order counts too: the same rectangles in another order are not equal.
bool SameRects(const std::vector<Rect>& a, const std::vector<Rect>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom)
      return false;
  return true;
}

// A program that draws in its own loop may never call PresentWindows, so an empty Peek, GdiFlush
// and a sleep must each send what was drawn.
TEST(Window, PollingLoopDrawingIsPresentedAsItsDirtyRectangleOnly) {
  plat_test::LayerScope scope;
  plat_test::Probe top, child, other;
  ASSERT_TRUE(top.Create(0, "top", kWsPopup | kWsVisible, Rect{100, 100, 400, 300}, {}));
  ASSERT_TRUE(child.Create(0, "", kWsChild | kWsVisible, Rect{50, 40, 110, 70}, top.Handle()));
  ASSERT_TRUE(other.Create(0, "", kWsChild | kWsVisible, Rect{150, 40, 210, 70}, top.Handle()));
  MessageQueue::Current().DispatchPending();
  PresentRecorder rec;
  // The back end is held by pointer and rec is a local, so the test has to set it back to null
  // before it returns.
  SetWindowBackend(&rec);
  PresentWindows();
  // The first paint has been presented by now; clearing it leaves only what the cases draw.
  rec.rects.clear();
  const Rect childInTop{50, 40, 110, 70};
  struct Case {
    const char* what;
    std::function<void()> present;
  } cases[] = {
      {"a Peek that finds nothing",
       [] {
         Message m;
         EXPECT_FALSE(MessageQueue::Current().Peek(&m, {}, 0, 0, kPmRemove));
       }},
      {"GdiFlush", [] { GdiFlush(); }},
      {"a sleep", [] { SleepMs(1); }},
  };
  uint32_t c = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    rec.rects.clear();
    ColorRef colour = Rgb(c, 200, 100);
    // A new colour for each case keeps the pixel check from passing on what the previous case
    // drew.
    c += 40;
    auto dc = child.GetDC();
    dc->FillRect(Rect{0, 0, 60, 30}, SolidBrush(colour));
    // Releasing the context only marks the area as dirty; nothing may reach the back end until
    // k.present runs.
    child.ReleaseDC(std::move(dc));
    EXPECT_TRUE(rec.rects.empty());
    k.present();
    EXPECT_TRUE(SameRects(rec.rects, {childInTop}));
    EXPECT_EQ(top.Compose()->GetPixel(70, 50), colour);
    // Presented once: nothing more to send.
    rec.rects.clear();
    PresentWindows();
    EXPECT_TRUE(rec.rects.empty());
  }
  // A paint of part of a child sends that part; a moved child its old and
  // new places.
  Rect part{10, 5, 20, 15};
  child.InvalidateRect(&part, true);
  child.UpdateWindow();
  PresentWindows();
  // The part is moved by the child's place in the top-level window, (50, 40): left 10 + 50 = 60,
  // top 5 + 40 = 45, right 70 and bottom 55.
  EXPECT_TRUE(SameRects(rec.rects, {Rect{60, 45, 70, 55}}));
  rec.rects.clear();
  other.SetWindowPos({}, 150, 100, 0, 0, kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
  MessageQueue::Current().DispatchPending();
  // The expected list is built through a Region, so it comes in the order and split that Region
  // gives, which the comparison needs.
  Region expect;
  expect.Union(Rect{150, 40, 210, 70});
  expect.Union(Rect{150, 100, 210, 130});
  EXPECT_TRUE(SameRects(rec.rects, expect.Rects()));
  SetWindowBackend(nullptr);
}

TEST(Window, ContextForAPartPresentsOnlyThatPartOfTheClientArea) {
  plat_test::LayerScope scope;
  plat_test::Probe top;
  ASSERT_TRUE(top.Create(0, "top", kWsPopup | kWsVisible, Rect{100, 100, 400, 300}, {}));
  MessageQueue::Current().DispatchPending();
  PresentRecorder rec;
  SetWindowBackend(&rec);
  PresentWindows();
  rec.rects.clear();
  const Rect cell{20, 10, 60, 40};
  auto dc = top.GetDC(cell);
  dc->FillRect(cell, SolidBrush(Rgb(10, 120, 230)));
  Region drawn;
  drawn.Union(cell);
  // The region passed on release decides what becomes dirty, so the rest of the client area is not
  // sent again.
  top.ReleaseDC(std::move(dc), drawn);
  PresentWindows();
  EXPECT_TRUE(SameRects(rec.rects, {cell}));
  EXPECT_EQ(top.Compose()->GetPixel(30, 20), Rgb(10, 120, 230));
  // The whole-client context still presents the whole client area.
  rec.rects.clear();
  // Nothing is drawn here; releasing without a region is enough to mark the whole client area.
  top.ReleaseDC(top.GetDC());
  PresentWindows();
  EXPECT_TRUE(SameRects(rec.rects, {top.GetClientRect()}));
  SetWindowBackend(nullptr);
}

}  // namespace
