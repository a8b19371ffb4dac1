// Function tables of the menus: sorted tables of (item id, text, function
// number) that menus use to find an item's text and the function it runs,
// and to show the key assigned to that function beside the text.
//
// BrelmonteFunction's own table is the main dialog's context menu;
// BrelmonteFunctionKey's the 65 key names (item id = key index);
// BrelmonteFunctionStr's the 88 function names (item id = function number).
// Init copies the class's static entries sorted by id; lookups halve the
// sorted ids. The texts stay in the static data.
#pragma once

#include <cstdint>
#include <string>

#include "QonG/QonGKeyAssign.h"

class BrelmonteFunctionKey;
class BrelmonteFunctionStr;

class BrelmonteFunction : public QonGEnvironmentBase {
public:
  struct Entry {
    int32_t id;
    const char* text;  // may be null
    int32_t function;  // -1: none
  };

  BrelmonteFunction();
  BrelmonteFunction(const BrelmonteFunction&) = delete;
  BrelmonteFunction& operator=(const BrelmonteFunction&) = delete;
  virtual ~BrelmonteFunction();
  // Fills the entries from the class's table; with tables also the key
  // table and then the name table (each only when not there yet). The
  // first non-zero status, else 0.
  virtual int16_t Init(bool withTables);

  // A copy of the entry's text ("" for an unknown id or no text). With the
  // hint: a text with a tab past its start is cut at the tab, and when the
  // entry has a function, the key assignment holds any key and the
  // function has one, a tab and the name of the function's first key are
  // appended.
  std::string GetText(int32_t id, bool withKeyHint) const;
  // The entry's function number, -1 for an unknown id.
  int32_t GetFunction(int32_t id) const;

  int32_t GetCount() const { return count_; }
  const Entry* GetEntries() const { return entries_; }
  // Mirrors the count into *out (0 again at destruction); null: none.
  void SetExternalCount(int32_t* out);
  const BrelmonteFunctionKey* GetKeyTable() const { return keyTable_; }
  const BrelmonteFunctionStr* GetNameTable() const { return nameTable_; }

  // The assignment the hints come from; null (the default): the global
  // settings' assignment.
  void SetKeyAssign(const QonGKeyAssign* assign) { keyAssign_ = assign; }

  // The class's static table.
  static const Entry kContextMenu[];
  static const int32_t kContextMenuCount;

protected:
  // The class's static entries.
  virtual const Entry* StaticTable(int32_t* count) const;
  // Copies the static entries sorted by id; 0, or -1 when the copy cannot
  // be made (count 0).
  int16_t Fill();
  // Creates the key table when there is none.
  int16_t MakeKeyTable();
  int16_t MakeNameTable();
  // The index of the id in the sorted entries, -1 for none.
  int32_t Find(int32_t id) const;
  const QonGKeyAssign* KeyAssign() const;

  Entry* entries_ = nullptr;
  int32_t count_ = 0;
  uint8_t ownsEntries_ = 1;
  int32_t* externalCount_ = nullptr;
  BrelmonteFunctionKey* keyTable_ = nullptr;
  uint8_t ownsKeyTable_ = 0;
  BrelmonteFunctionStr* nameTable_ = nullptr;
  uint8_t ownsNameTable_ = 0;
  const QonGKeyAssign* keyAssign_ = nullptr;
};

// The key names: 0-11 F1-F12, 12-37 Ctrl+A-Ctrl+Z, 38-47 Ctrl+0-Ctrl+9,
// then the page, arrow, plus and minus keys and Delete.
class BrelmonteFunctionKey : public BrelmonteFunction {
public:
  int16_t Init(bool withTables) override;
  static const Entry kKeys[kKeyCount];

protected:
  const Entry* StaticTable(int32_t* count) const override;
};

// The function names 0..87.
class BrelmonteFunctionStr : public BrelmonteFunction {
public:
  static constexpr int32_t kNameCount = 88;
  int16_t Init(bool withTables) override;
  static const Entry kNames[kNameCount];

protected:
  const Entry* StaticTable(int32_t* count) const override;
};
