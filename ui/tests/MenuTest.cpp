// Menu objects: items by position and by command id, states, the default
// item, item data, mnemonics, and the menu id table.
#include "ui/Menu.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;

// File (New, Open, separator, Recent > (One, Two), Exit) as a program builds it.
MenuPtr FileMenu(MenuPtr* recentOut = nullptr) {
  MenuPtr recent = Menu::Create();
  EXPECT_TRUE(recent->AppendMenu(kMfString, 201, "&One"));
  EXPECT_TRUE(recent->AppendMenu(kMfString, 202, "&Two"));
  MenuPtr m = Menu::Create();
  EXPECT_TRUE(m->AppendMenu(kMfString, 101, "&New\tCtrl+N"));
  EXPECT_TRUE(m->AppendMenu(kMfString, 102, "&Open..."));
  EXPECT_TRUE(m->AppendSeparator());
  EXPECT_TRUE(m->AppendPopup(kMfString, recent, "&Recent"));
  EXPECT_TRUE(m->AppendMenu(kMfString, 57665, "E&xit"));
  if (recentOut) *recentOut = recent;
  return m;
}

TEST(Menu, ItemsByPositionAndByCommandIdThroughSubmenus) {
  MenuPtr recent;
  MenuPtr m = FileMenu(&recent);
  EXPECT_EQ(m->GetMenuItemCount(), 5);
  EXPECT_EQ(m->GetMenuItemID(0), 101);
  EXPECT_EQ(m->GetMenuItemID(2), 0);    // separator
  EXPECT_EQ(m->GetMenuItemID(3), -1);   // popup
  EXPECT_EQ(m->GetMenuItemID(9), -1);   // no such position
  EXPECT_EQ(m->GetSubMenu(3), recent);
  EXPECT_EQ(m->GetSubMenu(0), nullptr);
  // By command reaches into the submenu.
  EXPECT_EQ(m->GetMenuString(202, kMfByCommand), "&Two");
  EXPECT_EQ(m->GetMenuString(4, kMfByPosition), "E&xit");
  EXPECT_EQ(m->GetMenuString(999, kMfByCommand), "");
  // Insert before a command id inside the submenu, then before a position.
  EXPECT_TRUE(m->InsertMenu(202, kMfByCommand, 203, "One and a &half"));
  EXPECT_EQ(recent->GetMenuItemID(1), 203);
  EXPECT_TRUE(m->InsertMenu(0, kMfByPosition, 100, "&Start"));
  EXPECT_EQ(m->GetMenuItemID(0), 100);
  // Modify keeps the item data; remove takes the item out by command.
  EXPECT_TRUE(m->SetMenuItemData(203, kMfByCommand, 0xABCD));
  EXPECT_TRUE(m->ModifyMenu(203, kMfByCommand | kMfGrayed, 204, "Changed"));
  EXPECT_EQ(recent->GetMenuString(1, kMfByPosition), "Changed");
  EXPECT_EQ(m->GetMenuItemData(204, kMfByCommand), 0xABCDu);
  EXPECT_EQ(m->GetMenuState(204, kMfByCommand) & kMfGrayed, kMfGrayed);
  EXPECT_TRUE(m->RemoveMenu(204, kMfByCommand));
  EXPECT_EQ(recent->GetMenuItemCount(), 2);
  EXPECT_FALSE(m->RemoveMenu(204, kMfByCommand));
  EXPECT_TRUE(m->DeleteMenu(0, kMfByPosition));
  EXPECT_EQ(m->GetMenuItemID(0), 101);
}

TEST(Menu, StatesCheckEnableRadioAndDefault) {
  MenuPtr m = FileMenu();
  EXPECT_EQ(m->CheckMenuItem(101, kMfByCommand | kMfChecked), kMfUnchecked);
  EXPECT_EQ(m->CheckMenuItem(101, kMfByCommand | kMfUnchecked), kMfChecked);
  EXPECT_EQ(m->EnableMenuItem(102, kMfByCommand | kMfGrayed), kMfEnabled);
  EXPECT_EQ(m->EnableMenuItem(102, kMfByCommand | kMfEnabled), kMfGrayed);
  EXPECT_EQ(m->CheckMenuItem(999, kMfByCommand), 0xFFFFFFFFu);
  EXPECT_EQ(m->GetMenuState(999, kMfByCommand), 0xFFFFFFFFu);
  // A popup item's state carries its item count in bits 8-15.
  EXPECT_EQ(m->GetMenuState(3, kMfByPosition), kMfPopup | (2u << 8));
  EXPECT_EQ(m->GetMenuState(2, kMfByPosition), kMfSeparator);
  // Radio: one checked with a dot, the rest of the range unchecked.
  MenuPtr r = Menu::Create();
  for (uint32_t id = 1; id <= 4; ++id) r->AppendMenu(kMfChecked, id, "x");
  EXPECT_TRUE(r->CheckMenuRadioItem(1, 3, 2, kMfByCommand));
  EXPECT_EQ(r->GetMenuState(1, kMfByCommand) & (kMfChecked | kMfRadioCheck), 0u);
  EXPECT_EQ(r->GetMenuState(2, kMfByCommand) & (kMfChecked | kMfRadioCheck), kMfChecked | kMfRadioCheck);
  EXPECT_EQ(r->GetMenuState(4, kMfByCommand) & kMfChecked, kMfChecked);  // outside the range
  EXPECT_FALSE(r->CheckMenuRadioItem(1, 2, 4, kMfByCommand));           // check outside first..last
  // One default item per menu.
  EXPECT_EQ(m->GetMenuDefaultItem(false), -1);
  EXPECT_TRUE(m->SetMenuDefaultItem(102, false));
  EXPECT_TRUE(m->SetMenuDefaultItem(0, true));
  EXPECT_EQ(m->GetMenuDefaultItem(false), 101);
  EXPECT_EQ(m->GetMenuDefaultItem(true), 0);
  EXPECT_EQ(m->GetMenuState(102, kMfByCommand) & kMfDefault, 0u);
  EXPECT_FALSE(m->SetMenuDefaultItem(2, true));  // a separator
  EXPECT_TRUE(m->SetMenuDefaultItem(0xFFFFFFFFu, false));
  EXPECT_EQ(m->GetMenuDefaultItem(false), -1);
}

