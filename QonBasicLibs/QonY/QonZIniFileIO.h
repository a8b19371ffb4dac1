// An INI text in memory: sections of key=value lines in file order. The
// settings and develop-parameter files are read and written through it; a
// file read and written again keeps its order of sections and keys, and
// its bytes when nothing changed (lines end in CR LF, no blank lines
// between sections, comments are not kept).
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "QonBasicLibs/QonY/QonZIniFileIOSection.h"
#include "QonBasicLibs/core/QonZListTemplate.h"

class QonZIniFileIO : public QonZStorageTools, public QonZObjContents, public QonZInitFileIOTypeDefine {
public:
  QonZIniFileIO() = default;
  QonZIniFileIO(const QonZIniFileIO& other);
  QonZIniFileIO& operator=(const QonZIniFileIO& other);
  ~QonZIniFileIO() override = default;

  int32_t GetSectionCount() const { return sections_.GetCount(); }
  // A section held here keeps its name: rename by DeleteSection and
  // AddSection, so that the name index stays true.
  QonZIniFileIOSection* GetSectionAt(int32_t index) { return sections_.GetValueAt(index); }
  void Clear() {
    sections_.DeleteAll();
    InvalidateIndex();
  }

  // The first section that matches (compared only behind the name hash),
  // or null; *index is -1 before the search and the index when found.
  QonZIniFileIOSection* FindSection(const char* name, int32_t* index, bool prefix, bool ignoreCase);
  // The key's value in the section found ignoring case; -1 when the
  // section or the key is missing.
  int16_t GetValue(const char* section, const char* key, QonZStringEx2* value, int32_t* sectionIndex,
                   int32_t* itemIndex);
  // Replaces the section of the same (exact) name with a copy in its place,
  // or inserts a copy when create (-1 append, 0 first, k after k-1).
  int16_t AddSection(const QonZIniFileIOSection* section, int32_t index, bool create);
  // Sets the key in the section found ignoring case, appending the section
  // when it is missing.
  int16_t SetValue(const char* section, const char* key, const char* value);
  // Sections of the other object, whole (replacing) or item by item.
  int16_t Merge(QonZIniFileIO* other, bool wholeSections, bool create);
  int16_t DeleteSection(const char* name);

  // Replaces the contents by the sections read from the storage's position
  // on; the storage is left where it was. -1 when not one section was read.
  int16_t ReadStorage(QonZStorage* storage);
  // Every section in order; -1 when there is none.
  int16_t Write(QonZStorage* storage);
  // Read from a file; an open failure leaves the contents as they were.
  int16_t Read(const char* path);
  // Writes a new version of the file beside it and renames it over the
  // old one, so that a failed save never leaves half a file; the file is
  // made (empty) even when there is no section, which returns -1.
  int16_t Save(const char* path);

private:
  void InvalidateIndex() {
    indexValid_ = false;
    folded_.clear();
  }
  void IndexSection(QonZIniFileIOSection* s);
  QonZIniFileIOSection* AppendSection(const QonZIniFileIOSection& s);
  int32_t IndexOf(const QonZIniFileIOSection* s);

  QonZListTemplate<QonZIniFileIOSection> sections_;
  // First section of each name with ASCII case folded, beside the list, so
  // that reading stays linear; an exact name is looked up through it (the
  // list is walked only when names differ in case alone). Rebuilt after
  // insertions inside the list and deletions. Looked up by the name as
  // given, without a copy.
  struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  bool indexValid_ = true;
  std::unordered_map<std::string, QonZIniFileIOSection*, FoldedHash, FoldedEqual> folded_;
};
