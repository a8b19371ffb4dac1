// The album of a folder, "$album.qon": one section per image file (named by
// the file name, stored lower-cased) of key=value items such as DEGREE,
// COMMENT, *TIMESTAMP and the correction values.
//
// Written form, exactly: for each section with content, "[" name "]" CR LF,
// then every item as key "=" value CR LF, in stored order (items sorted by
// key, letter case ignored); no blank lines, no quoting. A reader takes CR,
// LF or any mix; lines before the first section, without "=" or beginning
// with "=" are ignored.
//
// The file lives in the user's folders: a file above 64 MiB or one that
// cannot be read whole reads as empty and is never saved over; a save goes
// to a temporary file beside the album (its link target for a link), synced
// and renamed over it, so a full disk keeps the old file and the changes.
// Writers exclude each other by an exclusive advisory lock on the album,
// re-checked after locking to still name the file at the path. Only a
// regular file is read or written: a link another user planted is never
// followed (the album then reads as unreadable and cannot be opened for
// writing), and a FIFO or device is never waited on.
//
// The album's own calls may come from several threads at once (each takes
// the album's model lock). A section pointer handed out stays valid only
// while no other thread removes that section.
#pragma once

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/File.h"

// One key and value: references into the album's file buffer, or own texts.
class QonNAlbumItem {
public:
  const char* keyRef = nullptr;
  const char* valueRef = nullptr;
  std::string key;
  std::string value;

  const char* Key() const { return keyRef ? keyRef : key.c_str(); }
  const char* Value() const { return valueRef ? valueRef : value.c_str(); }
  void SetValue(const char* text) {
    value = text;
    valueRef = nullptr;
  }
};

class QonNAlbumSection {
public:
  static constexpr const char* kTimeStampKey = "*TIMESTAMP";

  // The name is stored lower-cased (ASCII letters only).
  explicit QonNAlbumSection(const char* name);
  const std::string& GetName() const { return name_; }
  int32_t GetSize() const { return static_cast<int32_t>(items_.size()); }
  QonNAlbumItem& GetAt(int32_t i) { return items_[static_cast<size_t>(i)]; }
  const QonNAlbumItem& GetAt(int32_t i) const { return items_[static_cast<size_t>(i)]; }
  void RemoveAt(int32_t i) { items_.erase(items_.begin() + i); }

  // Inserts a copy after the last item whose key is not greater; its index.
  int32_t Insert(const QonNAlbumItem& item);
  // Index of an item with the key, or -1.
  int32_t Find(const char* key) const;
  bool Lookup(const char* key, QonNAlbumItem* item, int32_t* index) const;
  bool HasContent() const;
  void RemoveAllButTimeStamp();
  // The time of the file the section names as "%Y%m%d%H%M%S" (local): the
  // later of its last-write and birth times, the current time when it is
  // missing (a name that is not a plain file name counts as missing). False
  // for a name that begins with "." or holds "*" or "?".
  bool GetFileTimeStamp(const char* folder, std::string* out) const;

  // Appends without ordering (the reader sorts once when done).
  void Append(const QonNAlbumItem& item) { items_.push_back(item); }
  void SortItems();

private:
  std::string name_;
  std::vector<QonNAlbumItem> items_;
};

class QonNAlbumData {
public:
  static constexpr const char* kFileName = "$album.qon";
  static constexpr int64_t kMaxFileBytes = int64_t(64) << 20;

  // The shared album of the folder (loaded read-only when new), with one
  // more reference; null when no memory.
  static QonNAlbumData* GetAlbum(const char* folder);
  // One reference less; the last one deletes the album.
  void Release();
  // Albums in the process-wide list (for tests).
  static int32_t LoadedCount();

  explicit QonNAlbumData(const char* folder);
  ~QonNAlbumData();
  QonNAlbumData(const QonNAlbumData&) = delete;
  QonNAlbumData& operator=(const QonNAlbumData&) = delete;

  int16_t Load(bool fromOpenFile);
  // Clears, then reads the file whole and parses it.
  void ReadAll(const plat::File& file);
  // Parses a text (as the reader does) into this album; for tests and the
  // fuzz target.
  void ParseBytes(const char* bytes, int64_t n);
  // 0, or 3 when already open for writing, when the file cannot be opened
  // and locked, or when it cannot be read whole. Changes a failed save left
  // are kept (not re-read) for the next save.
  int16_t OpenForWrite();
  void CloseFile();
  bool Write();
  void Clear();
  // The text Write would store.
  std::string BuildText() const;

  QonNAlbumSection* FindSection(const char* name);
  int32_t FindSectionIndex(const char* name);
  QonNAlbumSection* GetOrCreateSection(const char* name);
  int32_t GetSectionCount() const;
  // Null outside the range.
  QonNAlbumSection* GetSectionAt(int32_t i);

  int32_t GetInt(const char* section, const char* key, int32_t defaultValue);
  std::string GetString(const char* section, const char* key, const char* defaultText);
  // 1; 0 (nothing changed) for texts the written form cannot carry: a key
  // that is empty, begins with "[" or holds "=", a line end or a control
  // byte, a value or section name with a line end.
  int32_t SetString(const char* section, const char* key, const char* value);
  int32_t SetInt(const char* section, const char* key, int32_t value);

  const std::string& GetFolder() const { return folder_; }
  std::string GetFilePath() const { return folder_ + kFileName; }
  bool IsChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }
  bool IsOpenForWrite() const { return openForWrite_; }
  // True when the last read could not take the file whole.
  bool ReadFailed() const { return readFailed_; }

  // Makes saves fail after the temporary file is written, as an
  // interruption there would (for tests of the old file's survival).
  static void InterruptWritesForTest(bool on);

  // Reads a value as an integer: blanks skipped, a whole decimal number,
  // else a whole hexadecimal one, else 0.
  static int32_t ParseInt(const char* text);

private:
  void Parse();
  void FixFileTimes();
  void ForgetSection(QonNAlbumSection* section);

  std::vector<std::unique_ptr<QonNAlbumSection>> sections_;
  std::string folder_;
  std::unordered_map<std::string, QonNAlbumSection*> map_;
  // Guards the sections, the map, the buffer and the lookup cache: handles on
  // several threads share one album, and even a lookup moves the cache.
  mutable std::recursive_mutex modelMutex_;
  std::unique_ptr<char[]> buffer_;
  int64_t bufferSize_ = 0;
  std::atomic<bool> changed_{false};
  bool openForWrite_ = false;
  bool readFailed_ = false;
  plat::File file_;
  std::string target_;  // the file a save replaces
  uint8_t lock_ = 0;
  int32_t refCount_ = 0;
  int64_t recordedWrite_ = 0;
  int32_t cacheIndex_ = -1;
  QonNAlbumSection* cacheSection_ = nullptr;
};
