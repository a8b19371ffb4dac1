// Reader of Windows-style initialisation files of sections and key=value
// lines, answering one value at a time as the system's profile reader does.
#include "QonBasicLibs/QonY/QonYPrivateProfile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Answers lookups in section and key=value files from a process-wide cache of parsed texts. A
// lookup goes through Load, which reuses the cached text while the file's existence, size and
// modification time are unchanged and parses it again otherwise, then through Find. Names are
// trimmed and ASCII-folded both when parsed and when looked up, so the two sides match.
// gCacheMutex guards the cache and its switch; parsed texts are shared and not changed after Load
// returns them.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct CachedFile {
  bool exists = false;
  off_t size = 0;
  int64_t mtimeNs = 0;
  std::shared_ptr<const QonYPrivateProfileText> text;
};

std::mutex gCacheMutex;
// While off, Load parses at each call but still stores the result, which can be reused once
// caching is on again.
bool gCaching = true;
std::map<std::string, CachedFile> gCache;

std::shared_ptr<const QonYPrivateProfileText> Load(const char* path) {
  struct stat st {};
  // Checked before the file is read: if a later write changes size or time, the entry holds the
  // older values and the next call parses again.
  const bool exists = path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
  const int64_t mtime = exists ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
  std::lock_guard<std::mutex> lock(gCacheMutex);
  // Null and "" share one entry; a missing file gets an entry with an empty text.
  CachedFile& c = gCache[path ? path : ""];
  if (gCaching && c.text && c.exists == exists && (!exists || (c.size == st.st_size && c.mtimeNs == mtime))) return c.text;
  auto text = std::make_shared<QonYPrivateProfileText>();
  if (exists) {
    std::string bytes;
    if (FILE* f = fopen(path, "rb")) {
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      fclose(f);
    }
    text->Parse(bytes);
  }
  c.exists = exists;
  c.size = exists ? st.st_size : 0;
  c.mtimeNs = mtime;
  c.text = text;
  return text;
}

}  // namespace

void QonYPrivateProfileText::Parse(std::string_view text) {
  sections_.clear();
  sectionIndex_.clear();
  std::map<std::string, std::string>* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // For "[Main]" close is 5 and 4 characters are taken; without a "]" the rest of the line is
      // the name.
      std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      std::string folded = Lower(name);
      auto it = sectionIndex_.find(folded);
      if (it == sectionIndex_.end()) {
        sections_.emplace_back();
        it = sectionIndex_.emplace(folded, sections_.size() - 1).first;
        current = &sections_.back();
      } else {
        current = nullptr;  // a later section of a used name is not read
      }
      continue;
    }
    // Skips lines before the first header and those under a repeated one.
    if (!current) continue;
    // Splits at the first "=", so "a=b=c" gives key "a" and value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    // Blanks inside the quotes survive, as trimming came earlier; the size test keeps a lone quote
    // from matching itself.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // Does not overwrite, so the first of several equal keys wins.
    current->emplace(Lower(key), std::string(value));
  }
  // Section pointers were taken into a growing vector: nothing is kept past
  // this loop but indices, and current is refreshed on every header.
}

// The result points into this object and lasts until the next Parse or its destruction.
const std::string* QonYPrivateProfileText::Find(std::string_view section, std::string_view key) const {
  auto s = sectionIndex_.find(Lower(Trim(section)));
  if (s == sectionIndex_.end()) return nullptr;
  const auto& keys = sections_[s->second];
  auto k = keys.find(Lower(Trim(key)));
  return k == keys.end() ? nullptr : &k->second;
}

uint32_t QonYGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                     uint32_t size, const char* path) {
  if (!buffer || size == 0) return 0;
  // Must outlive v, which points into it; another thread may replace the cache entry meanwhile.
  std::shared_ptr<const QonYPrivateProfileText> text = Load(path);
  const std::string* v = section && key ? text->Find(section, key) : nullptr;
  std::string_view answer = v ? std::string_view(*v) : std::string_view(defaultValue ? defaultValue : "");
  // Leaves a byte for the terminator: "hello" with size 4 stores "hel" and returns 3.
  const size_t n = answer.size() < size - 1 ? answer.size() : size - 1;
  memcpy(buffer, answer.data(), n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

std::string QonYGetPrivateProfileString(const char* section, const char* key, const char* path, uint32_t size) {
  // Without this test size - 1 would wrap around and the cut below would not limit anything.
  if (size == 0) return std::string();
  std::shared_ptr<const QonYPrivateProfileText> text = Load(path);
  const std::string* v = section && key ? text->Find(section, key) : nullptr;
  // A missing key and an empty value look the same to the caller.
  if (!v) return std::string();
  return v->substr(0, size - 1);
}

void QonYPrivateProfileForgetAll() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  // Texts still held by a running lookup stay alive through their shared pointers.
  gCache.clear();
}

void QonYPrivateProfileSetCaching(bool on) {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  gCaching = on;
}
