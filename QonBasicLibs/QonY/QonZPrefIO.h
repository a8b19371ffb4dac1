// Reads and writes a preference file (see QonZPrefData for its form) on
// the content shared by every object of the process that opens the path.
// Reading works while open; changing needs the file's lock (Lock, changes,
// Unlock) and mode 0. Unlock, Close, the destructor and the end of a
// section listing save a locked writable object's changes.
//
// Results: 0 success; 1 nothing open; 2 open failed; 3 not locked, or the
// lock is not available; 5 the file is held by another object (reload);
// 6 write attempted in read-only mode; a save that fails gives its file
// status and keeps the changes for the next save.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonZPrefData.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

class QonZPrefIO {
public:
  static constexpr int32_t kReadWrite = 0;
  static constexpr int32_t kReadOnly = 1;

  explicit QonZPrefIO(const char* path = nullptr, int32_t mode = kReadWrite);
  virtual ~QonZPrefIO();
  QonZPrefIO(const QonZPrefIO&) = delete;
  QonZPrefIO& operator=(const QonZPrefIO&) = delete;

  // Closes what is open, makes sure the file can be opened (mode 0 creates
  // a missing file) and takes the path's shared content: 0, or 2.
  int16_t Open(const char* path, int32_t mode);
  int16_t Open(const QonYPathSpecA& path, int32_t mode);
  // Saves first when locked in mode 0, then lets go; the save's status.
  int16_t Close();
  int16_t Lock();
  int16_t Unlock();
  bool IsLocked();
  int16_t Reload();

  // The value, or the default (null: empty) when data, section or key is
  // missing.
  QonZStringEx2 GetString(const char* section, const char* key, const char* defaultText);
  // The value as a whole decimal number (sign allowed), else a whole
  // hexadecimal one ("0x" allowed), else 0; the default when missing.
  int32_t GetInt(const char* section, const char* key, int32_t defaultValue);
  // The number of keys the section holds (0 when data or section is
  // missing): a bound for readers of numbered keys.
  int32_t GetKeyCount(const char* section);
  // The index-th item of the section in key order; false past the end.
  bool GetItemAt(const char* section, int32_t index, QonZStringEx2* key, QonZStringEx2* value);
  // An empty value deletes the item; a null key the section; a null
  // section everything.
  int16_t SetString(const char* section, const char* key, const char* value);
  int16_t SetInt(const char* section, const char* key, int32_t value);

  // Lists the section names from the last to the first; the listing holds
  // the lock and lets go (saving in mode 0) when it runs past the first.
  bool BeginSectionList();
  // The next name, or null at the end.
  const char* NextSectionName();

  // Parses a whole decimal, else hexadecimal, number; false when neither.
  static bool ParseInt(const char* text, int32_t* out);

private:
  int16_t CloseLocked();
  int16_t LockLocked();
  // Saves (mode 0) and lets go of the held file.
  int16_t FinishLocked();

  uint8_t lock_ = 0;
  uint8_t locked_ = 0;
  QonZPrefData* data_ = nullptr;
  int32_t listIndex_ = -1;
  int32_t mode_ = kReadWrite;
};
