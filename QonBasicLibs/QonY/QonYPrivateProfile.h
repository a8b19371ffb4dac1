// Reader of Windows-style initialisation files of sections and key=value
// lines, answering one value at a time as the system's profile reader does.
//
// Rules:
// - section and key names compare ASCII-case-insensitively;
// - blanks (spaces and tabs) around section names, keys and values are
//   trimmed, and one pair of surrounding double or single quotes is removed
//   from a value;
// - lines beginning with ';' are comments; a line without '=' outside a
//   section header is ignored; the first section and the first key of a
//   name win;
// - a value is present when it has at least one character;
// - every answer is cut to the buffer size less one and NUL-terminated.
// Texts are bytes: no code page is assumed.
//
// Files are parsed once and kept; a file is parsed again when its size or
// modification time changes. A missing or unreadable file has no keys.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QonYPrivateProfileText {
public:
  QonYPrivateProfileText() = default;
  // Parses any bytes; never fails (lines it cannot use are skipped).
  explicit QonYPrivateProfileText(std::string_view text) { Parse(text); }
  void Parse(std::string_view text);
  // The value, or null when the section or key is missing.
  const std::string* Find(std::string_view section, std::string_view key) const;
  size_t GetSectionCount() const { return sections_.size(); }

private:
  // Keys of a section, by ASCII-lower-cased name.
  std::vector<std::map<std::string, std::string>> sections_;
  std::map<std::string, size_t> sectionIndex_;
};

// (section, key, default, buffer, buffer size, path) -> characters written
// before the NUL. The default (empty when null) is answered when the key is
// absent. A size of 0 writes nothing and answers 0.
uint32_t QonYGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                     uint32_t size, const char* path);
// The same into a string, reading at most size - 1 characters.
std::string QonYGetPrivateProfileString(const char* section, const char* key, const char* path, uint32_t size);
// Forgets every parsed file.
void QonYPrivateProfileForgetAll();
// Benchmarks: false makes every read parse its file afresh (true by default).
void QonYPrivateProfileSetCaching(bool on);
