// The function tables: sorted lookups, texts with the assigned key as a
// hint, the main menu's table; and the key translation.
#include "Brelmonte/BrelmonteFunction.h"

#include <gtest/gtest.h>

#include <string>

#include "Brelmonte/CMainFrame.h"
#include "Brelmonte/CMenuFunction.h"
#include "ui/KeyState.h"
#include "ui/WindowMessages.h"

namespace {

// The first entry of the table with the id, by a plain walk over the
// class's static data.
const BrelmonteFunction::Entry* Linear(const BrelmonteFunction::Entry* table, int32_t count, int32_t id) {
  // The first match counts, not just any: an id may stand in a table twice, as 32870 does in the
  // main menu's, and the class's search is held to the entry met first.
  for (int32_t i = 0; i < count; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}

template <class T>
void ExpectLookupsAgree(const BrelmonteFunction::Entry* table, int32_t count) {
  // The expected values come from the static table passed in, not from f's own entries, so an
  // ordering or copying slip in Init cannot hide itself.
  T f;
  QonGKeyAssign none;
  f.SetKeyAssign(&none);
  ASSERT_EQ(f.Init(false), 0);
  ASSERT_EQ(f.GetCount(), count);
  // Equal neighbours are allowed, because a repeated id leaves two entries with the same value
  // side by side.
  for (int32_t i = 1; i < f.GetCount(); ++i) EXPECT_LE(f.GetEntries()[i - 1].id, f.GetEntries()[i].id);
  for (int32_t i = 0; i < count; ++i) {
    const BrelmonteFunction::Entry* e = Linear(table, count, table[i].id);
    // An entry may have a null text, which must read back as an empty string. The hint is left
    // off, so the stored text is compared whole.
    EXPECT_EQ(f.GetText(table[i].id, false), e->text ? e->text : "") << table[i].id;
    EXPECT_EQ(f.GetFunction(table[i].id), e->function) << table[i].id;
  }
  // Ids between and around the table's ones are unknown.
  for (int32_t id : {-100000, -1, 0, 9, 10, 99999, 40000, 70000})
    if (!Linear(table, count, id)) {
      EXPECT_EQ(f.GetText(id, true), "");
      EXPECT_EQ(f.GetFunction(id), -1);
    }
}

TEST(BrelmonteFunction, SortedLookupsAgreeWithALinearSearchOverEveryTable) {
  ExpectLookupsAgree<BrelmonteFunction>(BrelmonteFunction::kContextMenu, BrelmonteFunction::kContextMenuCount);
  ExpectLookupsAgree<BrelmonteFunctionKey>(BrelmonteFunctionKey::kKeys, BrelmonteFunction::kKeyCount);
  ExpectLookupsAgree<BrelmonteFunctionStr>(BrelmonteFunctionStr::kNames, BrelmonteFunctionStr::kNameCount);
  ExpectLookupsAgree<CMenuFunction>(CMenuFunction::kMainMenu, CMenuFunction::kEntryCount);
}

TEST(BrelmonteFunction, TablesHoldTheirCountsAndInitMakesTheSideTables) {
  EXPECT_EQ(BrelmonteFunction::kContextMenuCount, 48);
  // Starts at -1, a value neither Init nor the destructor leaves, so both the 48 and the final 0
  // prove a write. It is declared outside the block because f's destructor writes to it.
  int32_t mirrored = -1;
  {
    BrelmonteFunction f;
    f.SetExternalCount(&mirrored);
    ASSERT_EQ(f.Init(true), 0);
    EXPECT_EQ(mirrored, 48);
    ASSERT_NE(f.GetKeyTable(), nullptr);
    ASSERT_NE(f.GetNameTable(), nullptr);
    EXPECT_EQ(f.GetKeyTable()->GetCount(), 65);
    EXPECT_EQ(f.GetNameTable()->GetCount(), 88);
    EXPECT_EQ(f.GetNameTable()->GetText(87, false), "印刷");
    // Key 56 reads as it should.
    EXPECT_EQ(f.GetKeyTable()->GetText(56, false), "Ctrl++");
  }
  EXPECT_EQ(mirrored, 0) << "the destructor clears the mirrored count";
  CMenuFunction menu;
  ASSERT_EQ(menu.Init(true), 0);
  EXPECT_NE(menu.GetKeyTable(), nullptr);
  EXPECT_EQ(menu.GetNameTable(), nullptr) << "the main menu's table makes the key table only";
}

TEST(BrelmonteFunction, HintsFollowTheKeyAssignment) {
  BrelmonteFunction f;
  ASSERT_EQ(f.Init(true), 0);
  struct Case {
    const char* what;
    // The first number is a function, not the id of the entry: id 21 has function 17, so {17, 53}
    // gives its text the name of key 53. The order matters, since the first key listed for a
    // function supplies the hint.
    std::vector<std::pair<int32_t, int32_t>> keys;  // (function, key)
    int32_t id;
    // The stored text of id 21 already ends in a tab and Shift+↑. With a hint asked for, that part
    // is cut at the tab and the assigned key's name put there: key 56 gives Ctrl++, no key leaves
    // 拡大(&+).
    std::string text;
  } cases[] = {
      {"no key for 17, another key held", {{12, 0}}, 21, "拡大(&+)"},
      {"one key for 17", {{17, 53}}, 21, "拡大(&+)\tShift+↑"},
      {"the first of two keys", {{17, 56}, {17, 53}}, 21, "拡大(&+)\tCtrl++"},
      {"no tab: unchanged", {{19, 38}}, 23, "25%(&1)"},
      {"empty assignment: hint gone", {}, 41, "現像と保存(&S)..."},
      {"empty assignment, no tab", {}, 11, "フィット表示"},
      {"no function number: cut only", {{40, 6}}, 4, "予約・マークの全解除"},
      {"assigned elsewhere", {{1, 30}}, 41, "現像と保存(&S)...\tCtrl+S"},
      {"a key index with no name", {{1, 99}}, 41, "現像と保存(&S)..."},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so keys added for one cannot supply a hint in the next.
    QonGKeyAssign assign;
    for (auto [fn, key] : c.keys) assign.AddKey(fn, QonGEnvironmentBase::FUNCTION_KEY(key));
    f.SetKeyAssign(&assign);
    EXPECT_EQ(f.GetText(c.id, true), c.text) << c.what;
  }
  // Without the hint the stored text comes back whole.
  EXPECT_EQ(f.GetText(21, false), "拡大(&+)\tShift+↑");
}

TEST(CMenuFunction, MainMenuTableHoldsBothEntriesOfTheDisplaySettings) {
  int32_t n = 0;
  for (const auto& e : CMenuFunction::kMainMenu) n += e.id == 32870;
  EXPECT_EQ(n, 2);
  CMenuFunction f;
  ASSERT_EQ(f.Init(true), 0);
  QonGKeyAssign assign;
  assign.AddBuiltInKeys();
  f.SetKeyAssign(&assign);
  EXPECT_EQ(f.GetText(32870, true), "表示設定(&D)...");
  EXPECT_EQ(f.GetText(32808, true), "ファイルを開く(&O)...\tCtrl+O");
  EXPECT_EQ(f.GetFunction(32942), 62);
  EXPECT_EQ(f.GetText(32813, false), "現像予約コマの一括現像(&V)...");
}

// ---- key translation ----

struct Mods {
  bool ctrl = false, shift = false, alt = false;
};

// The default keyData is a first press: repeat count 1, with bit 30, the key's previous state,
// clear.
int32_t Translate(uint32_t vk, Mods m, uint32_t keyData = 1) {
  // The key states are shared by the whole process, so they are cleared before and after; a
  // modifier left down would change the next translation.
  plat::ResetKeyStates();
  if (m.ctrl) plat::SetKeyDown(plat::kVkControl, true);
  if (m.shift) plat::SetKeyDown(plat::kVkShift, true);
  if (m.alt) plat::SetKeyDown(plat::kVkMenu, true);
  const int32_t r = TranslateKeyToIndex(vk, keyData);
  plat::ResetKeyStates();
  return r;
}

TEST(TranslateKeyToIndex, KeysGiveTheirIndexes) {
  const Mods none, ctrl{true, false, false}, shift{false, true, false}, ctrlAlt{true, false, true},
      ctrlShift{true, true, false};
  // Letters with Ctrl start at 12 and digits at 38, the number pad sharing the digits' indexes:
  // Ctrl with pad 5 is 38 + 5 = 43. Ctrl+Alt changes 0 alone, to 58, while 1 stays 39. For arrows
  // Shift wins over Ctrl, giving 52 to 55; without Shift they are 59 to 62. -1 means no index.
  struct Case {
    uint32_t vk;
    Mods mods;
    int32_t index;
  } cases[] = {
      {plat::kVkF1, none, 0},          {plat::kVkF1 + 6, none, 6},       {plat::kVkF12, none, 11},
      {plat::kVkF12, ctrl, 11},        {'A', ctrl, 12},                  {'Z', ctrl, 37},
      {'A', none, -1},                 {'Q', shift, -1},                 {'0', ctrl, 38},
      {'9', ctrl, 47},                 {plat::kVkNumpad0 + 5, ctrl, 43}, {'5', none, -1},
      {'0', ctrlAlt, 58},              {plat::kVkNumpad0, ctrlAlt, 58},  {'1', ctrlAlt, 39},
      {plat::kVkAdd, ctrl, 56},        {plat::kVkOemPlus, ctrl, 56},     {plat::kVkAdd, none, -1},
      {plat::kVkSubtract, ctrl, 57},   {plat::kVkOemMinus, ctrl, 57},    {plat::kVkOemMinus, none, -1},
      {plat::kVkPrior, none, 48},      {plat::kVkNext, none, 49},        {plat::kVkEnd, none, 50},
      {plat::kVkHome, none, 51},       {plat::kVkLeft, shift, 52},       {plat::kVkUp, shift, 53},
      {plat::kVkRight, shift, 54},     {plat::kVkDown, shift, 55},       {plat::kVkLeft, none, 59},
      {plat::kVkUp, ctrl, 60},         {plat::kVkRight, none, 61},       {plat::kVkDown, ctrl, 62},
      {plat::kVkLeft, ctrlShift, 52},  {plat::kVkDelete, none, 63},      {plat::kVkDelete, shift, 64},
      {plat::kVkEscape, none, -1},     {plat::kVkReturn, ctrl, -1},      {plat::kVkSpace, none, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.vk, c.mods), c.index) << "vk " << c.vk;
}

TEST(TranslateKeyToIndex, ARepeatedKeyDownGivesNone) {
  EXPECT_EQ(Translate(plat::kVkF1 + 4, {}, 1u | (1u << 30)), -1);
  EXPECT_EQ(Translate('S', {true, false, false}, 1u | (1u << 30)), -1);
  // The same key as a first press gives 12 + 18 = 30, so the -1 above comes from bit 30 alone.
  EXPECT_EQ(Translate('S', {true, false, false}), 30);
}

// The main dialog refreshes its cursor on every translation.
TEST(TranslateKeyToIndex, TheMainDialogRefreshesItsCursor) {
  struct Cursor : CMainFrameDialog {
    int32_t updates = 0;
    void UpdateCursor() override { ++updates; }
  } dialog;
  CMainFrame::SetMainDialog(&dialog);
  // A without Ctrl has no index and F2 has index 1, so the two updates show that the refresh does
  // not depend on the result.
  Translate('A', {});
  Translate(plat::kVkF1 + 1, {});
  // The dialog lives on this test's stack, so it must be unregistered before the test returns, or
  // later translations would reach a dead object.
  CMainFrame::SetMainDialog(nullptr);
  EXPECT_EQ(dialog.updates, 2);
}

}  // namespace
