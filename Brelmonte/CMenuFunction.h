// The main menu's function table (item id, text, function number), from
// which the main frame writes the assigned keys beside the menu texts, and
// the menu bar the frame starts with.
#pragma once

#include <cstdint>

#include "Brelmonte/BrelmonteFunction.h"
#include "ui/Menu.h"

class CMenuFunction : public BrelmonteFunction {
public:
  static constexpr int32_t kEntryCount = 81;
  static const Entry kMainMenu[kEntryCount];

  ~CMenuFunction() override;
  // The entries of the main menu; with tables the key table only.
  int16_t Init(bool withTables) override;

  // The menu bar: File (ending with the exit command 57665), Edit, View,
  // Settings, Help and last the debug and test menu.
  static plat::MenuPtr CreateMenuBar();
  static constexpr uint32_t kExitCommand = 57665;

protected:
  const Entry* StaticTable(int32_t* count) const override;
};
