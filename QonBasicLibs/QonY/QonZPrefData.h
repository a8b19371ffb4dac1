// The shared in-memory content of one preference file: sections of
// key=value items, both kept sorted by the system's path comparison. Every
// QonZPrefIO that opens the same path works on one QonZPrefData, found in a
// process-wide list; the file itself is held (locked) by at most one of
// them at a time.
//
// Text form: "[name]" headers (names lower-cased) and "key=value" lines;
// ";" starts a comment line, and outside quotes ends a value. Values may be
// quoted with '"', carry backslash escapes (\" \\ \a \b \n \r \t) and
// continue on the next line after a trailing backslash. Content with a
// control byte other than TAB, LF and CR is discarded as a whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "platform/File.h"

class QonZPrefItem : public QonZListElement {
public:
  // Texts borrowed from the loaded file's buffer, or null for owned copies.
  const char* borrowedKey = nullptr;
  const char* borrowedValue = nullptr;
  QonZStringEx2 key;
  QonZStringEx2 value;

  const char* Key() const { return borrowedKey ? borrowedKey : key.GetString(); }
  const char* Value() const { return borrowedValue ? borrowedValue : value.GetString(); }
};

class QonZPrefSection : public QonZListElement {
public:
  QonZList items;      // QonZPrefItem in key order
  QonZStringEx2 name;  // lower-cased
};

class QonZPrefData : public QonZListElement {
public:
  static constexpr int32_t kWriteBuffer = 32768;

  explicit QonZPrefData(const char* path);
  ~QonZPrefData() override;
  QonZPrefData(const QonZPrefData&) = delete;
  QonZPrefData& operator=(const QonZPrefData&) = delete;

  // The shared data of the path (loaded on first use; an unreadable file
  // gives empty data) with one more use; null when no memory.
  static QonZPrefData* Acquire(const char* path);
  // One use less; the last use unlinks and deletes the data (unsaved).
  void Release();
  // Open data of the process (for tests).
  static int32_t OpenCount();

  // Replaces the content by the bytes' (copied): sections and items borrow
  // from the copy. False when the bytes held a control byte (the content is
  // then empty). Clears dirty.
  bool LoadBytes(const void* bytes, int64_t n);
  // The text Save would write.
  std::string BuildText() const;

  // Section or item changes; see the preference object's SetString.
  void SetValue(const char* section, const char* key, const char* value);
  QonZPrefSection* FindSection(const char* name);
  QonZPrefItem* FindItem(QonZPrefSection* section, const char* key);
  int32_t GetSectionCount() const { return sections_.GetCount(); }
  QonZPrefSection* GetSectionAt(int32_t i) { return static_cast<QonZPrefSection*>(sections_.GetAt(i)); }

  // The held file: true when this call took it, false when it is held
  // already or cannot be opened (for update when forUpdate, else reading).
  bool HoldFile(bool forUpdate);
  void ReleaseFile();
  bool IsFileHeld();
  // Re-reads from the held file; false when that read failed.
  bool ReadHeldFile();
  // Reload with the caller's locked flag: 0, or 5 when another object
  // holds the file.
  int16_t Reload(bool lockedByCaller);
  // Writes the content when dirty: a temporary file beside the path with
  // the old file's permissions, renamed over it, which then stays held.
  // 0, or the failing status (dirty stays set and the old file is kept).
  int16_t Save();
  // Makes every Save fail after its temporary file is written, as an
  // interruption there would (for tests of the old file's survival).
  static void InterruptSavesForTest(bool on);

  const char* GetPath() const { return path_.GetString(); }
  bool IsDirty() const { return dirty_ != 0; }

  // Value cleaning in place from p (the value's first byte) for a line that
  // ends at its zero byte; the buffer ends at end. Returns the value (or
  // null for none) and sets *resume to where parsing goes on (after a
  // continued line). Exposed for tests.
  static char* TokenizeValue(char* p, char* end, char** resume);
  // The written form of a value (quoted and escaped where needed).
  static std::string EncodeValue(const char* value);

private:
  void Parse();
  void DeleteAll();
  // Index of the first element whose text compares above (upper) or not
  // below (lower) the text.
  static int32_t Bound(QonZList& list, const char* text, bool upper, bool sections);

  QonZList sections_;
  QonZStringEx2 path_;
  std::unique_ptr<char[]> text_;
  int64_t textSize_ = 0;
  uint8_t dirty_ = 0;
  uint8_t fileHeld_ = 0;
  plat::File file_;
  uint8_t dataLock_ = 0;
  int32_t useCount_ = 0;
  int32_t cacheIndex_ = -1;
  QonZPrefSection* cacheSection_ = nullptr;
};
