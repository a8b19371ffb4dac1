// Key assignment: which keys run which of the main controller's numbered
// functions. For each of the 90 function numbers an ordered list of keys;
// stored in the settings as comma-joined (function, key) pairs.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// Data-less base of the settings classes: the enumeration of the keys that
// can be assigned, with their display names.
class QonGEnvironmentBase {
public:
  enum FUNCTION_KEY : int32_t {
    KEY_F1 = 0,  // F1 .. F12: 0 .. 11
    KEY_F12 = 11,
    KEY_CTRL_A = 12,  // Ctrl+A .. Ctrl+Z: 12 .. 37
    KEY_CTRL_Z = 37,
    KEY_CTRL_0 = 38,  // Ctrl+0 .. Ctrl+9: 38 .. 47
    KEY_CTRL_9 = 47,
    KEY_PAGE_UP = 48,
    KEY_PAGE_DOWN = 49,
    KEY_END = 50,
    KEY_HOME = 51,
    KEY_SHIFT_LEFT = 52,
    KEY_SHIFT_UP = 53,
    KEY_SHIFT_RIGHT = 54,
    KEY_SHIFT_DOWN = 55,
    KEY_CTRL_PLUS = 56,
    KEY_CTRL_MINUS = 57,
    KEY_ALT_CTRL_0 = 58,
    KEY_CTRL_LEFT = 59,
    KEY_CTRL_UP = 60,
    KEY_CTRL_RIGHT = 61,
    KEY_CTRL_DOWN = 62,
    KEY_DELETE = 63,
    KEY_SHIFT_DELETE = 64,
  };
  static constexpr int32_t kKeyCount = 65;
  static constexpr int32_t kFunctionCount = 90;

  // One row of the name table: key number, display name, -1.
  struct KeyNameRow {
    int32_t key;
    const char* name;
    int32_t end;
  };
  static const KeyNameRow kKeyNames[kKeyCount];

  // Display name of a key ("F5", "Ctrl+S", ...); the empty text for a
  // number outside 0..64, which never indexes the table.
  static const char* GetKeyName(int32_t key);
};

class QonGKeyAssign : public QonGEnvironmentBase {
public:
  // The keys of one function, in the order they were added.
  class QonGKeyAssignItem : public QonZListTemplate<QonGEnvironmentBase::FUNCTION_KEY> {
  public:
    QonGKeyAssignItem() = default;
    virtual ~QonGKeyAssignItem() = default;
    // Same count and the same keys in the same order.
    virtual bool IsEqual(const QonGKeyAssignItem& other) const;
    virtual bool IsNotEqual(const QonGKeyAssignItem& other) const { return !IsEqual(other); }
    // Empties this list and appends the other's keys one by one.
    void CopyKeys(const QonGKeyAssignItem& other);
  };

  // (key, function) pairs of the built-in assignment, in the order added.
  struct BuiltInPair {
    FUNCTION_KEY key;
    int32_t function;
  };
  static const BuiltInPair kBuiltIn[38];

  QonGKeyAssign();
  QonGKeyAssign(const QonGKeyAssign&) = delete;
  QonGKeyAssign& operator=(const QonGKeyAssign&) = delete;
  virtual ~QonGKeyAssign();

  // Copies the other's keys and pair count; the default copy stays. From
  // itself only the pair count is copied.
  virtual QonGKeyAssign* Assign(const QonGKeyAssign& other);
  // Equal pair counts and equal keys for every function.
  virtual bool IsEqual(const QonGKeyAssign& other) const;

  // Keys of a function; -1 for a function outside 0..89.
  int32_t GetKeyCount(int32_t function) const;
  // Key at an index of a function's list; -1 for a bad function or index.
  int32_t GetKey(int32_t function, int32_t index) const;
  // Appends the key to the function's list and counts the pair; other
  // function numbers are ignored. Duplicates are not checked.
  void AddKey(int32_t function, FUNCTION_KEY key);
  // Adds the 38 pairs of the built-in assignment.
  void AddBuiltInKeys();

  // Replaces the default copy by a new assignment copied from other.
  void SetDefaultCopy(const QonGKeyAssign& other);
  const QonGKeyAssign* GetDefaultCopy() const { return defaultCopy_; }
  int32_t GetPairCount() const { return pairCount_; }

  // Replaces the assignment by the comma-separated (function, key) pairs of
  // text: 0, or -1 and an empty assignment for an odd number of fields.
  int16_t ReadText(const char* text);
  // "%d,%d" for the first pair, ",%d,%d" for each further one. 0.
  int16_t WriteText(QonZStringEx2* out) const;

private:
  void Clear();

  QonZBuffer<QonGKeyAssignItem> items_;
  QonGKeyAssign* defaultCopy_ = nullptr;
  uint8_t ownsDefaultCopy_ = 0;
  int32_t pairCount_ = 0;
};
