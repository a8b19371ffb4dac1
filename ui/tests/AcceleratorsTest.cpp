// Accelerator tables: function keys and Ctrl / Shift combinations become
// WM_COMMAND, exactly matched, ahead of the other pre-translation hooks,
// only for the keys of the table's own top-level window.
#include "ui/Accelerators.h"

#include <gtest/gtest.h>

#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

void Pump() { MessageQueue::Current().DispatchPending(); }

// Presses the modifiers and the key, handles the press while they are
// down (the key state is the process's, as a user holds the keys), and
// releases them again.
void Chord(std::initializer_list<int32_t> modifiers, int32_t vk) {
  for (int32_t m : modifiers) InjectKey(m, true);
  InjectKey(vk, true);
  Pump();
  InjectKey(vk, false);
  for (int32_t m : modifiers) InjectKey(m, false);
}

std::vector<WParam> Commands(const Probe& p) {
  std::vector<WParam> out;
  for (const auto& s : p.seen)
    if (s.message == kWmCommand) out.push_back(s.w);
  return out;
}

std::shared_ptr<AcceleratorTable> FrameTable() {
  std::vector<Accelerator> entries;
  for (int32_t i = 0; i < 12; ++i) entries.push_back({kFVirtKey, uint16_t(kVkF1 + i), uint16_t(1000 + i)});
  entries.push_back({kFVirtKey | kFControl, 'O', 32808});
  entries.push_back({kFVirtKey | kFControl | kFShift, 'S', 32814});
  entries.push_back({kFVirtKey | kFShift, kVkF1 + 9, 2000});
  entries.push_back({kFVirtKey | kFAlt, kVkReturn, 2001});
  entries.push_back({0, '?', 2002});  // a character entry
  return std::make_shared<AcceleratorTable>(entries);
}

TEST(Accelerators, FunctionKeysAndCombinationsGiveTheTablesCommands) {
  struct Case {
    std::initializer_list<int32_t> modifiers;
    int32_t vk;
    int32_t command;  // -1: none
  } cases[] = {
      {{}, kVkF1, 1000},  {{}, kVkF1 + 4, 1004},  {{}, kVkF12, 1011},
      {{kVkControl}, 'O', 32808},  {{}, 'O', -1},  {{kVkControl, kVkShift}, 'O', -1},
      {{kVkControl, kVkShift}, 'S', 32814},  {{kVkControl}, 'S', -1},
      {{kVkShift}, kVkF1 + 9, 2000},  {{kVkControl}, kVkF1, -1},
      {{kVkMenu}, kVkReturn, 2001},  {{kVkShift}, kVkOem2, 2002},  // Shift+/ types '?'
  };
  for (const Case& c : cases) {
    LayerScope scope;
    Probe top, child;
    ASSERT_TRUE(top.Create(0, "top", kWsVisible, Rect{0, 0, 300, 200}, {}));
    ASSERT_TRUE(child.Create(0, "", kWsChild | kWsVisible, Rect{10, 10, 100, 100}, top.Handle()));
    SetFocus(child.Handle());
    int32_t hook = InstallAccelerators(top.Handle(), FrameTable());
    Chord(c.modifiers, c.vk);
    Pump();
    MessageQueue::Current().RemovePreTranslateHook(hook);
    if (c.command < 0) {
      EXPECT_TRUE(Commands(top).empty()) << c.vk;
    } else {
      EXPECT_EQ(Commands(top), (std::vector<WParam>{MakeCommandWParam(uint32_t(c.command), 1)})) << c.vk;
      EXPECT_EQ(top.Last(kWmCommand)->l, 0);
      // The key (or its character) was consumed before the child saw it.
      EXPECT_EQ(child.Numbers({kWmChar}).size(), 0u) << c.vk;
    }
  }
}

// A busy program takes a chord only after all of it has come in, the
// modifier's release too: each key still counts with the modifiers as
// they were when it came (Ctrl+O, then a plain O, then Ctrl+Shift+S).
TEST(Accelerators, AChordQueuedWholeBeforeItIsHandledCountsItsModifiers) {
  LayerScope scope;
  Probe top;
  ASSERT_TRUE(top.Create(0, "top", kWsVisible, Rect{0, 0, 300, 200}, {}));
  SetFocus(top.Handle());
  int32_t hook = InstallAccelerators(top.Handle(), FrameTable());
  for (auto [vk, down] : std::initializer_list<std::pair<int32_t, bool>>{
           {kVkControl, true}, {'O', true}, {'O', false}, {kVkControl, false}, {'O', true}, {'O', false},
           {kVkControl, true}, {kVkShift, true}, {'S', true}, {'S', false}, {kVkShift, false}, {kVkControl, false}})
    InjectKey(vk, down);
  EXPECT_FALSE(GetKeyState(kVkControl) & 0x8000);
  Pump();
  MessageQueue::Current().RemovePreTranslateHook(hook);
  EXPECT_EQ(Commands(top), (std::vector<WParam>{MakeCommandWParam(32808, 1), MakeCommandWParam(32814, 1)}));
  EXPECT_EQ(top.Numbers({kWmChar}).size(), 1u) << "the plain O types";
  EXPECT_FALSE(GetKeyState(kVkControl) & 0x8000) << "all taken: the state now";
}

// The table goes ahead of hooks added before it (a dialog's key handling)
// and after it; keys it does not take reach them; keys of another
// top-level window (a modeless dialog's) pass the table.
TEST(Accelerators, RunAheadOfThePreTranslateChainForTheirOwnWindowOnly) {
  LayerScope scope;
  Probe top, other;
  ASSERT_TRUE(top.Create(0, "top", kWsVisible, Rect{0, 0, 300, 200}, {}));
  ASSERT_TRUE(other.Create(0, "other", kWsVisible, Rect{400, 0, 600, 200}, {}));
  std::vector<std::string> order;
  auto& q = MessageQueue::Current();
  int32_t before = q.AddPreTranslateHook([&](Message& m) {
    if (m.message == kWmKeyDown) order.push_back("dialog " + std::to_string(m.wParam));
    return false;
  });
  int32_t acc = InstallAccelerators(top.Handle(), FrameTable());
  int32_t after = q.AddPreTranslateHook([&](Message& m) {
    if (m.message == kWmKeyDown) order.push_back("later " + std::to_string(m.wParam));
    return false;
  });
  SetFocus(top.Handle());
  Chord({}, kVkF1 + 1);
  Chord({}, 'A');
  SetFocus(other.Handle());
  Chord({}, kVkF1 + 1);
  Pump();
  for (int32_t h : {before, acc, after}) q.RemovePreTranslateHook(h);
  EXPECT_EQ(order, (std::vector<std::string>{"dialog 65", "later 65", "dialog 113", "later 113"}));
  EXPECT_EQ(Commands(top), (std::vector<WParam>{MakeCommandWParam(1001, 1)}));
  EXPECT_TRUE(Commands(other).empty());
  EXPECT_EQ(other.Numbers({kWmKeyDown}).size(), 1u);
}

}  // namespace