TEST(Menu, RefusesOutOfRangeIdsMissingAndCyclicSubmenus) {
  MenuPtr m = Menu::Create();
  struct Case {
    uint32_t flags;
    uint32_t id;
    bool ok;
  } cases[] = {
      {kMfString, 0, false},       {kMfString, 1, true},        {kMfString, 0xFFFF, true},
      {kMfString, 0x10000, false}, {kMfString, 0xFFFFFFFF, false}, {kMfSeparator, 0x12345678, true},
  };
  for (const Case& c : cases) EXPECT_EQ(m->AppendMenu(c.flags, c.id, "x"), c.ok) << c.id;
  EXPECT_EQ(m->GetMenuItemCount(), 3);
  EXPECT_EQ(m->GetMenuItemID(2), 0);  // the separator keeps no id
  EXPECT_FALSE(m->ModifyMenu(1, kMfByCommand, 0x10000, "y"));
  EXPECT_EQ(m->GetMenuItemID(0), 1);
  EXPECT_FALSE(m->AppendPopup(kMfString, nullptr, "none"));
  MenuPtr child = Menu::Create();
  EXPECT_TRUE(m->AppendPopup(kMfString, child, "child"));
  EXPECT_FALSE(child->AppendPopup(kMfString, m, "cycle"));
  EXPECT_FALSE(child->AppendPopup(kMfString, child, "self"));
  EXPECT_FALSE(m->InsertMenu(1, kMfByCommand | kMfPopup, 0, "cycle", m));
}

TEST(Menu, MnemonicsAndAcceleratorText) {
  struct Case {
    const char* text;
    uint32_t mnemonic;
    const char* label;
    const char* accel;
  } cases[] = {
      {"&File", 'f', "&File", ""},
      {"Save &As...\tCtrl+Shift+S", 'a', "Save &As...", "Ctrl+Shift+S"},
      {"Fish && &Chips", 'c', "Fish && &Chips", ""},
      {"No mnemonic\tF5", 0, "No mnemonic", "F5"},
      {"現像と保存(&S)...\tCtrl+S", 's', "現像と保存(&S)...", "Ctrl+S"},
      {"&あ", U'あ', "&あ", ""},
      {"trailing &", 0, "trailing &", ""},
      {"\tAlt+F4", 0, "", "Alt+F4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MenuMnemonicOf(c.text), c.mnemonic) << c.text;
    EXPECT_EQ(MenuLabelOf(c.text), c.label) << c.text;
    EXPECT_EQ(MenuAcceleratorTextOf(c.text), c.accel) << c.text;
  }
}

// A command standing in two menus is listed twice: lookups answer the first
// entry, the duplicate is reported once however often it repeats, and an
// out-of-range id never becomes an item.
TEST(MenuIdTable, FirstEntryWinsDuplicatesReportedOnceOutOfRangeRefused) {
  MenuIdTable table({{32870, "View entry", 5},
                     {32808, "Open", 15},
                     {32870, "Options entry", 6},
                     {0x10000, "too big", 1},
                     {32870, "third", 7},
                     {0, "zero", 2},
                     {32808, "Open again", 16}});
  ASSERT_NE(table.Find(32870), nullptr);
  EXPECT_EQ(table.Find(32870)->text, "View entry");
  EXPECT_EQ(table.Find(32870)->value, 5);
  EXPECT_EQ(table.Find(32808)->value, 15);
  EXPECT_EQ(table.Duplicates(), (std::vector<uint32_t>{32870, 32808}));
  EXPECT_EQ(table.Refused(), (std::vector<uint32_t>{0x10000, 0}));
  EXPECT_EQ(table.Find(0x10000), nullptr);
  EXPECT_EQ(table.Entries().size(), 5u);  // both entries of each duplicate kept
  MenuPtr m = Menu::Create();
  EXPECT_TRUE(table.AppendItem(*m, 32870));
  EXPECT_FALSE(table.AppendItem(*m, 0x10000));
  EXPECT_FALSE(table.AppendItem(*m, 0));
  EXPECT_FALSE(table.AppendItem(*m, 12345));
  ASSERT_EQ(m->GetMenuItemCount(), 1);
  EXPECT_EQ(m->GetMenuString(0, kMfByPosition), "View entry");
}

}  // namespace
